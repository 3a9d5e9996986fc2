#include "shell/LaunchScreen.h"
#include "support/HeldLaunch.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

namespace kestrow {
namespace {

using namespace std::chrono_literals;
using test::holdLaunch;
using test::showLaunchAt;
using test::waitFor;

// The program's own pace: a colour step every 250 ms, the fade from 2 s to 3 s.
TEST(LaunchScreen, EachMomentOfTheLaunchFollowsItsOwnTime)
{
    int made = 0;
    LaunchScreen screen({}, [&] {
        ++made;
        return std::make_unique<QWidget>();
    });
    screen.resize(800, 600);
    screen.show();
    EXPECT_EQ(screen.mainView(), nullptr) << "the main view is built after the window shows";
    ASSERT_TRUE(holdLaunch(screen));

    const QColor red(255, 0, 0), green(0, 255, 0), cyan(0, 255, 255), white(Qt::white);
    struct Moment {
        std::chrono::milliseconds at;
        QColor colour;
        qreal alpha;
    };
    // Three rounds of red, green, cyan and white; white stays. The main view is
    // in the window from the first step but invisible until the fade begins.
    const Moment moments[] = {
        {0ms, red, 0.0},       {249ms, red, 0.0},     {250ms, green, 0.0},  {500ms, cyan, 0.0},
        {750ms, white, 0.0},   {1000ms, red, 0.0},    {1999ms, white, 0.0}, {2000ms, red, 0.0},
        {2250ms, green, 0.25}, {2500ms, cyan, 0.5},   {2750ms, white, 0.75}, {2999ms, white, 0.999},
    };
    for (const Moment& moment : moments) {
        showLaunchAt(screen, moment.at);
        SCOPED_TRACE(moment.at.count());
        EXPECT_EQ(screen.jackView()->ovalColor(), moment.colour);
        EXPECT_NEAR(screen.mainViewAlpha(), moment.alpha, 1e-9);
        EXPECT_FALSE(screen.isTransitionComplete());
        EXPECT_TRUE(screen.jackView()->isVisible());
    }
    QWidget* main = screen.mainView();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->parentWidget(), &screen);
    EXPECT_EQ(main->geometry(), screen.rect());
    EXPECT_TRUE(main->isVisible());

    showLaunchAt(screen, 3000ms);
    EXPECT_TRUE(screen.isTransitionComplete());
    EXPECT_EQ(screen.mainViewAlpha(), 1.0);
    EXPECT_FALSE(screen.jackView()->isVisible());
    EXPECT_EQ(screen.jackView()->ovalColor(), white);
    EXPECT_EQ(made, 1);
}

// Left to itself the launch runs to its end, on a short pace or none.
TEST(LaunchScreen, RunsByItselfToTheWholeMainView)
{
    for (const LaunchTiming timing : {LaunchTiming{.stepInterval = 5ms, .fadeDelay = 40ms, .fadeDuration = 20ms},
                                      LaunchTiming{.stepInterval = 0ms, .fadeDelay = 0ms, .fadeDuration = 0ms}}) {
        LaunchScreen screen({}, [] { return std::make_unique<QWidget>(); }, timing);
        screen.resize(800, 600);
        screen.show();
        ASSERT_TRUE(waitFor([&] { return screen.isTransitionComplete(); }));
        EXPECT_EQ(screen.mainViewAlpha(), 1.0);
        EXPECT_EQ(screen.jackView()->ovalColor(), QColor(Qt::white));
    }
}

} // namespace
} // namespace kestrow
