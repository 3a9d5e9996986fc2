/*
 * Renders a hub button off its own widget at three moments of a state change and compares the
 * pictures pixel by pixel. The test moves the fade's clock by hand, so the middle picture does not
 * depend on how fast the machine runs. Each pair of states gets a fresh header, so no fade carries
 * over from the pair before.
 */
#include "screens/devicelist/HubAndSourcesView.h"

#include "drawing/StyleKit.h"
#include "support/WaitFor.h"

#include <QTest>
#include <gtest/gtest.h>

namespace kestrow::test {
namespace {

using State = HubAndSourcesView::State;

// A change of state cross-fades the hub button's content: half-way through,
// every pixel is half-way between the old look and the new one.
TEST(HubAndSourcesView, CrossFadesTheHubButtonBetweenStates)
{
    struct Case {
        State from;
        State to;
    };
    for (const auto& [from, to] : {Case{State::viewing, State::reordering}, Case{State::reordering, State::deactivated},
                                   Case{State::deactivated, State::viewing}}) {
        // Each target occurs in one pair only, so its number alone identifies the failing pair.
        SCOPED_TRACE(static_cast<int>(to));
        HubAndSourcesView header(StyleKit::imageOfAudioSourcesIcon(StyleKit::panIndicator()),
                                 StyleKit::imageOfAudioSourcesIcon(StyleKit::disconnectedMixerIconColor()));
        header.resize(400, 80);
        header.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&header));
        HubButton& button = *header.hubSettingsButton();
        header.setState(from);
        // A fade still running here would put a blend into the "before" picture.
        ASSERT_TRUE(waitFor([&] { return button.contentFade().state() == QAbstractAnimation::Stopped; }));
        const QImage before = button.grab().toImage();

        header.setState(to);
        // Paused, the fade cannot advance between setting its time and grabbing the picture.
        button.contentFade().pause();
        button.contentFade().setCurrentTime(HubButton::contentFadeMs / 2);
        const QImage halfway = button.grab().toImage();
        button.contentFade().setCurrentTime(HubButton::contentFadeMs);
        ASSERT_EQ(button.contentFade().state(), QAbstractAnimation::Stopped);
        const QImage after = button.grab().toImage();

        int changed = 0;
        for (int y = 0; y < before.height(); ++y) {
            for (int x = 0; x < before.width(); ++x) {
                const QColor old = before.pixelColor(x, y);
                const QColor now = after.pixelColor(x, y);
                const QColor mid = halfway.pixelColor(x, y);
                // Going from 40 to 201, the midpoint is 241 / 2 = 120 in whole numbers, so 116 to
                // 124 passes.
                const auto between = [](int a, int b, int m) { return std::abs(m - (a + b) / 2) <= 4; };
                ASSERT_TRUE(between(old.red(), now.red(), mid.red()) &&
                            between(old.green(), now.green(), mid.green()) &&
                            between(old.blue(), now.blue(), mid.blue()))
                    << x << "," << y << " " << qPrintable(old.name()) << " " << qPrintable(mid.name()) << " "
                    << qPrintable(now.name());
                changed += old != now;
            }
        }
        // Two identical looks would pass the midpoint check at every pixel, so a visible
        // difference is required too.
        EXPECT_GT(changed, 100);
    }
}

} // namespace
} // namespace kestrow::test
