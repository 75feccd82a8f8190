/*
 * Helpers the flat controls call for palette colours, the border and the focus check; they keep no
 * state and work from their arguments, the application's palette and its current focus widget.
 */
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
    QPainter painter(widget);
    painter.setPen(color);
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline reaches one pixel beyond the given size: a 100 x 20 widget needs 99 x 19
    // to keep its right and bottom edges visible.
    painter.drawRect(widget->rect().adjusted(0, 0, -1, -1));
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
