// Where the template, the list of saved declarations and the save dialog's first folder are, for
// a program folder laid out portable (template beside the executable) or installed (bin/ with the
// template in share/quorvel/), a folder that can or cannot take new files, and a list already there.
#include "storage/AppLocations.h"
#include "storage/AppLocationsTesting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace Qt::StringLiterals;

class TestAppLocations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void locations_data();
    void locations();
    void dataFolderIsCreatedWhenTheListGoesThere();
    void documentsFolderFallsBackToHome();
    void executableFolderTakesATrailingSlash();
    void draftsAreKeptInTheUserDataFolder();

private:
    // A prefix with bin/ (the executable's folder) and share/quorvel/, filled as `layout` asks.
    void makeLayout(const QString& layout, bool listThere);
    QString bin() const { return m_prefix->path() + u"/bin/"_s; }
    QString share() const { return m_prefix->path() + u"/share/quorvel/"_s; }
    QString dataFolder() const { return m_home.path() + u"/.local/share/test_app_locations/"_s; }
    QString documents() const { return m_home.path() + u"/Documents/"_s; }

    QTemporaryDir m_home;
    std::unique_ptr<QTemporaryDir> m_prefix;
};

void TestAppLocations::initTestCase()
{
    QVERIFY(m_home.isValid());
    // The user's folders under a home of the test's own.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR"})
        qunsetenv(name);
    QCoreApplication::setApplicationName(u"test_app_locations"_s);
    QCoreApplication::setOrganizationName({});
}

void TestAppLocations::cleanup()
{
    if (m_prefix)
        QFile::setPermissions(bin(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_prefix.reset();
    AppLocations::SetExecutableFolderForTesting({});
    QDir(m_home.path() + u"/.local"_s).removeRecursively();
    QDir(documents()).removeRecursively();
}

void TestAppLocations::makeLayout(const QString& layout, bool listThere)
{
    m_prefix = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir().mkpath(bin()) && QDir().mkpath(share()));
    const auto touch = [](const QString& path) {
        QFile file(path);
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    };
    if (layout.contains(u"beside"_s))
        touch(bin() + u"Quorvel.xml"_s);
    if (layout.contains(u"share"_s))
        touch(share() + u"Quorvel.xml"_s);
    if (listThere)
        touch(bin() + u"SavePath.txt"_s);
    AppLocations::SetExecutableFolderForTesting(bin());
}

void TestAppLocations::locations_data()
{
    QTest::addColumn<QString>("layout");    // which templates exist: beside, share, both, none
    QTest::addColumn<bool>("writable");     // bin/ takes new files
    QTest::addColumn<bool>("listThere");    // bin/SavePath.txt exists
    QTest::addColumn<QString>("templateIn"); // bin or share
    QTest::addColumn<QString>("listIn");     // bin or data
    QTest::addColumn<QString>("dialogIn");   // bin or documents

    QTest::newRow("portable") << u"beside"_s << true << false << u"bin"_s << u"bin"_s << u"bin"_s;
    QTest::newRow("portable, list there") << u"beside"_s << true << true << u"bin"_s << u"bin"_s << u"bin"_s;
    QTest::newRow("portable on read-only media")
        << u"beside"_s << false << false << u"bin"_s << u"data"_s << u"documents"_s;
    QTest::newRow("portable on read-only media, list there")
        << u"beside"_s << false << true << u"bin"_s << u"bin"_s << u"bin"_s;
    QTest::newRow("no template anywhere: portable as always")
        << u"none"_s << true << false << u"bin"_s << u"bin"_s << u"bin"_s;
    QTest::newRow("both templates: the one beside wins")
        << u"both"_s << true << false << u"bin"_s << u"bin"_s << u"bin"_s;
    QTest::newRow("installed") << u"share"_s << false << false << u"share"_s << u"data"_s << u"documents"_s;
    // Run by root, bin/ takes new files all the same: the list still belongs to the user.
    QTest::newRow("installed, bin writable")
        << u"share"_s << true << false << u"share"_s << u"data"_s << u"documents"_s;
    QTest::newRow("installed, a stray list in bin")
        << u"share"_s << true << true << u"share"_s << u"data"_s << u"documents"_s;
}

void TestAppLocations::locations()
{
    QFETCH(QString, layout);
    QFETCH(bool, writable);
    QFETCH(bool, listThere);
    QFETCH(QString, templateIn);
    QFETCH(QString, listIn);
    QFETCH(QString, dialogIn);
    if (!writable && geteuid() == 0 && layout != u"share")
        QSKIP("folder permissions do not bind the superuser");

    makeLayout(layout, listThere);
    QVERIFY(QDir().mkpath(documents()));
    if (!writable)
        QVERIFY(QFile::setPermissions(bin(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));

    QCOMPARE(AppLocations::TemplatePath(), (templateIn == u"bin" ? bin() : share()) + u"Quorvel.xml"_s);
    QCOMPARE(AppLocations::SavedListPath(), (listIn == u"bin" ? bin() : dataFolder()) + u"SavePath.txt"_s);
    QCOMPARE(AppLocations::SaveDialogFolder(), dialogIn == u"bin" ? bin() : documents());
}

void TestAppLocations::dataFolderIsCreatedWhenTheListGoesThere()
{
    makeLayout(u"share"_s, false);
    QVERIFY(!QFileInfo::exists(dataFolder()));
    const QString list = AppLocations::SavedListPath();
    QCOMPARE(list, dataFolder() + u"SavePath.txt"_s);
    QVERIFY(QFileInfo(dataFolder()).isDir());
    QVERIFY(!QFileInfo::exists(list)); // the folder only: the list is the save's to write
    QVERIFY(QFile(list).open(QIODevice::WriteOnly));

    // The portable layout leaves the user's folders alone.
    makeLayout(u"beside"_s, false);
    QDir(m_home.path() + u"/.local"_s).removeRecursively();
    QCOMPARE(AppLocations::SavedListPath(), bin() + u"SavePath.txt"_s);
    QVERIFY(!QFileInfo::exists(dataFolder()));
}

void TestAppLocations::documentsFolderFallsBackToHome()
{
    makeLayout(u"share"_s, false);
    QVERIFY(!QFileInfo::exists(documents()));
    QCOMPARE(AppLocations::SaveDialogFolder(), m_home.path() + u'/');
}

QTEST_GUILESS_MAIN(TestAppLocations)
void TestAppLocations::executableFolderTakesATrailingSlash()
{
    QCOMPARE(AppLocations::ExecutableFolder(), QCoreApplication::applicationDirPath() + u'/');
    AppLocations::SetExecutableFolderForTesting(u"/tmp/quorvel-a/"_s);
    QCOMPARE(AppLocations::ExecutableFolder(), u"/tmp/quorvel-a/"_s);
    AppLocations::SetExecutableFolderForTesting(u"/tmp/quorvel-b"_s);
    QCOMPARE(AppLocations::ExecutableFolder(), u"/tmp/quorvel-b/"_s);
    AppLocations::SetExecutableFolderForTesting({});
    QCOMPARE(AppLocations::ExecutableFolder(), QCoreApplication::applicationDirPath() + u'/');
}

// Whichever layout the program is in, its drafts belong to the user, never beside the program.
void TestAppLocations::draftsAreKeptInTheUserDataFolder()
{
    for (const QString& layout : {u"beside"_s, u"share"_s}) {
        makeLayout(layout, false);
        QCOMPARE(AppLocations::DraftsFolder(), dataFolder() + u"drafts/"_s);
        cleanup();
    }
}

#include "test_app_locations.moc"
