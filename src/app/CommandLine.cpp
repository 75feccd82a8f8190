#include "app/CommandLine.h"

#include "app/Version.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace CommandLine {

namespace {

// The options that Qt's GUI application reads itself (-platform, -style, -display, ...). They are
// accepted here and left on the command line for the application object; they appear in no help.
const char* const ToolkitOptionsWithValue[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon",
    "qwindowtitle", "session", "display", "geometry", "name", "title", "style", "stylesheet", "qmljsdebugger"};
const char* const ToolkitFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

void AddToolkitOptions(QCommandLineParser& parser)
{
    for (const char* name : ToolkitOptionsWithValue) {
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
        names << u'-' + QString::fromLatin1(name) + u" <value>"_s;
    for (const char* name : ToolkitFlags)
        names << u'-' + QString::fromLatin1(name);
    return u"\nQt options (see the Qt documentation):\n  "_s + names.join(u"\n  "_s) + u'\n';
}

// The parser's help names the executable only once an application object exists; here it is
// named from the command line.
QString HelpText(const QCommandLineParser& parser, const QStringList& arguments)
{
    QString text = parser.helpText();
    const QString program = arguments.isEmpty() ? QCoreApplication::applicationName()
                                                : QFileInfo(arguments.constFirst()).fileName();
    text.replace(u"<executable_name>"_s, program);
    return text;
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
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QFile::decodeName(argv[i]);
    return arguments;
}

Request Parse(const QStringList& arguments)
{
    QCommandLineParser parser;
    // Qt's own options take one dash and a word (-style fusion), so every option is read that way.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(u"环保专项资金申报书填写程序。不带参数时打开申报窗口。"_s);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption table(u"table"_s,
                                   u"把申报书汇总成一张表（.xlsx 或 .csv），不打开窗口。PATH 为申报文件或其所在的文件夹；"
                                   u"不给 PATH 时汇总已保存的申报书列表。"_s,
                                   u"OUT"_s);
    parser.addOption(table);
    const QCommandLineOption pdf(u"pdf"_s,
                                 u"把申报文件 DECLARATION 按加载时的内容打印成 PDF 文件（--pdf DECLARATION OUT.pdf），"
                                 u"不打开窗口。"_s,
                                 u"DECLARATION"_s);
    parser.addOption(pdf);
    const QCommandLineOption verify(u"verify"_s,
                                    u"核对校验码 CODE（纸面页脚上的校验码）是否属于申报文件 DECLARATION"
                                    u"（--verify DECLARATION CODE）：相符时以 0 结束，不符时以 1 结束。"_s,
                                    u"DECLARATION"_s);
    parser.addOption(verify);
    parser.addPositionalArgument(u"PATH"_s, u"（与 --table 一起）申报文件或文件夹；（与 --pdf 一起）要写的 PDF 文件。"_s,
                                 u"[PATH ...]"_s);
    AddToolkitOptions(parser);

    const QString program = QCoreApplication::applicationName();
    const auto refuse = [&](const QString& reason) {
        return Answer(Action::Refuse, program + u": "_s + reason + u"\n\n"_s + HelpText(parser, arguments));
    };
    if (!parser.parse(arguments))
        return refuse(parser.errorText());
    if (parser.isSet(help))
        return Answer(Action::Print, HelpText(parser, arguments));
    if (parser.isSet(u"help-all"_s))
        return Answer(Action::Print, HelpText(parser, arguments) + ToolkitHelp());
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
            return refuse(u"--pdf and --table cannot be used together."_s);
        if (parser.positionalArguments().size() != 1)
            return refuse(u"--pdf needs the declaration file and the PDF file to write."_s);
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
            return refuse(u"--table needs the table file to write."_s);
        return request;
    }
    if (!parser.positionalArguments().isEmpty())
        return refuse(u"Unexpected argument '%1'."_s.arg(parser.positionalArguments().constFirst()));
    return {};
}

} // namespace CommandLine
