#include "KeyboardTour.h"

#include "screens/hub/HubSettingsView.h"
#include "widgets/FittedCaption.h"
#include "shell/DisplayModeButton.h"

#include <QPushButton>

namespace kestrow::test {
namespace {

// The hub is asked again for the meters page the hub screen shows when the
// device list's column comes back: the view and the hub agree.
TEST_F(KeyboardTour, TheHubSendsTheShownMetersAgainWhenTheColumnComesBack)
{
    DeviceListScreen& list = startWithMixers();
    openChannelNames(list);
    auto* hub = qobject_cast<HubSettingsScreen*>(primary().topScreen());
    ASSERT_NE(hub, nullptr);
    HubSettingsView& view = *hub->hubView();
    const std::uint16_t hubId = simulator->hubs().front().id;
    const auto metersAskedFor = [&] { return simulator->hub(hubId)->selectedMeters; };

    ASSERT_TRUE(tabUntil(view.nextButton()));
    press(Qt::Key_Space);
    ASSERT_EQ(view.currentPage(), 1);
    ASSERT_TRUE(waitFor([&] { return metersAskedFor() == 1; }));

    DisplayModeButton* columns = splitView()->displayModeButtonItem();
    QTest::mouseClick(columns, Qt::LeftButton);
    ASSERT_FALSE(splitView()->isPrimaryColumnVisible());
    ASSERT_TRUE(waitFor([&] { return metersAskedFor() == 0; }));
    QTest::mouseClick(columns, Qt::LeftButton);
    ASSERT_TRUE(splitView()->isPrimaryColumnVisible());

    EXPECT_TRUE(waitFor([&] { return metersAskedFor() == 1; }));
    ASSERT_TRUE(everythingQueuedTaken(program->system()));
    EXPECT_EQ(metersAskedFor(), 1);
    EXPECT_EQ(view.currentPage(), 1);
    EXPECT_EQ(view.meterNumberLabels().front()->caption(), QStringLiteral("17"));
    EXPECT_TRUE(view.previousButton()->isEnabled());
    EXPECT_FALSE(view.nextButton()->isEnabled());
}

} // namespace
} // namespace kestrow::test
