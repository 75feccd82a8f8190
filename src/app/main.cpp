#include "document/DeclarationDocument.h"
#include "forms/UnitMain.h"
#include "platform/Application.h"

// The program: one declaration window; closing it ends the program. No settings beyond the
// template next to the executable. The one command line, "--pdf DECLARATION.xml OUT.pdf", prints
// a declaration to a PDF file without a window.
int main(int argc, char** argv)
{
    if (const std::optional<int> status = DeclarationDocument::RunPdfCommand(argc, argv))
        return *status;
    Platform::Application app(argc, argv);
    Platform::InstallFontSubstitutes();
    Platform::InstallChineseTranslations();
    auto* frmMain = new TfrmMain; // frees itself when closed
    frmMain->show();
    return app.exec();
}
