// Saving onto a full disk, into a read-only folder and past a file size limit. The disks are small
// file systems of the test's own (tmpfs, which needs root); the file size limit works anywhere.
// In every case the user is told which file failed and why, and nothing saved before is damaged:
// the earlier declaration and SavePath.txt stay whole.
#include "support/HostedWindow.h"
#include "platform/ApplicationTesting.h"
#include "support/Robust.h"

#include "platform/Application.h"
#include "record_store/UnitXML.h"
#include "testing/FileSizeLimit.h"
#include "testing/OpenFaults.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/mount.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString FolderName = Robust::ProjectName + u"_20240305_153045"_s;
const QString FileName = Robust::ProjectName + u"20240305.xml"_s;

// Faults reported to the owners and not mended yet; see QUORVEL_OPEN_FAULT.
const Testing::OpenFaults Open = {};

// A tmpfs of `size` mounted over a temporary folder for the lifetime of the object.
class SmallDisk
{
public:
    explicit SmallDisk(const char* size)
    {
        const QByteArray options = QByteArray("size=") + size;
        m_mounted = ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0,
                            options.constData()) == 0;
        m_options = options;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    QString path() const { return m_dir.path(); }
    bool makeReadOnly()
    {
        return ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY,
                       m_options.constData()) == 0;
    }
    // Fills the disk up to the last byte.
    void fill()
    {
        QFile filler(m_dir.filePath(u"filler.bin"_s));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return;
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
        filler.close();
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_options;
    bool m_mounted = false;
};

// Saves the window's declaration with the save dialog answered by a file in `target`.
QStringList Save(HostedWindow& h, const QString& target)
{
    h.dialogs.clear();
    h.dialogs.answerSave(target + u"/chosen.xml"_s);
    h.dialogs.answerMessage(Platform::MsgResult::Ok);
    h->tbnSaveClick();
    return h.dialogs.messages();
}

QString MarkerIn(const QString& declaration)
{
    TOperateXML store;
    return store.LoadFromFile(declaration) ? store.GetValue(u"keyTechnic"_s) : u"<unreadable>"_s;
}

} // namespace

class TestDiskFaults : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void failedSaveDamagesNothing_data();
    void failedSaveDamagesNothing();
    void listInAFolderThatTakesNoNewFiles();
};

void TestDiskFaults::init()
{
    Platform::SetClockForTesting([] { return QDateTime(QDate(2024, 3, 5), QTime(15, 30, 45)); });
}

void TestDiskFaults::cleanup()
{
    Platform::SetClockForTesting({});
}

void TestDiskFaults::failedSaveDamagesNothing_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("named");  // what the message must name: declaration, list, attachment
    QTest::addColumn<QString>("reason"); // what it must say, alternatives separated by "|"
    QTest::addColumn<bool>("newSaved");  // the new declaration is written and listed all the same

    QTest::newRow("declaration folder on a full disk, earlier declaration there")
        << u"full target"_s << u"declaration"_s << u"No space left"_s << false;
    QTest::newRow("an attachment larger than the free space")
        << u"full attachment"_s << u"attachment"_s << u"No space left"_s << true;
    QTest::newRow("SavePath.txt on a full disk") << u"full list"_s << u"list"_s << u"No space left"_s << true;
    QTest::newRow("read-only disk, declaration folder not made yet")
        << u"read-only new"_s << u"declaration"_s << u"read-only|只读"_s << false;
    QTest::newRow("read-only disk, earlier declaration there")
        << u"read-only earlier"_s << u"declaration"_s << u"read-only|只读|not writable"_s << false;
    QTest::newRow("SavePath.txt on a read-only disk")
        << u"read-only list"_s << u"list"_s << u"read-only|只读|not writable"_s << true;
    QTest::newRow("file size limit below the declaration's size")
        << u"size limit"_s << u"declaration"_s << u"too large|File too large"_s << false;
}

void TestDiskFaults::failedSaveDamagesNothing()
{
    QFETCH(QString, fault);
    QFETCH(QString, named);
    QFETCH(QString, reason);
    QFETCH(bool, newSaved);

    const bool needsDisk = fault != u"size limit";
    auto disk = std::make_unique<SmallDisk>(fault == u"full attachment" ? "1m" : "2m");
    if (needsDisk && !disk->mounted())
        QSKIP("this machine does not let the test mount a file system of its own (needs root)");

    const bool listOnDisk = fault.endsWith(u"list");
    QTemporaryDir ordinary;
    const QString exe = listOnDisk ? disk->path() : ordinary.filePath(u"exe"_s);
    const QString target = listOnDisk || !needsDisk ? ordinary.filePath(u"target"_s) : disk->path();
    QVERIFY(QDir().mkpath(exe));
    QVERIFY(QDir().mkpath(target));
    const QString declaration = target + u'/' + FolderName + u'/' + FileName;
    const QString list = exe + u"/SavePath.txt"_s;
    // A save never goes into a folder that is there: beside the earlier one it takes the next name.
    const bool earlierThere = fault != u"read-only new" && !fault.endsWith(u"list");
    const QString newFolder = FolderName + (earlierThere ? u"_2"_s : QString());
    const QString newDeclaration = target + u'/' + newFolder + u'/' + FileName;

    HostedWindow h(exe);
    QVERIFY(Robust::FillValid(h.w(), u"earlier"_s).isEmpty());
    if (earlierThere) {
        const QStringList messages = Save(h, target);
        QVERIFY2(messages.size() == 1 && messages.first().startsWith(u"保存成功"_s),
                 qPrintable(messages.join(u'|')));
        QCOMPARE(MarkerIn(declaration), u"earlier"_s);
    } else {
        QByteArray earlier = "/earlier/one.xml\r\n\r\n/earlier/two.xml\r\n";
        // On a full disk the list is extended in place where its last page has room; just under
        // one page, the list with one more line needs a page more.
        for (int i = 0; fault == u"full list" && earlier.size() < 4050; ++i)
            earlier += "/earlier/" + QByteArray::number(i).rightJustified(4, '0') + ".xml\r\n";
        QVERIFY(Robust::WriteAll(list, earlier));
    }
    const QByteArray listBefore = Robust::ReadAll(list);

    // A large attachment for the disk too small to hold it.
    QString attachment;
    if (fault == u"full attachment") {
        attachment = ordinary.filePath(u"图纸.bin"_s);
        QVERIFY(Robust::WriteAll(attachment, QByteArray(3 * 1024 * 1024, 'a')));
        h.attach({attachment});
    }
    h->meKeyTechnic->setText(u"new"_s);

    if (fault == u"full target" || fault == u"full list")
        disk->fill();
    if (fault.startsWith(u"read-only"))
        QVERIFY(disk->makeReadOnly());
    QStringList messages;
    {
        std::unique_ptr<FileSizeLimit> limit;
        if (fault == u"size limit") {
            if (!FileSizeLimit::Available())
                QSKIP(QUORVEL_FILE_SIZE_LIMIT_SKIP);
            limit = std::make_unique<FileSizeLimit>(2048);
        }
        messages = Save(h, target);
    }

    // What was saved before stands whole.
    if (earlierThere) {
        QUORVEL_OPEN_FAULT(Open, "declaration");
        QVERIFY2(MarkerIn(declaration) == u"earlier"_s,
                 qPrintable(u"the earlier declaration is lost; the save said: "_s + messages.join(u'|')));
    }
    if (newSaved)
        QCOMPARE(MarkerIn(newDeclaration), u"new"_s);
    else
        QVERIFY(!QFile::exists(newDeclaration));
    if (named == u"list" || !newSaved) {
        QUORVEL_OPEN_FAULT(Open, "list");
        QVERIFY2(Robust::ReadAll(list) == listBefore,
                 qPrintable(u"SavePath.txt is damaged: \""_s + QString::fromUtf8(Robust::ReadAll(list)) +
                            u"\"; the save said: "_s + messages.join(u'|')));
    } else {
        QCOMPARE(Robust::ReadAll(list), listBefore + newDeclaration.toUtf8() + "\r\n");
    }
    QVERIFY(h.dialogs.unexpected().isEmpty());
    QCOMPARE(messages.size(), 1);
    const QString message = messages.first();
    QCOMPARE(h.dialogs.requests().last().icon, Platform::MsgIcon::Warning);
    const QString namedPath = named == u"declaration" ? newDeclaration : named == u"list" ? list : attachment;
    QVERIFY2(message.contains(namedPath), qPrintable(u"the file is not named: "_s + message));
    bool hasReason = false;
    for (const QString& part : reason.split(u'|'))
        hasReason = hasReason || message.contains(part, Qt::CaseInsensitive);
    QUORVEL_OPEN_FAULT(Open, "reason");
    QVERIFY2(hasReason, qPrintable(u"the reason is not given: "_s + message));

    // No part of an attachment stands under its name.
    if (!attachment.isEmpty()) {
        const QString copy = target + u'/' + newFolder + u"/图纸.bin"_s;
        QVERIFY(!QFile::exists(copy) || QFileInfo(copy).size() == QFileInfo(attachment).size());
    }
    // A failed save leaves no temporary files behind, in the declaration folder or beside it.
    QStringList left = QDir(target + u'/' + newFolder).entryList(QDir::Files | QDir::Hidden);
    left.removeAll(FileName);
    left += QDir(target).entryList({u".quorvel-*"_s}, QDir::AllEntries | QDir::Hidden);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(u", "_s)));
}

// An installation folder where the user may write the list but not create files: the list cannot
// be replaced through a temporary file beside it. On a full disk the save must still leave the
// earlier list whole. Folder permissions bind only a user other than root, so the save runs in the
// helper as the user nobody.
void TestDiskFaults::listInAFolderThatTakesNoNewFiles()
{
    SmallDisk disk("2m");
    if (!disk.mounted() || geteuid() != 0)
        QSKIP("needs root: a file system of the test's own and a save run as another user");
    const QString exe = disk.path() + u"/exe"_s;
    QVERIFY(QDir().mkpath(exe));
    QVERIFY(QFile::setPermissions(exe, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                           QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                           QFileDevice::ExeGroup));
    QVERIFY(QFile::copy(QStringLiteral(QUORVEL_SOURCE_DIR "/data/Quorvel.xml"), exe + u"/Quorvel.xml"_s));
    const QString list = exe + u"/SavePath.txt"_s;
    // Just under one page of the file system: the list with one more line needs a page more.
    QByteArray listBefore;
    for (int i = 0; listBefore.size() < 4050; ++i)
        listBefore += "/earlier/" + QByteArray::number(i).rightJustified(4, '0') + ".xml\r\n";
    QVERIFY(Robust::WriteAll(list, listBefore));
    QVERIFY(QFile::setPermissions(list, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther |
                                            QFileDevice::ReadGroup | QFileDevice::WriteGroup));
    QTemporaryDir target;
    QVERIFY(QFile::setPermissions(target.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                     QFileDevice::WriteOther | QFileDevice::ExeOther));
    disk.fill();

    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"ROBUSTNESS_RUN_AS_UID"_s, u"65534"_s);
    environment.insert(u"HOME"_s, target.path());
    helper.setProcessEnvironment(environment);
    helper.setStandardErrorFile(QProcess::nullDevice());
    helper.start(QStringLiteral(ROBUSTNESS_HELPER), {u"save"_s, exe, target.path(), u"new"_s});
    QVERIFY(helper.waitForFinished(60000));
    const QString out = QString::fromUtf8(helper.readAllStandardOutput());
    QVERIFY2(out.contains(u"saved"_s), qPrintable(out));

    const QByteArray listAfter = Robust::ReadAll(list);
    QUORVEL_OPEN_FAULT(Open, "list");
    QVERIFY2(listAfter == listBefore,
             qPrintable(u"SavePath.txt is damaged: %1 bytes before, %2 after; the save said: "_s
                            .arg(listBefore.size())
                            .arg(listAfter.size()) +
                        out.mid(out.indexOf(u"message="_s)).simplified()));
    QVERIFY2(out.contains(list) && out.contains(u"No space left"_s, Qt::CaseInsensitive), qPrintable(out));
}

QTEST_MAIN(TestDiskFaults)
#include "test_disk_faults.moc"
