#include "platform/FocusHighlight.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace Platform {

namespace {

// Pixels the frame stands out around its control, and the width of its line.
constexpr int FrameOutset = 2;
constexpr int FrameWidth = 2;

// The control that the user sees for a focused widget: an editable list's edit or a picker's
// inner part has its list or picker as focus proxy.
QWidget* VisibleControl(QWidget* widget)
{
    QWidget* control = widget;
    while (control->parentWidget() && control->parentWidget()->focusProxy() == control)
        control = control->parentWidget();
    return control;
}

class Highlight : public QWidget
{
public:
    Highlight(QWidget* control, const QColor& colour) : QWidget(control->parentWidget()), m_colour(colour)
    {
        setObjectName(u"focusHighlight"_s);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(control->geometry().adjusted(-FrameOutset, -FrameOutset, FrameOutset, FrameOutset));
        raise();
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(m_colour);
        for (int i = 0; i < FrameWidth; ++i)
            painter.drawRect(rect().adjusted(i, i, -1 - i, -1 - i));
    }

private:
    QColor m_colour;
};

} // namespace

void FlashFrame(QWidget* control, const QColor& colour, int milliseconds)
{
    if (!control)
        return;
    control = VisibleControl(control);
    if (!control->parentWidget())
        return;
    // One frame at a time: a second refusal of the same field starts its moment again.
    for (QWidget* old :
         control->parentWidget()->findChildren<QWidget*>(u"focusHighlight"_s, Qt::FindDirectChildrenOnly))
        delete old;
    auto* highlight = new Highlight(control, colour);
    QTimer::singleShot(milliseconds, highlight, [highlight] { highlight->deleteLater(); });
}

} // namespace Platform
