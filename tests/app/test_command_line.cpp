// The program's command line as read before any window exists: what it prints, where, and
// whether the window opens.
#include "app/CommandLine.h"
#include "app/Version.h"

#include <QCoreApplication>
#include <QTest>

using namespace Qt::StringLiterals;
using CommandLine::Action;

// Checks what CommandLine::Parse makes of an argument list before any application object exists.
// The _data slots fill tables, and parse() and pdf() run once for each row, put a program path in
// front and compare the action, text, output and paths of the Request that comes back. The name
// and version are set once, ahead of the rows, because the expected texts contain them. Action has
// to be known to Qt's meta-type system, or it could not be a column type in those tables.
Q_DECLARE_METATYPE(CommandLine::Action)

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void parse_data();
    void parse();
    void pdf_data();
    void pdf();
};

// Qt Test runs this slot before the others, so the identity is in place when the first row is
// parsed.
void TestCommandLine::initTestCase()
{
    // The application's name and version are static settings of QCoreApplication, so they can be
    // set and read back without an instance.
    CommandLine::SetIdentity();
    QCOMPARE(QCoreApplication::applicationName(), u"Quorvel"_s);
    QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral(QUORVEL_VERSION));
    QVERIFY(!QCoreApplication::organizationDomain().isEmpty());
}

// Help texts must begin with the usage line. Refusals begin with their own message and hold the
// usage somewhere after it, which is why `usage` moves from `starts` to `holds` in those rows.
void TestCommandLine::parse_data()
{
    QTest::addColumn<QStringList>("arguments"); // after the program's name
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("starts"); // what the text begins with
    QTest::addColumn<QString>("holds");  // and what it also holds

    const QString usage = u"用法：Quorvel [选项]"_s;
    // The line break belongs to the expected beginning, so nothing may follow the version number
    // on its line.
    const QString version = u"Quorvel "_s + QStringLiteral(QUORVEL_VERSION) + u'\n';
    QTest::newRow("nothing") << QStringList{} << Action::Window << QString() << QString();
    QTest::newRow("--help") << QStringList{u"--help"_s} << Action::Print << usage << u"--version"_s;
    QTest::newRow("-h") << QStringList{u"-h"_s} << Action::Print << usage << u"--help"_s;
    QTest::newRow("--help-all names the toolkit's options")
        << QStringList{u"--help-all"_s} << Action::Print << usage << u"-platform <值>"_s;
    QTest::newRow("--version") << QStringList{u"--version"_s} << Action::Print << version << version;
    QTest::newRow("-v") << QStringList{u"-v"_s} << Action::Print << version << version;
    // --version comes first here, so stopping at the first option that prints something would fail
    // this row.
    QTest::newRow("help wins over version")
        << QStringList{u"--version"_s, u"--help"_s} << Action::Print << usage << QString();
    QTest::newRow("unknown option")
        << QStringList{u"--bogus"_s} << Action::Refuse << u"Quorvel：未知的选项“--bogus”。"_s << usage;
    QTest::newRow("unknown short option")
        << QStringList{u"-x"_s} << Action::Refuse << u"Quorvel：未知的选项“-x”。"_s << usage;
    // A known option does not end the checking: --version alone would print, but the unknown one
    // after it turns the whole line into a refusal.
    QTest::newRow("unknown option after a known one")
        << QStringList{u"--version"_s, u"--bogus"_s} << Action::Refuse << u"Quorvel：未知的选项"_s << usage;
    // One declaration file opens in the window (as the launcher passes it); a second is refused.
    QTest::newRow("a declaration to open") << QStringList{u"申报.xml"_s} << Action::Window << QString() << QString();
    QTest::newRow("a declaration with a toolkit option")
        << QStringList{u"-style"_s, u"fusion"_s, u"申报.xml"_s} << Action::Window << QString() << QString();
    QTest::newRow("two declarations")
        << QStringList{u"a.xml"_s, u"b.xml"_s} << Action::Refuse << u"Quorvel：多余的参数“b.xml”。"_s << usage;
    // The toolkit's own options stay for the application object, with or without their value glued on.
    QTest::newRow("-style fusion") << QStringList{u"-style"_s, u"fusion"_s} << Action::Window << QString()
                                   << QString();
    QTest::newRow("-platform=offscreen -reverse")
        << QStringList{u"-platform=offscreen"_s, u"-reverse"_s} << Action::Window << QString() << QString();
    // Two dashes work as well as one, and ":1" must be consumed as the option's value. Left over,
    // it would be taken for a declaration, and parse() expects no paths here.
    QTest::newRow("--display :1") << QStringList{u"--display"_s, u":1"_s} << Action::Window << QString()
                                  << QString();
    QTest::newRow("-style without its value")
        << QStringList{u"-style"_s} << Action::Refuse << u"Quorvel：选项“-style”后面缺少它的值。"_s << usage;
    // The summary table: the file to write, then the declarations or folders it covers.
    QTest::newRow("--table with paths")
        << QStringList{u"--table"_s, u"out.xlsx"_s, u"a.xml"_s, u"folder"_s} << Action::Table << QString() << QString();
    // No paths after the output file is a valid request: parse() then expects `paths` to be empty.
    QTest::newRow("--table alone: the saved-files list")
        << QStringList{u"--table"_s, u"out.csv"_s} << Action::Table << QString() << QString();
    // Only the two kinds of table are written; any other name is a mistake on the command line.
    for (const QString& name : {u"out.txt"_s, u"out"_s, u"out.xlsx.bak"_s})
        QTest::newRow(qPrintable(u"--table "_s + name))
            << QStringList{u"--table"_s, name, u"a.xml"_s} << Action::Refuse
            << u"Quorvel：汇总表格的文件名须以 .xlsx 或 .csv 结尾：“%1”。"_s.arg(name) << usage;
    // The ending is matched without regard to case, yet the output name must come back as typed,
    // in capitals.
    QTest::newRow("--table OUT.CSV in capitals")
        << QStringList{u"--table"_s, u"OUT.CSV"_s} << Action::Table << QString() << QString();
    QTest::newRow("--table without its file")
        << QStringList{u"--table"_s} << Action::Refuse << u"Quorvel：选项“--table”后面缺少它的值。"_s << usage;
}

// A failed comparison leaves the function at once, so the branches below run only when the parsed
// action equals the expected one.
void TestCommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(Action, action);
    QFETCH(QString, starts);
    QFETCH(QString, holds);

    // Parse takes the full argument list, with the program's own path as its first entry. The rows
    // leave that entry out.
    const CommandLine::Request request = CommandLine::Parse(QStringList{u"/usr/bin/Quorvel"_s} + arguments);
    QCOMPARE(request.action, action);
    QVERIFY2(request.text.startsWith(starts), qPrintable(request.text));
    QVERIFY2(request.text.contains(holds), qPrintable(request.text));
    if (action == Action::Print || action == Action::Refuse)
        QVERIFY(request.text.endsWith(u'\n'));
    // Relies on the row's layout: "--table" at 0, the output at 1, the inputs from 2 on. A Table
    // row with the option elsewhere would need other indexes.
    if (action == Action::Table) {
        QCOMPARE(request.output, arguments.at(1));
        QCOMPARE(request.paths, arguments.mid(2));
    }
    if (action == Action::Window) {
        // Picks the expected paths out of the row by the substring ".xml", so "-style fusion
        // 申报.xml" leaves just the last entry. A Window row whose file is named otherwise would
        // expect no path at all.
        const QStringList files = arguments.filter(u".xml"_s);
        QCOMPARE(request.paths, files);
    }
}

// Covers the modes that need exactly two names. `declaration` and `output` count for accepted
// rows, `starts` for refused ones.
void TestCommandLine::pdf_data()
{
    QTest::addColumn<QStringList>("arguments"); // after the program's name
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("declaration");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("starts");
    QTest::newRow("declaration and PDF") << QStringList{u"--pdf"_s, u"in.xml"_s, u"out.pdf"_s} << Action::Pdf
                                         << u"in.xml"_s << u"out.pdf"_s << QString();
    // "in.xml" is the declaration because it follows --pdf. The remaining name is the output, even
    // when it stands before the option.
    QTest::newRow("the PDF first") << QStringList{u"out.pdf"_s, u"--pdf"_s, u"in.xml"_s} << Action::Pdf
                                   << u"in.xml"_s << u"out.pdf"_s << QString();
    // --pdf consumes "in.xml" as its value, which leaves no name for the output.
    QTest::newRow("no PDF") << QStringList{u"--pdf"_s, u"in.xml"_s} << Action::Refuse << QString() << QString()
                            << u"Quorvel：--pdf 需要申报文件和要写的 PDF 文件两个文件名。"_s;
    QTest::newRow("two PDFs") << QStringList{u"--pdf"_s, u"in.xml"_s, u"a.pdf"_s, u"b.pdf"_s} << Action::Refuse
                              << QString() << QString()
                              << u"Quorvel：--pdf 需要申报文件和要写的 PDF 文件两个文件名。"_s;
    // Here the option itself lacks its value, which is reported with a different message from a
    // missing output name.
    QTest::newRow("no declaration") << QStringList{u"--pdf"_s} << Action::Refuse << QString() << QString()
                                    << u"Quorvel：选项“--pdf”后面缺少它的值。"_s;
    // Each option has its file and "o.pdf" is left as the PDF, so the combination is the only
    // reason to refuse.
    QTest::newRow("with --table") << QStringList{u"--pdf"_s, u"in.xml"_s, u"--table"_s, u"t.csv"_s, u"o.pdf"_s}
                                  << Action::Refuse << QString() << QString()
                                  << u"Quorvel：--pdf 和 --table 不能一起使用。"_s;
    // --verify DECLARATION CODE: `output` holds the code.
    QTest::newRow("--verify") << QStringList{u"--verify"_s, u"in.xml"_s, u"0123456789abcdef"_s} << Action::Verify
                              << u"in.xml"_s << u"0123456789abcdef"_s << QString();
    QTest::newRow("--verify without the code") << QStringList{u"--verify"_s, u"in.xml"_s} << Action::Refuse
                                               << QString() << QString()
                                               << u"Quorvel：--verify 需要申报文件和要核对的校验码。"_s;
    QTest::newRow("--verify with --pdf") << QStringList{u"--verify"_s, u"in.xml"_s, u"--pdf"_s, u"a.xml"_s, u"c"_s}
                                         << Action::Refuse << QString() << QString()
                                         << u"Quorvel：--verify 不能与 --table 或 --pdf 一起使用。"_s;
}

void TestCommandLine::pdf()
{
    QFETCH(QStringList, arguments);
    QFETCH(Action, action);
    QFETCH(QString, declaration);
    QFETCH(QString, output);
    QFETCH(QString, starts);
    const CommandLine::Request request = CommandLine::Parse(QStringList{u"/usr/bin/Quorvel"_s} + arguments);
    QCOMPARE(request.action, action);
    // Both modes share one shape: a single declaration in `paths` and the second name, PDF or
    // code, in `output`.
    if (action == Action::Pdf || action == Action::Verify) {
        QCOMPARE(request.paths, QStringList{declaration});
        QCOMPARE(request.output, output);
    } else {
        QVERIFY2(request.text.startsWith(starts), qPrintable(request.text));
    }
}

// No application object: the command line is read before one exists.
int main(int argc, char** argv)
{
    // argc and argv go to Qt Test for its own options, such as the choice of a test function. They
    // never reach Parse.
    TestCommandLine test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_command_line.moc"
