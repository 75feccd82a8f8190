#pragma once

#include <QApplication>
#include <QDateTime>
#include <QString>
#include <functional>

namespace Platform {

// The application object. Qt lets no exception cross its event loop, so every event is
// delivered inside a try block: an exception that escapes a handler is shown in the error
// report (Dialogs().errorReport) and the program goes on.
class Application : public QApplication
{
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Runs `handler`; an exception that leaves it goes to the error report. For code paths that
// are not events (direct calls in tests, timers) but must behave like an event handler.
void RunGuarded(const std::function<void()>& handler);

// Sets up the fonts: the window's design fonts ("宋体", "楷体_GB2312", "MS Sans Serif") fall back
// to an installed CJK font where they are missing. Call once after the application object exists.
void InstallFontSubstitutes();

// The platform's own texts in Simplified Chinese, as the window's users expect them: the buttons
// of message boxes ("确定", "是(Y)", "否(N)"), the file dialogs, the context menus of edits and the
// calendar's month and day names. Without the translation files the English texts stay.
void InstallChineseTranslations();

// The clock the program reads (today's date, the time text of a save). Tests may fix it
// (ApplicationTesting.h).
QDateTime Now();

} // namespace Platform
