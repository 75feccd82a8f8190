#pragma once

#include <QColor>

class QWidget;

namespace Platform {

// Draws a frame of `colour` around `control` for `milliseconds`, over its neighbours and without
// taking any input: the field that a refused entry sends the user to shows that it is the one.
// The frame is a child of the control's parent named "focusHighlight", so it scrolls with the
// control; the control of a list's or a date's text field is the list or the date.
void FlashFrame(QWidget* control, const QColor& colour, int milliseconds = 1200);

} // namespace Platform
