#pragma once

class QSize;
class QWidget;

namespace kestrow {

// The room a window has on the screen it is on: the screen's available
// geometry (what the desktop's panels leave), less the window manager's frame.
namespace screen_room {

// The largest inside the window may have there.
QSize insideRoom(const QWidget& window);
// The largest `widget` may have there, inside its window: what stands beside
// and above it in the window keeps its room.
QSize roomInWindow(const QWidget& widget);
// Moves a window that stands partly off that room back onto it, shrunk to it
// first where it is larger (never below its least size); a maximized or
// full-screen window is the window manager's to place.
void keepOnScreen(QWidget& window);
// Whether the window, frame and all, is no larger than that room.
bool fitsTheRoom(const QWidget& window);

} // namespace screen_room

} // namespace kestrow
