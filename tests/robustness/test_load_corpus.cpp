// Hostile and broken declaration files, loaded the way a user loads them: listed in SavePath.txt,
// chosen in the chooser and read by the window's load command. The table is the corpus folder:
// every file there is one case, with its expected outcome in data/load/expected.txt; a few cases
// too large to keep in the repository are generated here.
#include "support/HostedWindow.h"
#include "support/Robust.h"

#include "forms/UnitListFile.h"
#include "testing/OpenFaults.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString CorpusFolder = QStringLiteral(QUORVEL_TEST_DATA "/load");
const QByteArray SecretMarker = "QUORVEL-SECRET-7F3A-DO-NOT-READ";
const QString Completed = u"加载数据文件完成！"_s;

struct Expectation
{
    QString outcome; // loads, refused, stops
    QString text;
};

QMap<QString, Expectation> ReadExpectations()
{
    QMap<QString, Expectation> table;
    const QString content = QString::fromUtf8(Robust::ReadAll(CorpusFolder + u"/expected.txt"_s));
    for (const QString& line : content.split(u'\n')) {
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList parts = line.split(u'\t');
        if (parts.size() != 3)
            qFatal("expected.txt: a line without three columns: %s", qPrintable(line));
        table.insert(parts.at(0), {parts.at(1), parts.at(2)});
    }
    return table;
}

// A declaration nested far deeper than any parser stack should follow.
QByteArray DeepNesting(int depth)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<declaration><record name=\"itemName\">"
                     "<description>d</description><value>";
    xml.reserve(xml.size() + depth * 8 + 100);
    for (int i = 0; i < depth; ++i)
        xml += "<a>";
    for (int i = 0; i < depth; ++i)
        xml += "</a>";
    xml += "</value><maxLength/></record></declaration>\n";
    return xml;
}

// The same, but the depth made of records inside records.
QByteArray DeepRecords(int depth)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<declaration>";
    for (int i = 0; i < depth; ++i)
        xml += "<record name=\"r\"><description/>";
    for (int i = 0; i < depth; ++i)
        xml += "<value/><maxLength/></record>";
    xml += "</declaration>\n";
    return xml;
}

// Faults reported to the owners and not mended yet; see QUORVEL_OPEN_FAULT.
const Testing::OpenFaults Open = {};

bool ContainsAny(const QString& message, const QString& alternatives)
{
    for (const QString& part : alternatives.split(u'|')) {
        if (message.contains(part, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

class TestLoadCorpus : public QObject
{
    Q_OBJECT

private slots:
    void everyCorpusFileHasAnExpectation();
    void loadCommandSurvivesTheFile_data();
    void loadCommandSurvivesTheFile();
    void refusedFileLeavesTheStoreAsItWas_data();
    void refusedFileLeavesTheStoreAsItWas();
};

void TestLoadCorpus::everyCorpusFileHasAnExpectation()
{
    const QMap<QString, Expectation> table = ReadExpectations();
    QStringList files = QDir(CorpusFolder).entryList(QDir::Files, QDir::Name);
    files.removeAll(u"expected.txt"_s);
    QStringList listed = table.keys();
    files.sort();
    listed.sort();
    QCOMPARE(files, listed);
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        QVERIFY2(QStringList({u"loads"_s, u"refused"_s, u"stops"_s}).contains(it->outcome),
                 qPrintable(it.key() + u": "_s + it->outcome));
    }
}

void TestLoadCorpus::loadCommandSurvivesTheFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("text");

    const QMap<QString, Expectation> table = ReadExpectations();
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        QTest::newRow(qPrintable(it.key()))
            << Robust::ReadAll(CorpusFolder + u'/' + it.key()) << it->outcome << it->text;
    }
    QTest::newRow("generated: a value nested 100,000 deep")
        << DeepNesting(100000) << u"refused"_s << u"depth"_s;
    QTest::newRow("generated: records nested 100,000 deep")
        << DeepRecords(100000) << u"refused"_s << u"depth"_s;
}

void TestLoadCorpus::loadCommandSurvivesTheFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, outcome);
    QFETCH(QString, text);

    HostedWindow h;
    // Each file in a folder of its own, beside a file it must never read and an attachment.
    const QString folder = h.path(u"declarations/saved_153045"_s);
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + u"/太湖治理20240305.xml"_s;
    QVERIFY(Robust::WriteAll(file, content));
    QVERIFY(Robust::WriteAll(folder + u"/secret.txt"_s, SecretMarker + '\n'));
    QVERIFY(Robust::WriteAll(folder + u"/a1.doc"_s, "attachment\n"));
    QVERIFY(Robust::WriteAll(h.path(u"SavePath.txt"_s), file.toUtf8() + "\r\n"));

    const QStringList controlsBefore = Robust::ControlState(h.w());
    const QMap<QString, QByteArray> filesBefore = Robust::FolderState(h.folder());
    Robust::ChooseFirst(h.dialogs);
    h.dialogs.answerMessage(Platform::MsgResult::Ok);

    QElapsedTimer timer;
    timer.start();
    const bool loaded = h->LoadDeclaration();
    QVERIFY2(timer.elapsed() < 10000, qPrintable(u"the load took %1 ms"_s.arg(timer.elapsed())));

    QVERIFY(h.dialogs.unexpected().isEmpty());
    const QStringList messages = h.dialogs.messages();
    QCOMPARE(messages.size(), 1);
    const Platform::DialogRequest& shown = h.dialogs.requests().last();
    QCOMPARE(shown.caption, u"提示"_s);
    if (outcome == u"loads") {
        QVERIFY2(loaded, qPrintable(messages.first()));
        QCOMPARE(messages.first(), Completed);
        QCOMPARE(shown.icon, Platform::MsgIcon::Information);
        QCOMPARE(h->edtItemName->text(), text);
    } else if (outcome == u"stops") {
        // The file was read; a value that does not convert stops the filling with the
        // conversion's own message, which quotes the value.
        QVERIFY(!loaded);
        QCOMPARE(shown.icon, Platform::MsgIcon::Warning);
        QCOMPARE(messages.first(), text);
    } else {
        QVERIFY(!loaded);
        QCOMPARE(shown.icon, Platform::MsgIcon::Warning);
        // The user must learn which file failed and why.
        QVERIFY2(messages.first().contains(file),
                 qPrintable(u"the file is not named: "_s + messages.first()));
        QUORVEL_OPEN_FAULT(Open, "reason");
        QVERIFY2(ContainsAny(messages.first(), text),
                 qPrintable(u"the reason is not given: "_s + messages.first()));
        if (outcome == u"refused")
            QCOMPARE(Robust::ControlState(h.w()), controlsBefore);
    }

    // Loading reads: it writes nothing, neither beside the executable nor beside the file.
    QCOMPARE(Robust::FolderState(h.folder()), filesBefore);

    // Nothing outside the file reaches a control.
    for (const QString& line : Robust::ControlState(h.w()))
        QVERIFY2(!line.contains(QString::fromLatin1(SecretMarker)), qPrintable(line));
    const QString hostname = QString::fromUtf8(Robust::ReadAll(u"/etc/hostname"_s)).trimmed();
    if (hostname.size() >= 6) {
        for (const QString& line : Robust::ControlState(h.w()))
            QVERIFY2(!line.contains(hostname), qPrintable(line));
    }

    // A stored attachment name can only name a file directly inside the declaration's folder.
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    for (const QString& entry : std::as_const(h->AttachmentPaths())) {
        if (entry.isEmpty())
            continue;
        QCOMPARE(QFileInfo(QFileInfo(entry).absolutePath()).canonicalFilePath(), canonicalFolder);
        QVERIFY2(!QFileInfo(entry).fileName().contains(u'\\'), qPrintable(entry));
        QVERIFY2(QFileInfo(entry).fileName() != u".." && QFileInfo(entry).fileName() != u".",
                 qPrintable(entry));
    }
}

void TestLoadCorpus::refusedFileLeavesTheStoreAsItWas_data()
{
    QTest::addColumn<QString>("name");
    const QMap<QString, Expectation> table = ReadExpectations();
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        if (it->outcome == u"refused")
            QTest::newRow(qPrintable(it.key())) << it.key();
    }
}

void TestLoadCorpus::refusedFileLeavesTheStoreAsItWas()
{
    QFETCH(QString, name);
    TOperateXML store;
    QVERIFY(store.LoadFromFile(QStringLiteral(QUORVEL_SOURCE_DIR "/data/Quorvel.xml")));
    store.SetValue(u"itemName"_s, u"未保存的名称"_s);
    QStringList before;
    for (int i = 0; i < store.Records().Count(); ++i)
        before << store.Records().Items(i).Name + u'=' + store.Records().Items(i).Value;

    QVERIFY(!store.LoadFromFile(CorpusFolder + u'/' + name));
    QVERIFY(store.LastError().contains(name));

    QStringList after;
    for (int i = 0; i < store.Records().Count(); ++i)
        after << store.Records().Items(i).Name + u'=' + store.Records().Items(i).Value;
    QCOMPARE(after, before);
    // The document is still the one the records came from: a save writes them out whole.
    QTemporaryDir dir;
    QVERIFY2(store.SaveToFile(dir.filePath(u"out.xml"_s)), qPrintable(store.LastError()));
    TOperateXML reread;
    QVERIFY(reread.LoadFromFile(dir.filePath(u"out.xml"_s)));
    QCOMPARE(reread.GetValue(u"itemName"_s), u"未保存的名称"_s);
}

QTEST_MAIN(TestLoadCorpus)
#include "test_load_corpus.moc"
