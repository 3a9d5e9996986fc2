/*
 * Starts the program against a simulator, clicks from the device list through the settings to the
 * tutorial, and comes back by the navigation bar's back button. The screens are read from the one
 * navigation stack after the clicks, so a click that opens nothing is caught by the next cast and
 * its assertion.
 */
#include "screens/appsettings/AppSettingsScreen.h"
#include "screens/appsettings/TutorialScreen.h"
#include "screens/devicelist/DeviceListScreen.h"
#include "shell/NavigationBar.h"
#include "shell/PrimaryNavigationController.h"
#include "support/TourFixture.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace kestrow::test {
namespace {

// The settings' last row leads to the tutorial, and back.
TEST_F(Tour, TutorialFromTheSettings)
{
    startSimulator(SimulatorConfig::standard(HubChannelCount::_32, 1));
    startProgram();
    NavigationController* stack = splitView()->primaryNavigationController();
    auto* list = static_cast<DeviceListScreen*>(stack->screens().front());
    QTest::mouseClick(list->settingsButton(), Qt::LeftButton);
    auto* settings = qobject_cast<AppSettingsScreen*>(stack->topScreen());
    ASSERT_NE(settings, nullptr);
    QTest::qWait(100);
    QPushButton* row = settings->tutorialRow();
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->isVisible());
    EXPECT_EQ(row->parentWidget()->height(), 44);

    QTest::mouseClick(row, Qt::LeftButton);
    auto* tutorial = qobject_cast<TutorialScreen*>(stack->topScreen());
    ASSERT_NE(tutorial, nullptr);
    EXPECT_EQ(stack->navigationBar()->title(), QStringLiteral("Tutorial"));
    EXPECT_TRUE(tutorial->text()->text().contains(QStringLiteral("A Mixer's Surface")));
    QTest::qWait(100);
    snap(QStringLiteral("tutorial"), QStringLiteral("opened"));

    QTest::mouseClick(stack->navigationBar()->backButton(), Qt::LeftButton);
    // Compares pointers, so going back has to uncover the very settings screen opened before, not
    // a fresh one of the same type.
    EXPECT_EQ(stack->topScreen(), settings);
}

} // namespace
} // namespace kestrow::test
