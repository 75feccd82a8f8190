#include "app/CommandLine.h"

#include "app/Version.h"
#include "storage/Console.h"
#include "summary/TableWriter.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace CommandLine {

namespace {

// The options that Qt's GUI application reads itself (-platform, -style, -display, ...). They are
// accepted here and left on the command line for the application object; they appear in no help.
const char* const ToolkitOptionsWithValue[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon",
    "qwindowtitle", "session", "display", "geometry", "name", "title", "style", "stylesheet", "qmljsdebugger"};
// Kept apart from the options with a value: a flag declared with one would swallow the argument
// after it.
const char* const ToolkitFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

void AddToolkitOptions(QCommandLineParser& parser)
{
    for (const char* name : ToolkitOptionsWithValue) {
        // The value name is what makes the parser expect a value; the flags below leave it out.
        QCommandLineOption option(QString::fromLatin1(name), QString(), u"value"_s);
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : ToolkitFlags) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

QString ToolkitHelp()
{
    QStringList names;
    for (const char* name : ToolkitOptionsWithValue)
        names << u'-' + QString::fromLatin1(name) + u" <值>"_s;
    for (const char* name : ToolkitFlags)
        names << u'-' + QString::fromLatin1(name);
    return u"\nQt 窗口程序的选项（说明见 Qt 的文档）：\n  "_s + names.join(u"\n  "_s) + u'\n';
}

// The help in the program's own words: QCommandLineParser's help and error texts are English
// unless Qt's translations are loaded, and they cannot be before an application object exists.
QString HelpText(const QStringList& arguments)
{
    const QString program = arguments.isEmpty() ? QCoreApplication::applicationName()
                                                : QFileInfo(arguments.constFirst()).fileName();
    const QString usage = u"用法：%1 [选项] [申报文件]\n"
                          u"      %1 --table OUT.xlsx|OUT.csv [PATH ...]\n"
                          u"      %1 --pdf DECLARATION.xml OUT.pdf\n"
                          u"      %1 --verify DECLARATION.xml CODE\n"_s.arg(program);
    return usage + u"\n环保专项资金申报书填写程序。不带参数时打开申报窗口。\n\n"
                   u"选项：\n"
                   u"  -h, --help               显示本帮助并退出。\n"
                   u"  --help-all               显示本帮助以及窗口程序接受的 Qt 选项并退出。\n"
                   u"  -v, --version            显示版本并退出。\n"
                   u"  --table <OUT>            把申报书汇总成一张表（OUT 以 .xlsx 或 .csv 结尾），不打开窗口。\n"
                   u"                           PATH 为申报文件或其所在的文件夹；不给 PATH 时汇总已保存的申报书列表。\n"
                   u"  --pdf <DECLARATION>      把申报文件 DECLARATION 按加载时的内容打印成 PDF 文件 OUT.pdf，\n"
                   u"                           不打开窗口。\n"
                   u"  --verify <DECLARATION>   核对校验码 CODE（纸面页脚上的校验码）是否属于申报文件 DECLARATION\n"
                   u"                           （--verify DECLARATION CODE）：相符时以 0 结束，不符时以 1 结束。\n\n"
                   u"参数：\n"
                   u"  PATH ...                 （不带选项）在窗口中打开的申报文件；（与 --table 一起）申报文件或文件夹；\n"
                   u"                           （与 --pdf 一起）要写的 PDF 文件；\n"
                   u"                           （与 --verify 一起）要核对的校验码。\n"_s;
}

// The reason of a command line that the parser refused, in the program's words. The parser says
// which options it did not know; its one other complaint is an option without its value.
QString ParseFailure(const QCommandLineParser& parser)
{
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        const QString& name = unknown.constFirst();
        return u"未知的选项“%1%2”。"_s.arg(name.size() == 1 ? u"-"_s : u"--"_s, name);
    }
    static const QRegularExpression quoted(u"'([^']*)'"_s);
    const QRegularExpressionMatch match = quoted.match(parser.errorText());
    if (match.hasMatch())
        return u"选项“%1”后面缺少它的值。"_s.arg(match.captured(1));
    return u"命令行有误：%1"_s.arg(parser.errorText());
}

Request Answer(Action action, const QString& text)
{
    Request request;
    request.action = action;
    request.text = text;
    return request;
}

} // namespace

void SetIdentity()
{
    // The name is also the caption of the plain message dialog and the error report. With no
    // organisation name the user's folders are named after the program alone (~/.local/share/Quorvel).
    QCoreApplication::setApplicationName(u"Quorvel"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORVEL_VERSION));
    QCoreApplication::setOrganizationDomain(u"quorvel.org"_s);
}

QStringList Arguments(int argc, char** argv)
{
    return Storage::Console::Arguments(argc, argv);
}

Request Parse(const QStringList& arguments)
{
    QCommandLineParser parser;
    // Qt's own options take one dash and a word (-style fusion), so every option is read that way.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // The texts of the options are in HelpText; the parser only reads them.
    const QCommandLineOption help(QStringList{u"h"_s, u"help"_s});
    const QCommandLineOption helpAll(u"help-all"_s);
    const QCommandLineOption version(QStringList{u"v"_s, u"version"_s});
    const QCommandLineOption table(u"table"_s, QString(), u"OUT"_s);
    const QCommandLineOption pdf(u"pdf"_s, QString(), u"DECLARATION"_s);
    const QCommandLineOption verify(u"verify"_s, QString(), u"DECLARATION"_s);
    parser.addOptions({help, helpAll, version, table, pdf, verify});
    AddToolkitOptions(parser);

    const QString program = QCoreApplication::applicationName();
    const auto refuse = [&](const QString& reason) {
        return Answer(Action::Refuse, program + u"："_s + reason + u"\n\n"_s + HelpText(arguments));
    };
    if (!parser.parse(arguments))
        return refuse(ParseFailure(parser));
    if (parser.isSet(help))
        return Answer(Action::Print, HelpText(arguments));
    if (parser.isSet(helpAll))
        return Answer(Action::Print, HelpText(arguments) + ToolkitHelp());
    if (parser.isSet(version))
        return Answer(Action::Print, program + u' ' + QCoreApplication::applicationVersion() + u'\n');
    if (parser.isSet(verify)) {
        if (parser.isSet(table) || parser.isSet(pdf))
            return refuse(u"--verify 不能与 --table 或 --pdf 一起使用。"_s);
        if (parser.positionalArguments().size() != 1)
            return refuse(u"--verify 需要申报文件和要核对的校验码。"_s);
        Request request = Answer(Action::Verify, {});
        request.paths = QStringList{parser.value(verify)};
        request.output = parser.positionalArguments().constFirst();
        return request;
    }
    if (parser.isSet(pdf)) {
        if (parser.isSet(table))
            return refuse(u"--pdf 和 --table 不能一起使用。"_s);
        if (parser.positionalArguments().size() != 1)
            return refuse(u"--pdf 需要申报文件和要写的 PDF 文件两个文件名。"_s);
        Request request = Answer(Action::Pdf, {});
        request.paths = QStringList{parser.value(pdf)};
        request.output = parser.positionalArguments().constFirst();
        return request;
    }
    if (parser.isSet(table)) {
        Request request = Answer(Action::Table, {});
        request.output = parser.value(table);
        request.paths = parser.positionalArguments();
        if (request.output.isEmpty())
            return refuse(u"--table 需要要写的表格文件名。"_s);
        if (!Summary::IsTableFileName(request.output))
            return refuse(u"汇总表格的文件名须以 .xlsx 或 .csv 结尾：“%1”。"_s.arg(request.output));
        return request;
    }
    // One declaration file: the window opens with it loaded (the launcher passes a file this way).
    if (parser.positionalArguments().size() > 1)
        return refuse(u"多余的参数“%1”。"_s.arg(parser.positionalArguments().at(1)));
    Request request;
    request.paths = parser.positionalArguments();
    return request;
}

} // namespace CommandLine
