#include "KeyboardTour.h"

#include "screens/appsettings/AppSettingsScreen.h"
#include "screens/devicelist/TextMessagePopup.h"
#include "screens/firmware/FirmwareInstallScreen.h"
#include "screens/firmware/FirmwareInstallViews.h"
#include "screens/firmware/FirmwareUpdatePromptScreen.h"
#include "screens/surface/ChannelKnobCell.h"
#include "support/FirmwareRig.h"

#include <QPointer>
#include <QPushButton>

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

// In one column the surface opened from the list stands alone: the keys are
// its own (no key opens a mixer from the list nobody sees), and Escape goes
// back to the list as the back button does.
TEST_F(KeyboardTour, InOneColumnTheKeysReachOnlyTheScreenShown)
{
    DeviceListScreen& list = startWithMixers(QSize(500, 700));
    ASSERT_TRUE(splitView()->isCollapsed());
    const std::uint16_t id = downToAMixer(list);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return workspace->session().selectedMixerID == id; }));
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
    snap(QStringLiteral("control-surface"), QStringLiteral("one-column-keys"));

    // Escape from the surface's own controls and from the screen alike.
    press(Qt::Key_Escape);
    EXPECT_TRUE(splitView()->isPrimaryColumnVisible());
    EXPECT_FALSE(splitView()->isSecondaryColumnVisible());
    EXPECT_TRUE(list.mixerTable()->hasFocus());
    EXPECT_EQ(workspace->session().selectedMixerID, id);

    press(Qt::Key_Return);
    ASSERT_TRUE(splitView()->isSecondaryColumnVisible());
    detail().topScreen()->setFocus();
    press(Qt::Key_Escape);
    EXPECT_TRUE(splitView()->isPrimaryColumnVisible());
    EXPECT_TRUE(list.mixerTable()->hasFocus());
}

// No key reaches the surface under the install overlay: Tab passes over its
// controls, so the arrows raise no knob there, and the mixer keeps its level
// once STOP lets the rest of the link speak again. After STOP the keys stay
// on the install screen: INSTALL takes them from STOP, Tab goes round the
// screen's buttons, and Escape is EXIT.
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
    constexpr int knob = 2;
    const std::uint8_t level = simulator->mixer(id)->mix.knobs[knob].volume;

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
    for (int presses = 0; presses < 6 && !install->stopButton()->hasFocus(); ++presses)
        press(Qt::Key_Tab);
    ASSERT_TRUE(install->stopButton()->hasFocus());
    snap(QStringLiteral("firmware-install"), QStringLiteral("keyboard-stop"));

    QTest::mouseClick(install->stopButton(), Qt::LeftButton);
    ASSERT_EQ(install->state(), FirmwareInstallScreen::State::readyToInstall);
    EXPECT_TRUE(install->installButton()->hasFocus());
    for (int presses = 0; presses < 6; ++presses) {
        press(Qt::Key_Tab);
        EXPECT_TRUE(keysIn(*install));
    }

    // The link speaks again: a knob raised now reaches the mixer, and knob 3 kept its level.
    ChannelKnobCell& other = surface->channelKnob(knob + 3);
    QTest::mouseClick(&other, Qt::LeftButton, {}, other.rect().center());
    const std::uint8_t otherLevel = simulator->mixer(id)->mix.knobs[knob + 3].volume;
    press(Qt::Key_Up);
    ASSERT_TRUE(waitFor([&] { return simulator->mixer(id)->mix.knobs[knob + 3].volume != otherLevel; }, 10s));
    EXPECT_EQ(simulator->mixer(id)->mix.knobs[knob].volume, level);

    install->installButton()->setFocus();
    press(Qt::Key_Escape);
    EXPECT_EQ(primary().topScreen(), settings);
}

} // namespace
} // namespace kestrow::test
