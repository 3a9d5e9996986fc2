#include "widgets/MoveInTitle.h"

#include <QTest>
#include <gtest/gtest.h>

#include <optional>

namespace kestrow {
namespace {

// The rows of the title's picture that hold any light pixel: where its text is drawn.
std::optional<std::pair<int, int>> litRows(MoveInTitle& title)
{
    const QImage picture = title.grab().toImage();
    std::optional<std::pair<int, int>> rows;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (qGray(picture.pixel(x, y)) > 128) {
                rows = rows ? std::pair(rows->first, y) : std::pair(y, y);
                break;
            }
        }
    }
    return rows;
}

// Half-way through, a title moving in from below is drawn half its height
// lower than where it comes to rest, one from above half its height higher,
// and a fading one in place but dimmer.
TEST(MoveInTitle, TheNewTitleMovesInFromItsSide)
{
    struct Case {
        MoveInTitle::Transition transition;
        int direction;
    };
    for (const Case c : {Case{MoveInTitle::Transition::fromBottom, 1}, Case{MoveInTitle::Transition::fromTop, -1},
                         Case{MoveInTitle::Transition::fade, 0}}) {
        MoveInTitle title;
        title.setAttribute(Qt::WA_StyledBackground);
        title.setStyleSheet(QStringLiteral("background: black;"));
        title.resize(200, 40);
        title.show();
        title.setText(QStringLiteral("Drag to Group"), c.transition);
        title.transition().pause();
        title.transition().setCurrentTime(MoveInTitle::durationMs / 2);
        const auto during = litRows(title);
        title.transition().setCurrentTime(MoveInTitle::durationMs);
        QCoreApplication::processEvents();
        const auto rest = litRows(title);
        ASSERT_TRUE(rest);
        if (c.direction == 0) {
            EXPECT_FALSE(during);   // half strength: no pixel as light as the text at rest
            continue;
        }
        ASSERT_TRUE(during);
        // The edge of the text that stays inside the title on its way.
        const int shift = c.direction > 0 ? during->first - rest->first : during->second - rest->second;
        EXPECT_NEAR(shift, c.direction * title.height() / 2, 2);
    }
}

} // namespace
} // namespace kestrow
