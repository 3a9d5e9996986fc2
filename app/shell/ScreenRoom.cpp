#include "shell/ScreenRoom.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace kestrow::screen_room {

namespace {

QRect availableTo(const QWidget& window)
{
    return window.screen()->availableGeometry();
}

} // namespace

QSize insideRoom(const QWidget& window)
{
    const QSize frame = window.frameGeometry().size() - window.size();
    return (availableTo(window).size() - frame).expandedTo(QSize(0, 0));
}

void keepOnScreen(QWidget& window)
{
    if (window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    const QRect room = availableTo(window);
    const QRect frame = window.frameGeometry();
    if (room.contains(frame))
        return;
    // Too large a window keeps its top left corner on the screen.
    const int x = std::max(room.left(), std::min(frame.left(), room.right() + 1 - frame.width()));
    const int y = std::max(room.top(), std::min(frame.top(), room.bottom() + 1 - frame.height()));
    window.move(x, y);
}

} // namespace kestrow::screen_room
