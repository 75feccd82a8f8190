/*
 * Keeps the panel's colour in the palette's Window role, so that Qt paints the background and no
 * paint handler is needed.
 */
#include "platform/FlatPanel.h"

#include "platform/FlatStyle.h"

namespace Platform {

FlatPanel::FlatPanel(QWidget* parent) : QFrame(parent), m_color(palette().color(QPalette::Window))
{
    setFrameShape(QFrame::NoFrame);
    // Without this a child widget does not fill its own background.
    setAutoFillBackground(true);
    setColor(m_color);
}

void FlatPanel::setColor(const QColor& color)
{
    m_color = color;
    QPalette palette = this->palette();
    Flat::SetAllGroups(palette, QPalette::Window, color);
    setPalette(palette);
    update();
}

void FlatPanel::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    emit resized();
}
} // namespace Platform
