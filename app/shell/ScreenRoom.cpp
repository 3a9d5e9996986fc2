/*
 * Measures what a window may take of its screen and brings a stray window back into it. Sizes are
 * compared with the window manager's frame included, while resizing works on the inside, so the
 * frame's thickness is subtracted first.
 */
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

QSize roomInWindow(const QWidget& widget)
{
    const QWidget& window = *widget.window();
    // In a window 800 wide a widget of 600 leaves 200 to the rest; where the inside may be 1000,
    // the widget may be 800.
    return insideRoom(window) - (window.size() - widget.size());
}

void keepOnScreen(QWidget& window)
{
    if (window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    if (!fitsTheRoom(window))
        window.resize(window.size().boundedTo(insideRoom(window)));
    const QRect room = availableTo(window);
    const QRect frame = window.frameGeometry();
    if (room.contains(frame))
        return;
    // One too large still keeps its top left corner on the screen.
    const int x = std::max(room.left(), std::min(frame.left(), room.right() + 1 - frame.width()));
    // QRect's bottom() is top + height - 1, hence the + 1. In a room from 0 to 1079, a frame 300
    // high at 900 moves up to 1080 - 300 = 780.
    const int y = std::max(room.top(), std::min(frame.top(), room.bottom() + 1 - frame.height()));
    window.move(x, y);
}

bool fitsTheRoom(const QWidget& window)
{
    const QSize frame = window.frameGeometry().size();
    const QSize room = availableTo(window).size();
    return frame.width() <= room.width() && frame.height() <= room.height();
}

} // namespace kestrow::screen_room
