#include "app/CommandLine.h"
#include "app/Commands.h"
#include "app/WindowStart.h"
#include "platform/Application.h"
#include "storage/Console.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {

int Print(Storage::Console::Stream stream, const QString& text, int status)
{
    Storage::Console::Write(stream, text);
    return status;
}

} // namespace

// The program: one declaration window; closing it ends the program. The command line is read
// before the application object exists, so that --help and --version need no display.
int main(int argc, char** argv)
{
    CommandLine::SetIdentity();
    const CommandLine::Request request = CommandLine::Parse(CommandLine::Arguments(argc, argv));
    switch (request.action) {
    case CommandLine::Action::Print:
        return Print(Storage::Console::Stream::Output, request.text, 0);
    case CommandLine::Action::Refuse:
        return Print(Storage::Console::Stream::Error, request.text, 2);
    case CommandLine::Action::Table: {
        // No window and no display: the table is written on Qt Core alone.
        QCoreApplication app(argc, argv);
        return Commands::RunTableCommand(request.output, request.paths);
    }
    case CommandLine::Action::Pdf:
        // No window and no display: the document unit renders on the offscreen platform.
        return Commands::RunPdfCommand(argc, argv, request.paths.value(0), request.output);
    case CommandLine::Action::Verify: {
        QCoreApplication app(argc, argv);
        return Commands::RunVerifyCommand(request.paths.value(0), request.output);
    }
    case CommandLine::Action::Window:
        break;
    }

    Platform::Application app(argc, argv);
    ShowDeclarationWindow(request.paths.value(0));
    return app.exec();
}
