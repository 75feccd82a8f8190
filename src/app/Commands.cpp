#include "app/Commands.h"

#include "document/DeclarationDocument.h"
#include "pdf_data/PdfData.h"
#include "storage/AppLocations.h"
#include "storage/ProcessMemory.h"
#include "summary/SummaryTable.h"
#include "text_rules/Failure.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace Commands {
namespace {

// One line of text on `stream`, in the terminal's encoding.
void Say(std::FILE* stream, const QString& text)
{
    std::fputs((text + u'\n').toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

} // namespace

int RunTableCommand(const QString& output, const QStringList& paths)
{
    if (output.isEmpty()) {
        Say(stderr, u"用法：Quorvel --table OUT.xlsx|OUT.csv [PATH ...]"_s);
        return 2;
    }
    // A path named on the command line that is not there is a mistake of the caller's, not an
    // empty table: nothing is written.
    if (const QString missing = Summary::MissingPathMessage(paths); !missing.isEmpty()) {
        Say(stderr, missing);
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
        Say(stderr, failure.message());
        return 1;
    }

    // The progress line only where someone watches it, at most ten times a second.
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    QElapsedTimer shown;
    shown.start();
    bool progressShown = false;
    if (terminal) {
        options.progress = [&](int done, int found) {
            if (done == found || shown.elapsed() >= 100) {
                std::fputs(u"\r已处理 %1 / %2 个文件"_s.arg(done).arg(found).toLocal8Bit().constData(), stderr);
                std::fflush(stderr);
                shown.restart();
                progressShown = true;
            }
            return true;
        };
    }
    const Summary::Outcome outcome = Summary::ExportTable(options);
    if (progressShown)
        std::fputs("\n", stderr);
    const QString report = Summary::CommandReport(output, outcome, paths.isEmpty());
    if (!outcome.written) {
        Say(stderr, report);
        return 1;
    }
    Say(stdout, report);
    return 0;
}

int RunPdfCommand(int argc, char** argv, const QString& declaration, const QString& output)
{
    // Rendering needs fonts, not a screen: no display is opened.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QString error;
    if (!DeclarationDocument::WritePdfOfFile(declaration, output, error)) {
        Say(stderr, u"Quorvel："_s + error);
        return 1;
    }
    return 0;
}

int RunVerifyCommand(const QString& declaration, const QString& code)
{
    const PdfData::CodeCheck check = PdfData::CheckCode(declaration, code);
    switch (check.result) {
    case PdfData::CodeCheck::Result::Belongs:
        Say(stdout, check.message);
        return 0;
    case PdfData::CodeCheck::Result::DoesNotBelong:
        Say(stdout, check.message);
        return 1;
    case PdfData::CodeCheck::Result::Unread:
        Say(stderr, u"Quorvel："_s + check.message);
        return 1;
    }
    return 1;
}

} // namespace Commands
