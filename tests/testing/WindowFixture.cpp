/*
 * Opens a TfrmMain whose executable folder is a temporary directory and drives it with focus, key
 * and scroll input. The constructor sets that folder and copies the template before it creates the
 * window; the destructor deletes the window before it resets the folder. Tests call focus and then
 * type, or scrollAwayFrom, which moves the body and reports through inView.
 */
#include "testing/WindowFixture.h"

#include "storage/AppLocations.h"
#include "storage/AppLocationsTesting.h"

#include <QApplication>
#include <QFile>
#include <QInputMethodEvent>
#include <QScrollBar>
#include <QTest>

WindowFixture::WindowFixture(Template tmpl, const QString& templateFile)
{
    AppLocations::SetExecutableFolderForTesting(folder());
    if (tmpl == Template::Project) {
        const QString source = templateFile.isEmpty()
                                   ? QStringLiteral(QUORVEL_SOURCE_DIR "/data/Quorvel.xml")
                                   : templateFile;
        QFile::copy(source, path(QStringLiteral("Quorvel.xml")));
    }
    m_window = new TfrmMain;
    m_window->show();
    m_window->activateWindow();
    QApplication::setActiveWindow(m_window);
    (void)QTest::qWaitForWindowActive(m_window);
}

WindowFixture::~WindowFixture()
{
    // The members are destroyed after this body, so the window goes while the recorder, the data
    // folder and the temporary directory still stand. The pointer is null if the window is already
    // gone, and deleting null does nothing.
    delete m_window.data();
    AppLocations::SetExecutableFolderForTesting({});
}

void WindowFixture::focus(QWidget* widget)
{
    widget->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(widget->hasFocus() || (widget->focusProxy() && widget->focusProxy()->hasFocus()));
}

void WindowFixture::type(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 128) {
            QTest::keyClicks(widget, QString(c));
        } else {
            // Characters outside ASCII arrive through the input method, as they do for a user.
            QInputMethodEvent event;
            event.setCommitString(QString(c));
            QApplication::sendEvent(widget, &event);
        }
    }
}

bool WindowFixture::scrollAwayFrom(QWidget* control)
{
    QScrollArea* body = m_window->dxDNScrollBox1;
    const int y = control->mapTo(body->widget(), QPoint(0, 0)).y();
    QScrollBar* bar = body->verticalScrollBar();
    // With a body 1000 high, a control at 100 of height 20 has its centre at 110, in the upper
    // half, so the bar goes to its maximum.
    bar->setValue(y + control->height() / 2 < body->widget()->height() / 2 ? bar->maximum() : bar->minimum());
    return !inView(control);
}

bool WindowFixture::inView(const QWidget* control, int margin)
{
    const QWidget* viewport = m_window->dxDNScrollBox1->viewport();
    // The margin as far as the body reaches: a control at its end has none beyond it.
    const QWidget* body = m_window->dxDNScrollBox1->widget();
    // For a control at the body's top a margin of 10 would start at -10; the intersection cuts it
    // back to 0.
    const QRect inViewport =
        QRect(control->mapTo(viewport, QPoint(0, 0)), control->size())
            .adjusted(-margin, -margin, margin, margin)
            .intersected(QRect(body->mapTo(viewport, QPoint(0, 0)), body->size()));
    const QRect inWindow(control->mapTo(m_window.data(), QPoint(0, 0)), control->size());
    return control->isVisible() && viewport->rect().contains(inViewport) && m_window->rect().contains(inWindow);
}
