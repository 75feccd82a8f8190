/*
 * Shrinks a window until it and its frame fit the screen's available area, then centres it there.
 */
#include "platform/ScreenPlacement.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace Platform {

QRect PlaceInArea(QSize client, QSize frame, const QRect& available)
{
    const QSize room = (available.size() - frame).expandedTo(QSize(1, 1));
    const QSize size = client.boundedTo(room);
    const QSize outer = size + frame;
    // Negative only when the frame leaves no room; the corner then stays at the area's.
    const int x = available.x() + std::max(0, (available.width() - outer.width()) / 2);
    const int y = available.y() + std::max(0, (available.height() - outer.height()) / 2);
    // Corner of the frame but size of the client, as QWidget's move and resize take them: width
    // 600, frame 16, area 1000 gives offset 192.
    return QRect(QPoint(x, y), size);
}

void PlaceOnScreen(QWidget* window, QSize frame)
{
    const QScreen* screen = window->screen();
    if (!screen)
        return;
    const QRect placed = PlaceInArea(window->size(), frame, screen->availableGeometry());
    window->resize(placed.size());
    window->move(placed.topLeft());
}

} // namespace Platform
