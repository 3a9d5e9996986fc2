#include "layout/PopUpPlacement.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace kestrow {

namespace {

// `start` moved as little as needed for `length` to lie within [low, high).
int clampedInto(int start, int length, int low, int high)
{
    return std::max(low, std::min(start, high - length));
}

} // namespace

PopUpPlacement PopUpPlacement::beside(const QRect& opener, const QSize& size, const QRect& room)
{
    const int roomRight = room.x() + room.width();
    const int roomBottom = room.y() + room.height();
    const int openerRight = opener.x() + opener.width();
    const int openerBottom = opener.y() + opener.height();
    // How much room each side leaves, and where the pop-up stands there.
    struct Space {
        Side side;
        int along;   // across the gap, from the opener to the room's edge
        int across;  // the room's extent the other way
        int needed;  // what the pop-up takes across the gap
        int at;      // the pop-up's left (right, left) or top (below, above)
    };
    const std::array<Space, 4> spaces{{
        {Side::right, roomRight - openerRight - gap, room.height(), size.width(), openerRight + gap},
        {Side::left, opener.x() - room.x() - gap, room.height(), size.width(), opener.x() - gap - size.width()},
        {Side::below, roomBottom - openerBottom - gap, room.width(), size.height(), openerBottom + gap},
        {Side::above, opener.y() - room.y() - gap, room.width(), size.height(), opener.y() - gap - size.height()},
    }};
    const auto sideways = [](Side side) { return side == Side::right || side == Side::left; };
    const auto holds = [&](const Space& space) {
        const int otherWay = sideways(space.side) ? size.height() : size.width();
        return space.along >= space.needed && space.across >= otherWay;
    };
    auto chosen = std::find_if(spaces.begin(), spaces.end(), holds);
    if (chosen == spaces.end()) {
        chosen = std::max_element(spaces.begin(), spaces.end(), [](const Space& a, const Space& b) {
            return std::int64_t(a.along) * a.across < std::int64_t(b.along) * b.across;
        });
    }

    const int x = sideways(chosen->side) ? chosen->at : opener.x() + (opener.width() - size.width()) / 2;
    const int y = sideways(chosen->side) ? opener.y() + (opener.height() - size.height()) / 2 : chosen->at;
    const QRect frame(QPoint(clampedInto(x, size.width(), room.x(), roomRight),
                             clampedInto(y, size.height(), room.y(), roomBottom)),
                      size);
    return {frame, chosen->side};
}

} // namespace kestrow
