#include "KeyboardTour.h"

#include "network/LevelsRequestType.h"
#include "network/UDPPacket.h"
#include "screens/appsettings/AppSettingsScreen.h"
#include "screens/devicelist/TextMessagePopup.h"
#include "screens/firmware/FirmwareInstallScreen.h"
#include "screens/firmware/FirmwareInstallViews.h"
#include "screens/firmware/FirmwareUpdatePromptScreen.h"
#include "screens/surface/ChannelKnobCell.h"
#include "shell/DisplayModeButton.h"
#include "shell/NavigationBar.h"
#include "support/FirmwareRig.h"

#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <array>

namespace kestrow::test {
namespace {

using namespace std::chrono_literals;
namespace rig = firmware_rig;

// Whether the focus is on `widget` or inside it.
bool keysIn(const QWidget& widget)
{
    const QWidget* focused = QApplication::focusWidget();
    return focused && (focused == &widget || widget.isAncestorOf(focused));
}

// The text pop-up keeps the keys until it closes, however the field let them
// go (Return, or a click on the dimmed background): Tab goes round the
// pop-up, the arrows and Return reach nothing under it, and Escape closes it.
TEST_F(KeyboardTour, TheTextPopUpKeepsTheKeysUntilItCloses)
{
    DeviceListScreen& list = startWithMixers();
    MixerTable& table = *list.mixerTable();
    const std::uint16_t current = downToAMixer(list);
    const std::optional<std::uint16_t> opened = workspace->session().selectedMixerID;

    for (const bool byReturn : {true, false}) {
        SCOPED_TRACE(byReturn ? "after Return" : "after a click on the dimmed background");
        QTest::mouseClick(list.textMessageButton(), Qt::LeftButton);
        QPointer<TextMessagePopup> popUp = list.textMessagePopup();
        ASSERT_TRUE(popUp);
        ASSERT_TRUE(popUp->textView()->hasFocus());
        QTest::keyClicks(popUp->textView(), QStringLiteral("Hi"));
        if (byReturn)
            press(Qt::Key_Return);
        else
            QTest::mouseClick(popUp, Qt::LeftButton, {}, QPoint(4, popUp->height() - 4));
        EXPECT_FALSE(popUp->textView()->hasFocus());
        ASSERT_TRUE(keysIn(*popUp));

        for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Backtab, Qt::Key_Backtab}) {
            press(key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
            EXPECT_TRUE(keysIn(*popUp));
        }
        popUp->setFocus();
        press(Qt::Key_Down);
        press(Qt::Key_Return);
        EXPECT_EQ(currentMixer(list), current);
        EXPECT_EQ(workspace->session().selectedMixerID, opened);

        press(Qt::Key_Escape);
        EXPECT_TRUE(!popUp || popUp->isHidden());
        EXPECT_TRUE(table.hasFocus());
    }
}

// How often the devices were asked for `mixer`'s knob map, as opening it asks.
long knobMapRequests(const HardwareSimulator& simulator, std::uint16_t mixer)
{
    const std::uint8_t selector = *LevelsRequestType::mixChannelAssignments().selector();
    const std::vector<ReceivedPacket> taken = simulator.receivedPackets();
    return std::count_if(taken.begin(), taken.end(), [&](const ReceivedPacket& received) {
        return received.deviceId() == mixer && received.type() == UDPPacket::GET_ALL_LEVELS_PACKET_TYPE
            && received.bytes.back() == selector;
    });
}

// In one column the surface opened from the list stands alone: the keys are
// its own (no key opens a mixer from the list nobody sees, in the session or
// on the wire), and Escape goes back to the list as the back button does.
TEST_F(KeyboardTour, InOneColumnTheKeysReachOnlyTheScreenShown)
{
    DeviceListScreen& list = startWithMixers(QSize(500, 700));
    ASSERT_TRUE(splitView()->isCollapsed());
    // Each mixer's knob map is asked for, twice, as it joins; from then on only opening one asks.
    for (const SimulatedMixer& mixer : simulator->mixers())
        ASSERT_TRUE(waitFor([&] { return knobMapRequests(*simulator, mixer.id) >= 2; }));
    ASSERT_TRUE(everythingQueuedTaken(program->system()));
    simulator->clearReceivedPackets();

    const std::uint16_t id = downToAMixer(list);
    const std::uint16_t hidden = simulator->mixers().back().id;
    ASSERT_NE(id, hidden);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return workspace->session().selectedMixerID == id; }));
    ASSERT_TRUE(waitFor([&] { return knobMapRequests(*simulator, id) > 0; }));
    ASSERT_TRUE(splitView()->isSecondaryColumnVisible());
    ASSERT_FALSE(splitView()->isPrimaryColumnVisible());
    EXPECT_TRUE(keysIn(detail()));

    press(Qt::Key_Down);
    press(Qt::Key_Return);
    for (int presses = 0; presses < 8; ++presses) {
        press(Qt::Key_Tab);
        EXPECT_TRUE(keysIn(detail()));
    }
    EXPECT_EQ(workspace->session().selectedMixerID, id);
    ASSERT_TRUE(everythingQueuedTaken(program->system()));
    EXPECT_EQ(knobMapRequests(*simulator, hidden), 0) << "a mixer opened from the hidden list";
    snap(QStringLiteral("control-surface"), QStringLiteral("one-column-keys"));

    // Where the back button leads, from the surface's own controls and from the screen alike.
    struct Place {
        bool listShown;
        bool surfaceShown;
        QWidget* keys;
        std::optional<std::uint16_t> opened;
        bool operator==(const Place&) const = default;
    };
    const auto place = [&] {
        return Place{splitView()->isPrimaryColumnVisible(), splitView()->isSecondaryColumnVisible(),
                     QApplication::focusWidget(), workspace->session().selectedMixerID};
    };
    QTest::mouseClick(detail().navigationBar()->backButton(), Qt::LeftButton);
    const Place afterBack = place();
    EXPECT_EQ(afterBack, (Place{true, false, list.mixerTable(), id}));

    for (const bool fromTheScreen : {false, true}) {
        SCOPED_TRACE(fromTheScreen ? "Escape on the screen" : "Escape on a control");
        press(Qt::Key_Return);
        ASSERT_TRUE(splitView()->isSecondaryColumnVisible());
        if (fromTheScreen) {
            detail().topScreen()->setFocus();
        } else {
            press(Qt::Key_Tab);
            ASSERT_TRUE(keysIn(detail()));
            ASSERT_NE(QApplication::focusWidget(), detail().topScreen());
        }
        press(Qt::Key_Escape);
        EXPECT_EQ(place(), afterBack);
    }
    ASSERT_TRUE(everythingQueuedTaken(program->system()));
    EXPECT_EQ(knobMapRequests(*simulator, hidden), 0);
}

// No key reaches the surface under the install overlay: Tab passes over its
// controls, also once the device list is hidden and the install screen with
// it, so the arrows raise no knob there, and the mixer keeps its levels once
// STOP lets the rest of the link speak again. After STOP the keys stay on the
// install screen: INSTALL takes them from STOP, Tab goes round the screen's
// buttons, and Escape is EXIT.
TEST_F(KeyboardTour, TheInstallScreenKeepsTheKeysFromTheSurface)
{
    LocalHttpServer server;
    rig::serve(server);
    startSimulator(rig::simulator());
    timing.firmwareServerUrl = server.url(rig::folder);
    startProgram(QSize(1024, 768));
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    ASSERT_TRUE(waitFor([&] { return allMixersHeard() && workspace->session().hubs.front().firmware; }, 10s));

    const std::uint16_t id = simulator->mixers().front().id;
    auto* surface = dynamic_cast<ControlSurfaceScreen*>(detail().screens().front());
    ASSERT_NE(surface, nullptr);
    surface->showMixer(*workspace->session().mixer(id));
    splitView()->showDetailScreen(&detail());
    const auto levelsShown = [&] {
        std::array<float, 16> levels{};
        for (int knob = 0; knob < int(levels.size()); ++knob)
            levels[knob] = surface->channelKnob(knob).knob() ? surface->channelKnob(knob).knob()->level : -1;
        return levels;
    };
    const auto levelsHeard = [&] {
        std::array<std::uint8_t, 16> levels{};
        for (int knob = 0; knob < int(levels.size()); ++knob)
            levels[knob] = simulator->mixer(id)->mix.knobs[knob].volume;
        return levels;
    };
    ASSERT_TRUE(waitFor([&] { return surface->channelKnob(2).knob().has_value(); }));
    const std::array<float, 16> shown = levelsShown();
    const std::array<std::uint8_t, 16> heard = levelsHeard();

    auto* list = static_cast<DeviceListScreen*>(primary().screens().front());
    QTest::mouseClick(list->settingsButton(), Qt::LeftButton);
    auto* settings = qobject_cast<AppSettingsScreen*>(primary().topScreen());
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(waitFor([&] { return settings->firmwareRowState() == mixer_firmware_row::State::updateAvailable; },
                        10s));
    QTest::mouseClick(settings->firmwareRow(), Qt::LeftButton);
    auto* prompt = qobject_cast<FirmwareUpdatePromptScreen*>(primary().topScreen());
    ASSERT_NE(prompt, nullptr);
    ASSERT_TRUE(waitFor([&] { return prompt->checkingBootloadersAlert() == nullptr; }, 10s));
    // The alert had the keys; the window takes them back.
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    QTest::mouseClick(prompt->downloadButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return prompt->installButton()->isEnabled(); }));
    QTest::mouseClick(prompt->installButton(), Qt::LeftButton);
    auto* install = qobject_cast<FirmwareInstallScreen*>(primary().topScreen());
    ASSERT_NE(install, nullptr);
    ASSERT_EQ(install->state(), FirmwareInstallScreen::State::installing);
    ASSERT_NE(install->overlay(), nullptr);
    ASSERT_TRUE(keysIn(*install));

    // However far Tab goes, it stays on the install screen; the arrows move nothing under the overlay.
    for (int presses = 0; presses < 12; ++presses) {
        press(Qt::Key_Tab);
        ASSERT_TRUE(keysIn(*install));
        for (int up = 0; up < 12; ++up)
            press(Qt::Key_Up);
    }
    // With the device list hidden the keys go to what shows, but not under the overlay.
    QTest::mouseClick(splitView()->displayModeButtonItem(), Qt::LeftButton);
    ASSERT_FALSE(splitView()->isPrimaryColumnVisible());
    // The window takes the keys when no control has them.
    const auto pressInWindow = [&](Qt::Key key) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window(), key);
    };
    for (int presses = 0; presses < 6; ++presses) {
        EXPECT_FALSE(keysIn(*surface));
        pressInWindow(Qt::Key_Tab);
        for (int up = 0; up < 12; ++up)
            pressInWindow(Qt::Key_Up);
    }
    EXPECT_FALSE(keysIn(*surface));
    EXPECT_EQ(levelsShown(), shown);
    QTest::mouseClick(splitView()->displayModeButtonItem(), Qt::LeftButton);
    ASSERT_TRUE(splitView()->isPrimaryColumnVisible());
    ASSERT_TRUE(tabUntil(install->stopButton()));
    snap(QStringLiteral("firmware-install"), QStringLiteral("keyboard-stop"));

    press(Qt::Key_Space);
    ASSERT_EQ(install->state(), FirmwareInstallScreen::State::readyToInstall);
    EXPECT_TRUE(install->installButton()->hasFocus());
    for (int presses = 0; presses < 6; ++presses) {
        press(Qt::Key_Tab);
        EXPECT_TRUE(keysIn(*install));
    }

    // The link speaks again: a knob raised now reaches the mixer, and the others kept their levels.
    constexpr int raised = 5;
    ChannelKnobCell& other = surface->channelKnob(raised);
    QTest::mouseClick(&other, Qt::LeftButton, {}, other.rect().center());
    press(Qt::Key_Up);
    ASSERT_TRUE(waitFor([&] { return levelsHeard()[raised] != heard[raised]; }, 10s));
    std::array<std::uint8_t, 16> kept = levelsHeard();
    kept[raised] = heard[raised];
    EXPECT_EQ(kept, heard) << "knob 3 was " << int(heard[2]) << ", is " << int(kept[2]);

    install->installButton()->setFocus();
    press(Qt::Key_Escape);
    EXPECT_EQ(primary().topScreen(), settings);
}

} // namespace
} // namespace kestrow::test
