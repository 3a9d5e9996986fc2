/*
 * Resizes a split view, clicks its display-mode button, pushes and pops screens and changes the
 * connection its monitor reads, then checks which columns show and what stands in the title bars.
 * The fixture starts at 1024 by 768 with both columns visible. The columns depend on the sizes
 * that came before as well as on the present one, so the order of the resizes matters. Resizes are
 * mostly checked at once, while network changes are waited for, because the monitor picks them up
 * at its own interval. The last test watches the banner's icon pulse by itself.
 */
#include "shell/DeviceSplitView.h"
#include "shell/DisplayModeButton.h"
#include "shell/NavigationBar.h"
#include "shell/PrimaryNavigationController.h"
#include "shell/SecondaryNavigationController.h"
#include "shell/WifiUnreachableView.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QLabel>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace kestrow {
namespace {

using namespace std::chrono_literals;
using Connection = ReachabilityMonitor::Connection;
using test::waitFor;

struct DisplayCase {
    QSize size;
    DeviceSplitView::DisplayMode mode;
};

TEST(DeviceSplitView, BothColumnsShowOnlyWhileWiderThanTall)
{
    // The square is the edge case: 768 by 768 is not wider than tall, so it falls on the same side
    // as the tall window.
    const DisplayCase cases[] = {
        {{1024, 768}, DeviceSplitView::DisplayMode::allVisible},
        {{768, 768}, DeviceSplitView::DisplayMode::automatic},
        {{768, 1024}, DeviceSplitView::DisplayMode::automatic},
    };
    for (const DisplayCase& c : cases)
        EXPECT_EQ(DeviceSplitView::displayMode(c.size), c.mode) << c.size.width() << "x" << c.size.height();
}

// A split view whose monitor reads a connection the test sets.
class SplitViewFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The monitor's reader captures the fixture and loads its connection member, so a test
        // changes the network by assigning to that member.
        view = std::make_unique<DeviceSplitView>(ShellDrawings{}, ColumnScreens{}, [this] {
            return std::make_unique<ReachabilityMonitor>([this] { return connection.load(); }, 5ms);
        });
        // Sized before it is shown, because the primary column takes its limits from the first
        // size.
        view->resize(1024, 768);
        view->show();
    }

    std::vector<NavigationController*> stacks() const
    {
        return {view->primaryNavigationController(), view->secondaryNavigationController()};
    }

    // Compares screen by screen, so false means that no screen shows the banner, not merely that
    // some screen lacks it. With the banner on one of two screens both calls return false, and a
    // wait on either goes on until the change has reached them all.
    bool everyScreenShowsTheBanner(bool shown) const
    {
        for (NavigationController* stack : stacks())
            for (QWidget* screen : stack->screens())
                if ((qobject_cast<WifiUnreachableView*>(stack->titleView(screen)) != nullptr) != shown)
                    return false;
        return true;
    }

    // Declared before the view, so it is destroyed after it and outlives the monitor that reads
    // it. Being atomic, it can be set here whichever thread the monitor reads from.
    std::atomic<Connection> connection{Connection::localNetwork};
    std::unique_ptr<DeviceSplitView> view;
};

// Beside the detail the primary column keeps the limits of the first size;
// alone in a window taller than wide it fills the window.
TEST_F(SplitViewFixture, PrimaryColumnLimitsComeFromTheFirstSizeAndStay)
{
    EXPECT_EQ(view->primaryNavigationController()->minimumWidth(), 384);
    EXPECT_EQ(view->primaryNavigationController()->maximumWidth(), 768);
    EXPECT_TRUE(view->isSecondaryColumnVisible());

    view->resize(900, 1200);
    EXPECT_EQ(view->preferredDisplayMode(), DeviceSplitView::DisplayMode::automatic);
    EXPECT_TRUE(view->isCollapsed());
    EXPECT_FALSE(view->isSecondaryColumnVisible());
    // Lets pending layout events run, since the column's width is settled by them and not by
    // resize() itself. The 900 expected next is above the column's limit of 768, so that limit
    // must be lifted while the view is collapsed.
    QCoreApplication::processEvents();
    EXPECT_EQ(view->primaryNavigationController()->width(), 900);

    view->resize(1400, 1000);
    EXPECT_FALSE(view->isCollapsed());
    // The same limits as at 1024 by 768, although the view is now larger: they are restored, not
    // worked out again.
    EXPECT_EQ(view->primaryNavigationController()->minimumWidth(), 384);
    EXPECT_EQ(view->primaryNavigationController()->maximumWidth(), 768);
}

// The display-mode button acts only while both columns can show, and a new
// window shape brings back the columns that shape shows.
TEST_F(SplitViewFixture, TheDisplayModeButtonClosesThePrimaryColumnBesideTheDetail)
{
    DisplayModeButton* button = view->displayModeButtonItem();
    button->click();
    EXPECT_FALSE(view->isPrimaryColumnVisible());
    EXPECT_TRUE(view->isSecondaryColumnVisible());
    EXPECT_FALSE(button->primaryColumnShown());
    button->click();
    EXPECT_TRUE(view->isPrimaryColumnVisible());

    // Closes the primary column before the window turns tall, so that the resize has something to
    // bring back.
    button->click();
    view->resize(700, 900);
    EXPECT_TRUE(view->isPrimaryColumnVisible());
    EXPECT_FALSE(view->isSecondaryColumnVisible());
    // In one column the click must change nothing; closing the primary column here would leave the
    // window empty.
    button->click();
    EXPECT_TRUE(view->isPrimaryColumnVisible());

    // In one column the detail takes the place of the list, so even its bottom screen needs a way
    // back. Once both columns show again, that offer goes away.
    view->showDetailScreen(view->secondaryNavigationController());
    EXPECT_FALSE(view->isPrimaryColumnVisible());
    EXPECT_TRUE(view->secondaryNavigationController()->offersBackFromBottom());
    view->resize(1024, 768);
    EXPECT_TRUE(view->isPrimaryColumnVisible());
    EXPECT_TRUE(view->isSecondaryColumnVisible());
    EXPECT_FALSE(view->secondaryNavigationController()->offersBackFromBottom());
}

// A view in one column keeps it while made shorter or smaller every way,
// however far below square, and while made taller again; made wider, past
// its height, it shows both columns, and taller than wide, one again.
TEST_F(SplitViewFixture, AViewInOneColumnMadeNoWiderKeepsIt)
{
    struct Step {
        QSize size;
        bool collapsed;
    };
    // One view goes through these in order, from both columns at 1024 by 768. 703 by 702 is wider
    // than tall, but no wider than before, so one column stays. 651 by 560 is one pixel wider than
    // the step before it and past its height, so both show. 640 by 500 is narrower, yet keeps both
    // because it started with both, and 640 by 700 is taller than wide, so one remains.
    const Step steps[] = {
        {{703, 900}, true}, {{703, 702}, true},  {{703, 575}, true},  {{650, 500}, true},
        {{650, 560}, true}, {{651, 560}, false}, {{640, 500}, false}, {{640, 700}, true},
    };
    for (const Step& step : steps) {
        view->resize(step.size);
        EXPECT_EQ(view->isCollapsed(), step.collapsed) << step.size.width() << " x " << step.size.height();
    }
}

TEST_F(SplitViewFixture, BannerFollowsTheNetworkOnEveryScreenOfBothStacks)
{
    // Gives the primary stack a covered screen as well as a top one, so the banner is checked on
    // screens that are not in view.
    auto* second = new QWidget;
    view->primaryNavigationController()->push(second);
    ASSERT_TRUE(waitFor([&] { return view->reachability()->isAnnouncing(); }));
    EXPECT_TRUE(everyScreenShowsTheBanner(false));

    // A connection that is up but is not a local network counts as none.
    for (Connection down : {Connection::none, Connection::cellular}) {
        // Each round starts and ends on the local network, so cellular is tested as a loss of its
        // own and not as a step on from none.
        connection = down;
        ASSERT_TRUE(waitFor([&] { return everyScreenShowsTheBanner(true); }));
        for (NavigationController* stack : stacks())
            EXPECT_EQ(stack->navigationBar()->targetBackgroundColor(), QColor(Qt::red));
        connection = Connection::localNetwork;
        ASSERT_TRUE(waitFor([&] { return everyScreenShowsTheBanner(false); }));
    }
    for (NavigationController* stack : stacks())
        EXPECT_EQ(stack->navigationBar()->targetBackgroundColor(), QColor(Qt::transparent));
    // The bars fade there rather than jump.
    ASSERT_TRUE(waitFor([&] {
        // The target colour is known as soon as the fade starts and was checked directly above;
        // the painted colour gets there over time and has to be waited for.
        return view->primaryNavigationController()->navigationBar()->backgroundColor() == QColor(Qt::transparent);
    }));
}

TEST_F(SplitViewFixture, BannerKeepsAScreensOwnTitleViewAndCoversScreensPushedWhileDown)
{
    PrimaryNavigationController* primary = view->primaryNavigationController();
    QWidget* root = primary->screens().front();
    auto* ownTitle = new QLabel(QStringLiteral("Hub"));
    primary->setTitleView(root, ownTitle);
    ASSERT_TRUE(waitFor([&] { return view->reachability()->isAnnouncing(); }));

    connection = Connection::none;
    ASSERT_TRUE(waitFor([&] { return everyScreenShowsTheBanner(true); }));
    auto* pushed = new QWidget;
    primary->push(pushed);
    // Checked without waiting: push() itself must give a new screen the banner, as the monitor has
    // no change left to report.
    EXPECT_NE(qobject_cast<WifiUnreachableView*>(primary->titleView(pushed)), nullptr);
    EXPECT_EQ(primary->navigationBar()->titleView(), primary->titleView(pushed));

    connection = Connection::localNetwork;
    ASSERT_TRUE(waitFor([&] { return everyScreenShowsTheBanner(false); }));
    // The very same label must come back, so the banner has to set a screen's own title view aside
    // without deleting it. The pushed screen had none and returns to null.
    EXPECT_EQ(primary->titleView(root), ownTitle);
    EXPECT_EQ(primary->titleView(pushed), nullptr);
    // The root's title reaches the bar only when the root is on top again.
    ASSERT_TRUE(primary->pop());
    EXPECT_EQ(primary->navigationBar()->titleView(), ownTitle);
}

TEST_F(SplitViewFixture, EveryPushAndPopAsksForLargeTitles)
{
    SecondaryNavigationController* secondary = view->secondaryNavigationController();
    // Switched off before the push and again before the pop, so each must turn it on by itself.
    secondary->navigationBar()->setPrefersLargeTitles(false);
    secondary->push(new QWidget);
    EXPECT_TRUE(secondary->navigationBar()->prefersLargeTitles());
    secondary->navigationBar()->setPrefersLargeTitles(false);
    secondary->pop();
    EXPECT_TRUE(secondary->navigationBar()->prefersLargeTitles());
    // The bottom screen stays.
    EXPECT_FALSE(secondary->pop());
    EXPECT_EQ(secondary->screens().size(), 1u);
}

TEST(WifiUnreachableView, PulsesFromInvisibleToFullAndBack)
{
    WifiUnreachableView icon({});
    icon.show();
    EXPECT_EQ(icon.wifiUnreachableOpacity(), 0.0);
    // The order counts: the opacity starts at 0, so waiting first for a value below 0.1 would pass
    // before the icon had pulsed at all.
    ASSERT_TRUE(waitFor([&] { return icon.wifiUnreachableOpacity() > 0.9; }));
    ASSERT_TRUE(waitFor([&] { return icon.wifiUnreachableOpacity() < 0.1; }));
}

} // namespace
} // namespace kestrow
