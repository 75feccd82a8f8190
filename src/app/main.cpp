#include "document/DeclarationDocument.h"
#include "forms/UnitMain.h"
#include "platform/Application.h"
#include "summary/SummaryTable.h"

#include <QCoreApplication>
#include <cstring>

// The program: one declaration window; closing it ends the program. No settings beyond the
// template next to the executable. Two command lines work without a window or a display:
// `--table OUT [PATH ...]` writes the summary table, `--pdf DECLARATION.xml OUT.pdf` prints a
// declaration to a PDF file.
int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--table") == 0) {
        QCoreApplication app(argc, argv);
        const QStringList arguments = QCoreApplication::arguments().mid(2);
        return Summary::RunTableCommand(arguments.value(0), arguments.mid(1));
    }
    if (const std::optional<int> status = DeclarationDocument::RunPdfCommand(argc, argv))
        return *status;
    Platform::Application app(argc, argv);
    Platform::InstallFontSubstitutes();
    Platform::InstallChineseTranslations();
    auto* frmMain = new TfrmMain; // frees itself when closed
    frmMain->show();
    return app.exec();
}
