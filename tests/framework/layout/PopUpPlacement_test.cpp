#include "layout/PopUpPlacement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

namespace kestrow::test {
namespace {

using Side = PopUpPlacement::Side;

// The preset sheet beside the PRESET button, in windows of common shapes that
// stand away from the screen's origin: beside its opener on the side that
// holds it, inside the window, never over the opener.
TEST(PopUpPlacement, BesideItsOpenerInsideEveryWindow)
{
    const QSize sheet(220, 230);
    const QSize windows[] = {{1024, 768}, {1366, 768}, {1920, 1080}, {2560, 1080}, {1600, 560}, {700, 1000}};
    struct Case {
        const char* what;
        std::function<QRect(QSize)> opener;   // in the window
        Side side;
    };
    const Case cases[] = {
        {"left of the middle", [](QSize w) { return QRect(w.width() / 5, w.height() / 2, 90, 60); }, Side::right},
        {"at the right edge", [](QSize w) { return QRect(w.width() - 90, w.height() / 2, 90, 60); }, Side::left},
        {"in the bottom right corner", [](QSize w) { return QRect(w.width() - 90, w.height() - 60, 90, 60); }, Side::left},
        {"in the top right corner", [](QSize w) { return QRect(w.width() - 90, 0, 90, 60); }, Side::left},
        {"across the top", [](QSize w) { return QRect(0, 0, w.width(), 60); }, Side::below},
        {"across the bottom", [](QSize w) { return QRect(0, w.height() - 60, w.width(), 60); }, Side::above},
    };
    const QPoint windowAt(140, 60);
    for (const QSize window : windows) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << window.width() << "x" << window.height() << " " << c.what);
            const QRect room(windowAt, window);
            const QRect opener = c.opener(window).translated(windowAt);
            const PopUpPlacement placed = PopUpPlacement::beside(opener, sheet, room);
            EXPECT_EQ(placed.side, c.side);
            EXPECT_EQ(placed.frame.size(), sheet);
            EXPECT_TRUE(room.contains(placed.frame)) << placed.frame.x() << "," << placed.frame.y();
            EXPECT_FALSE(placed.frame.intersects(opener));
            // Across the gap from the opener, and facing it.
            const QRect& f = placed.frame;
            const std::map<Side, int> gaps{{Side::right, f.left() - opener.right() - 1},
                                           {Side::left, opener.left() - f.right() - 1},
                                           {Side::below, f.top() - opener.bottom() - 1},
                                           {Side::above, opener.top() - f.bottom() - 1}};
            EXPECT_EQ(gaps.at(placed.side), PopUpPlacement::gap);
            const bool sideways = placed.side == Side::right || placed.side == Side::left;
            const int overlap = sideways
                ? std::min(placed.frame.bottom(), opener.bottom()) - std::max(placed.frame.top(), opener.top())
                : std::min(placed.frame.right(), opener.right()) - std::max(placed.frame.left(), opener.left());
            EXPECT_GT(overlap, 0) << "the sheet does not face its opener";
        }
    }
}

// Where the window is too small on every side, the sheet stays inside it and
// takes the side with the most room.
TEST(PopUpPlacement, InAWindowTooSmallItStaysInside)
{
    const QRect room(30, 20, 320, 260);
    const QRect opener(120, 160, 90, 60);
    const PopUpPlacement placed = PopUpPlacement::beside(opener, QSize(220, 230), room);
    EXPECT_EQ(placed.side, Side::above);
    EXPECT_TRUE(room.contains(placed.frame));
    // Centred on a middling opener, where the room lets it.
    const QRect middling(400, 300, 90, 60);
    const PopUpPlacement centred = PopUpPlacement::beside(middling, QSize(220, 230), QRect(0, 0, 1024, 768));
    EXPECT_EQ(centred.frame.center().y(), middling.center().y());
}

} // namespace
} // namespace kestrow::test
