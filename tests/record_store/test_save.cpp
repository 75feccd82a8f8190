#include "record_store/UnitXML.h"
#include "storage/SafeRead.h"
#include "support/StoreTesting.h"

#include <QBuffer>
#include <QDir>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cerrno>
#include <climits>

using namespace Qt::StringLiterals;
using namespace StoreTesting;

class TestSave : public QObject
{
    Q_OBJECT

private slots:
    void valueRoundTripsLiterally_data();
    void valueRoundTripsLiterally();
    void whiteSpaceOnlyValueReadsEmpty_data();
    void whiteSpaceOnlyValueReadsEmpty();
    void keepsEverythingButValues_data();
    void keepsEverythingButValues();
    void unknownNameIsDropped();
    void replacesExistingFile();
    void filesReadBeforeLeaveNoTrace();
    void refusedSaveWritesNothing_data();
    void refusedSaveWritesNothing();
    void valueXmlCannotHoldKeepsOldFile_data();
    void valueXmlCannotHoldKeepsOldFile();
    void valueTheEncodingWouldLoseKeepsOldFile_data();
    void valueTheEncodingWouldLoseKeepsOldFile();
    void fileHoldsTheSavedBytes_data();
    void fileHoldsTheSavedBytes();
    void deviceThatFillsUp_data();
    void deviceThatFillsUp();
    void writesWhatLibxml2Writes_data();
    void writesWhatLibxml2Writes();
    void chineseFileSavedAgainByteForByte_data();
    void chineseFileSavedAgainByteForByte();
};

namespace {

// A document of `count` records declared in `encoding`, large enough to be written in several pieces.
QByteArray LargeDocument(int count, const char* encoding = "UTF-8")
{
    // A null `encoding` leaves the encoding out of the declaration altogether, which is a
    // different case from naming UTF-8.
    QString xml = encoding ? u"<?xml version=\"1.0\" encoding=\"%1\"?>\n"_s.arg(QString::fromLatin1(encoding))
                           : u"<?xml version=\"1.0\"?>\n"_s;
    xml += u"<declaration>\n"_s;
    for (int i = 0; i < count; ++i) {
        xml += u"  <record name=\"field%1\">\n    <description>description of field %1</description>\n"_s.arg(i);
        // The remainders vary the shape of the records. Record 0 has an empty value and an empty
        // maxLength, record 1 has "value 1" and 50, record 2 has "value 2" and an empty maxLength,
        // and record 3 has an empty value and 50. Both forms of an empty element occur: `<value/>`
        // and an opening tag directly followed by its closing tag.
        xml += (i % 3 == 0) ? u"    <value/>\n"_s : u"    <value>value %1</value>\n"_s.arg(i);
        xml += u"    <maxLength>%1</maxLength>\n  </record>\n"_s.arg(i % 2 ? u"50"_s : QString());
    }
    xml += u"</declaration>\n"_s;
    // UTF-16 needs real encoding, since its bytes differ from ASCII even for plain letters. The
    // byte order mark tells the parser that the low byte comes first. The comparison is exact, so
    // "utf-16" in small letters would miss this branch and yield ASCII bytes under a UTF-16 label.
    if (encoding && qstrcmp(encoding, "UTF-16") == 0) {
        QStringEncoder encoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
        return encoder.encode(xml);
    }
    return xml.toLatin1(); // ASCII only: the same in each of the other encodings
}

// libxml2's own indented output of the document in `bytes`, read as the store reads it.
QByteArray Libxml2Output(const QByteArray& bytes)
{
    // Dropping blank nodes matters for the dump below: libxml2 does not indent the children of an
    // element that holds text, so leftover whitespace between tags would switch its formatting
    // off. A null URL and a null encoding leave the parser to find the encoding from the bytes and
    // the declaration.
    xmlDoc* doc = xmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_COMPACT);
    // A document that cannot be parsed yields this text instead of a null pointer passed on, so
    // the caller's comparison fails with a readable difference.
    if (!doc)
        return "not well-formed";
    xmlChar* memory = nullptr;
    int size = 0;
    // The last argument asks for indentation, and the encoding passed is the document's own, so
    // the output is comparable with a file that kept its declaration.
    xmlDocDumpFormatMemoryEnc(doc, &memory, &size, reinterpret_cast<const char*>(doc->encoding), 1);
    // The bytes are copied here, before libxml2's buffer is released with xmlFree, so the result
    // stays valid after both frees.
    QByteArray output(reinterpret_cast<const char*>(memory), size);
    xmlFree(memory);
    xmlFreeDoc(doc);
    return output;
}

// The fixture `file`, or `document` written into `temp` when there is one; empty when it could
// not be written.
QString SourceFile(const QTemporaryDir& temp, const QByteArray& document, const QString& file)
{
    if (document.isEmpty())
        return fixture(file);
    // The generated source sits in the same folder as the saved file, under another name. A test
    // that lists the folder must count it in, and `temp` must outlive the use of the returned
    // path.
    const QString path = temp.filePath(u"source.xml"_s);
    return writeAll(path, document) ? path : QString();
}

} // namespace

void TestSave::valueRoundTripsLiterally_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("written"); // how the value must stand in the saved bytes

    QTest::newRow("less-than") << u"basic.xml"_s << u"a<b"_s << QByteArray("<value>a&lt;b</value>");
    QTest::newRow("ampersand") << u"basic.xml"_s << u"a&b"_s << QByteArray("<value>a&amp;b</value>");
    QTest::newRow("entity syntax stays text")
        << u"basic.xml"_s << u"&amp; &#60; &secret;"_s << QByteArray("&amp;amp; &amp;#60; &amp;secret;");
    QTest::newRow("quotes and apostrophes") << u"basic.xml"_s << u"say \"hi\" 'there'"_s << QByteArray();
    QTest::newRow("CDATA end") << u"basic.xml"_s << u"]]>"_s << QByteArray();
    QTest::newRow("markup-like text") << u"basic.xml"_s << u"<value>x</value>"_s << QByteArray();
    QTest::newRow("line breaks") << u"basic.xml"_s << u"第一行\n第二行\n"_s << QByteArray();
    QTest::newRow("carriage return") << u"basic.xml"_s << u"a\r\nb\rc"_s << QByteArray("a&#13;\nb&#13;c");
    QTest::newRow("tab") << u"basic.xml"_s << u"a\tb"_s << QByteArray();
    QTest::newRow("outer blanks kept") << u"basic.xml"_s << u"  padded  "_s << QByteArray();
    QTest::newRow("empty") << u"basic.xml"_s << QString() << QByteArray();
    QTest::newRow("Chinese") << u"basic.xml"_s << u"太湖流域水污染治理工程"_s << QByteArray();
    QTest::newRow("emoji in UTF-8") << u"basic.xml"_s << u"😀"_s << QByteArray("\xF0\x9F\x98\x80");
    QTest::newRow("GB2312 Chinese") << u"gb2312.xml"_s << u"环保专项资金"_s
                                    << QByteArray("\xBB\xB7\xB1\xA3\xD7\xA8\xCF\xEE\xD7\xCA\xBD\xF0");
    QTest::newRow("GB2312 euro sign") << u"gb2312.xml"_s << u"100€"_s << QByteArray("100&#8364;");
    QTest::newRow("GB2312 emoji") << u"gb2312.xml"_s << u"好😀"_s << QByteArray("\xBA\xC3&#128512;");
    QTest::newRow("GB2312 GBK-only character") << u"gb2312.xml"_s << u"镕"_s << QByteArray("&#38229;");
    QTest::newRow("GB2312 markup") << u"gb2312.xml"_s << u"<&>"_s << QByteArray("&lt;&amp;&gt;");
    // A file labelled GB2312 that was read as GBK keeps its label; what GB2312 lacks is a reference.
    QTest::newRow("GB2312 label read as GBK") << u"gb2312_gbk_only.xml"_s << u"王喆"_s
                                              << QByteArray("\xCD\xF5&#21894;");
    QTest::newRow("GBK GBK-only character") << u"gbk.xml"_s << u"镕"_s << QByteArray("\xE9\x46");
    QTest::newRow("GBK emoji") << u"gbk.xml"_s << u"😀"_s << QByteArray("&#128512;");
    QTest::newRow("GB18030 emoji") << u"gb18030.xml"_s << u"😀"_s << QByteArray("\x94\x39\xFC\x36");
    QTest::newRow("GB18030 CJK extension B") << u"gb18030.xml"_s << u"𠀀"_s << QByteArray("\x95\x32\x82\x36");
}

// Replaces one value, saves to a new file, and checks three things: the declaration line, the
// escaped bytes where the row gives them, and the full list of records after loading the file
// again.
void TestSave::valueRoundTripsLiterally()
{
    QFETCH(QString, file);
    QFETCH(QString, value);
    QFETCH(QByteArray, written);

    TOperateXML store;
    QVERIFY2(store.LoadFromFile(fixture(file)), qPrintable(store.LastError()));
    // Taken before the change, so all entries except the one replaced below describe the document
    // as it was loaded.
    QStringList expected = snapshot(store);
    store.SetValue(u"itemName"_s, value);
    // The record "itemName" must be the second entry, with this description and a maximum length
    // of 50, in the fixtures that the rows name. A new row with a differently laid out fixture
    // would fail here even when the save is right.
    expected[1] = u"itemName|项目名称|%1|50"_s.arg(value);

    QTemporaryDir temp;
    const QString path = temp.filePath(u"saved.xml"_s);
    QVERIFY2(store.SaveToFile(path), qPrintable(store.LastError()));

    const QByteArray bytes = readAll(path);
    const QByteArray original = readAll(fixture(file));
    // The declaration, and with it the encoding, is the one of the loaded file.
    QCOMPARE(bytes.left(bytes.indexOf('\n')), original.left(original.indexOf('\n')));
    if (!written.isEmpty())
        QVERIFY2(bytes.contains(written), bytes.constData());

    TOperateXML reread;
    QVERIFY2(reread.LoadFromFile(path), qPrintable(reread.LastError()));
    QCOMPARE(reread.GetValue(u"itemName"_s), value);
    // Every other record, the second "ITEMNAME" included, reads as it was loaded.
    QCOMPARE(snapshot(reread), expected);
}

// White space alone is written as it is, and read back as no value: the store reads a text of
// only white space as none, as it reads the indentation between elements (a file laid out by
// another program holds its empty values so).
void TestSave::whiteSpaceOnlyValueReadsEmpty_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("blanks only") << u"   "_s;
    QTest::newRow("line break only") << u"\n"_s;
    QTest::newRow("tabs and CR LF") << u"\t\r\n\t"_s;
}

void TestSave::whiteSpaceOnlyValueReadsEmpty()
{
    QFETCH(QString, value);
    TOperateXML store;
    QVERIFY2(store.LoadFromFile(fixture(u"basic.xml"_s)), qPrintable(store.LastError()));
    QStringList expected = snapshot(store);
    store.SetValue(u"itemName"_s, value);
    expected[1] = u"itemName|项目名称||50"_s;
    QTemporaryDir temp;
    const QString path = temp.filePath(u"saved.xml"_s);
    QVERIFY2(store.SaveToFile(path), qPrintable(store.LastError()));
    TOperateXML reread;
    QVERIFY2(reread.LoadFromFile(path), qPrintable(reread.LastError()));
    QCOMPARE(reread.GetValue(u"itemName"_s), QString());
    QCOMPARE(snapshot(reread), expected);
}

// The pieces are compared as UTF-8 bytes, so the fixtures named here have to be UTF-8 files.
void TestSave::keepsEverythingButValues_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArrayList>("inOrder"); // pieces that the saved file holds, in this order

    QTest::newRow("other names and order")
        << u"other_names.xml"_s
        << QByteArrayList{"<Form>",    "<field key=\"zxType\">",    "<a>表格类型</a>", "<b>2</b>",
                          "<c/>",      "<field key=\"itemName\">",  "<a>项目名称</a>", "<b>新值</b>",
                          "<c>12</c>", "<field key=\"applyTime\">", "<b>2010</b>",     "</Form>"};
    // The record answers to "itemName" through its `id` although its `name` attribute says
    // otherwise. The later `<value>张三</value>` shows that a neighbouring value is left alone, and
    // the last piece that a comment after the root element survives.
    QTest::newRow("extra attributes, children and nodes")
        << u"extra_parts.xml"_s
        << QByteArrayList{"<declaration version=\"2\">",
                          "<record id=\"itemName\" name=\"notTheName\" lang=\"zh\">",
                          "<value>新值</value>",
                          "<maxLength>50</maxLength>",
                          "<note>keep me</note>",
                          "<!-- keep this comment -->",
                          "<description><b>法人</b>代表</description>",
                          "<value>张三</value>",
                          "</declaration>",
                          "<!-- after the root -->"};
}

// Searches the saved bytes for the pieces one after another, so the test tolerates text between
// them but not a missing piece or a changed order.
void TestSave::keepsEverythingButValues()
{
    QFETCH(QString, file);
    QFETCH(QByteArrayList, inOrder);

    TOperateXML store;
    QVERIFY2(store.LoadFromFile(fixture(file)), qPrintable(store.LastError()));
    store.SetValue(u"itemName"_s, u"新值"_s);
    QTemporaryDir temp;
    const QString path = temp.filePath(u"saved.xml"_s);
    QVERIFY2(store.SaveToFile(path), qPrintable(store.LastError()));

    const QByteArray bytes = readAll(path);
    qsizetype from = 0;
    for (const QByteArray& piece : inOrder) {
        const qsizetype at = bytes.indexOf(piece, from);
        QVERIFY2(at >= 0, QByteArray(piece + " missing or out of order in:\n" + bytes).constData());
        // The next search starts behind the piece just found. Repeated pieces therefore need
        // separate occurrences, and `<b>新值</b>` counts only after the field "itemName" has been
        // passed.
        from = at + piece.size();
    }
}

// Setting a name that no record has is not an error: it adds no record, reads back as empty, and
// leaves LastError empty even after a successful save. Other tests rely on this when they set a
// list of names of which a document holds only some.
void TestSave::unknownNameIsDropped()
{
    TOperateXML store;
    QVERIFY(store.LoadFromFile(fixture(u"basic.xml"_s)));
    const QStringList before = snapshot(store);
    store.SetValue(u"noSuchRecord"_s, u"丢弃"_s);
    QCOMPARE(store.GetValue(u"noSuchRecord"_s), QString());
    QCOMPARE(snapshot(store), before);

    QTemporaryDir temp;
    const QString path = temp.filePath(u"saved.xml"_s);
    QVERIFY(store.SaveToFile(path));
    QVERIFY(!readAll(path).contains("丢弃"));
    QCOMPARE(store.LastError(), QString());
}

// Saving over a file must replace its whole content and leave nothing beside it; a leftover
// temporary would show up as a second entry in the folder.
void TestSave::replacesExistingFile()
{
    QTemporaryDir temp;
    const QString path = temp.filePath(u"saved.xml"_s);
    QVERIFY(writeAll(path, "old content, longer than nothing"));

    TOperateXML store;
    QVERIFY(store.LoadFromFile(fixture(u"basic.xml"_s)));
    store.SetValue(u"itemName"_s, u"覆盖"_s);
    QVERIFY2(store.SaveToFile(path), qPrintable(store.LastError()));

    QCOMPARE(entries(temp.path()), QStringList{u"saved.xml"_s});
    TOperateXML reread;
    QVERIFY2(reread.LoadFromFile(path), qPrintable(reread.LastError()));
    QCOMPARE(reread.GetValue(u"itemName"_s), u"覆盖"_s);
}

// Files read one after another on one thread (as the summary table's readers do) are each read as
// if they were the first: a GB2312 file, read with its declared encoding set aside, leaves nothing
// behind that would make the next file lose its own declaration on saving.
void TestSave::filesReadBeforeLeaveNoTrace()
{
    QTemporaryDir temp;
    const QString path = temp.filePath(u"saved.xml"_s);
    for (const QString& before : {u"gb2312.xml"_s, u"gbk.xml"_s, u"gb18030.xml"_s, u"basic.xml"_s}) {
        TOperateXML earlier;
        QVERIFY2(earlier.LoadFromFile(fixture(before)), qPrintable(earlier.LastError()));
        TOperateXML store;
        QVERIFY2(store.LoadFromFile(fixture(u"basic.xml"_s)), qPrintable(store.LastError()));
        store.SetValue(u"itemName"_s, u"之后"_s);
        QVERIFY2(store.SaveToFile(path), qPrintable(store.LastError()));
        QVERIFY2(readAll(path).startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"), qPrintable(before));
        // And the GB2312 file itself, read again after a UTF-8 one, keeps its label.
        QVERIFY(earlier.LoadFromFile(fixture(before)));
        QVERIFY2(earlier.SaveToFile(path), qPrintable(earlier.LastError()));
        QVERIFY2(readAll(path).startsWith(readAll(fixture(before)).left(readAll(fixture(before)).indexOf('>') + 1)),
                 qPrintable(before));
    }
}

void TestSave::refusedSaveWritesNothing_data()
{
    QTest::addColumn<QString>("load");   // fixture loaded first; empty for a new store
    QTest::addColumn<QString>("target"); // inside the temporary folder
    QTest::addColumn<QString>("reason");

    QTest::newRow("nothing loaded") << QString() << u"out.xml"_s << u"存储中没有文档"_s;
    QTest::newRow("template failed to load")
        << u"no_such_file.xml"_s << u"out.xml"_s << u"存储中没有文档"_s;
    QTest::newRow("encoding that cannot be written back")
        << u"utf7.xml"_s << u"out.xml"_s
        << u"以编码 UTF-7 写出的文档无法读回：Start tag expected"_s;
    QTest::newRow("target folder missing")
        << u"basic.xml"_s << u"missing/out.xml"_s << u"No such file or directory"_s;
    QTest::newRow("target folder is a file")
        << u"basic.xml"_s << u"plain.txt/out.xml"_s << u"Not a directory"_s;
    QTest::newRow("target is a folder") << u"basic.xml"_s << u"folder"_s << u"directory"_s;
}

void TestSave::refusedSaveWritesNothing()
{
    QFETCH(QString, load);
    QFETCH(QString, target);
    QFETCH(QString, reason);
    if (load == u"utf7.xml"_s) {
        // The converter found is a new one for this caller to close.
        xmlCharEncodingHandler* const utf7 = xmlFindCharEncodingHandler("UTF-7");
        if (!utf7)
            QSKIP("This libxml2 has no UTF-7 converter (it was built without iconv, as for Windows)");
        xmlCharEncCloseFunc(utf7);
    }

    QTemporaryDir temp;
    QVERIFY(writeAll(temp.filePath(u"plain.txt"_s), "plain"));
    QVERIFY(QDir(temp.path()).mkdir(u"folder"_s));
    const QStringList before = entries(temp.path());

    TOperateXML store;
    if (!load.isEmpty())
        store.LoadFromFile(fixture(load));
    store.SetValue(u"itemName"_s, u"x"_s);
    const QString path = temp.filePath(target);
    QVERIFY(!store.SaveToFile(path));
    QVERIFY2(store.LastError().startsWith(u"无法保存“%1”："_s.arg(path)),
             qPrintable(store.LastError()));
    QVERIFY2(store.LastError().contains(reason), qPrintable(store.LastError()));
    QCOMPARE(u"无法保存“%1”："_s.arg(path) + store.LastProblem().detail, store.LastError());
    QCOMPARE(entries(temp.path()), before);
    QCOMPARE(entries(temp.filePath(u"folder"_s)), QStringList());
    QCOMPARE(readAll(temp.filePath(u"plain.txt"_s)), QByteArray("plain"));
}

// XML 1.0 allows tab, line feed and carriage return but no other character below U+0020, nor
// surrogates or U+FFFE, and a character reference cannot carry them either. Refusing the save is
// therefore the expected result, not escaping.
void TestSave::valueXmlCannotHoldKeepsOldFile_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("character");

    QTest::newRow("control character") << u"a\u0001b"_s << u"U+0001"_s;
    QTest::newRow("vertical tab") << u"\u000B"_s << u"U+000B"_s;
    QTest::newRow("NUL") << QString(QChar(0)) << u"U+0000"_s;
    QTest::newRow("U+FFFE") << QString(QChar(0xFFFE)) << u"U+FFFE"_s;
    QTest::newRow("lone high surrogate") << (u"x"_s + QChar(0xD800)) << u"U+D800"_s;
    QTest::newRow("lone low surrogate") << (QString(QChar(0xDC00)) + u"x"_s) << u"U+DC00"_s;
}

// Saves once to get a good file, then tries a value that XML cannot hold. The error must name the
// record and the character, and the first file must stay byte for byte the same.
void TestSave::valueXmlCannotHoldKeepsOldFile()
{
    QFETCH(QString, value);
    QFETCH(QString, character);

    QTemporaryDir temp;
    const QString path = temp.filePath(u"saved.xml"_s);
    TOperateXML store;
    QVERIFY(store.LoadFromFile(fixture(u"basic.xml"_s)));
    store.SetValue(u"itemName"_s, u"第一次"_s);
    QVERIFY(store.SaveToFile(path));
    const QByteArray old = readAll(path);

    store.SetValue(u"attach"_s, value);
    QVERIFY(!store.SaveToFile(path));
    QVERIFY2(store.LastError().contains(
                 u"the value of the record \"attach\" holds the character %1"_s.arg(character)),
             qPrintable(store.LastError()));
    QCOMPARE(readAll(path), old);
    QCOMPARE(entries(temp.path()), QStringList{u"saved.xml"_s});

    // The document was not touched: a corrected value saves.
    store.SetValue(u"attach"_s, u"a.doc"_s);
    QVERIFY2(store.SaveToFile(path), qPrintable(store.LastError()));
    TOperateXML reread;
    QVERIFY(reread.LoadFromFile(path));
    QCOMPARE(reread.GetValue(u"attach"_s), u"a.doc"_s);
    QCOMPARE(reread.GetValue(u"itemName"_s), u"第一次"_s);
}

// Debian's GBK converter drops the tag characters U+E0000 to U+E007F without a character
// reference: the save must notice that its file would not read back and write nothing.
void TestSave::valueTheEncodingWouldLoseKeepsOldFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("GBK") << u"gbk.xml"_s;
    QTest::newRow("GB2312") << u"gb2312.xml"_s;
}

void TestSave::valueTheEncodingWouldLoseKeepsOldFile()
{
#ifdef Q_OS_WIN
    QSKIP("Windows's code pages report the tag characters, which are then written as references");
#endif
    QFETCH(QString, file);
    QTemporaryDir temp;
    const QString target = temp.filePath(u"out.xml"_s);
    QVERIFY(writeAll(target, "earlier declaration"));

    TOperateXML store;
    QVERIFY2(store.LoadFromFile(fixture(file)), qPrintable(store.LastError()));
    const char32_t tag[] = {U'\U000E0001'};
    store.SetValue(u"itemName"_s, u"a"_s + QString::fromUcs4(tag, 1) + u"b"_s);
    QVERIFY(!store.SaveToFile(target));
    QVERIFY2(store.LastError().contains(u"无法读回"_s), qPrintable(store.LastError()));
    QCOMPARE(readAll(target), QByteArray("earlier declaration"));
    QCOMPARE(QDir(temp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"out.xml"_s});
}

// A file, a device and the bytes of SaveToBytes hold the same document, byte for byte, in every
// encoding and at every size.
void TestSave::fileHoldsTheSavedBytes_data()
{
    QTest::addColumn<QByteArray>("document"); // empty: the fixture
    QTest::addColumn<QString>("file");
    QTest::newRow("UTF-8") << QByteArray() << u"basic.xml"_s;
    QTest::newRow("GB18030") << QByteArray() << u"gb18030.xml"_s;
    QTest::newRow("GB2312 (read back before writing)") << QByteArray() << u"gb2312.xml"_s;
    QTest::newRow("UTF-8, 3,000 records") << LargeDocument(3000) << QString();
    QTest::newRow("utf-8 in small letters") << LargeDocument(10, "utf-8") << QString();
    QTest::newRow("no encoding named, 3,000 records") << LargeDocument(3000, nullptr) << QString();
    QTest::newRow("UTF-16, 3,000 records") << LargeDocument(3000, "UTF-16") << QString();
    QTest::newRow("ISO-8859-1, 3,000 records") << LargeDocument(3000, "ISO-8859-1") << QString();
}

void TestSave::fileHoldsTheSavedBytes()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, file);
    QTemporaryDir temp;
    const QString source = SourceFile(temp, document, file);
    QVERIFY(!source.isEmpty());
    const QString value = u"新的值 é € 😀"_s;

    TOperateXML inMemory;
    TOperateXML onDisk;
    TOperateXML onDevice;
    for (TOperateXML* store : {&inMemory, &onDisk, &onDevice}) {
        QVERIFY2(store->LoadFromFile(source), qPrintable(store->LastError()));
        for (const QString& name : {u"itemName"_s, u"field1"_s, u"field1500"_s, u"field2999"_s})
            store->SetValue(name, value);
    }
    const QString path = temp.filePath(u"saved.xml"_s);
    const std::optional<QByteArray> bytes = inMemory.SaveToBytes(path);
    QVERIFY2(bytes, qPrintable(inMemory.LastError()));
    QVERIFY2(onDisk.SaveToFile(path), qPrintable(onDisk.LastError()));
    QCOMPARE(readAll(path), *bytes);
    QBuffer device;
    QVERIFY(device.open(QIODevice::WriteOnly));
    QVERIFY2(onDevice.SaveToDevice(device, path), qPrintable(onDevice.LastError()));
    QCOMPARE(device.data(), *bytes);

    TOperateXML reread;
    QVERIFY2(reread.LoadFromFile(path), qPrintable(reread.LastError()));
    QCOMPARE(snapshot(reread), snapshot(onDisk));
}

namespace {

// A device that takes `room` bytes (all it is given when negative), at most `piece` of them per
// write (any number when 0), and then fails as a full disk does.
class FillingDevice : public QIODevice
{
public:
    FillingDevice(qint64 room, qint64 piece) : m_room(room < 0 ? LLONG_MAX : room), m_piece(piece ? piece : LLONG_MAX)
    {
        open(QIODevice::WriteOnly);
    }
    QByteArray taken;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        if (taken.size() >= m_room) {
            setErrorString(Storage::SystemError(ENOSPC));
            return -1;
        }
        const qint64 count = std::min({size, m_piece, m_room - taken.size()});
        taken.append(data, count);
        return count;
    }

private:
    qint64 m_room;
    qint64 m_piece;
};

} // namespace

// A device that fills up while a large document is being written into it: the reason is the
// device's, the store's document is untouched, and the same store saves once there is room. A
// device that takes the bytes in small parts gets all of them.
void TestSave::deviceThatFillsUp_data()
{
    QTest::addColumn<qint64>("room");
    QTest::addColumn<qint64>("piece");
    QTest::newRow("full from the start") << qint64(0) << qint64(0);
    QTest::newRow("full in the middle") << qint64(300000) << qint64(0);
    QTest::newRow("full in the middle of short writes") << qint64(300000) << qint64(4096);
    QTest::newRow("short writes, room for all") << qint64(-1) << qint64(4096);
}

void TestSave::deviceThatFillsUp()
{
    QFETCH(qint64, room);
    QFETCH(qint64, piece);
    QTemporaryDir temp;
    const QString source = temp.filePath(u"source.xml"_s);
    QVERIFY(writeAll(source, LargeDocument(5000)));
    const QString target = temp.filePath(u"out.xml"_s);

    TOperateXML store;
    QVERIFY2(store.LoadFromFile(source), qPrintable(store.LastError()));
    store.SetValue(u"field10"_s, u"新"_s);
    const std::optional<QByteArray> expected = store.SaveToBytes(target);
    QVERIFY(expected);
    QVERIFY(expected->size() > 300000);
    FillingDevice device(room, piece);
    const bool saved = store.SaveToDevice(device, target);
    if (room < 0) {
        QVERIFY2(saved, qPrintable(store.LastError()));
        QCOMPARE(device.taken, *expected);
        return;
    }
    QVERIFY(!saved);
    QCOMPARE(store.LastError(), u"无法保存“%1”：%2"_s.arg(target, Storage::SystemError(ENOSPC)));
    QCOMPARE(store.LastProblem().detail, Storage::SystemError(ENOSPC));
    QCOMPARE(device.taken, expected->left(room));
    // Once there is room, the same store saves.
    QVERIFY2(store.SaveToFile(target), qPrintable(store.LastError()));
    QCOMPARE(readAll(target), *expected);
}

// The store writes documents of the usual kind itself: the bytes must be libxml2's, as written
// unchanged and with values that need escaping.
void TestSave::writesWhatLibxml2Writes_data()
{
    QTest::addColumn<QByteArray>("document"); // empty: the fixture
    QTest::addColumn<QString>("file");
    QTest::newRow("basic") << QByteArray() << u"basic.xml"_s;
    QTest::newRow("limits") << QByteArray() << u"limits.xml"_s;
    QTest::newRow("lookup") << QByteArray() << u"lookup.xml"_s;
    QTest::newRow("other names") << QByteArray() << u"other_names.xml"_s;
    QTest::newRow("3,000 records") << LargeDocument(3000) << QString();
    // Gathers what is easy to get wrong: line feed, tab and carriage return inside an attribute,
    // an empty attribute, and an encoding name in small letters. The first description mixes text
    // with elements, which libxml2 leaves on one line, while the second holds only elements, which
    // it indents.
    QTest::newRow("attributes, markup in fields, standalone") << QByteArray(
        "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n"
        "<declaration version=\"2\" note=\"a &quot;b&quot; &lt;c&gt; &amp; d&#10;e&#9;f&#13;g 中文 'q'\">\n"
        "  <record name=\"itemName\" extra=\"\">\n"
        "    <description>说明 <b>粗<i>斜</i></b> 文字</description>\n"
        "    <value/>\n"
        "    <maxLength>5</maxLength>\n"
        "  </record>\n"
        "  <record name=\"b\">\n"
        "    <description><p><q>deep</q><r/></p></description>\n"
        "    <value>x &gt; y &amp; z&#13;</value>\n"
        "    <maxLength/>\n"
        "  </record>\n"
        "</declaration>\n") << QString();
    // The source has no line breaks at all, so the ones in the saved file have to come from the
    // writer.
    QTest::newRow("standalone no") << QByteArray(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?><d><record name=\"itemName\">"
        "<description/><value>v</value><maxLength>1</maxLength></record></d>") << QString();
}

// Compares two saves with libxml2: first the untouched document, then one with changed values.
void TestSave::writesWhatLibxml2Writes()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, file);
    QTemporaryDir temp;
    const QString source = SourceFile(temp, document, file);
    QVERIFY(!source.isEmpty());
    const QString path = temp.filePath(u"saved.xml"_s);

    TOperateXML store;
    QVERIFY2(store.LoadFromFile(source), qPrintable(store.LastError()));
    QVERIFY2(store.SaveToFile(path), qPrintable(store.LastError()));
    // The expected bytes are libxml2's indented output of the source, not the source itself, whose
    // layout may differ.
    QCOMPARE(readAll(path), Libxml2Output(readAll(source)));

    // The value joins markup characters, a CDATA end, quotes, a tab, a carriage return and an
    // emoji. At least one name should exist in the document for the second half to add anything;
    // the others are dropped.
    for (const QString& name : {u"itemName"_s, u"b"_s, u"field7"_s})
        store.SetValue(name, u"a<b>&c\r\n\"'\t]]> 😀 中文"_s);
    QVERIFY2(store.SaveToFile(path), qPrintable(store.LastError()));
    const QByteArray saved = readAll(path);
    // The source no longer matches after the change, so the saved file is its own reference:
    // parsed and written again by libxml2 it must give the same bytes. A raw carriage return, for
    // example, would come back as a line feed and differ.
    QCOMPARE(saved, Libxml2Output(saved));
    // A further save of the same store must give the same bytes, so saving must not alter the
    // document it holds.
    const std::optional<QByteArray> bytes = store.SaveToBytes(path);
    QVERIFY(bytes);
    QCOMPARE(*bytes, saved);
}


// A declaration written where GB2312 is read as GBK (王喆、朱镕基、李堃 under the label GB2312 or
// EUC-CN), loaded and saved again without a change: the same bytes on every system, those that
// libxml2 writes through Debian's iconv (the fixture *.saved.xml), with the label kept and every
// character GB2312 lacks a reference. The converter that writes them must be the program's own.
void TestSave::chineseFileSavedAgainByteForByte_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QByteArray>("label");
    QTest::newRow("GB2312") << u"gb2312_gbk_only.xml"_s << u"gb2312_gbk_only.saved.xml"_s << QByteArray("GB2312");
    QTest::newRow("EUC-CN") << u"euccn_gbk_only.xml"_s << u"euccn_gbk_only.saved.xml"_s << QByteArray("EUC-CN");
}

void TestSave::chineseFileSavedAgainByteForByte()
{
    QFETCH(QString, file);
    QFETCH(QString, saved);
    QFETCH(QByteArray, label);

    TOperateXML store;
    QVERIFY2(store.LoadFromFile(fixture(file)), qPrintable(store.LastError()));
    QCOMPARE(store.GetValue(u"constructDept"_s), u"王喆、朱镕基、李堃"_s);
    for (const char* name : {label.constData(), "GB18030", "GBK"}) {
        const xmlCharEncodingHandler* handler = xmlFindCharEncodingHandler(name);
        QVERIFY2(handler && handler->input && handler->output, name);
    }

    QTemporaryDir temp;
    const QString target = temp.filePath(u"again.xml"_s);
    QVERIFY2(store.SaveToFile(target), qPrintable(store.LastError()));
    const QByteArray bytes = readAll(target);
    QVERIFY(bytes.startsWith(QByteArray(QByteArray("<?xml version=\"1.0\" encoding=\"") + label + "\"?>")));
    QVERIFY(bytes.contains("<value>\xCD\xF5&#21894;\xA1\xA2\xD6\xEC&#38229;\xBB\xF9\xA1\xA2\xC0\xEE&#22531;</value>"));
    QCOMPARE(bytes, readAll(fixture(saved)));

    TOperateXML reread;
    QVERIFY2(reread.LoadFromFile(target), qPrintable(reread.LastError()));
    QCOMPARE(snapshot(reread), snapshot(store));
}

// Provides a main function without a GUI application, so the tests need no display. The .moc file
// is included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSave)
#include "test_save.moc"
