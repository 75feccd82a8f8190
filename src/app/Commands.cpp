#include "app/Commands.h"

#include "document/DeclarationDocument.h"
#include "pdf_data/PdfData.h"
#include "storage/AppLocations.h"
#include "storage/Console.h"
#include "storage/ProcessMemory.h"
#include "summary/SummaryTable.h"
#include "text_rules/Failure.h"

#include <QElapsedTimer>
#include <QGuiApplication>


using namespace Qt::StringLiterals;

namespace Commands {
namespace {

using Storage::Console::Stream;

// One line of text on `stream`, in the terminal's encoding.
void Say(Stream stream, const QString& text)
{
    Storage::Console::Write(stream, text + u'\n');
}

} // namespace

int RunTableCommand(const QString& output, const QStringList& paths)
{
    if (output.isEmpty()) {
        Say(Stream::Error, u"用法：Quorvel --table OUT.xlsx|OUT.csv [PATH ...]"_s);
        return 2;
    }
    // A path named on the command line that is not there is a mistake of the caller's, not an
    // empty table: nothing is written.
    if (const QString missing = Summary::MissingPathMessage(paths); !missing.isEmpty()) {
        Say(Stream::Error, missing);
        return 1;
    }
    // The process reads the declarations and ends: what one declaration frees is kept for the next.
    Storage::KeepFreedMemoryForReuse();
    Summary::Options options;
    options.output = output;
    options.templatePath = AppLocations::TemplatePath();
    try {
        options.paths = paths.isEmpty() ? Summary::SavedFileListPaths(AppLocations::SavedListPath()) : paths;
    } catch (const Failure& failure) {
        Say(Stream::Error, failure.message());
        return 1;
    }

    // The progress line only where someone watches it, at most ten times a second.
    const bool terminal = Storage::Console::IsTerminal(Stream::Error);
    QElapsedTimer shown;
    shown.start();
    bool progressShown = false;
    if (terminal) {
        options.progress = [&](int done, int found) {
            if (done == found || shown.elapsed() >= 100) {
                Storage::Console::Write(Stream::Error, u"\r已处理 %1 / %2 个文件"_s.arg(done).arg(found));
                shown.restart();
                progressShown = true;
            }
            return true;
        };
    }
    const Summary::Outcome outcome = Summary::ExportTable(options);
    if (progressShown)
        Storage::Console::Write(Stream::Error, u"\n"_s);
    const QString report = Summary::CommandReport(output, outcome, paths.isEmpty());
    if (!outcome.written) {
        Say(Stream::Error, report);
        return 1;
    }
    Say(Stream::Output, report);
    return 0;
}

int RunPdfCommand(int argc, char** argv, const QString& declaration, const QString& output)
{
    // Rendering needs fonts, not a screen: no display is opened.
    if (const QByteArray platform = Storage::Console::HeadlessPlatform(); !platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform);
    QGuiApplication app(argc, argv);
    if (const Result<void> written = DeclarationDocument::WritePdfOfFile(declaration, output); !written) {
        Say(Stream::Error, u"Quorvel："_s + written.problem().message);
        return 1;
    }
    return 0;
}

int RunVerifyCommand(const QString& declaration, const QString& code)
{
    const PdfData::CodeCheck check = PdfData::CheckCode(declaration, code);
    switch (check.result) {
    case PdfData::CodeCheck::Result::Belongs:
        Say(Stream::Output, check.message);
        return 0;
    case PdfData::CodeCheck::Result::DoesNotBelong:
        Say(Stream::Output, check.message);
        return 1;
    case PdfData::CodeCheck::Result::Unread:
        Say(Stream::Error, u"Quorvel："_s + check.message);
        return 1;
    }
    return 1;
}

} // namespace Commands
