// The declaration on paper: what its PDF holds (every value shown, in the window's order, as
// extractable text in embedded fonts), how its rows fall onto pages, what a failed write leaves,
// and the command line that renders a declaration file without a window.
#include "document/DeclarationDocument.h"
#include "document/PaperFonts.h"
#include "record_store/UnitXML.h"
#include "testing/FileSizeLimit.h"
#include "text_rules/Failure.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPdfWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

using Records = QList<QPair<QString, QString>>;

// A declaration with every field of both pages filled in, as a save of the window writes it.
// `type` and `category` as the lists' positions; the category decides the page.
Records FullDeclaration(int type, int category)
{
    // The page follows from the type and the category's position together: type 0 with position 1
    // or 2 is the point-source page, all else the public-welfare page. The test of the order works
    // out the same condition for itself, so the two must change together.
    const bool pointSource = type == 0 && (category == 1 || category == 2);
    // Both pages' fields are filled whichever page is chosen, so a test can tell that the other
    // page's values were left out. itemSort joins the type's prefix to the position plus one: type
    // 0, category 1 gives "0102", type 1, category 0 gives "0201". Amounts of like fields differ
    // (100 and 101 for the two government shares) so that a search cannot take one for the other.
    return {
        {u"applyTime"_s, u"2011"_s}, {u"itemName"_s, u"太湖水治理SO2工程"_s},
        {u"itemTakeDept"_s, u"承担单位甲"_s}, {u"artMan"_s, u"法人乙"_s}, {u"itemPrincipal"_s, u"负责人丙"_s},
        {u"principalTel"_s, u"025-83001234"_s}, {u"principalPhone"_s, u"13900001111"_s},
        {u"principalEmail"_s, u"li@example.cn"_s}, {u"principalFax"_s, u"025-83005678"_s},
        {u"industry"_s, u"15"_s}, {u"Otherindustry"_s, u"水产养殖"_s}, {u"drainage"_s, u"03"_s},
        {u"itemAreaCity"_s, u"0707"_s},
        {u"itemSort"_s, (type == 0 ? u"010"_s : u"020"_s) + QString::number(category + 1)},
        {u"projectReadyDone"_s, pointSource ? u"60"_s : u"40"_s},
        {u"investReadyDone"_s, u"75"_s},
        {u"projectState"_s, pointSource ? u"筹建中"_s : u"土建施工阶段"_s},
        {u"firstPassTime"_s, u"2019-04-05"_s}, {u"researchPassTime"_s, u"2019-05-06"_s},
        {u"invest"_s, u"200"_s}, {u"factInvest"_s, u"150"_s}, {u"declareBonus"_s, u"20.00"_s},
        {u"keyTechnic"_s, u"工艺第一行\r\n第二行COD 120吨"_s}, {u"itemContentSize"_s, u"规模及内容"_s},
        {u"itemBegainTime"_s, u"2020-01-02"_s}, {u"finishTime"_s, u"2021-06-30"_s},
        {u"constructDept"_s, u"施工单位丁"_s}, {u"zxType"_s, pointSource ? u"1"_s : u"2"_s},
        {u"sqType"_s, QString::number(type)},
        {u"aftCod"_s, u"4"_s}, {u"cleCod"_s, u"6"_s}, {u"preSo"_s, u"9"_s}, {u"aftSo"_s, u"3"_s},
        {u"cleSo"_s, u"6.5"_s}, {u"preNh"_s, u"2"_s}, {u"aftNh"_s, u"1"_s}, {u"cleNh"_s, u"1.25"_s},
        {u"otherBenefit"_s, u"其他效益戊"_s}, {u"pollgovInvest"_s, u"100"_s}, {u"protgovInvest"_s, u"101"_s},
        {u"licenceId"_s, u"SO2-3201"_s}, {u"checkDept"_s, u"验收单位己"_s},
        {u"itemBackground"_s, u"背景庚"_s}, {u"phaseFruit"_s, u"成果辛"_s}, {u"bankProvide"_s, u"20"_s},
        {u"pollselfPrepare"_s, u"50"_s}, {u"protselfPrepare"_s, u"30"_s}, {u"PreCod"_s, u"10"_s},
        {u"envBenefit"_s, u"环境效益壬"_s}, {u"planProjectName"_s, u"太湖规划2010"_s},
        {u"attach"_s, u"方案.doc;批文2.pdf"_s},
    };
}

// The store of the project's template with `records` set, as a save leaves it.
DeclarationValues ValuesOf(const Records& records)
{
    // Values are set on top of the template. The function returns a value, so QVERIFY, which
    // leaves with a bare return, cannot be used here; qFatal ends the whole run instead.
    TOperateXML store;
    if (!store.LoadFromFile(QStringLiteral(QUORVEL_SOURCE_DIR "/data/Quorvel.xml")))
        qFatal("the template does not load");
    for (const auto& [name, value] : records)
        store.SetValue(name, value);
    return DeclarationValues(store);
}

// Works on its own copy of the records. Names are compared exactly, case included, and a change
// whose name is not among the records has no effect: "PreCod" must be written as FullDeclaration
// writes it, while {"industry", "x1"} turns "15" into "x1".
Records With(Records records, const Records& changes)
{
    for (const auto& [name, value] : changes)
        for (auto& record : records)
            if (record.first == name)
                record.second = value;
    return records;
}

// Gives the program's standard output. A failed start, a run over 60 seconds or a non-zero status
// gives a text in angle brackets with the program's name and its stderr, so that the caller's
// comparison fails and shows the cause.
QString Run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return u"<%1 failed: %2>"_s.arg(program, QString::fromUtf8(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The text layer in the order it was drawn; pages end with their header and footer.
QString PdfText(const QString& path, int page = 0)
{
    // Without -raw, pdftotext would rearrange the text by its place on the page, and the checks of
    // order would say nothing about the order of drawing.
    QStringList arguments{u"-raw"_s, u"-enc"_s, u"UTF-8"_s};
    // Page numbers count from 1, so 0 is free to mean the whole document. The same number as first
    // and last page picks out one page.
    if (page > 0)
        arguments << u"-f"_s << QString::number(page) << u"-l"_s << QString::number(page);
    // The dash as output file sends the text to standard output, where Run reads it.
    return Run(u"pdftotext"_s, arguments << path << u"-"_s);
}

// A value that wraps in its cell comes out of the PDF with a line break inside it. Searches
// therefore strip the blanks from both the text and the value sought, or from the text alone where
// the value has none.
QString WithoutBlanks(QString text)
{
    return text.remove(QRegularExpression(u"\\s+"_s));
}

int PageCount(const QString& path)
{
    // MultilineOption lets the anchor match at the start of the "Pages:" line, which is not the
    // first line of pdfinfo's output.
    const QRegularExpressionMatch match =
        QRegularExpression(u"^Pages:\\s+(\\d+)"_s, QRegularExpression::MultilineOption).match(Run(u"pdfinfo"_s, {path}));
    // When pdfinfo failed there is no such line, and -1 then fails the callers' checks for a least
    // number of pages.
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// The first of `expected` that does not follow the ones before it in `text` (blanks ignored);
// empty when all do.
QString FirstOutOfOrder(const QString& text, const QStringList& expected)
{
    const QString plain = WithoutBlanks(text);
    qsizetype from = 0;
    // Each search starts behind the end of the last match, so a value listed twice must stand in
    // the text twice. For "aba" and the items a, b, a the matches are at 0, 1 and 2 and the result
    // is empty; for "ab" the last a is returned.
    for (const QString& item : expected) {
        const QString wanted = WithoutBlanks(item);
        const qsizetype at = plain.indexOf(wanted, from);
        if (at < 0)
            return item;
        from = at + wanted.size();
    }
    return {};
}

// Turns the result into a text that QCOMPARE can show: empty on success, the problem's message
// otherwise. A Failure thrown on the way is not caught here and reaches the test.
QString Write(const DeclarationValues& values, const QString& path)
{
    if (const Result<void> written = DeclarationDocument::WritePdf(values, path); !written)
        return written.problem().message;
    return {};
}

// The built program, which the command line tests run as a process of its own; the other tests
// call the document's code directly.
const QString Program = QStringLiteral(QUORVEL_BINARY_DIR "/bin/Quorvel");

} // namespace

// Most tests write a PDF and read it back with the poppler tools, so they judge what a reader of
// the file gets. The pagination test instead asks the document for its layout and checks the
// numbers, and the last tests run the program itself.
class TestDocument : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before the other slots and runs none of them when it fails, so a missing
    // tool is reported once and not as a failure of each test.
    void initTestCase();

    // A slot ending in _data fills the table for the slot of the same name, which then runs once
    // for each row.
    void holdsEveryShownValueInTheWindowsOrder_data();
    void holdsEveryShownValueInTheWindowsOrder();
    void everyPageHasItsHeaderAndNumber();
    void fontsAreEmbedded();
    void piecesFallOntoPages_data();
    void piecesFallOntoPages();
    void failedWriteLeavesNoFile_data();
    void failedWriteLeavesNoFile();
    void replacesALinkAtItsName();
    void commandLine_data();
    void commandLine();
    void paperChecksAgainstItsFile();

private:
    // Shared by the tests that only need a place for one PDF, each under a file name of its own.
    // Tests that check what is left in a folder make their own, as files of other tests would
    // upset their lists.
    QTemporaryDir m_dir;
};

void TestDocument::initTestCase()
{
    // pdfinfo and pdffonts come in the same package, so looking for one of the tools is enough
    // here.
    QVERIFY2(!QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty(),
             "pdftotext is missing (poppler-utils; scripts/setup.sh installs it)");
    QVERIFY(m_dir.isValid());
    // The Chinese face is registered once more without the radicals (see PaperFonts.h).
    QVERIFY2(PaperFonts::ChineseFamily().endsWith(u" Paper"_s), qPrintable(PaperFonts::ChineseFamily()));
}

void TestDocument::holdsEveryShownValueInTheWindowsOrder_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("category");
    QTest::addColumn<QString>("categoryText");
    // A name's index in its list is the category number handed to FullDeclaration, so the order of
    // the names matters: indexes 1 and 2 of this first list are the two that lead to the
    // point-source page.
    const QStringList first = {u"省管电厂脱硫"_s, u"二氧化硫治理"_s, u"点源提标"_s, u"污水处理厂及管网"_s,
                               u"固废与辐射"_s, u"点源搬迁关闭"_s, u"环保能力建设"_s};
    const QStringList second = {u"水环境综合治理"_s, u"管网工程"_s, u"饮用水源修复"_s, u"固废与辐射"_s,
                                u"秸秆污染防治"_s, u"自然保护区"_s};
    for (int i = 0; i < first.size(); ++i)
        QTest::addRow("type 0, %s", qPrintable(first.at(i))) << 0 << i << first.at(i);
    for (int i = 0; i < second.size(); ++i)
        QTest::addRow("type 1, %s", qPrintable(second.at(i))) << 1 << i << second.at(i);
}

// Title, type and category, the project basics row by row, the page of the category, the
// signatures; the other page's fields are left out. Latin letters with digits ("SO2") and
// ideographs that share glyphs with radicals ("水", "工") extract as written.
void TestDocument::holdsEveryShownValueInTheWindowsOrder()
{
    QFETCH(int, type);
    QFETCH(int, category);
    QFETCH(QString, categoryText);
    const bool pointSource = type == 0 && (category == 1 || category == 2);
    // The rows share this name; each one writes over the PDF of the row before.
    const QString path = m_dir.filePath(u"order.pdf"_s);
    QCOMPARE(Write(ValuesOf(FullDeclaration(type, categoryText.isEmpty() ? 0 : category)), path), QString());

    // The project's name is listed twice because it stands in the heading and again in its own
    // row. Codes are expected as words: industry "15" with its free text becomes 其他（水产养殖）. Amounts
    // keep their digits as entered ("20.00") and gain a unit, the two lines of the memo are sought
    // one by one, and the attachments are split at the semicolon.
    QStringList expected = {
        u"Quorvel专项资金申报书"_s, u"太湖水治理SO2工程"_s, u"申请年度：2011"_s,
        type == 0 ? u"节能减排(重点污染排放治理)专项引导资金"_s : u"环境保护引导资金"_s,
        categoryText + (pointSource ? u"（点源类）"_s : u"（公益类）"_s),
        u"项目基本信息"_s, u"项目名称："_s, u"太湖水治理SO2工程"_s,
        u"申请年度："_s, u"2011"_s, u"项目承担单位："_s, u"承担单位甲"_s,
        u"法人乙"_s, u"负责人丙"_s, u"025-83001234"_s, u"13900001111"_s, u"li@example.cn"_s, u"025-83005678"_s,
        u"其他（水产养殖）"_s, u"太湖流域"_s, u"扬州 广陵区"_s, u"施工单位丁"_s,
        u"200 万元"_s, u"150 万元"_s, u"20.00 万元"_s, u"太湖规划2010"_s,
        u"工艺第一行"_s, u"第二行COD 120吨"_s, u"规模及内容"_s, u"2020-01-02"_s, u"2021-06-30"_s,
        u"附件："_s, u"方案.doc"_s, u"批文2.pdf"_s,
    };
    // The captions before COD and SO2 anchor the short numbers after them. A bare "9 吨/年" could
    // otherwise be found anywhere later in the text.
    if (pointSource) {
        expected << u"点源类"_s << u"项目实施前COD排放量："_s << u"10 吨/年"_s << u"4 吨/年"_s << u"6 吨/年"_s
                 << u"项目实施前SO2排放量："_s << u"9 吨/年"_s << u"3 吨/年"_s << u"6.5 吨/年"_s << u"2 吨/年"_s
                 << u"1 吨/年"_s << u"1.25 吨/年"_s << u"工程所属阶段："_s << u"其他："_s << u"筹建中"_s
                 << u"其他效益戊"_s << u"60 %"_s << u"75 %"_s << u"100 万元"_s << u"50 万元"_s
                 << u"验收单位己"_s << u"SO2-3201"_s;
    } else {
        // The three amounts are protgovInvest, bankProvide and protselfPrepare. Their point-source
        // counterparts, 100 and 50, are in the declaration too and are not expected here.
        expected << u"公益类"_s << u"2019-04-05"_s << u"2019-05-06"_s << u"背景庚"_s << u"工程所处阶段："_s
                 << u"土建施工阶段"_s << u"40 %"_s << u"75 %"_s << u"成果辛"_s << u"环境效益壬"_s
                 << u"101 万元"_s << u"20 万元"_s << u"30 万元"_s;
    }
    // Added after either page's fields, so the search also proves that the signature block follows
    // the tables.
    expected << u"申报单位（盖章）："_s << u"法定代表人（签字）："_s << u"日期：    年    月    日"_s;

    const QString text = PdfText(path);
    // Comparing the returned item with an empty text makes a failure name the first value that is
    // missing or out of place.
    QCOMPARE(FirstOutOfOrder(text, expected), QString());
    // These values are set in the declaration whatever the page, so finding one means that the
    // wrong page was drawn or both were. Each is a value that the shown page has no equal of.
    const QStringList otherPage = pointSource ? QStringList{u"背景庚"_s, u"成果辛"_s, u"101 万元"_s}
                                              : QStringList{u"验收单位己"_s, u"SO2-3201"_s, u"其他效益戊"_s};
    for (const QString& value : otherPage)
        QVERIFY2(!WithoutBlanks(text).contains(WithoutBlanks(value)), qPrintable(value));
}

void TestDocument::everyPageHasItsHeaderAndNumber()
{
    const QString path = m_dir.filePath(u"pages.pdf"_s);
    // Two memos of 900 characters are there to push the rows beyond one page; the check on the
    // count below makes sure that they did.
    const QString memo = QString(900, u'水');
    QCOMPARE(Write(ValuesOf(With(FullDeclaration(0, 1), {{u"keyTechnic"_s, memo}, {u"otherBenefit"_s, memo}})),
                   path),
             QString());
    const int pages = PageCount(path);
    QVERIFY2(pages >= 2, qPrintable(QString::number(pages)));
    for (int page = 1; page <= pages; ++page) {
        const QString text = WithoutBlanks(PdfText(path, page));
        QVERIFY2(text.contains(u"太湖水治理SO2工程"_s), qPrintable(text));
        // The total is part of the text sought, so a page drawn with a wrong or provisional page
        // count fails as well.
        QVERIFY2(text.contains(u"第%1页共%2页"_s.arg(page).arg(pages)), qPrintable(text));
    }
    QVERIFY(Run(u"pdfinfo"_s, {path}).contains(u"Title:           太湖水治理SO2工程"_s)); // the project's name
}

// Every face is embedded (no drawn pictures of text); the Chinese one among them.
void TestDocument::fontsAreEmbedded()
{
    const QString path = m_dir.filePath(u"fonts.pdf"_s);
    QCOMPARE(Write(ValuesOf(FullDeclaration(1, 0)), path), QString());
    // The first two lines of pdffonts are its heading and a rule of dashes; the rest hold one font
    // each.
    const QStringList lines = Run(u"pdffonts"_s, {path}).split(u'\n', Qt::SkipEmptyParts).mid(2);
    QVERIFY(!lines.isEmpty());
    bool chinese = false;
    for (const QString& line : lines) {
        // The columns are counted from the end because a type such as "CID TrueType" has a blank
        // in it. The last five are emb, sub, uni and the two numbers of the object ID, so size
        // minus 5 is emb whatever the type's length.
        const QStringList columns = line.simplified().split(u' ');
        QVERIFY2(columns.size() >= 7, qPrintable(line));
        QVERIFY2(!line.contains(u"Type 3"_s), qPrintable(line));
        QVERIFY2(columns.at(columns.size() - 5) == u"yes"_s, qPrintable(line)); // emb
        // The first column is the font's name. One face with CJK in it is enough, as Latin text
        // may use others.
        chinese = chinese || columns.first().contains(u"CJK"_s);
    }
    QVERIFY2(chinese, qPrintable(lines.join(u'\n')));
}

void TestDocument::piecesFallOntoPages_data()
{
    QTest::addColumn<Records>("changes");
    QTest::addColumn<int>("continued"); // 1: some row is continued on another page, 0: none, -1: either
    // 2,000 bytes each in the program's 8-bit encoding: 1,000 Chinese characters.
    const QString memo = QString(1000, u'治');
    QTest::newRow("three 2,000-byte memos") << Records{{u"keyTechnic"_s, memo},
                                                       {u"itemContentSize"_s, memo},
                                                       {u"otherBenefit"_s, memo}}
                                            << 1;
    // Here the height comes from the number of lines and not from wrapping: 40 short lines, each
    // with its own line break, the last one included.
    QString lines;
    for (int i = 1; i <= 40; ++i)
        lines += u"第%1行，共四十行\r\n"_s.arg(i);
    QTest::newRow("memos of many short lines") << Records{{u"keyTechnic"_s, lines},
                                                          {u"itemContentSize"_s, lines},
                                                          {u"otherBenefit"_s, lines}}
                                               << 1;
    // No page can hold this row, so moving it to a fresh page is not enough and it has to be cut.
    QTest::newRow("a memo taller than a page") << Records{{u"keyTechnic"_s, QString(6000, u'治')}} << 1;
    // The text offers no place to break between words, so it must break inside the word to stay
    // within its cell.
    QTest::newRow("a name without blanks") << Records{{u"keyTechnic"_s, QString(3000, u'x')}} << 1;
    // Without changes the declaration is the plain one of FullDeclaration(0, 1), the only row here
    // that demands that nothing is continued.
    QTest::newRow("short") << Records{} << 0;
    // Side by side, lines of a Latin and of a Chinese face differ in height: no cut may go through
    // either cell's lines.
    QTest::newRow("two cells taller than a page, Latin and Chinese")
        << Records{{u"artMan"_s, QString(4000, u'x')}, {u"itemPrincipal"_s, QString(2500, u'治')}} << 1;
    // The last rows end anywhere on a page: the block for seal and signatures must follow them.
    for (int n = 200; n <= 3000; n += 100)
        QTest::addRow("last memo of %d characters", n) << Records{{u"otherBenefit"_s, QString(n, u'效')}} << -1;
    // Declarations of both pages with memos, lines and attachments of many lengths (a fixed seed, so
    // that a failure names a case that can be run again).
    QRandomGenerator random(28);
    // The generator is captured by reference, so each call moves the one sequence on; a call added
    // or taken away changes all the cases after it. The bound is exclusive, hence the plus one:
    // lengths run from 0 to `most`. About one character in 40 is a line break, the others are
    // ideographs and Latin letters in equal shares.
    const auto text = [&random](int most) {
        QString made;
        const int length = int(random.bounded(most + 1));
        for (int i = 0; i < length; ++i)
            made += random.bounded(40) == 0 ? QChar(u'\n') : QChar(char16_t(random.bounded(2) ? u'治' : u'a'));
        return made;
    };
    for (int i = 0; i < 40; ++i) {
        const bool pointSource = i % 2 == 0;
        // The three codes that decide the page must agree, as the base these changes are laid over
        // is always FullDeclaration(0, 1). The long memos go to fields of the chosen page; on the
        // other page they would not be drawn and would test nothing. Values in a braced list are
        // evaluated from left to right, which keeps the random lengths repeatable.
        Records changes = {{u"zxType"_s, pointSource ? u"1"_s : u"2"_s},
                           {u"itemSort"_s, pointSource ? u"0102"_s : u"0201"_s},
                           {u"sqType"_s, pointSource ? u"0"_s : u"1"_s},
                           {u"keyTechnic"_s, text(3000)}, {u"itemContentSize"_s, text(2000)},
                           {pointSource ? u"otherBenefit"_s : u"itemBackground"_s, text(4000)},
                           {pointSource ? u"checkDept"_s : u"phaseFruit"_s, text(600)}};
        QStringList names;
        // From 0 to 59 names; with 0 the attachment record is set to an empty text.
        for (int n = int(random.bounded(60)); n > 0; --n)
            names << u"附件%1.pdf"_s.arg(n);
        changes.append({u"attach"_s, names.join(u';')});
        QTest::addRow("%s declaration %d", pointSource ? "point-source" : "public-welfare", i) << changes << -1;
    }
}

// Each page holds at most a page of parts, and at least half a page unless it is the last; a piece
// is shown whole, part after part, and cut only between its lines; the block for seal and
// signatures shares its page with a row of the tables.
void TestDocument::piecesFallOntoPages()
{
    QFETCH(Records, changes);
    QFETCH(int, continued);
    // The writer serves as the device to lay out for. The test reads the pagination and not the
    // bytes in the buffer, which must be open before the writer uses it.
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    QPdfWriter writer(&sink);
    DeclarationDocument::SetUpPage(writer);
    DeclarationDocument document(ValuesOf(With(FullDeclaration(0, 1), changes)));
    const DeclarationDocument::Pagination pages = document.Paginate(writer);
    // Room for rounding in sums of fractional heights: half a unit over is accepted, a whole line
    // is not.
    const qreal slack = 0.5;

    // For each piece, how far down it has been shown so far. A piece 900 high in the parts 0–600
    // and 600–900 takes this from 0 to 600 to 900; a gap, a repeat or a swapped part breaks the
    // chain.
    QList<qreal> shownTo(pages.pieceHeights.size(), 0);
    bool continuedSeen = false;
    for (qsizetype p = 0; p < pages.pages.size(); ++p) {
        const auto& parts = pages.pages.at(p);
        QVERIFY(!parts.isEmpty());
        // Parts are listed from top to bottom, so the lower edge of the last one is the height in
        // use.
        const qreal used = parts.last().top + parts.last().height;
        QVERIFY2(used <= pages.bodyHeight + slack, qPrintable(u"page %1: %2 of %3"_s.arg(p + 1).arg(used).arg(pages.bodyHeight)));
        if (p + 1 < pages.pages.size())
            QVERIFY2(used >= pages.bodyHeight / 2, qPrintable(u"page %1 is less than half full"_s.arg(p + 1)));
        for (const auto& part : parts) {
            QCOMPARE(part.from, shownTo.at(part.piece));
            shownTo[part.piece] = part.to;
            continuedSeen = continuedSeen || part.continued;
            // A cut on a line's edge is allowed, one inside it is not. For a line from 100 to 120,
            // cuts at 100 and 120 pass and one at 110 fails. Both ends of a part are checked, as
            // the start of one is the cut that ended another.
            for (const qreal cut : {part.from, part.to})
                for (const auto& [top, bottom] : pages.lines.at(part.piece))
                    QVERIFY2(!(top + slack < cut && cut < bottom - slack),
                             qPrintable(u"a line %1–%2 is cut at %3"_s.arg(top).arg(bottom).arg(cut)));
            // The block must come on the last page, and at least one ruled part must be there with
            // it.
            if (part.signatures) {
                QCOMPARE(p, pages.pages.size() - 1);
                QVERIFY2(std::any_of(parts.cbegin(), parts.cend(), [](const auto& other) { return other.ruled; }),
                         "the block for seal and signatures stands alone on its page");
            }
        }
    }
    // Catches what the checks by part cannot: a piece that was placed on no page stays at 0, and
    // one whose last part is missing ends short of its height.
    for (qsizetype i = 0; i < shownTo.size(); ++i)
        QVERIFY2(qAbs(shownTo.at(i) - pages.pieceHeights.at(i)) < slack, qPrintable(u"piece %1 not shown whole"_s.arg(i)));
    if (continued >= 0)
        QCOMPARE(continuedSeen, continued == 1);
}

void TestDocument::failedWriteLeavesNoFile_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("folder missing") << u"missing"_s;
    QTest::newRow("disk full") << u"full"_s;
    QTest::newRow("a code the load cannot read") << u"code"_s;
}

// A write that fails leaves neither a partial PDF nor a temporary file, and an earlier file of the
// name as it was; the reason is told.
void TestDocument::failedWriteLeavesNoFile()
{
    QFETCH(QString, fault);
    QTemporaryDir dir;
    // The missing folder lies inside the temporary one, so its name cannot happen to exist.
    const QString path = fault == u"missing"_s ? dir.filePath(u"no-such-folder/out.pdf"_s) : dir.filePath(u"out.pdf"_s);
    const QByteArray earlier = "an earlier file";
    // The file is closed at the end of this block, which puts its content on the disk before the
    // PDF is written to the same name.
    if (fault != u"missing"_s) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(earlier);
    }
    Records records = FullDeclaration(0, 1);
    if (fault == u"full"_s) {
        if (!FileSizeLimit::Available())
            QSKIP(QUORVEL_FILE_SIZE_LIMIT_SKIP);
        // The write may not pass 16 × 1024 = 16,384 bytes, less than this declaration's PDF needs.
        // The object's scope covers the write and ends before the folder is looked at.
        FileSizeLimit limit(16 * 1024);
        const QString error = Write(ValuesOf(records), path);
        QVERIFY(!error.isEmpty());
        // The words before the path with their blank are 7 characters and the colon after it is 1,
        // so a message longer than the path plus 8 has a reason behind the colon.
        QVERIFY2(error.startsWith(u"无法写入文件 "_s + path + u"："_s) && error.size() > path.size() + 8,
                 qPrintable(error));
    } else if (fault == u"code"_s) {
        // A code that cannot be read is thrown as a Failure and not returned as a problem. The
        // flag is needed because without it a write that throws nothing would pass.
        bool thrown = false;
        try {
            (void)DeclarationDocument::WritePdf(ValuesOf(With(records, {{u"industry"_s, u"x1"_s}})), path);
        } catch (const Failure& failure) {
            thrown = true;
            QCOMPARE(failure.message(), u"'x1' is not a valid integer value"_s);
        }
        QVERIFY(thrown);
    } else {
        const QString error = Write(ValuesOf(records), path);
        QVERIFY(!error.isEmpty());
        QVERIFY2(error.startsWith(u"无法写入文件 "_s + path + u"："_s), qPrintable(error));
    }
    QDir folder(QFileInfo(path).absolutePath());
    if (fault == u"missing"_s) {
        // The write must not create the folder on its own.
        QVERIFY(!folder.exists());
    } else {
        // Hidden files are listed too, so that a temporary file with a leading dot would be seen.
        QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden), QStringList{u"out.pdf"_s});
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), earlier);
    }
}

// A link standing at the PDF's name is replaced by the PDF; the file it points to is not written.
void TestDocument::replacesALinkAtItsName()
{
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath(u"private.txt"_s);
    QFile file(victim);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("private") == 7);
    // Closed so that the later open reads the file afresh from the disk.
    file.close();
    const QString path = dir.filePath(u"out.pdf"_s);
    QVERIFY(QFile::link(victim, path));
    QCOMPARE(Write(ValuesOf(FullDeclaration(0, 1)), path), QString());
    // isSymLink looks at the name itself, whereas size would follow a link. Together the two
    // checks show that a real file of a PDF's size stands there and not the 7 bytes behind the
    // link.
    QVERIFY(!QFileInfo(path).isSymLink());
    QVERIFY(QFileInfo(path).size() > 1000);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("private"));
}

void TestDocument::commandLine_data()
{
    // Either a path or a word for a file that commandLine makes first: "broken", "code", "text" or
    // "attachments:" with a count. A relative path such as missing.xml is taken inside the test's
    // own folder, where it does not exist.
    QTest::addColumn<QString>("input");
    // How many file names follow --pdf; with 1 the output name is left out.
    QTest::addColumn<int>("arguments");
    QTest::addColumn<bool>("succeeds");
    // On success it is sought in text stripped of blanks, so it must have none itself.
    QTest::addColumn<QString>("said"); // in the PDF on success, on stderr otherwise
    QTest::newRow("foreign declaration, GB2312, other element names")
        << u"" QUORVEL_SOURCE_DIR "/tests/forms/data/load_foreign_gb2312.xml"_s << 2 << true << u"水产养殖"_s;
    QTest::newRow("no such file") << u"missing.xml"_s << 2 << false << u"missing.xml"_s;
    QTest::newRow("not a declaration") << u"broken"_s << 2 << false << u"broken.xml"_s;
    QTest::newRow("a code the load cannot read") << u"code"_s << 2 << false << u"'x1' is not a valid integer value"_s;
    QTest::newRow("output missing") << u"missing.xml"_s << 1 << false << u"--pdf"_s;
    // What the window would hold goes onto paper; more is refused at once.
    QTest::newRow("10,000 attachments, every name shown") << u"attachments:10000"_s << 2 << true << u"附件09999.pdf"_s;
    QTest::newRow("50,000 attachments") << u"attachments:50000"_s << 2 << false
                                        << u"它列出了 50000 个附件，超过了一份申报书最多允许的 10000 个"_s;
    QTest::newRow("more text than the paper takes") << u"text"_s << 2 << false << u"超过了纸面上最多能排的"_s;
}

// `Quorvel --pdf DECLARATION.xml OUT.pdf` without a display: the PDF and status 0, or a message,
// a non-zero status and no output file.
void TestDocument::commandLine()
{
    QFETCH(QString, input);
    QFETCH(int, arguments);
    QFETCH(bool, succeeds);
    QFETCH(QString, said);
    QTemporaryDir dir;
    if (input == u"broken"_s) {
        input = dir.filePath(u"broken.xml"_s);
        QFile file(input);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Well begun but cut off: the record and the root element are not closed.
        file.write("<?xml version=\"1.0\"?><declaration><record name=\"itemName\"><a/>");
    } else if (input == u"code"_s) {
        // The file itself is well-formed and loads as a store; only the value of one record cannot
        // be read as a number.
        input = dir.filePath(u"code.xml"_s);
        TOperateXML store;
        QVERIFY(store.LoadFromFile(QStringLiteral(QUORVEL_SOURCE_DIR "/data/Quorvel.xml")));
        for (const auto& [name, value] : With(FullDeclaration(0, 1), {{u"industry"_s, u"x1"_s}}))
            store.SetValue(name, value);
        QVERIFY(store.SaveToFile(input));
    } else if (input.startsWith(u"attachments:"_s) || input == u"text"_s) {
        Records changes;
        if (input == u"text"_s) {
            // Two memos of 2,100,000 characters make 4,200,000 in the declaration.
            const QString memo = QString(2'100'000, u'x');
            changes = {{u"keyTechnic"_s, memo}, {u"itemContentSize"_s, memo}};
        } else {
            QStringList names;
            // Numbers are padded to five digits and start at 0, so 10,000 names run from
            // 附件00000.pdf to 附件09999.pdf. The last is the one sought in the PDF, which shows that
            // the list was not cut short.
            for (int i = 0, n = input.section(u':', 1).toInt(); i < n; ++i)
                names << u"附件%1.pdf"_s.arg(i, 5, 10, QChar(u'0'));
            changes = {{u"attach"_s, names.join(u';')}};
        }
        input = dir.filePath(u"large.xml"_s);
        TOperateXML store;
        QVERIFY(store.LoadFromFile(QStringLiteral(QUORVEL_SOURCE_DIR "/data/Quorvel.xml")));
        for (const auto& [name, value] : With(FullDeclaration(0, 1), changes))
            store.SetValue(name, value);
        QVERIFY(store.SaveToFile(input));
    } else if (!QFileInfo(input).isAbsolute()) {
        input = dir.filePath(input);
    }
    const QString output = dir.filePath(u"out.pdf"_s);
    // Started after the input is built, so that only the program's own time counts against the
    // limit for a refusal.
    QElapsedTimer clock;
    clock.start();

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes as well: a test run with "offscreen" set would pass it on and hide a
    // program that cannot do without a display by itself.
    for (const QString& name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s})
        environment.remove(name);
    process.setProcessEnvironment(environment);
    process.start(Program, arguments == 2 ? QStringList{u"--pdf"_s, input, output} : QStringList{u"--pdf"_s, input});
    QVERIFY(process.waitForFinished(60000));
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    // A crash also gives a non-zero code, so it is ruled out before that code is taken for a
    // refusal.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    if (succeeds) {
        QVERIFY2(process.exitCode() == 0, qPrintable(errors));
        QVERIFY(WithoutBlanks(PdfText(output)).contains(said));
    } else {
        QVERIFY(process.exitCode() != 0);
        QVERIFY2(errors.contains(said), qPrintable(errors));
        // Large input has to be turned down before the costly layout, not after it. Successful
        // runs have only the 60 seconds above.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(u"refused after %1 ms"_s.arg(clock.elapsed())));
        QVERIFY(!QFile::exists(output));
        // The filter takes names with ".pdf" anywhere in them, which also finds a partial file
        // with something added to the output's name.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).filter(u".pdf"_s), QStringList());
    }
}

// The paper and the file it was made from: every page's footer shows the file's verification code
// and name, a row continued on the next page says so under its caption, the last page's QR code
// holds the file's SHA-256, the PDF carries the file byte for byte and names the project, the unit
// and the program, and `--verify` tells a code that belongs to the file from one that does not.
void TestDocument::paperChecksAgainstItsFile()
{
    for (const QString& tool : {u"zbarimg"_s, u"pdftoppm"_s, u"pdfdetach"_s})
        QVERIFY2(!QStandardPaths::findExecutable(tool).isEmpty(),
                 qPrintable(tool + u" is missing (zbar-tools, poppler-utils; scripts/setup.sh installs them)"_s));
    QTemporaryDir dir;
    const QString xml = dir.filePath(u"申报书.xml"_s);
    {
        TOperateXML store;
        QVERIFY(store.LoadFromFile(QStringLiteral(QUORVEL_SOURCE_DIR "/data/Quorvel.xml")));
        // The 6,000 characters run over more than one page, so that page 2 begins inside this row.
        for (const auto& [name, value] : With(FullDeclaration(1, 0), {{u"keyTechnic"_s, QString(6000, u'治')}}))
            store.SetValue(name, value);
        QVERIFY(store.SaveToFile(xml));
    }
    QFile file(xml);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Hashed from the bytes on the disk and not from the store's values, as the printed code has
    // to match the file a user holds.
    const QString sha = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    // The 16 hex digits are the first 8 of the hash's 32 bytes, in lower case. The footer shows
    // these; the QR code holds all 64.
    const QString code = sha.left(16);

    const QString pdf = dir.filePath(u"out.pdf"_s);
    // Also proves that a successful run prints nothing to standard output.
    QCOMPARE(Run(Program, {u"--pdf"_s, xml, pdf}), QString());
    const int pages = PageCount(pdf);
    QVERIFY2(pages >= 3, qPrintable(QString::number(pages)));
    for (int page = 1; page <= pages; ++page) {
        const QString text = WithoutBlanks(PdfText(pdf, page));
        QVERIFY2(text.contains(u"校验码"_s + code) && text.contains(u"第%1页共%2页"_s.arg(page).arg(pages)) &&
                     text.contains(u"申报书.xml"_s),
                 qPrintable(text));
    }
    // Page text starts with the body, because header and footer are drawn last; so the caption
    // with its （续） must be the first thing on the page.
    QVERIFY2(WithoutBlanks(PdfText(pdf, 2)).startsWith(u"关键技术及工艺：（续）"_s), qPrintable(PdfText(pdf, 2)));

    const QString info = Run(u"pdfinfo"_s, {pdf});
    // The line break ends each text sought, so a longer value that merely begins like this fails.
    // The blanks are pdfinfo's own padding and have to match exactly.
    QVERIFY2(info.contains(u"Title:           太湖水治理SO2工程\n"_s), qPrintable(info));
    QVERIFY2(info.contains(u"Author:          承担单位甲\n"_s), qPrintable(info));
    QVERIFY2(info.contains(u"Creator:         Quorvel 1.0\n"_s), qPrintable(info));

    const QString carried = dir.filePath(u"carried.xml"_s);
    // The attachment has a fixed name inside the PDF, whatever the declaration's file is called;
    // here that is 申报书.xml.
    QCOMPARE(Run(u"pdfdetach"_s, {u"-savefile"_s, u"declaration.xml"_s, u"-o"_s, carried, pdf}), QString());
    QFile back(carried);
    QVERIFY(back.open(QIODevice::ReadOnly));
    QCOMPARE(back.readAll(), bytes);

    const QString picture = dir.filePath(u"last"_s);
    // Only the last page is drawn, at 150 dots per inch. With -singlefile the tool adds ".png" to
    // the name and no page number.
    QCOMPARE(Run(u"pdftoppm"_s, {u"-r"_s, u"150"_s, u"-f"_s, QString::number(pages), u"-l"_s, QString::number(pages),
                                 u"-singlefile"_s, u"-png"_s, pdf, picture}),
             QString());
    // With --raw the tool prints the code's content alone. The hash must fill the first line to
    // its end; the project's name and the year may follow in any order.
    const QString qr = Run(u"zbarimg"_s, {u"-q"_s, u"--raw"_s, picture + u".png"_s});
    QVERIFY2(qr.startsWith(u"SHA256:"_s + sha + u'\n') && qr.contains(u"太湖水治理SO2工程"_s) && qr.contains(u"2011"_s),
             qPrintable(qr));

    struct Verify
    {
        QString file;
        QString code;
        int status;
        QString said;
    };
    // The codes are compared without regard to case. The wrong code swaps its first digit for 0,
    // or for 1 if it was 0, so it differs from the right one whatever the hash is. A mismatch and
    // an unreadable file both give status 1, and only the message tells them apart.
    const Verify cases[] = {
        {xml, code, 0, u"相符"_s},
        {xml, code.toUpper(), 0, u"相符"_s},
        {pdf, code, 0, u"相符"_s}, // a declaration's PDF, by the declaration it carries
        {xml, (code.at(0) == u'0' ? u"1"_s : u"0"_s) + code.mid(1), 1, u"不符"_s},
        {dir.filePath(u"missing.xml"_s), code, 1, u"无法读取申报文件"_s},
    };
    for (const Verify& verify : cases) {
        QProcess process;
        process.start(Program, {u"--verify"_s, verify.file, verify.code});
        QVERIFY(process.waitForFinished(60000));
        // Both outputs are joined, so the check does not depend on which one a message goes to.
        const QString said = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
        QVERIFY2(process.exitCode() == verify.status && said.contains(verify.said),
                 qPrintable(verify.file + u' ' + verify.code + u": "_s + QString::number(process.exitCode()) + u' ' + said));
    }
}

// Fonts need a GUI application object, which the guiless main used for the field table would not
// create.
QTEST_MAIN(TestDocument)
#include "test_document.moc"
