#include "screens/appsettings/AppSettingsScreen.h"

#include "persistence/AppSettingsDataControllerProtocol.h"
#include "shell/NavigationController.h"
#include "support/LocalHttpServer.h"
#include "support/OpenAlerts.h"
#include "support/PacketBytes.h"
#include "support/ScreenFixture.h"
#include "widgets/DetailButton.h"
#include "widgets/ToggleSwitch.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

namespace kestrow::test {
namespace {

using namespace std::chrono_literals;
using RowState = mixer_firmware_row::State;
using Response = LocalHttpServer::Response;

struct RecordingApplication final : PlatformHost {
    std::vector<bool> idleTimerDisabled;
    void setIdleTimerDisabled(bool disabled) override { idleTimerDisabled.push_back(disabled); }
};

Response listing(const char* names)
{
    return {200, "text/html", QByteArray("<html>") + names + "</html>"};
}

class AppSettingsScreenTest : public ScreenTest {
protected:
    void TearDown() override
    {
        if (coordinator)
            coordinator->setPlatformHost(nullptr);
        ScreenTest::TearDown();
    }

    // A hub of `hubFirmware` and four mixers of 5.24, the last `fourthMixer`.
    void startRig(Firmware hubFirmware, Firmware fourthMixer = Firmware{5, 24})
    {
        SimulatorConfig config = SimulatorConfig::standard(HubChannelCount::_16, 4);
        config.hubs.front().firmware = hubFirmware;
        config.mixers.back().firmware = fourthMixer;
        startSimulator(std::move(config));
        // The row counts the connected mixers: one marked silent for a moment
        // on a loaded machine would leave the count short.
        timing.neverSilent();
        startSystem();
        coordinator->setPlatformHost(&application);
        // Versions are asked after a mixer is heard; on a loaded machine their
        // answers may come after the screen's own survey has given up.
        ASSERT_TRUE(waitFor([&] { return allMixersHeard() && hubReported() && allMixerVersionsHeard(); }, 30s));
    }

    bool hubReported() const { return workspace->session().hubs.front().firmware.has_value(); }

    AppSettingsScreen* open()
    {
        auto* stack = new NavigationController({});
        screen = new AppSettingsScreen(*coordinator,
                                       {.firmwareServerUrl = server.url(QStringLiteral("/firmware/")),
                                        .makeUpdatePrompt = [this](std::optional<Firmware> version) {
                                            promptsAsked.push_back(version);
                                            return new QWidget;
                                        },
                                        .survey = {100ms, 2, 30}});
        stack->push(screen);
        host(stack);
        return screen;
    }

    bool rowReads(const QString& text) const { return screen->firmwareRowLabel()->text() == text; }

    LocalHttpServer server;
    RecordingApplication application;
    AppSettingsScreen* screen = nullptr;
    std::vector<std::optional<Firmware>> promptsAsked;
};

TEST_F(AppSettingsScreenTest, SwitchesAreStoredObeyedAndKeptAcrossARestart)
{
    startRig(Firmware{5, 3});
    server.route(QStringLiteral("/firmware/released_firmware/"), listing(""));
    open();
    // A hub that keeps the names: the auto-naming switch, with its description.
    EXPECT_TRUE(screen->autoNamingRow()->isVisible());
    EXPECT_FALSE(screen->linkSyncRow()->isVisible());
    EXPECT_TRUE(screen->autoNamingSwitch()->isOn());
    EXPECT_TRUE(screen->autoNamingDescriptionLabel()->text().endsWith(QStringLiteral("Recommended.")));

    application.idleTimerDisabled.clear();   // the launch's own
    click(screen->autoNamingSwitch());
    click(screen->screenLockSwitch());
    EXPECT_FALSE(screen->autoNamingSwitch()->isOn());
    EXPECT_TRUE(screen->autoNamingDescriptionLabel()->text().endsWith(QStringLiteral("(if in Server mode).")));
    // The screen lock applies itself at once.
    EXPECT_EQ(application.idleTimerDisabled, std::vector<bool>{false});
    const AppSettingsModel now = *workspace->globalSettings();
    EXPECT_FALSE(now.getNamesFromDevices);
    EXPECT_FALSE(now.keepScreenFromDimming);
    EXPECT_TRUE(now.syncMixerLinksWithSources);

    // The store has them after a restart, and the screen shows them.
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    restart();
    ASSERT_TRUE(waitFor([&] { return workspace->globalSettings().has_value(); }));
    EXPECT_FALSE(workspace->globalSettings()->getNamesFromDevices);
    EXPECT_FALSE(workspace->globalSettings()->keepScreenFromDimming);
    ASSERT_TRUE(waitFor([&] { return allMixersHeard() && hubReported(); }, 10s));
    open();
    EXPECT_FALSE(screen->autoNamingSwitch()->isOn());
    EXPECT_FALSE(screen->screenLockSwitch()->isOn());
}

TEST_F(AppSettingsScreenTest, LinkSyncBehindAnOldHubPushesTheLinksOnlyWhenTurnedOn)
{
    startRig(Firmware{4, 9});
    server.route(QStringLiteral("/firmware/released_firmware/"), listing(""));
    open();
    EXPECT_TRUE(screen->linkSyncRow()->isVisible());
    EXPECT_FALSE(screen->autoNamingRow()->isVisible());
    const std::uint8_t links = workspace->session().first16ChannelLinks();
    const Packet linkPacket = bytes({0xFF, 0xFF, 0x68, 0x2A, links}, 48);
    const auto linkPackets = [&] {
        const std::vector<Packet> taken = commands();
        return std::count(taken.begin(), taken.end(), linkPacket);
    };

    simulator->clearReceivedPackets();
    click(screen->syncLinksSwitch());   // off: stored, nothing sent
    EXPECT_FALSE(workspace->globalSettings()->syncMixerLinksWithSources);
    click(screen->syncLinksSwitch());   // on: sent twice to every mixer
    EXPECT_TRUE(workspace->globalSettings()->syncMixerLinksWithSources);
    EXPECT_TRUE(waitFor([&] { return linkPackets() == 2; }));
    waitFor([] { return false; }, 200ms);
    EXPECT_EQ(linkPackets(), 2);
}

// Turned on with the network down, the links reach every mixer once it is
// back; the lights are refreshed with them, as for a link switched meanwhile.
TEST_F(AppSettingsScreenTest, LinkSyncTurnedOnWithTheNetworkDownPushesTheLinksOnceItIsBack)
{
    startRig(Firmware{4, 9});
    server.route(QStringLiteral("/firmware/released_firmware/"), listing(""));
    open();
    const std::uint8_t links = workspace->session().first16ChannelLinks();
    const Packet linkPacket = bytes({0xFF, 0xFF, 0x68, 0x2A, links}, 48);
    const auto linkPackets = [&] {
        const std::vector<Packet> taken = commands();
        return std::count(taken.begin(), taken.end(), linkPacket);
    };
    click(screen->syncLinksSwitch());   // off
    ASSERT_FALSE(workspace->globalSettings()->syncMixerLinksWithSources);

    ASSERT_TRUE(switchTheNetwork(false));
    simulator->clearReceivedPackets();
    click(screen->syncLinksSwitch());
    EXPECT_TRUE(workspace->globalSettings()->syncMixerLinksWithSources);
    ASSERT_TRUE(switchTheNetwork(true));
    EXPECT_TRUE(waitFor([&] { return linkPackets() == 2; }));
    ASSERT_TRUE(everythingQueuedTaken());
    EXPECT_EQ(linkPackets(), 2) << "sent once";
}

TEST_F(AppSettingsScreenTest, FirmwareRowCountsTheMixersBehindTheVersionOnOfferAndRecoversFromANetworkError)
{
    startRig(Firmware{5, 3}, Firmware{5, 30});
    // The server is down at first: a 404 page.
    open();
    ASSERT_TRUE(waitFor([&] { return screen->firmwareRowState() == RowState::networkError; }));
    EXPECT_TRUE(rowReads(QStringLiteral("Network Error!")));
    EXPECT_TRUE(screen->networkErrorDetailButton()->isVisible());
    // The mark is drawn, whatever fonts the desktop has.
    EXPECT_TRUE(screen->networkErrorDetailButton()->text().isEmpty());
    EXPECT_FALSE(screen->networkErrorDetailButton()->icon().isNull());
    // Tapping the row itself opens nothing.
    click(screen->firmwareRow());
    EXPECT_TRUE(promptsAsked.empty());

    click(screen->networkErrorDetailButton());
    AlertDialog* alert = alertSaying(QStringLiteral("404"));
    ASSERT_NE(alert, nullptr);
    server.route(QStringLiteral("/firmware/released_firmware/"),
                 listing("<a href=\"kestrow_mixer_v5_2.bin\">kestrow_mixer_v5_2.bin</a>"
                         "<a href=\"kestrow_mixer_v5_30.bin\">kestrow_mixer_v5_30.bin</a>"));
    click(alertAction(alert, QStringLiteral("Try Again")));

    ASSERT_TRUE(waitFor([&] { return screen->firmwareRowState() == RowState::updateAvailable; }, 10s));
    EXPECT_TRUE(rowReads(QStringLiteral("Update Available for 3 Mixers")));
    EXPECT_EQ(screen->latestFirmwareVersion(), (Firmware{5, 30}));
    // Anywhere in the drawn row, also near its lower edge: the click goes to what lies there.
    QWidget* drawnRow = screen->firmwareRow()->parentWidget();
    const QPoint nearTheBottom(drawnRow->width() / 2, drawnRow->height() - 3);
    QWidget* under = drawnRow->childAt(nearTheBottom);
    QTest::mouseClick(under ? under : drawnRow, Qt::LeftButton, {},
                      under ? under->mapFrom(drawnRow, nearTheBottom) : nearTheBottom);
    ASSERT_EQ(promptsAsked.size(), 1u);
    EXPECT_EQ(promptsAsked.front(), (Firmware{5, 30}));
}

// The check keeps the stored word on waiting mixer firmware, which the device
// list's badge shows: set by an update for a connected mixer, kept through a
// network error, cleared once the mixers are found up to date.
TEST_F(AppSettingsScreenTest, TheFirmwareCheckStoresWhetherAnUpdateWaits)
{
    startRig(Firmware{5, 3}, Firmware{5, 10});
    ASSERT_TRUE(waitFor([&] { return workspace->globalSettings().has_value(); }));
    ASSERT_FALSE(workspace->globalSettings()->mixerFirmwareUpdateAvailable);
    const auto offer = [&](const char* image) {
        server.route(QStringLiteral("/firmware/released_firmware/"),
                     listing((QByteArray("<a href=\"") + image + "\">" + image + "</a>").constData()));
    };
    const auto checkAgain = [&] {
        screen->hide();
        screen->show();
    };
    offer("kestrow_mixer_v5_24.bin");
    open();
    ASSERT_TRUE(waitFor([&] { return screen->firmwareRowState() == RowState::updateAvailable; }, 10s))
        << screen->firmwareRowLabel()->text().toStdString();
    EXPECT_TRUE(workspace->globalSettings()->mixerFirmwareUpdateAvailable);

    server.route(QStringLiteral("/firmware/released_firmware/"), {404, "text/html", "gone"});
    checkAgain();
    ASSERT_TRUE(waitFor([&] { return screen->firmwareRowState() == RowState::networkError; }));
    EXPECT_TRUE(workspace->globalSettings()->mixerFirmwareUpdateAvailable);

    offer("kestrow_mixer_v5_10.bin");
    checkAgain();
    ASSERT_TRUE(waitFor([&] { return screen->firmwareRowState() == RowState::upToDate; }, 10s));
    EXPECT_FALSE(workspace->globalSettings()->mixerFirmwareUpdateAvailable);
    // The other settings are written back as they were.
    EXPECT_TRUE(workspace->globalSettings()->getNamesFromDevices);
}

// A page in the listing's place that names no image is no listing: the row
// says it could not be read instead of calling the mixers up to date.
TEST_F(AppSettingsScreenTest, APageThatNamesNoImageIsAnUnreadListing)
{
    startRig(Firmware{5, 3});
    server.route(QStringLiteral("/firmware/released_firmware/"), listing("<body><h1>Page not found</h1></body>"));
    open();
    ASSERT_TRUE(waitFor([&] { return screen->firmwareRowState() == RowState::networkError; }));
    click(screen->networkErrorDetailButton());
    AlertDialog* alert = alertSaying(QStringLiteral("could not be read"));
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->message().contains(QStringLiteral("names no firmware image")));

    // A listing of older images only: nothing to update, and so it says.
    server.route(QStringLiteral("/firmware/released_firmware/"),
                 listing("<a href=\"kestrow_mixer_v5_2.bin\">kestrow_mixer_v5_2.bin</a>"));
    click(alertAction(alert, QStringLiteral("Try Again")));
    ASSERT_TRUE(waitFor([&] { return screen->firmwareRowState() == RowState::upToDate; }, 10s));
    EXPECT_TRUE(rowReads(QStringLiteral("Mixer firmware up to date")));
}

TEST_F(AppSettingsScreenTest, SurveyIsBoundedRunsOnceAtATimeAndStopsWithItsOwner)
{
    startRig(Firmware{5, 3});
    auto owner = std::make_unique<QObject>();
    auto* poll = new MixerVersionPoll(*coordinator, {20ms, 2, 3}, [](const std::vector<Mixer>&) { return false; },
                                      owner.get());
    std::vector<bool> endings;
    QObject::connect(poll, &MixerVersionPoll::finished, [&](bool answered) { endings.push_back(answered); });
    EXPECT_TRUE(poll->start());
    EXPECT_FALSE(poll->start());
    ASSERT_TRUE(waitFor([&] { return !endings.empty(); }));
    EXPECT_EQ(endings, std::vector<bool>{false});
    EXPECT_EQ(poll->requestsSent(), 3);

    // Stopped with its owner: no request after that.
    EXPECT_TRUE(poll->start());
    owner.reset();
    waitFor([] { return false; }, 100ms);
    EXPECT_EQ(endings.size(), 1u);
}

} // namespace
} // namespace kestrow::test
