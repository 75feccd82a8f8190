// The list of saved declarations, SavePath.txt, in every shape a damaged or foreign list can take,
// read by the chooser and the load command. How the save keeps and extends such lists is tested on
// the list itself, in tests/storage.
#include "support/HostedWindow.h"
#include "platform/ApplicationTesting.h"
#include "support/Robust.h"

#include "forms/UnitListFile.h"
#include "platform/Application.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

const QString ListName = u"SavePath.txt"_s;

// Placeholders in a list's content: {decl} a loadable declaration, {dir} a folder, {exe} the
// executable folder.
QByteArray Expand(QByteArray content, const QString& declaration, const QString& folder, const QString& exe)
{
    content.replace("{decl}", declaration.toUtf8());
    content.replace("{dir}", folder.toUtf8());
    content.replace("{exe}", exe.toUtf8());
    return content;
}

// The bytes of a literal that holds NUL bytes, without its terminating NUL.
template <std::size_t N> QByteArray Bytes(const char (&literal)[N])
{
    return QByteArray(literal, qsizetype(N - 1));
}

QByteArray LongLine(int characters)
{
    return "/tmp/" + QByteArray(characters, 'x') + ".xml";
}

} // namespace

class TestSavedList : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void loadSurvivesTheList_data();
    void loadSurvivesTheList();
};

void TestSavedList::init()
{
    Platform::SetClockForTesting([] { return QDateTime(QDate(2024, 3, 5), QTime(15, 30, 45)); });
}

void TestSavedList::cleanup()
{
    Platform::SetClockForTesting({});
}

void TestSavedList::loadSurvivesTheList_data()
{
    QTest::addColumn<QString>("shape");      // how SavePath.txt stands: file, missing, directory
    QTest::addColumn<QByteArray>("content"); // its bytes, for "file"
    QTest::addColumn<int>("items");          // items the chooser lists; -1: no chooser
    QTest::addColumn<int>("choose");         // the item chosen
    QTest::addColumn<QString>("named");      // the message must name this: list, chosen, none (completion)
    QTest::addColumn<QString>("reason");     // and say this (any of "|", any case); empty: completion

    QTest::newRow("missing list") << u"missing"_s << QByteArray() << -1 << 0 << u"list"_s
                                  << u"No such file|不存在"_s;
    QTest::newRow("list is a directory")
        << u"directory"_s << QByteArray() << -1 << 0 << u"list"_s << u"directory|目录"_s;
    // Neither hangs the load nor fills the memory: refused at once for what it is.
    QTest::newRow("list is a named pipe") << u"fifo"_s << QByteArray() << -1 << 0 << u"list"_s << u"不是普通文件"_s;
    QTest::newRow("list is a link to a device")
        << u"device"_s << QByteArray() << -1 << 0 << u"list"_s << u"不是普通文件"_s;
    QTest::newRow("empty list") << u"file"_s << QByteArray() << -1 << 0 << u"none"_s
                                << u"没有需要选择的文件！"_s;
    QTest::newRow("blank lines around and between")
        << u"file"_s << QByteArray("\r\n \r\n{decl}\r\n\t\r\n\r\n{dir}\r\n   \r\n") << 2 << 0 << u"none"_s
        << QString();
    QTest::newRow("lone CR and LF line ends")
        << u"file"_s << QByteArray("\r{dir}\n\n{decl}\r") << 2 << 1 << u"none"_s << QString();
    QTest::newRow("chosen line names a directory") << u"file"_s << QByteArray("{decl}\r\n{dir}\r\n") << 2 << 1
                                                   << u"chosen"_s << u"directory|not a file|empty"_s;
    QTest::newRow("chosen line names a missing file")
        << u"file"_s << QByteArray("{exe}gone/none.xml\r\n") << 1 << 0 << u"chosen"_s << u"No such file"_s;
    QTest::newRow("invalid UTF-8 bytes in a line")
        << u"file"_s << QByteArray("{exe}\xff\xfe\xc3(\x80.xml\r\n{decl}\r\n") << 2 << 0 << u"chosen"_s
        << u"No such file"_s;
    QTest::newRow("a NUL byte in a line")
        << u"file"_s << Bytes("{exe}a\0b.xml\r\n") << 1 << 0 << u"chosen"_s << u"No such file|invalid|name"_s;
    QTest::newRow("a line of 100,000 characters") << u"file"_s << LongLine(100000) + "\r\n{decl}\r\n"
                                                  << 2 << 0 << u"chosen"_s << u"too long|No such file"_s;
    QTest::newRow("the right line after a line of 100,000 characters")
        << u"file"_s << LongLine(100000) + "\r\n{decl}\r\n"
        << 2 << 1 << u"none"_s << QString();
    QByteArray many;
    for (int i = 0; i < 100000; ++i)
        many += "/tmp/declaration_" + QByteArray::number(i) + ".xml\r\n";
    QTest::newRow("100,000 lines") << u"file"_s << many + "{decl}\r\n"
                                   << 100001 << 100000 << u"none"_s << QString();
}

void TestSavedList::loadSurvivesTheList()
{
    QFETCH(QString, shape);
    QFETCH(QByteArray, content);
    QFETCH(int, items);
    QFETCH(int, choose);
    QFETCH(QString, named);
    QFETCH(QString, reason);

    HostedWindow h;
    // A loadable declaration: one saved by this window.
    QTemporaryDir target;
    QVERIFY(Robust::FillValid(h.w(), u"listed"_s).isEmpty());
    h.dialogs.answerSave(target.filePath(u"chosen.xml"_s));
    h.dialogs.answerMessage(Platform::MsgResult::Ok);
    h->tbnSaveClick();
    const QString declaration = target.path() + u"/太湖治理_20240305_153045/太湖治理20240305.xml"_s;
    QVERIFY2(QFile::exists(declaration), qPrintable(h.dialogs.messages().join(u'|')));
    h.dialogs.clear();
    h->btnCutClick(); // not needed for the outcome, but a load must not rely on a fresh window
    h.dialogs.clear();

    const QString list = h.path(ListName);
    QFile::remove(list);
    if (shape == u"directory")
        QVERIFY(QDir().mkdir(list));
    else if (shape == u"fifo")
        QVERIFY(::mkfifo(QFile::encodeName(list).constData(), 0600) == 0);
    else if (shape == u"device")
        QVERIFY(QFile::link(u"/dev/zero"_s, list));
    else if (shape == u"file")
        QVERIFY(Robust::WriteAll(list, Expand(content, declaration, target.path(), h.folder())));

    QString chosen;
    int listed = -1;
    if (items >= 0) {
        h.dialogs.answerModal([&](QDialog& dialog) {
            auto& chooser = static_cast<TfrmListFile&>(dialog);
            listed = chooser.ItemCount();
            if (choose < listed) {
                chooser.SelectItem(choose);
                chosen = chooser.ItemCaption(choose);
            }
            chooser.btnOK->click();
            return dialog.result();
        });
    }
    h.dialogs.answerMessage(Platform::MsgResult::Ok);
    const QMap<QString, QByteArray> before = Robust::FolderState(h.folder());

    QElapsedTimer timer;
    timer.start();
    const bool loaded = h->LoadDeclaration();
    QVERIFY2(timer.elapsed() < 20000, qPrintable(u"%1 ms"_s.arg(timer.elapsed())));

    QCOMPARE(listed, items);
    const QStringList messages = h.dialogs.messages();
    QCOMPARE(messages.size(), 1);
    if (reason.isEmpty()) {
        QVERIFY2(loaded, qPrintable(messages.first()));
        QCOMPARE(messages.first(), u"加载数据文件完成！"_s);
        QCOMPARE(h->meKeyTechnic->text(), u"listed"_s);
    } else {
        QVERIFY(!loaded);
        const QString message = messages.first();
        bool hasReason = false;
        for (const QString& part : reason.split(u'|'))
            hasReason = hasReason || message.contains(part, Qt::CaseInsensitive);
        QVERIFY2(hasReason, qPrintable(message.left(300)));
        if (named == u"list")
            QVERIFY2(message.contains(list), qPrintable(message.left(300)));
        else if (named == u"chosen")
            QVERIFY2(message.contains(chosen), qPrintable(message.left(300)));
    }
    // Loading never writes the list, nor anything else beside the executable.
    QCOMPARE(Robust::FolderState(h.folder()), before);
}

QTEST_MAIN(TestSavedList)
#include "test_saved_list.moc"
