#include "shell/DeviceSplitView.h"
#include "shell/KitDrawings.h"
#include "shell/NavigationBar.h"
#include "shell/PrimaryNavigationController.h"
#include "shell/SecondaryNavigationController.h"
#include "shell/WifiUnreachableView.h"
#include "support/WaitFor.h"

#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace kestrow {
namespace {

using namespace std::chrono_literals;
using test::waitFor;

QWidget* screenTitled(const QString& title)
{
    auto* screen = new QWidget;
    screen->setWindowTitle(title);
    return screen;
}

// The back button names the screen it leads back to, follows that screen's
// title, and says "Back" for a screen without one.
TEST(BackButton, NamesTheScreenItLeadsTo)
{
    NavigationController stack(ShellDrawings::WifiUnreachableIconDrawing{});
    stack.resize(600, 400);
    stack.show();
    BackButton& back = *stack.navigationBar()->backButton();
    QWidget* devices = screenTitled(QStringLiteral("Devices"));
    stack.push(devices);
    EXPECT_FALSE(back.isVisible());

    stack.push(screenTitled(QStringLiteral("Settings")));
    EXPECT_TRUE(back.isVisible());
    EXPECT_EQ(back.text(), QStringLiteral("Devices"));
    stack.push(screenTitled(QStringLiteral("Tutorial")));
    EXPECT_EQ(back.text(), QStringLiteral("Settings"));
    stack.pop();
    devices->setWindowTitle(QStringLiteral("Mixers"));
    EXPECT_EQ(back.text(), QStringLiteral("Mixers"));
    devices->setWindowTitle(QString());
    EXPECT_EQ(back.accessibleName(), QStringLiteral("Back"));
    stack.pop();
    EXPECT_FALSE(back.isVisible());
}

// In one column the detail's back button leads to the device list's column
// and names the screen on top there.
TEST(BackButton, InOneColumnNamesTheListColumnsTopScreen)
{
    DeviceSplitView view(ShellDrawings{}, ColumnScreens{}, [] {
        return std::make_unique<ReachabilityMonitor>([] { return ReachabilityMonitor::Connection::localNetwork; },
                                                     5ms);
    });
    view.resize(700, 1000);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(view.isCollapsed());
    view.showDetailScreen(view.secondaryNavigationController());
    BackButton& back = *view.secondaryNavigationController()->navigationBar()->backButton();
    ASSERT_TRUE(waitFor([&] { return back.isVisible(); }));
    EXPECT_EQ(back.text(), QStringLiteral("Devices"));
    view.primaryNavigationController()->push(screenTitled(QStringLiteral("Settings")));
    EXPECT_EQ(back.text(), QStringLiteral("Settings"));
}

// Under the pointer the button lights up; held down it looks different again.
TEST(BackButton, LightsUnderThePointerAndDimsWhileHeld)
{
    QWidget window;
    window.resize(300, 100);
    auto* back = new BackButton(&window);
    back->setTitle(QStringLiteral("Settings"));
    back->setGeometry(QRect(QPoint(20, 20), back->sizeHint()));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QImage resting = back->grab().toImage();

    QTest::mouseMove(back, back->rect().center());
    ASSERT_TRUE(waitFor([&] { return back->underMouse(); }));
    const QImage hovered = back->grab().toImage();
    back->setDown(true);
    const QImage held = back->grab().toImage();
    back->setDown(false);

    EXPECT_NE(hovered, resting);
    EXPECT_NE(held, hovered);
    EXPECT_NE(held, resting);
}

// The bar turns as red as the marks; the marks keep their red inside a halo
// of the bar's text colour, so they and their pulse can be seen.
TEST(WifiUnreachableView, MarksStandOutOnTheRedBar)
{
    NavigationBar bar;
    bar.resize(300, NavigationBar::rowHeight);
    bar.setBackgroundColor(Qt::red, 0);
    auto* icon = new WifiUnreachableView(kitDrawings().wifiUnreachableIcon);
    bar.setTitle(QString(), icon);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    ASSERT_TRUE(waitFor([&] { return icon->wifiUnreachableOpacity() > 0.95; }));

    const QImage picture = bar.grab().toImage().copy(icon->geometry());
    const QColor text = bar.palette().color(QPalette::WindowText);
    int halo = 0;
    int red = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            // The text colour at the pulse's peak, near enough.
            halo += std::abs(pixel.red() - text.red()) + std::abs(pixel.green() - text.green())
                            + std::abs(pixel.blue() - text.blue())
                        < 60
                    ? 1
                    : 0;
            red += pixel.rgb() == QColor(Qt::red).rgb() ? 1 : 0;
        }
    }
    EXPECT_GT(halo, picture.width() * picture.height() / 40) << "the marks' outline";
    EXPECT_GT(red, picture.width() * picture.height() / 4) << "the bar stays red around the icon";
    EXPECT_EQ(bar.grab().toImage().pixelColor(2, 2).rgb(), QColor(Qt::red).rgb());
}

} // namespace
} // namespace kestrow
