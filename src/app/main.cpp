#include "forms/UnitMain.h"
#include "platform/Application.h"

// The program: one declaration window; closing it ends the program. No command line, no settings
// beyond the template next to the executable.
int main(int argc, char** argv)
{
    Platform::Application app(argc, argv);
    Platform::InstallFontSubstitutes();
    Platform::InstallChineseTranslations();
    auto* frmMain = new TfrmMain; // frees itself when closed
    frmMain->show();
    return app.exec();
}
