// The program's start-up as a whole process, for timing and peak memory from outside: the same
// entry as the shipped program, ending itself once its window has been painted for the first time.
#include "app/WindowStart.h"
#include "platform/Application.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMetaObject>

#include <cstdlib>

namespace {

// Ends the event loop after the event in which the first top-level window of the program is
// painted.
class QuitAfterFirstPaint : public QObject
{
public:
    QuitAfterFirstPaint() { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_done && event->type() == QEvent::Paint && watched->isWidgetType()) {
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
    bool m_done = false;
};

} // namespace

int main(int argc, char** argv)
{
    Platform::Application app(argc, argv);
    QuitAfterFirstPaint quit;
    ShowDeclarationWindow(); // the program's own start, as main() runs it
    return app.exec();
}
