#include "app/WindowStart.h"

#include "forms/UnitMain.h"
#include "platform/Application.h"
#include "platform/ResourceIcon.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>

using namespace Qt::StringLiterals;

void ShowDeclarationWindow(const QString& declarationFile)
{
    QGuiApplication::setDesktopFileName(u"org.quorvel.Quorvel"_s);
    // Every window of the program, the chooser's too.
    QGuiApplication::setWindowIcon(Platform::ResourceIcon(u":/app/icon-%1.png"_s, {16, 24, 32, 48}));
    Platform::InstallFontSubstitutes();
    Platform::InstallChineseTranslations();
    auto* frmMain = new TfrmMain; // frees itself when closed
    if (!declarationFile.isEmpty())
        frmMain->KeepEarlierDraftsForLater();
    frmMain->show();
    if (!declarationFile.isEmpty()) {
        // From the event loop, so that the load's messages have the window behind them.
        const QString path = QFileInfo(declarationFile).absoluteFilePath();
        QTimer::singleShot(0, frmMain, [frmMain, path] { (void)frmMain->LoadDeclarationFile(path); });
    }
}
