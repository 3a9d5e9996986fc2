#include "drawing/StyleKit.h"
#include "screens/SettingsScreens.h"
#include "screens/appsettings/AppSettingsScreen.h"
#include "screens/firmware/FirmwareInstallScreen.h"
#include "screens/firmware/FirmwareInstallViews.h"
#include "screens/firmware/FirmwareUpdatePromptScreen.h"

#include "shell/KeysFocus.h"
#include "shell/NavigationBar.h"
#include "shell/NavigationController.h"
#include "support/FirmwareRig.h"
#include "support/OpenAlerts.h"
#include "support/ScreenFixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QUrlQuery>

#include <algorithm>

namespace kestrow::test {
namespace {

using namespace std::chrono_literals;
namespace rig = firmware_rig;
using State = MixerFirmwareUpdateScreenState;

struct RecordingApplication final : PlatformHost {
    std::vector<bool> idleTimerDisabled;
    void setIdleTimerDisabled(bool disabled) override { idleTimerDisabled.push_back(disabled); }
};

// The whole firmware update as a user makes it: the settings screen finds the
// update, the prompt reads the notes, checks the bootloaders and downloads the
// image from a local HTTP server, and the install screen streams it to four
// simulated mixers in the private network, one of which fails its CRC, then
// reboots them and verifies them on the new version.
class FirmwareScreensTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        rig::serve(server);
        startSimulator(rig::simulator());
        rig::shortenTransfer(timing);
        timing.firmwareServerUrl = server.url(rig::folder);
        startSystem();
        coordinator->setPlatformHost(&application);
        ASSERT_TRUE(waitFor([&] { return allMixersHeard() && workspace->session().hubs.front().firmware; }, 10s));
        // The user keeps the screen free to dim: the install overrides it only while it runs.
        ASSERT_TRUE(waitFor([&] { return workspace->globalSettings().has_value(); }));
        AppSettingsModel settings = *workspace->globalSettings();
        settings.keepScreenFromDimming = false;
        workspace->setGlobalSettings(settings);

        stack = new NavigationController({});
        settingsScreen = static_cast<AppSettingsScreen*>(makeAppSettingsScreen(
            *system, {.support = {}, .openUrl = {}, .verificationPeriod = 100ms, .survey = {100ms, 2, 50}, .bootloaderPoll = {200ms, 1, 15}}));
        stack->push(settingsScreen);
        host(stack);
    }

    void TearDown() override
    {
        if (coordinator)
            coordinator->setPlatformHost(nullptr);
        ScreenTest::TearDown();
    }

    FirmwareUpdatePromptScreen* openPrompt()
    {
        EXPECT_TRUE(waitFor([&] {
            return settingsScreen->firmwareRowState() == mixer_firmware_row::State::updateAvailable;
        }, 10s));
        click(settingsScreen->firmwareRow());
        auto* prompt = qobject_cast<FirmwareUpdatePromptScreen*>(stack->topScreen());
        EXPECT_NE(prompt, nullptr);
        return prompt;
    }

    // The install screen on its own over the settings, installing a small image at once.
    FirmwareInstallScreen* pushInstallScreen(std::chrono::milliseconds verificationPeriod = 1000ms)
    {
        // An install stopped a moment ago may still be winding down, and refuses the next.
        EXPECT_TRUE(waitFor([&] { return !system->firmwareInstall().engine().isTransferring(); }, 60s));
        auto* install = new FirmwareInstallScreen(
            *coordinator, system->firmwareInstall().engine(),
            {.latestVersion = rig::offered, .notes = rig::releaseNotes, .image = {1, 2, 3, 4},
             .verificationPeriod = verificationPeriod, .releaseLink = [this] { system->releaseFirmwareInstall(); }});
        stack->push(install);
        return install;
    }

    // Streaming begins after the install's start pause and the steps before
    // it, which a busy machine stretches; true once `packets` have left.
    bool awaitStreamed(int packets)
    {
        return waitFor([&] { return system->firmwareInstall().engine().sequenceNumber() > packets; }, 60s);
    }

    LocalHttpServer server;
    RecordingApplication application;
    NavigationController* stack = nullptr;
    AppSettingsScreen* settingsScreen = nullptr;
};

TEST_F(FirmwareScreensTest, UpdatesEveryMixerNamesTheOneThatFailedAndVerifiesTheRebootedOnes)
{
    // An error page where the image should be: the prompt says so and closes.
    server.route(rig::folder + QStringLiteral("released_firmware/kestrow_mixer_v5_24.bin"),
                 {200, "text/html", "<html><body>Service unavailable</body></html>"});
    FirmwareUpdatePromptScreen* prompt = openPrompt();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(settingsScreen->firmwareRowLabel()->text(), QStringLiteral("Update Available for 4 Mixers"));
    EXPECT_EQ(prompt->firmwareVersionLabel()->text(), QStringLiteral("Version 5.24"));
    EXPECT_EQ(prompt->statusLabel()->text(), QStringLiteral("Ready to Download"));
    EXPECT_TRUE(waitFor([&] { return prompt->releaseNotes()->toPlainText() == rig::releaseNotes; }));
    // The bootloaders answer: the check's message goes and nothing else comes.
    EXPECT_TRUE(waitFor([&] { return prompt->checkingBootloadersAlert() == nullptr; }, 10s));
    EXPECT_EQ(alertSaying(QStringLiteral("Bootloader")), nullptr);

    click(prompt->downloadButton());
    ASSERT_TRUE(waitFor([&] { return alertSaying(QStringLiteral("a page instead of a firmware image")) != nullptr; }));
    EXPECT_EQ(prompt->statusLabel()->text(), QStringLiteral("Network Error!"));
    click(alertAction(alertSaying(QStringLiteral("a page instead")), QStringLiteral("Cancel")));
    EXPECT_EQ(stack->topScreen(), settingsScreen);

    // The server mended, the user tries again.
    rig::serve(server);
    prompt = openPrompt();
    ASSERT_NE(prompt, nullptr);
    EXPECT_TRUE(waitFor([&] { return prompt->checkingBootloadersAlert() == nullptr; }, 10s));
    click(prompt->downloadButton());
    ASSERT_TRUE(waitFor([&] { return prompt->statusLabel()->text() == QStringLiteral("Ready to Install"); }));
    EXPECT_TRUE(prompt->installButton()->isEnabled());
    click(prompt->installButton());
    auto* install = qobject_cast<FirmwareInstallScreen*>(stack->topScreen());
    ASSERT_NE(install, nullptr);

    // It installs at once, with the stop button only, and keeps the screen awake meanwhile.
    ASSERT_TRUE(waitFor([&] { return install->state() == State::installing; }));
    EXPECT_EQ(install->messageLabel()->text(), QStringLiteral("Installing Firmware v5.24"));
    EXPECT_TRUE(install->stopButton()->isVisible());
    EXPECT_FALSE(install->exitButton()->isVisible());
    EXPECT_FALSE(stack->navigationBar()->isVisible());
    ASSERT_FALSE(application.idleTimerDisabled.empty());
    EXPECT_TRUE(application.idleTimerDisabled.back());

    // The summary names the mixer whose CRC failed, from its current record.
    const QString failedLine = workspace->session().mixer(rig::corruptingMixer)->name + QStringLiteral(" (104)");
    ASSERT_TRUE(waitFor([&] { return alertSaying(QStringLiteral("NOT successfully updated")) != nullptr; }, 120s));
    AlertDialog* summary = alertSaying(QStringLiteral("NOT successfully updated"));
    EXPECT_EQ(summary->message(),
              QStringLiteral("The following mixers were NOT successfully updated:\n\n") + failedLine
                  + QLatin1Char('\n'));
    EXPECT_EQ(install->percentCompleteLabel()->text(), QStringLiteral("100%"));
    EXPECT_EQ(install->state(), State::readyToInstall);
    EXPECT_TRUE(application.idleTimerDisabled.back()) << "the install screen is still open";

    // Rebooted anyway: the three that took the image come back on it.
    click(alertAction(summary, QStringLiteral("Reboot Anyways")));
    EXPECT_EQ(install->state(), State::rebooting);
    ASSERT_TRUE(waitFor([&] { return alertSaying(QStringLiteral("All successful Mixers now have v5.24")) != nullptr; },
                        30s));
    EXPECT_EQ(install->messageLabel()->text(), QStringLiteral("All Mixers Updated!"));
    EXPECT_TRUE(application.idleTimerDisabled.back()) << "dimmed while the reboot was checked";
    for (std::uint16_t id : {0x0101, 0x0102, 0x0103})
        EXPECT_EQ(workspace->session().mixer(id)->firmware, rig::offered);
    EXPECT_EQ(workspace->session().mixer(rig::corruptingMixer)->firmware, rig::installed);

    // "Awesome!" leaves the install and the prompt; the stored keep-awake rules again.
    click(alertAction(alertSaying(QStringLiteral("All successful Mixers")), QStringLiteral("Awesome!")));
    EXPECT_EQ(stack->topScreen(), settingsScreen);
    EXPECT_TRUE(stack->navigationBar()->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(system->holdsFirmwareInstall());
    EXPECT_FALSE(application.idleTimerDisabled.back());
}

// The install screen on its own: a stop mid-transfer brings back Install and
// Exit, and an install with no mixer connected is refused with its reason.
TEST_F(FirmwareScreensTest, StopsMidTransferAndRefusesAnInstallWithoutMixers)
{
    FirmwareInstallScreen* install = pushInstallScreen();
    FirmwareInstallLink& link = system->firmwareInstall();
    ASSERT_TRUE(awaitStreamed(200));
    ASSERT_FALSE(application.idleTimerDisabled.empty());
    EXPECT_TRUE(application.idleTimerDisabled.back());
    click(install->stopButton());
    EXPECT_EQ(install->messageLabel()->text(), QStringLiteral("Firmware Install Stopped"));
    EXPECT_EQ(install->state(), State::readyToInstall);
    EXPECT_TRUE(application.idleTimerDisabled.back()) << "the install screen is still open";
    EXPECT_TRUE(install->installButton()->isVisible());
    EXPECT_TRUE(install->exitButton()->isVisible());
    EXPECT_FALSE(install->stopButton()->isVisible());
    ASSERT_TRUE(waitFor([&] { return !link.engine().isTransferring(); }));

    // Every mixer falls silent: a new install has nobody to go to.
    simulator->stop();
    ASSERT_TRUE(waitFor([&] { return workspace->session().connectedMixers().empty(); }, 10s));
    EXPECT_GT(install->progressIndicatorView()->fractionComplete(), 0) << "the stopped run's ring";
    const QRect ring = install->progressIndicatorView()->geometry();
    const QRect buttonAt = install->installButton()->geometry();
    click(install->installButton());
    EXPECT_EQ(install->messageLabel()->text(), QStringLiteral("No connected mixer to install the firmware on"));
    // Nothing of the stopped run shows, and the longer message moves nothing.
    EXPECT_EQ(install->progressIndicatorView()->fractionComplete(), 0);
    EXPECT_TRUE(install->percentCompleteLabel()->text().isEmpty()) << install->percentCompleteLabel()->text().toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(install->progressIndicatorView()->geometry(), ring);
    EXPECT_EQ(install->installButton()->geometry(), buttonAt);
    EXPECT_EQ(install->state(), State::readyToInstall);
    EXPECT_FALSE(link.engine().isTransferring());
    EXPECT_TRUE(application.idleTimerDisabled.back());

    click(install->exitButton());
    EXPECT_EQ(stack->topScreen(), settingsScreen);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(system->holdsFirmwareInstall());
    EXPECT_FALSE(application.idleTimerDisabled.back()) << "the stored setting rules once the screen is gone";
}

// The install screen with mixers the link never counts silent by itself.
class FirmwareScreensOfMixersNeverCountedSilentTest : public FirmwareScreensTest {
protected:
    void SetUp() override
    {
        timing.neverSilent();
        FirmwareScreensTest::SetUp();
    }

    void setMixersSilent(bool silent)
    {
        for (const SimulatedMixer& mixer : simulator->mixers())
            simulator->updateMixer(mixer.id, [silent](SimulatedMixer& simulated) { simulated.silent = silent; });
    }
};

// The mixers gone quiet during an install, which holds the heartbeats, and
// the install stopped before the link counts them silent: the next install
// streams to none of them, for none has been heard since; once each answers
// again, it goes ahead.
TEST_F(FirmwareScreensOfMixersNeverCountedSilentTest, AnInstallAfterAnotherWaitsForTheMixersToAnswerAgain)
{
    FirmwareInstallScreen* install = pushInstallScreen();
    FirmwareInstallLink& link = system->firmwareInstall();
    ASSERT_TRUE(awaitStreamed(200));
    setMixersSilent(true);
    click(install->stopButton());
    ASSERT_TRUE(waitFor([&] { return !link.engine().isTransferring(); }));
    const Session stopped = workspace->session();
    ASSERT_EQ(stopped.connectedMixers().size(), simulator->mixers().size()) << "the link counts them connected still";

    click(install->installButton());
    EXPECT_EQ(install->state(), State::readyToInstall);
    EXPECT_EQ(install->messageLabel()->text(),
              QStringLiteral("Not every mixer has answered again: try again in a moment"));
    EXPECT_FALSE(link.engine().isTransferring());
    EXPECT_EQ(install->progressIndicatorView()->fractionComplete(), 0);
    QCoreApplication::processEvents();
    EXPECT_GE(install->messageLabel()->height(), install->messageLabel()->heightForWidth(install->messageLabel()->width()))
        << "the message is cut";

    setMixersSilent(false);
    ASSERT_TRUE(waitFor([&] {
        const Session now = workspace->session();
        return std::all_of(stopped.mixers.begin(), stopped.mixers.end(), [&](const Mixer& before) {
            const Mixer* heard = now.mixer(before.id);
            return heard && heard->lastResponseTime != before.lastResponseTime;
        });
    }));
    click(install->installButton());
    EXPECT_EQ(install->state(), State::installing);
    EXPECT_TRUE(awaitStreamed(0)) << install->messageLabel()->text().toStdString();
    click(install->stopButton());
}

// The install screen hides the bar and its back button: Escape cuts no image
// short, and is Exit only while Exit is shown. However the screen goes, the
// bar comes back.
TEST_F(FirmwareScreensTest, EscapeLeavesOnlyThroughExitAndTheBarComesBackHoweverTheScreenGoes)
{
    const auto streamingInstall = [&] {
        // The last install held the heartbeats, so its mixers may yet count as
        // gone, and none would be updated: each is heard again first.
        const double since = Mixer::currentEpochTime();
        EXPECT_TRUE(waitFor([&] {
            const Session session = workspace->session();
            return allMixersHeard() && std::all_of(session.mixers.begin(), session.mixers.end(), [&](const Mixer& m) {
                return m.lastResponseTime > since;
            });
        }, 60s));
        FirmwareInstallScreen* install = pushInstallScreen();
        EXPECT_TRUE(awaitStreamed(0)) << install->messageLabel()->text().toStdString();
        EXPECT_FALSE(stack->navigationBar()->isVisible());
        return install;
    };

    FirmwareInstallScreen* install = streamingInstall();
    QTest::keyClick(install, Qt::Key_Escape);
    ASSERT_EQ(stack->topScreen(), install);
    EXPECT_EQ(install->state(), State::installing);
    EXPECT_TRUE(system->firmwareInstall().engine().isTransferring());
    EXPECT_FALSE(stack->navigationBar()->isVisible());

    click(install->stopButton());
    ASSERT_TRUE(install->exitButton()->isVisible());
    QTest::keyClick(install, Qt::Key_Escape);
    EXPECT_EQ(stack->topScreen(), settingsScreen);
    EXPECT_TRUE(stack->navigationBar()->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Taken off the stack some other way in the middle of an install.
    streamingInstall();
    stack->pop();
    EXPECT_TRUE(stack->navigationBar()->isVisible());
}

// The button the keys are on is outlined as every control is, round its
// own border, as a Tab and Space would use it.
TEST_F(FirmwareScreensTest, ThePromptShowsWhichButtonHasTheKeys)
{
    const KeysFocus marks(*qApp);
    FirmwareUpdatePromptScreen* prompt = openPrompt();
    ASSERT_NE(prompt, nullptr);
    ASSERT_TRUE(waitFor([&] { return prompt->checkingBootloadersAlert() == nullptr; }, 10s));
    QPushButton* download = prompt->downloadButton();
    ASSERT_TRUE(download->isEnabled());
    const auto topEdge = [&] {
        // Over the prompt's own background, as it stands on screen.
        const QImage shown = prompt->grab(download->geometry()).toImage();
        return shown.pixelColor(shown.width() / 2, 1);
    };
    EXPECT_LT(topEdge().valueF(), 0.25f) << topEdge().name().toStdString();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    download->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(download->hasFocus());
    QCoreApplication::processEvents();
    EXPECT_NEAR(topEdge().hsvHueF(), StyleKit::volumeIndicator().hsvHueF(), 0.02) << topEdge().name().toStdString();
    EXPECT_GT(topEdge().valueF(), 0.5f);
}

// The closing messages of the reboot verification, closed without a choice,
// lead back out of the install as their one button does.
TEST_F(FirmwareScreensTest, TheClosingMessagesClosedWithoutAChoiceLeadBack)
{
    // An install screen whose transfer is stopped at once, as the user may;
    // without mixers it is refused by itself.
    const auto installScreen = [&](bool streams) {
        FirmwareInstallScreen* install = pushInstallScreen(5ms);
        FirmwareInstallLink& link = system->firmwareInstall();
        if (streams) {
            EXPECT_TRUE(awaitStreamed(0));
            click(install->stopButton());
        }
        EXPECT_TRUE(waitFor([&] { return !link.engine().isTransferring(); }));
        return install;
    };
    const auto closed = [](const QString& text, Unchosen how) {
        AlertDialog* alert = awaitAlert(text, 20s);
        if (!alert)
            return false;
        waitFor([&] { return alert->windowHandle() && alert->windowHandle()->isExposed(); });
        closeWithoutChoice(alert, how);
        return true;
    };

    // Nobody took the image, the mixers are back: verified at once.
    for (const Unchosen how : {Unchosen::escape, Unchosen::windowClose}) {
        SCOPED_TRACE(nameOf(how));
        installScreen(true)->rebootButtonTapped();
        ASSERT_TRUE(closed(QStringLiteral("All successful Mixers now have v5.24"), how));
        ASSERT_EQ(stack->topScreen(), settingsScreen);
        EXPECT_TRUE(stack->navigationBar()->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Every mixer away: the verification gives up, and the way out comes back.
    simulator->stop();
    ASSERT_TRUE(waitFor([&] { return workspace->session().connectedMixers().empty(); }, 10s));
    for (const Unchosen how : {Unchosen::escape, Unchosen::windowClose}) {
        SCOPED_TRACE(nameOf(how));
        FirmwareInstallScreen* install = installScreen(false);
        install->rebootButtonTapped();
        ASSERT_TRUE(closed(QStringLiteral("Unable to verify the following"), how));
        EXPECT_EQ(install->messageLabel()->text(), QStringLiteral("Could Not Verify All Mixers."));
        EXPECT_EQ(install->state(), State::readyToInstall);
        ASSERT_TRUE(install->exitButton()->isVisible());
        click(install->exitButton());
        ASSERT_EQ(stack->topScreen(), settingsScreen);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The prompt's bootloader check against the mixers' own reports.
class BootloaderCheckTest : public ScreenTest {
protected:
    // A hub of `hubFirmware` and two mixers, the second with `bootloader`
    // (none: it reports 0.0, busy); opens the prompt over a first screen.
    FirmwareUpdatePromptScreen* openPrompt(Firmware hubFirmware, std::optional<Firmware> bootloader,
                                           std::optional<Firmware> offered = rig::offered)
    {
        SimulatorConfig config = SimulatorConfig::standard(HubChannelCount::_16, 2);
        config.hubs.front().firmware = hubFirmware;
        config.mixers.back().bootloaderFirmware = bootloader;
        startSimulator(std::move(config));
        timing.firmwareServerUrl = server.url(rig::folder);
        startSystem();
        EXPECT_TRUE(waitFor([&] { return allMixersHeard() && workspace->session().hubs.front().firmware; }, 10s));
        stack = new NavigationController({});
        stack->push(new QWidget);
        FirmwareUpdatePromptScreen* prompt = pushPrompt({QStringLiteral("mailto"), QStringLiteral("tel")}, offered);
        host(stack);
        return prompt;
    }

    // Another prompt over the first screen; the desktop opens the links of `schemes`.
    FirmwareUpdatePromptScreen* pushPrompt(QStringList schemes = {QStringLiteral("mailto"), QStringLiteral("tel")},
                                           std::optional<Firmware> offered = rig::offered)
    {
        auto* prompt = new FirmwareUpdatePromptScreen(
            *coordinator, offered,
            {.firmwareServerUrl = server.url(rig::folder),
             .support = {QStringLiteral("cards@kestrow.example"), QStringLiteral("+1 (555) 010-0199"),
                         QStringLiteral("+15550100199"), QStringLiteral("12")},
             .openUrl = [this](const QUrl& url) { opened.push_back(url); },
             .canOpenLinks = [schemes](const QString& scheme) { return schemes.contains(scheme); },
             .makeInstallScreen = {},
             .bootloaderPoll = {100ms, 1, 20}});
        stack->push(prompt);
        return prompt;
    }

    LocalHttpServer server;
    NavigationController* stack = nullptr;
    std::vector<QUrl> opened;
};

// A bootloader that answers 0.0 is busy: the user is told to come back later,
// and the mixer's settings show what it answered.
TEST_F(BootloaderCheckTest, ABusyBootloaderIsToldToTryAgainInAMinute)
{
    FirmwareUpdatePromptScreen* prompt = openPrompt(Firmware{5, 3}, std::nullopt);
    ASSERT_TRUE(waitFor([&] { return alertSaying(QStringLiteral("busy")) != nullptr; }, 10s));
    AlertDialog* busy = alertSaying(QStringLiteral("busy"));
    EXPECT_EQ(busy->windowTitle(), QStringLiteral("Bootloader Busy"));
    EXPECT_EQ(busy->message(), QStringLiteral("One or more Mixers is busy. Try again in a minute."));
    EXPECT_EQ(prompt->checkingBootloadersAlert(), nullptr);
    click(alertAction(busy, QStringLiteral("Okay")));
    EXPECT_NE(stack->topScreen(), prompt);
}

TEST_F(BootloaderCheckTest, AnOldBootloaderOffersTheUpdateCardByMail)
{
    FirmwareUpdatePromptScreen* prompt = openPrompt(Firmware{4, 9}, Firmware{2, 16});
    ASSERT_TRUE(waitFor([&] { return alertSaying(QStringLiteral("physical card")) != nullptr; }, 10s));
    AlertDialog* card = alertSaying(QStringLiteral("physical card"));
    EXPECT_TRUE(card->message().endsWith(
        QStringLiteral("Tel: +1 (555) 010-0199 ext 12\nEmail: cards@kestrow.example")));
    click(alertAction(card, QStringLiteral("Email")));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened.front().toString(QUrl::FullyEncoded)
                    .startsWith(QStringLiteral("mailto:cards@kestrow.example?subject=Request%20for%20Mixer")));
    // The request names the program it was sent from.
    const QString body = QUrlQuery(opened.front()).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
    EXPECT_TRUE(body.contains(QStringLiteral("update my mixers with Kestrow."))) << body.toStdString();
    EXPECT_NE(stack->topScreen(), prompt);
}

// Each link is offered only where the desktop has a program for it.
TEST_F(BootloaderCheckTest, TheUpdateCardOffersOnlyTheLinksTheDesktopCanOpen)
{
    openPrompt(Firmware{4, 9}, Firmware{2, 16});
    ASSERT_TRUE(waitFor([&] { return alertSaying(QStringLiteral("physical card")) != nullptr; }, 10s));
    click(alertAction(alertSaying(QStringLiteral("physical card")), QStringLiteral("Go Back")));
    struct Case {
        QStringList schemes;
        std::vector<QString> actions;
    };
    const Case cases[] = {
        {{}, {QStringLiteral("Go Back")}},
        {{QStringLiteral("mailto")}, {QStringLiteral("Go Back"), QStringLiteral("Email")}},
        {{QStringLiteral("tel")}, {QStringLiteral("Go Back"), QStringLiteral("Call")}},
        {{QStringLiteral("mailto"), QStringLiteral("tel")},
         {QStringLiteral("Go Back"), QStringLiteral("Email"), QStringLiteral("Call")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.schemes.join(QLatin1Char(' ')).toStdString());
        pushPrompt(c.schemes);
        ASSERT_TRUE(waitFor([&] { return alertSaying(QStringLiteral("physical card")) != nullptr; }, 10s));
        AlertDialog* card = alertSaying(QStringLiteral("physical card"));
        std::vector<QString> shown;
        for (QPushButton* action : card->actions())
            shown.push_back(action->text());
        EXPECT_EQ(shown, c.actions);
        click(alertAction(card, QStringLiteral("Go Back")));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(opened.empty());
}

// Closed without a choice, every message of the check takes the prompt away:
// an old bootloader's refusal is not passed by.
TEST_F(BootloaderCheckTest, TheRefusalClosedWithoutAChoiceStillClosesThePrompt)
{
    FirmwareUpdatePromptScreen* prompt = openPrompt(Firmware{4, 9}, Firmware{2, 16});
    for (const Unchosen how : {Unchosen::escape, Unchosen::windowClose}) {
        SCOPED_TRACE(nameOf(how));
        if (!prompt)
            prompt = pushPrompt();
        ASSERT_TRUE(waitFor([&] { return alertSaying(QStringLiteral("physical card")) != nullptr; }, 10s));
        AlertDialog* card = alertSaying(QStringLiteral("physical card"));
        EXPECT_EQ(card->windowTitle(), QStringLiteral("Incompatible Bootloader Firmware"));
        ASSERT_TRUE(waitFor([&] { return card->windowHandle() && card->windowHandle()->isExposed(); }));
        closeWithoutChoice(card, how);
        EXPECT_NE(stack->topScreen(), prompt) << "the prompt, with its Download and Install, is gone";
        EXPECT_TRUE(opened.empty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        prompt = nullptr;
    }
}

// Behind a hub older than 5.0 the listing may hold no image for the mixers:
// the prompt says so instead of offering buttons that do nothing.
TEST_F(BootloaderCheckTest, WithNothingOnOfferThePromptSaysWhy)
{
    FirmwareUpdatePromptScreen* prompt = openPrompt(Firmware{4, 9}, Firmware{2, 17}, std::nullopt);
    EXPECT_EQ(prompt->firmwareVersionLabel()->text(), QStringLiteral("No Firmware Available"));
    EXPECT_EQ(prompt->statusLabel()->text(),
              QStringLiteral("The firmware server offers no Mixer firmware for a Hub older than 5.0, so there is "
                             "nothing to install."));
    EXPECT_TRUE(prompt->statusLabel()->isVisible());
    EXPECT_FALSE(prompt->downloadButton()->isVisible());
    EXPECT_FALSE(prompt->installButton()->isVisible());
}

TEST_F(BootloaderCheckTest, TheMinimumBootloaderPassesAndThePromptStays)
{
    FirmwareUpdatePromptScreen* prompt = openPrompt(Firmware{4, 9}, Firmware{2, 17});
    ASSERT_TRUE(waitFor([&] { return prompt->checkingBootloadersAlert() == nullptr; }, 10s));
    waitFor([] { return false; }, 200ms);
    EXPECT_EQ(stack->topScreen(), prompt);
    EXPECT_EQ(alertSaying(QStringLiteral("Bootloader")), nullptr);
    EXPECT_TRUE(prompt->downloadButton()->isEnabled());
}

} // namespace
} // namespace kestrow::test
