#pragma once

#include <QRect>
#include <QSize>

class QWidget;

namespace Platform {

// Where a window of `client` size with a frame adding `frame` opens in the screen's `available`
// area: no larger than the area (what no longer shows, the window's scroll bars reach), centred,
// and wholly inside it. The returned rectangle is the client area's.
QRect PlaceInArea(QSize client, QSize frame, const QRect& available);

// Sizes and moves `window`, not shown yet, so that it opens inside the available area of its
// screen (PlaceInArea); `frame` is what the window's frame will add to its size.
void PlaceOnScreen(QWidget* window, QSize frame);

} // namespace Platform
