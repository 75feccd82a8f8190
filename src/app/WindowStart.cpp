#include "app/WindowStart.h"

#include "forms/UnitMain.h"
#include "platform/Application.h"
#include "platform/ResourceIcon.h"

#include <QGuiApplication>

using namespace Qt::StringLiterals;

void ShowDeclarationWindow()
{
    QGuiApplication::setDesktopFileName(u"org.quorvel.Quorvel"_s);
    // Every window of the program, the chooser's too.
    QGuiApplication::setWindowIcon(Platform::ResourceIcon(u":/app/icon-%1.png"_s, {16, 24, 32, 48}));
    Platform::InstallFontSubstitutes();
    Platform::InstallChineseTranslations();
    auto* frmMain = new TfrmMain; // frees itself when closed
    frmMain->show();
}
