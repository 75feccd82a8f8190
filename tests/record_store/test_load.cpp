/*
 * Checks how a record store reads its XML file, from the text of single fields to refusal of the
 * whole file. Test tables supply a fixture name, or bytes built in memory, together with the
 * outcome expected; the test bodies load the file and compare the store as lines of text, by
 * lookup, or by its error message. The rule running through the failure tests is all or nothing: a
 * load either replaces the whole store or leaves records, document and later saving as they were.
 * Stores are local to a test, so no error text carries over from one row to the next, which
 * matters because a success does not clear it.
 */
#include "record_store/UnitXML.h"
#include "support/StoreTesting.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace StoreTesting;

namespace {

// What this process prints on stderr while it lives, read by `printed()` once it has ended.
class StderrCapture
{
public:
    // Redirects at the level of the file descriptor, not of the C stream, so output written
    // directly to descriptor 2 is caught as well as output through stdio.
    explicit StderrCapture(const QString& path) : m_path(path)
    {
        // Sends text already buffered to the real stderr; otherwise it would be flushed into the
        // capture later and counted as printed by the code under test.
        std::fflush(stderr);
        // Keeps a second descriptor for the real stderr, the way back once descriptor 2 has been
        // replaced.
        m_saved = ::dup(STDERR_FILENO);
        // The file object closes its own descriptor when the constructor ends, but descriptor 2 is
        // by then a duplicate that keeps the file open for writing.
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            (void)::dup2(file.handle(), STDERR_FILENO);
    }
    // Covers a scope left without a call to `printed()`; after such a call this does nothing.
    ~StderrCapture() { restore(); }
    // Ends the capture as well as reading it: what is printed after this call goes to the real
    // stderr. A file that cannot be read yields a marker text, so a comparison with empty output
    // fails instead of passing by accident.
    QByteArray printed()
    {
        restore();
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no capture>");
    }

private:
    void restore()
    {
        // Makes a second call harmless, since `printed()` and the destructor both come here. It
        // also covers a failed `dup`, which returns -1.
        if (m_saved < 0)
            return;
        // Must come before the switch back: text still in the buffer belongs to the capture and
        // would otherwise land on the real stderr.
        std::fflush(stderr);
        (void)::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    QString m_path;
    int m_saved = -1;
};

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in `_data` fills the table for
// the slot without that ending, which then runs once per row, so the two names must stay in step.
class TestLoad : public QObject
{
    Q_OBJECT

private slots:
    void readsRecordsByPosition_data();
    void readsRecordsByPosition();
    void readsLengthLimits();
    void matchesNamesFoldingOnlyAsciiCapitals_data();
    void matchesNamesFoldingOnlyAsciiCapitals();
    void refusedFileLeavesStoreAsItWas_data();
    void refusedFileLeavesStoreAsItWas();
    void loadReplacesTheWholeStore();
    void lastErrorOutlivesLaterSuccess();
    void blanksAfterTheDocument_data();
    void blanksAfterTheDocument();
};

void TestLoad::readsRecordsByPosition_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("records"); // name|description|value|limit

    // In file order, which the comparison depends on. Indexes 1 and 5 differ in name by capitals
    // alone, and both must survive as records of their own: loading does not merge duplicates.
    const QStringList basic = {
        u"applyTime|申报年度|2009|0"_s,          u"itemName|项目名称|污水处理厂改造|50"_s,
        u"projectState|项目阶段|已开工|1000"_s,  u"planProjectName|规划名称|太湖治理规划|0"_s,
        u"constructDept|建设单位|市环保局|50"_s, u"ITEMNAME|重复的项目名称|第二个|9"_s,
        u"attach|附件|a.doc;b.pdf|0"_s,
    };
    // The encoding variants differ from the basic list in index 4 alone, the value that holds the
    // characters peculiar to each encoding.
    QStringList gb2312 = basic, gbk = basic, gb18030 = basic;
    gb2312[4] = u"constructDept|建设单位|市环保局（南京）|50"_s;
    gbk[4] = u"constructDept|建设单位|朱镕基环保局|50"_s;
    gb18030[4] = u"constructDept|建设单位|𠀀环保局😀|50"_s;
    QStringList gbkUnderGb2312 = basic;
    gbkUnderGb2312[4] = u"constructDept|建设单位|王喆、朱镕基、李堃|50"_s;

    QTest::newRow("UTF-8") << u"basic.xml"_s << basic;
    QTest::newRow("GB2312") << u"gb2312.xml"_s << gb2312;
    QTest::newRow("GBK, a character outside GB2312") << u"gbk.xml"_s << gbk;
    QTest::newRow("GB18030, four-byte characters") << u"gb18030.xml"_s << gb18030;
    // Written where GB2312 is read as GBK: GBK-only characters under the label GB2312 or an alias.
    QTest::newRow("GBK characters labelled GB2312") << u"gb2312_gbk_only.xml"_s << gbkUnderGb2312;
    QTest::newRow("GBK characters labelled EUC-CN") << u"euccn_gbk_only.xml"_s << gbkUnderGb2312;
    // Read past the two-byte table, by the converter: four-byte GB18030 codes under the label GB2312.
    QStringList fourByteUnderGb2312 = basic;
    fourByteUnderGb2312[4] = u"constructDept|建设单位|𠀀环保局（南京）😀|50"_s;
    QTest::newRow("four-byte codes labelled GB2312") << u"gb2312_four_byte.xml"_s << fourByteUnderGb2312;
    QTest::newRow("other element names, other order")
        << u"other_names.xml"_s
        << QStringList{u"zxType|表格类型|2|0"_s, u"itemName|项目名称|另一种布局|12"_s,
                       u"applyTime|年度|2010|0"_s};
    // Laid out by another program: a field of only white space is empty, whatever the white space;
    // a text with white space around it keeps it.
    QTest::newRow("pretty-printed, empty fields on lines of their own")
        << u"pretty_printed.xml"_s
        << QStringList{u"applyTime|申报年度||0"_s, u"sqType|||0"_s, u"itemName|项目名称|  太湖 治理  |200"_s};
    QTest::newRow("first attribute is the name; extra attributes and children")
        << u"extra_parts.xml"_s << QStringList{u"itemName|项目名称|旧值|50"_s, u"artMan|法人代表|张三|0"_s};
}

void TestLoad::readsRecordsByPosition()
{
    QFETCH(QString, file);
    QFETCH(QStringList, records);

    // A new store for each row: the check for an empty `LastError` at the end would fail on a
    // store that had refused a file earlier.
    TOperateXML store;
    QVERIFY2(store.LoadFromFile(fixture(file)), qPrintable(store.LastError()));
    QVERIFY(store.HasDocument());
    QCOMPARE(snapshot(store), records);
    QCOMPARE(store.LastError(), QString());
}

void TestLoad::readsLengthLimits()
{
    TOperateXML store;
    QVERIFY2(store.LoadFromFile(fixture(u"limits.xml"_s)), qPrintable(store.LastError()));
    // Text forms a limit may take: none at all gives 0, blanks before the digits and a sign of
    // either kind are accepted, and a negative limit is kept as it is. The largest accepted value
    // is 2147483647; one more is refused in the table of refused files.
    const QList<std::pair<QString, qint32>> expected = {
        {u"empty"_s, 0},  {u"selfClosing"_s, 0}, {u"leadingBlanks"_s, 12},    {u"plus"_s, 7},
        {u"minus"_s, -3}, {u"max"_s, INT_MAX},   {u"min"_s, qint32(INT_MIN)}, {u"zero"_s, 0},
    };
    for (const auto& [name, limit] : expected)
        QCOMPARE(store.GetMaxLength(name), limit);
    // Blanks only are no text, as white space between elements is: no limit.
    QVERIFY2(store.LoadFromFile(fixture(u"limit_blanks.xml"_s)), qPrintable(store.LastError()));
    QCOMPARE(store.GetMaxLength(u"artMan"_s), 0);
}

void TestLoad::matchesNamesFoldingOnlyAsciiCapitals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<qint32>("limit");

    // The limits of the records found are not 0, while a name that matches nothing gives an empty
    // value and 0, so the two columns together tell a hit from a miss.
    QTest::newRow("exact") << u"projectState"_s << u"开工"_s << 1000;
    QTest::newRow("other capitals") << u"ProjectState"_s << u"开工"_s << 1000;
    QTest::newRow("all capitals") << u"PROJECTSTATE"_s << u"开工"_s << 1000;
    QTest::newRow("different name, not only case") << u"PlanningName"_s << QString() << 0;
    // The first record in the file wins, even when a later one matches the capitals exactly or
    // equally well after folding.
    QTest::newRow("first of two equal names") << u"itemName"_s << u"第一个"_s << 50;
    QTest::newRow("capitals still reach the first") << u"ITEMNAME"_s << u"第一个"_s << 50;
    QTest::newRow("Chinese name") << u"名称"_s << u"中文值"_s << 5;
    QTest::newRow("accented capital as written") << u"ÉTAT"_s << u"重音值"_s << 6;
    QTest::newRow("accented letter not folded") << u"état"_s << QString() << 0;
    QTest::newRow("full-width letters not folded") << u"ａｂｃ"_s << QString() << 0;
    QTest::newRow("full-width as written") << u"ＡＢＣ"_s << u"全角值"_s << 7;
    QTest::newRow("trailing blank is part of the name") << u"with blank"_s << QString() << 0;
    QTest::newRow("trailing blank as written") << u"with blank "_s << u"尾空格值"_s << 8;
    QTest::newRow("leading blank not trimmed") << u" itemName"_s << QString() << 0;
    // Names longer than any of the layout's are folded the same way.
    const QString longName = u"aLongRecordNameThatIsPastTheLengthOfAnyRecordOfTheDeclarationLayoutXyz"_s;
    QTest::newRow("long name as written") << longName << u"长名值"_s << 9;
    QTest::newRow("long name, capitals") << longName.toUpper() << u"长名值"_s << 9;
    QTest::newRow("long name, one character more") << longName + u'z' << QString() << 0;
    // Folding must not hide a real difference at the very end: the name ends in "Xyz" and this one
    // in "XyY", which fold to "xyz" and "xyy". The row before it tests length instead, with
    // "Xyzz".
    QTest::newRow("long name, its last character other") << longName.chopped(1) + u'Y' << QString() << 0;
    QTest::newRow("empty name") << QString() << QString() << 0;
    QTest::newRow("unknown name") << u"noSuchRecord"_s << QString() << 0;
}

void TestLoad::matchesNamesFoldingOnlyAsciiCapitals()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(qint32, limit);

    TOperateXML store;
    QVERIFY2(store.LoadFromFile(fixture(u"lookup.xml"_s)), qPrintable(store.LastError()));
    // Qt compares a null and an empty string as equal, so the rows for a miss do not fix which of
    // the two is returned.
    QCOMPARE(store.GetValue(name), value);
    QCOMPARE(store.GetMaxLength(name), limit);
}

void TestLoad::refusedFileLeavesStoreAsItWas_data()
{
    // Empty `bytes` select the fixture of that name; otherwise `file` is just the name given to
    // the file written in a temporary folder.
    QTest::addColumn<QString>("file");     // in the fixture folder, or written from `bytes`
    QTest::addColumn<QByteArray>("bytes"); // made here when too large for a fixture
    QTest::addColumn<QString>("reason");   // part of LastError after the quoted path

    // Reasons are matched as exact parts of the message, including the English ones from the
    // system and the parser, so a change of wording there fails the row even though the file is
    // still refused.
    QTest::newRow("missing file") << u"no_such_file.xml"_s << QByteArray() << u"No such file or directory"_s;
    QTest::newRow("a folder") << u"."_s << QByteArray() << u"不是普通文件，是文件夹（Is a directory）"_s;
    QTest::newRow("empty file") << u"empty.xml"_s << QByteArray() << u"Document is empty（第 1 行）"_s;
    QTest::newRow("not well-formed")
        << u"not_well_formed.xml"_s << QByteArray()
        << u"Opening and ending tag mismatch: record line 3 and declaration（第 4 行）"_s;
    QTest::newRow("invalid UTF-8")
        << u"bad_utf8.xml"_s << QByteArray()
        << u"Input is not proper UTF-8, indicate encoding ! Bytes: 0xC4 0xE3 0x3C 0x2F（第 3 行）"_s;
    QTest::newRow("not well-formed, GB2312")
        << u"gb2312_not_well_formed.xml"_s << QByteArray()
        << u"Opening and ending tag mismatch: value line 7 and valu（第 7 行）"_s;
    QTest::newRow("bytes invalid in GB2312")
        << u"gb2312_bad_bytes.xml"_s << QByteArray()
        << u"文件中有不符合其编码 GB2312 的字节（第 3 行）"_s;
    QTest::newRow("unknown encoding")
        << u"unknown_encoding.xml"_s << QByteArray() << u"Unsupported encoding X-NO-SUCH-CODE"_s;
    QTest::newRow("no XML declaration")
        << u"no_declaration.xml"_s << QByteArray() << u"文件在根元素之前没有 XML 声明"_s;
    QTest::newRow("comment before the root")
        << u"comment_before_root.xml"_s << QByteArray()
        << u"XML 声明与根元素之间有注释（第 2 行）"_s;
    QTest::newRow("processing instruction before the root")
        << u"pi_before_root.xml"_s << QByteArray()
        << u"XML 声明与根元素之间有处理指令"_s;
    QTest::newRow("entity expansion") << u"entity_expansion.xml"_s << QByteArray()
                                      << u"记录文件中不允许有文档类型声明（<!DOCTYPE ...>）"_s;
    QTest::newRow("external entity naming a local file")
        << u"external_entity.xml"_s << QByteArray()
        << u"记录文件中不允许有文档类型声明（<!DOCTYPE ...>）"_s;
    QTest::newRow("external subset") << u"external_subset.xml"_s << QByteArray()
                                     << u"记录文件中不允许有文档类型声明（<!DOCTYPE ...>）"_s;
    QTest::newRow("undeclared entity")
        << u"undeclared_entity.xml"_s << QByteArray() << u"Entity 'secret' not defined（第 3 行）"_s;
    QTest::newRow("comment inside the container")
        << u"comment_in_container.xml"_s << QByteArray()
        << u"第 2 条记录（第 4 行）：注释不是记录元素"_s;
    QTest::newRow("text inside the container")
        << u"text_in_container.xml"_s << QByteArray() << u"文本“stray text”不是记录元素"_s;
    QTest::newRow("record with two children")
        << u"two_children.xml"_s << QByteArray()
        << u"第 2 条记录“artMan”（第 4 行）只有 2 个子节点；一条记录需要说明、值和长度限制"_s;
    QTest::newRow("record without attribute")
        << u"no_attribute.xml"_s << QByteArray()
        << u"元素 <record> 没有记录名称的属性"_s;
    QTest::newRow("value that is not an element")
        << u"value_not_element.xml"_s << QByteArray() << u"第二个子节点是文本“张三”"_s;
    QTest::newRow("limit of letters")
        << u"limit_letters.xml"_s << QByteArray()
        << u"第 2 条记录“artMan”（第 4 行）：长度限制“abc”不是整数"_s;
    // Blanks are tolerated on one side only: the limits test accepts them before the digits, while
    // here "12 " is refused.
    QTest::newRow("limit with trailing blank")
        << u"limit_trailing.xml"_s << QByteArray() << u"长度限制“12 ”不是整数"_s;
    // One above the largest 32-bit value, 2147483647, so an overflowing limit is refused rather
    // than wrapped or clamped.
    QTest::newRow("limit beyond 32 bits")
        << u"limit_overflow.xml"_s << QByteArray() << u"长度限制“2147483648”不是整数"_s;
    QTest::newRow("hexadecimal limit")
        << u"limit_hex.xml"_s << QByteArray() << u"长度限制“0x10”不是整数"_s;

    // About 700 KB, 300,000 bytes of opening tags and 400,000 of closing ones, so it stays far
    // below the size limit and the nesting depth is what gets it refused.
    QByteArray deep = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    deep += QByteArray("<a>").repeated(100000) + QByteArray("</a>").repeated(100000);
    QTest::newRow("100,000 levels deep") << u"deep.xml"_s << deep << u"Excessive depth in document: 256"_s;

    QByteArray huge = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<declaration>";
    // 33 MB of blanks inside an otherwise well-formed document: size is the sole ground for
    // refusing it.
    huge += QByteArray(33 * 1024 * 1024, ' ') + "</declaration>\n";
    QTest::newRow("larger than a record file may be")
        << u"huge.xml"_s << huge << u"超过了记录文件允许的 32 MB"_s;
}

void TestLoad::refusedFileLeavesStoreAsItWas()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);

    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    QString path = fixture(file);
    if (!bytes.isEmpty()) {
        path = temp.filePath(file);
        QVERIFY(writeAll(path, bytes));
    }
    const QString expectedStart = u"无法读取申报文件“%1”："_s.arg(path);

    // A new store stays empty. The reason is in LastError alone: nothing is printed beside it.
    TOperateXML fresh;
    StderrCapture capture(temp.filePath(u"stderr.txt"_s));
    // The result is kept and checked after `printed()` has put stderr back, so that a failing
    // check does not report into the capture file.
    const bool loadedFresh = fresh.LoadFromFile(path);
    QCOMPARE(capture.printed(), QByteArray());
    QVERIFY(!loadedFresh);
    QVERIFY2(fresh.LastError().startsWith(expectedStart), qPrintable(fresh.LastError()));
    QVERIFY2(fresh.LastError().contains(reason), qPrintable(fresh.LastError()));
    // The detail is what the message says after the file, for a reader that shows the file apart.
    QCOMPARE(fresh.LastProblem().message, fresh.LastError());
    // Ties the two forms together: path prefix plus detail must give the full message exactly,
    // with nothing lost or repeated between them.
    QCOMPARE(expectedStart + fresh.LastProblem().detail, fresh.LastError());
    QVERIFY(!fresh.LastError().contains(u"TOP-SECRET"_s));
    QVERIFY(!fresh.HasDocument());
    QCOMPARE(fresh.Records().Count(), 0);
    QCOMPARE(fresh.GetValue(u"itemName"_s), QString());
    QCOMPARE(fresh.GetMaxLength(u"itemName"_s), 0);

    // A loaded store keeps its records and the document they belong to.
    TOperateXML loaded;
    QVERIFY2(loaded.LoadFromFile(fixture(u"basic.xml"_s)), qPrintable(loaded.LastError()));
    const QStringList before = snapshot(loaded);
    QVERIFY(!loaded.LoadFromFile(path));
    QVERIFY2(loaded.LastError().contains(reason), qPrintable(loaded.LastError()));
    QCOMPARE(snapshot(loaded), before);
    // Editing and saving after the refused load shows that the records are still joined to their
    // own document; equal snapshots alone would not reveal a document that had been dropped or
    // swapped.
    loaded.SetValue(u"itemName"_s, u"改过"_s);
    const QString saved = temp.filePath(u"saved.xml"_s);
    QVERIFY2(loaded.SaveToFile(saved), qPrintable(loaded.LastError()));
    TOperateXML reread;
    QVERIFY2(reread.LoadFromFile(saved), qPrintable(reread.LastError()));
    QStringList expected = before;
    // The edit reaches index 1, the first record matching the name; "ITEMNAME" at index 5 keeps
    // its old value.
    expected[1] = u"itemName|项目名称|改过|50"_s;
    QCOMPARE(snapshot(reread), expected);
}

void TestLoad::loadReplacesTheWholeStore()
{
    TOperateXML store;
    QVERIFY(store.LoadFromFile(fixture(u"basic.xml"_s)));
    QVERIFY(store.LoadFromFile(fixture(u"other_names.xml"_s)));
    // The first file has seven records and the second three, so 3 rules out appending, which would
    // give ten. The lookups below then ask for names that existed in the first file alone.
    QCOMPARE(store.Records().Count(), 3);
    QCOMPARE(store.GetValue(u"itemName"_s), u"另一种布局"_s);
    QCOMPARE(store.GetValue(u"attach"_s), QString());
    QCOMPARE(store.GetMaxLength(u"projectState"_s), 0);
}

void TestLoad::lastErrorOutlivesLaterSuccess()
{
    TOperateXML store;
    QCOMPARE(store.LastError(), QString());
    QVERIFY(!store.LoadFromFile(fixture(u"no_such_file.xml"_s)));
    // A success leaves the earlier message in place, so callers must judge a load or save by its
    // return value and not by whether `LastError` is empty.
    const QString error = store.LastError();
    QVERIFY(!error.isEmpty());

    QTemporaryDir temp;
    QVERIFY(store.LoadFromFile(fixture(u"basic.xml"_s)));
    store.SetValue(u"itemName"_s, u"x"_s);
    QVERIFY(store.SaveToFile(temp.filePath(u"out.xml"_s)));
    QCOMPARE(store.GetValue(u"itemName"_s), u"x"_s);
    QCOMPARE(store.LastError(), error);
}

// White space after the document's end, megabytes of it, leaves a whole document whole and a
// document cut short cut short.
void TestLoad::blanksAfterTheDocument_data()
{
    QTest::addColumn<QByteArray>("blank");
    QTest::addColumn<bool>("cut");
    QTest::newRow("10 MB of spaces") << QByteArray(" ") << false;
    QTest::newRow("10 MB of line feeds") << QByteArray("\n") << false;
    QTest::newRow("10 MB of CR LF and tabs") << QByteArray("\r\n\t") << false;
    QTest::newRow("a document cut short, then 10 MB of spaces") << QByteArray(" ") << true;
}

void TestLoad::blanksAfterTheDocument()
{
    QFETCH(QByteArray, blank);
    QFETCH(bool, cut);

    QByteArray bytes = StoreTesting::readAll(StoreTesting::fixture(u"basic.xml"_s));
    QVERIFY(!bytes.isEmpty());
    // Cuts from the last closing tag to the end: for "<a></a>" plus a line feed, 8 bytes with the
    // tag at 3, it removes 5 and leaves "<a>".
    if (cut)
        bytes.chop(bytes.size() - bytes.lastIndexOf("</"));
    // Whole repeats only, so the three-byte blank gives 3,495,253 of them, one byte short of 10
    // MB. The total stays below the 32 MB limit, which would otherwise refuse the file for its
    // size.
    bytes += blank.repeated(10 * 1024 * 1024 / blank.size());
    QTemporaryDir dir;
    const QString path = dir.filePath(u"a.xml"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    // Writes out what is still buffered before the store opens the same path; without it the load
    // could see a shortened file.
    file.close();

    TOperateXML store;
    QCOMPARE(store.LoadFromFile(path), !cut);
    if (cut) {
        QVERIFY2(store.LastError().contains(u"end"_s, Qt::CaseInsensitive), qPrintable(store.LastError()));
    } else {
        TOperateXML plain;
        QVERIFY(plain.LoadFromFile(StoreTesting::fixture(u"basic.xml"_s)));
        // Compared with the same document loaded without the blanks, so records must be equal and
        // not merely present.
        QCOMPARE(StoreTesting::snapshot(store), StoreTesting::snapshot(plain));
    }
}

// Runs with a core application and no GUI, so these tests need no display.
QTEST_GUILESS_MAIN(TestLoad)
#include "test_load.moc"
