#pragma once

// The program's start without a command: the program's icon on every window, the font
// substitutes, the toolkit's own texts in Chinese, and the declaration window shown (it frees
// itself when closed). Called once the application object exists; the caller runs the event loop.
// The start-up benchmark calls it too, so that it measures the start the user waits for.
// With `declarationFile` (`Quorvel FILE`), the window loads that file once it shows, as
// "打开申报文件…" does.
#include <QString>

void ShowDeclarationWindow(const QString& declarationFile = QString());
