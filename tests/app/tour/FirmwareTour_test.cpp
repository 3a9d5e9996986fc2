#include "screens/appsettings/AppSettingsScreen.h"
#include "screens/devicelist/DeviceListScreen.h"
#include "screens/firmware/FirmwareInstallScreen.h"
#include "screens/firmware/FirmwareInstallViews.h"
#include "screens/firmware/FirmwareUpdatePromptScreen.h"
#include "screens/surface/ControlSurfaceScreen.h"
#include "shell/NavigationBar.h"
#include "shell/PrimaryNavigationController.h"
#include "shell/SecondaryNavigationController.h"
#include "support/FirmwareRig.h"
#include "support/OpenAlerts.h"
#include "support/TourFixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTextEdit>

namespace kestrow::test {
namespace {

using namespace std::chrono_literals;
namespace rig = firmware_rig;

// The firmware update from the device list's Settings button, against the
// rig's firmware server and mixers.
class FirmwareTour : public Tour {
protected:
    void SetUp() override
    {
        Tour::SetUp();
        rig::serve(server);
        startSimulator(rig::simulator());
        rig::shortenTransfer(timing);
        timing.firmwareServerUrl = server.url(rig::folder);
        startProgram();
        ASSERT_TRUE(waitFor([&] { return allMixersHeard() && workspace->session().hubs.front().firmware; }, 10s));
    }

    NavigationController& stack() const { return *splitView()->primaryNavigationController(); }

    // From the list's Settings to the install screen, its install begun;
    // `snapped` pictures the settings and the prompt on the way.
    FirmwareInstallScreen* startInstall(bool snapped)
    {
        auto* list = static_cast<DeviceListScreen*>(stack().screens().front());
        QTest::mouseClick(list->settingsButton(), Qt::LeftButton);
        auto* settings = qobject_cast<AppSettingsScreen*>(stack().topScreen());
        EXPECT_NE(settings, nullptr);
        if (!settings)
            return nullptr;
        EXPECT_TRUE(waitFor(
            [&] { return settings->firmwareRowState() == mixer_firmware_row::State::updateAvailable; }, 10s));
        QTest::qWait(300);
        if (snapped)
            snap(QStringLiteral("app-settings"), QStringLiteral("update-available"));

        QTest::mouseClick(settings->firmwareRow(), Qt::LeftButton);
        auto* prompt = qobject_cast<FirmwareUpdatePromptScreen*>(stack().topScreen());
        EXPECT_NE(prompt, nullptr);
        if (!prompt)
            return nullptr;
        EXPECT_TRUE(waitFor([&] { return prompt->releaseNotes()->toPlainText() == rig::releaseNotes; }));
        EXPECT_TRUE(waitFor([&] { return prompt->checkingBootloadersAlert() == nullptr; }, 10s));
        QTest::qWait(300);
        if (snapped)
            snap(QStringLiteral("firmware-prompt"), QStringLiteral("release-notes"));

        QTest::mouseClick(prompt->downloadButton(), Qt::LeftButton);
        EXPECT_TRUE(waitFor([&] { return prompt->installButton()->isEnabled(); }));
        QTest::mouseClick(prompt->installButton(), Qt::LeftButton);
        auto* install = qobject_cast<FirmwareInstallScreen*>(stack().topScreen());
        EXPECT_NE(install, nullptr);
        return install;
    }

    LocalHttpServer server;
};

// The settings with an update on offer, the prompt with the release notes,
// the install at about half over the open mixer's surface, the summary and
// the verified reboot.
TEST_F(FirmwareTour, FirmwareUpdate)
{
    // A mixer is open beside the list: the install covers its surface.
    SecondaryNavigationController* detail = splitView()->secondaryNavigationController();
    auto* surface = dynamic_cast<ControlSurfaceScreen*>(detail->screens().front());
    ASSERT_NE(surface, nullptr);
    surface->showMixer(*workspace->session().mixer(simulator->mixers().front().id));
    splitView()->showDetailScreen(detail);

    NavigationController* stack = &this->stack();
    FirmwareInstallScreen* install = startInstall(true);
    ASSERT_NE(install, nullptr);
    ASSERT_TRUE(waitFor([&] { return install->progressIndicatorView()->fractionComplete() >= 0.5; }, 60s));
    // The open mixer's surface is covered while the image streams.
    ASSERT_NE(install->overlay(), nullptr);
    EXPECT_EQ(install->overlay()->parentWidget(), surface);
    snap(QStringLiteral("firmware-install"), QStringLiteral("installing-half"));

    // Escape cuts nothing short: the screen and its install stay, the bar stays away.
    QTest::keyClick(install, Qt::Key_Escape);
    ASSERT_EQ(stack->topScreen(), install);
    EXPECT_EQ(install->state(), FirmwareInstallScreen::State::installing);
    EXPECT_FALSE(stack->navigationBar()->isVisible());
    snap(QStringLiteral("firmware-install"), QStringLiteral("after-escape"));

    ASSERT_TRUE(waitFor([&] { return alertSaying(QStringLiteral("NOT successfully updated")) != nullptr; }, 120s));
    AlertDialog* summary = alertSaying(QStringLiteral("NOT successfully updated"));
    QTest::qWait(200);
    EXPECT_EQ(install->overlay(), nullptr);
    snap(QStringLiteral("firmware-install"), QStringLiteral("summary"), {summary});

    QTest::mouseClick(alertAction(summary, QStringLiteral("Reboot Anyways")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return alertSaying(QStringLiteral("All successful Mixers now have")) != nullptr; }, 30s));
    QTest::qWait(200);
    snap(QStringLiteral("firmware-install"), QStringLiteral("all-mixers-updated"),
         {alertSaying(QStringLiteral("All successful Mixers now have"))});
}

// An install stopped on its way, then asked for once every mixer has gone
// quiet: refused with its reason, over an empty ring and no percentage, the
// ring and the buttons where they stood.
TEST_F(FirmwareTour, ARefusedInstallShowsNothingOfTheStoppedRun)
{
    FirmwareInstallScreen* install = startInstall(false);
    ASSERT_NE(install, nullptr);
    ASSERT_TRUE(waitFor([&] { return install->progressIndicatorView()->fractionComplete() >= 0.1; }, 60s));
    QTest::mouseClick(install->stopButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return install->installButton()->isVisible(); }));
    simulator->stop();
    ASSERT_TRUE(waitFor([&] { return workspace->session().connectedMixers().empty(); }, 20s));
    QTest::qWait(200);
    snap(QStringLiteral("firmware-install"), QStringLiteral("stopped"));
    const QRect ring = install->progressIndicatorView()->geometry();
    const QRect installAt = install->installButton()->geometry();

    QTest::mouseClick(install->installButton(), Qt::LeftButton);
    ASSERT_EQ(install->messageLabel()->text(), QStringLiteral("No connected mixer to install the firmware on"));
    QTest::qWait(200);
    snap(QStringLiteral("firmware-install"), QStringLiteral("refused"));
    EXPECT_EQ(install->progressIndicatorView()->fractionComplete(), 0);
    EXPECT_TRUE(install->percentCompleteLabel()->text().isEmpty());
    EXPECT_EQ(install->progressIndicatorView()->geometry(), ring);
    EXPECT_EQ(install->installButton()->geometry(), installAt);
    EXPECT_GE(install->messageLabel()->height(), install->messageLabel()->heightForWidth(install->messageLabel()->width()))
        << "the message is cut";
}

} // namespace
} // namespace kestrow::test
