#include "shell/LaunchScreen.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrow {
namespace {

using namespace std::chrono_literals;
using test::waitFor;

const LaunchTiming quick{.stepInterval = 5ms, .fadeDelay = 40ms, .fadeDuration = 20ms};

TEST(LaunchScreen, PresentsTheMainViewAtTheFirstStepAndFadesItInAfterTheDelay)
{
    int made = 0;
    LaunchScreen screen(
        {},
        [&] {
            ++made;
            return std::make_unique<QWidget>();
        },
        LaunchTiming{.stepInterval = 5ms, .fadeDelay = 300ms, .fadeDuration = 20ms});
    screen.resize(800, 600);
    EXPECT_EQ(screen.mainView(), nullptr);
    screen.show();

    ASSERT_TRUE(waitFor([&] { return screen.mainView() != nullptr; }));
    QWidget* main = screen.mainView();
    EXPECT_EQ(main->parentWidget(), &screen);
    EXPECT_EQ(main->geometry(), screen.rect());
    // In the window, but invisible until the delay has passed.
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(screen.mainViewAlpha(), 0.0);
    EXPECT_FALSE(screen.isTransitionComplete());

    ASSERT_TRUE(waitFor([&] { return screen.isTransitionComplete(); }));
    EXPECT_EQ(screen.mainViewAlpha(), 1.0);
    EXPECT_EQ(made, 1);
    // Three rounds of red, green, cyan and white; white stays.
    ASSERT_TRUE(waitFor([&] { return screen.jackView()->ovalColor() == QColor(Qt::white); }));
}

TEST(LaunchScreen, ColourStepsRunThreeRoundsAndEndWhite)
{
    std::vector<QColor> seen;
    JackView view({}, quick);
    EXPECT_EQ(view.ovalColor(), QColor(Qt::white));
    QObject::connect(&view, &JackView::ovalColorChanged, [&](const QColor& color) { seen.push_back(color); });
    // Without a launch screen the first step presents nothing; the colours still run.
    view.animate();
    ASSERT_TRUE(waitFor([&] { return seen.size() == std::size_t(JackView::colourSteps); }));
    const std::vector<QColor> round{QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 255, 255), QColor(Qt::white)};
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], round[i % round.size()]) << i;
}

} // namespace
} // namespace kestrow
