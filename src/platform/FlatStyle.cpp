#include "platform/FlatStyle.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QWidget>

namespace Platform {

QColor InfoBackgroundColor()
{
    const QColor tip = QGuiApplication::palette().color(QPalette::Active, QPalette::ToolTipBase);
    // A dark or missing tooltip colour would make the focused field unreadable with black text.
    if (!tip.isValid() || tip.alpha() < 255 || tip.lightness() < 160 || tip == Flat::kWhite)
        return QColor(0xFF, 0xFF, 0xE1);
    return tip;
}

namespace Flat {

void SetAllGroups(QPalette& palette, QPalette::ColorRole role, const QColor& color)
{
    // A role set in one group only would change colour when the window goes inactive or the widget
    // is disabled.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, role, color);
}

void DrawBorder(QWidget* widget, const QColor& color)
{
    // The four edges filled rather than a rectangle stroked: the same pixels, where the raster
    // engine's pen plots a one-pixel outline pixel by pixel, about 60,000 instructions for an edit's
    // border against about 8,000 for the fills, the painter included.
    const QRect r = widget->rect();
    if (r.isEmpty())
        return;
    QPainter painter(widget);
    painter.fillRect(QRect(r.left(), r.top(), r.width(), 1), color);
    if (r.height() > 1)
        painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), color);
    // The sides between the two rows, so that no pixel is covered twice (a colour with alpha).
    if (r.height() > 2) {
        painter.fillRect(QRect(r.left(), r.top() + 1, 1, r.height() - 2), color);
        painter.fillRect(QRect(r.right(), r.top() + 1, 1, r.height() - 2), color);
    }
}

bool IsLeaving(const QWidget* self, const QFocusEvent* event)
{
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return false;
    // Null when no widget of the application has the focus, which does not count as leaving.
    const QWidget* now = QApplication::focusWidget();
    return now && now != self && now->window() == self->window();
}

} // namespace Flat
} // namespace Platform
