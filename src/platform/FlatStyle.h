#pragma once

#include <QColor>
#include <QPalette>

class QFocusEvent;
class QWidget;

// What the flat controls share in their looks and in their focus: the colours, the one-pixel
// border, and when a focus-out counts as leaving the control.
namespace Platform {

// The system tooltip colour, the background of a focused flat input.
QColor InfoBackgroundColor();

namespace Flat {

inline const QColor kSilver{0xC0, 0xC0, 0xC0}; // 12632256, the border of the flat inputs
inline const QColor kWhite{Qt::white};

// Gives `role` the colour `color` in the active, inactive and disabled groups alike.
void SetAllGroups(QPalette& palette, QPalette::ColorRole role, const QColor& color);

// Paints a one-pixel frame of `color` around the widget's rectangle.
void DrawBorder(QWidget* widget, const QColor& color);

// A focus-out is a leaving when the focus went to another control of the same window: not when
// the window lost the activation (a dialog opened, another program) or a popup opened.
bool IsLeaving(const QWidget* self, const QFocusEvent* event);

} // namespace Flat
} // namespace Platform
