// The program's start-up as a whole process, for timing and peak memory from outside: the same
// entry as the shipped program, ending itself once its window has been painted for the first time.
#include "forms/UnitMain.h"
#include "platform/Application.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <cstdlib>

namespace {

// Ends the event loop after the event in which the first widget of `window` is painted.
class QuitAfterFirstPaint : public QObject
{
public:
    explicit QuitAfterFirstPaint(QWidget* window) : m_window(window) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_done && event->type() == QEvent::Paint && watched->isWidgetType() && m_window &&
            static_cast<QWidget*>(watched)->window() == m_window) {
            m_done = true;
            // Once the paint has been handled: make sure the display has it, then end at once, so
            // that the time measured outside ends with the first paint and not with tear-down.
            QMetaObject::invokeMethod(
                qApp,
                [] {
                    QGuiApplication::sync();
                    std::_Exit(0);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
    bool m_done = false;
};

} // namespace

int main(int argc, char** argv)
{
    Platform::Application app(argc, argv);
    Platform::InstallFontSubstitutes();
    auto* frmMain = new TfrmMain; // frees itself when closed
    QuitAfterFirstPaint quit(frmMain);
    frmMain->show();
    return app.exec();
}
