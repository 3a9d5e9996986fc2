#include "drawing/StyleKit.h"
#include "screens/channelnames/InputChannelsTable.h"
#include "screens/channelsource/ChannelSourcePopup.h"
#include "screens/channelsource/SurfaceSubmixActions.h"
#include "screens/devicelist/DeviceListItemModel.h"
#include "screens/devicelist/DeviceListScreen.h"
#include "screens/devicelist/MixerTable.h"
#include "screens/devicelist/TextMessagePopup.h"
#include "screens/hub/HubSettingsScreen.h"
#include "screens/hub/HubSettingsView.h"
#include "screens/mixersettings/MixerSettingsScreen.h"
#include "screens/surface/ControlSurfaceScreen.h"
#include "screens/surface/SurfaceLabels.h"
#include "shell/PrimaryNavigationController.h"
#include "shell/SecondaryNavigationController.h"
#include "KeyboardTour.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

namespace kestrow::test {
namespace {

TEST_F(KeyboardTour, TheDeviceListFromTheKeys)
{
    DeviceListScreen& list = startWithMixers();
    MixerTable& table = *list.mixerTable();
    ASSERT_TRUE(table.hasFocus());
    const std::uint16_t id = downToAMixer(list);

    // The current row is outlined.
    const QRect row = table.visualRect(table.currentIndex());
    const QImage shown = table.viewport()->grab().toImage();
    // The picture holds the screen's pixels; the row's place is in the widget's.
    const qreal ratio = shown.devicePixelRatio();
    const QColor edge = shown.pixelColor(QPointF((row.left() + 1) * ratio, row.center().y() * ratio).toPoint());
    EXPECT_NEAR(edge.hsvHueF(), StyleKit::volumeIndicator().hsvHueF(), 0.02) << edge.name().toStdString();
    EXPECT_GT(edge.hsvSaturationF(), 0.45);
    snap(QStringLiteral("device-list"), QStringLiteral("keyboard-current-row"));

    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return workspace->session().selectedMixerID == id; }));

    // The row's menu from Shift+F10 and from the menu key; its actions from the arrows.
    press(Qt::Key_F10, Qt::ShiftModifier);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([] { return QApplication::activePopupWidget() == nullptr; }));
    press(Qt::Key_Menu);
    ASSERT_NE(qobject_cast<QMenu*>(QApplication::activePopupWidget()), nullptr);
    press(Qt::Key_Down);    // More Actions
    press(Qt::Key_Right);   // its first entry, Settings
    ASSERT_TRUE(waitFor([&] { return QApplication::activePopupWidget() != menu && QApplication::activePopupWidget(); }));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return dynamic_cast<MixerSettingsScreen*>(primary().topScreen()) != nullptr; }));

    // Escape goes back to the list, whose rows have the keys again.
    ASSERT_TRUE(waitFor([] { return QApplication::activePopupWidget() == nullptr; }));
    press(Qt::Key_Escape);
    ASSERT_EQ(primary().screens().size(), 1u);
    EXPECT_TRUE(table.hasFocus());

    // Back from the rows, Tab reaches the hub button and the bar's buttons.
    std::set<QWidget*> reached;
    for (int presses = 0; presses < 4; ++presses) {
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        reached.insert(QApplication::focusWidget());
    }
    EXPECT_TRUE(reached.contains(list.settingsButton()));
    EXPECT_TRUE(reached.contains(list.textMessageButton()));
    EXPECT_TRUE(reached.contains(list.hubSettingsView()->hubSettingsButton()));
}

TEST_F(KeyboardTour, EscapeGoesBackFromEveryPushedScreenAndClosesTheTextPopUp)
{
    DeviceListScreen& list = startWithMixers();
    const auto escapeBack = [&](const char* what) {
        SCOPED_TRACE(what);
        ASSERT_EQ(primary().screens().size(), 2u);
        press(Qt::Key_Escape);
        EXPECT_EQ(primary().screens().size(), 1u);
    };
    list.settingsButtonTapped();
    escapeBack("settings");
    ASSERT_TRUE(waitFor([&] { return list.hubSettingsView()->hubSettingsButton()->isEnabled(); }));
    list.hubSettingsButtonTapped();
    escapeBack("hub");

    const std::uint16_t id = downToAMixer(list);
    list.showSettings(id);
    auto* settings = dynamic_cast<MixerSettingsScreen*>(primary().topScreen());
    ASSERT_NE(settings, nullptr);
    settings->lockoutsButton()->click();
    ASSERT_EQ(primary().screens().size(), 3u);
    press(Qt::Key_Escape);   // the lockouts
    escapeBack("mixer settings");

    list.textMessageButtonTapped();
    QPointer<TextMessagePopup> popUp = list.textMessagePopup();
    ASSERT_TRUE(popUp);
    ASSERT_TRUE(popUp->textView()->hasFocus());
    press(Qt::Key_Escape);
    EXPECT_TRUE(!popUp || !popUp->isVisible());
    EXPECT_EQ(primary().screens().size(), 1u);
}

// In a channel's name field Return hands the name over and moves on; Escape
// puts back the name the session holds, also one the hub told while the user
// typed, and hands nothing over; only a second Escape, from the rows, leaves
// the hub screen.
TEST_F(KeyboardTour, EscapeInAChannelNameAbandonsTheEdit)
{
    // Every change stays held back from the rows while the user is at the keys.
    timing.coordinator.userInteractionReset = std::chrono::minutes(10);
    InputChannelsTable* names = &openChannelNames(startWithMixers());
    QWidget* hub = primary().topScreen();
    const auto nameOf = [&](int channel) { return workspace->session().inputChannels[std::size_t(channel)].name; };
    const auto retype = [&](int row, const QString& text) {
        QLineEdit* field = names->cellForRow(row)->nameField();
        field->setFocus(Qt::TabFocusReason);
        field->selectAll();
        QTest::keyClicks(field, text);
    };

    retype(1, QStringLiteral("GTRX"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return nameOf(1) == QStringLiteral("GTRX"); }));
    QLineEdit* third = names->cellForRow(2)->nameField();
    EXPECT_TRUE(third->hasFocus());

    retype(2, QStringLiteral("BASS"));
    const std::uint16_t hubId = simulator->hubs().front().id;
    ASSERT_TRUE(simulator->updateHub(hubId, [](SimulatedHub& changed) { changed.inputNames[2] = QStringLiteral("Ride"); }));
    simulator->sendInputChannelNames(hubId);
    ASSERT_TRUE(waitFor([&] { return nameOf(2) == QStringLiteral("Ride"); }));
    EXPECT_EQ(third->text(), QStringLiteral("BASS"));
    press(Qt::Key_Escape);
    EXPECT_EQ(primary().topScreen(), hub);
    EXPECT_EQ(third->text(), QStringLiteral("Ride"));
    EXPECT_FALSE(third->hasFocus());
    EXPECT_EQ(nameOf(2), QStringLiteral("Ride"));

    press(Qt::Key_Escape);
    EXPECT_EQ(primary().screens().size(), 1u);
    EXPECT_EQ(nameOf(2), QStringLiteral("Ride"));
}

// A knob focused by a click shows its focus ring, as one reached with Tab does.
TEST_F(KeyboardTour, AClickedKnobShowsItsFocus)
{
    ControlSurfaceScreen* surface = openAMixer();
    ASSERT_NE(surface, nullptr);
    ASSERT_TRUE(waitFor([&] { return surface->channelKnob(5).isVisible(); }));
    ChannelKnobCell& knob = surface->channelKnob(5);
    QTest::qWait(400);
    const QImage unfocused = knob.grab().toImage();
    QTest::mouseClick(&knob, Qt::LeftButton, {}, knob.rect().center());
    ASSERT_TRUE(knob.hasFocus());
    QTest::qWait(400);   // back from the press's growth
    EXPECT_NE(knob.grab().toImage(), unfocused);
    snap(QStringLiteral("control-surface"), QStringLiteral("clicked-knob-focus"));
}

// Tab reaches a knob's label, Return opens its source chooser and the arrows
// outline a row to pick.
TEST_F(KeyboardTour, TheSourceChooserFromTheKeys)
{
    ControlSurfaceScreen* surface = openAMixer();
    ASSERT_NE(surface, nullptr);
    ChannelLabelView& label = surface->channelLabel(4);
    ASSERT_TRUE(waitFor([&] { return label.isVisible() && label.showsSelectionArrow(); }));
    surface->channelKnob(4).setFocus();
    for (int presses = 0; presses < 40 && QApplication::focusWidget() != &label; ++presses)
        press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), &label);
    press(Qt::Key_Return);
    ChannelSourcePopup* chooser = nullptr;
    ASSERT_TRUE(waitFor([&] {
        chooser = surface->submixActions().sourcePopup();
        return chooser && chooser->isVisible();
    }));
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    EXPECT_TRUE(chooser->keyRowOutline().isVisible());
    QTest::qWait(300);   // the chooser's rows settle
    snap(QStringLiteral("control-surface"), QStringLiteral("keyboard-source-chooser"));
    press(Qt::Key_Escape);
    EXPECT_FALSE(chooser->isVisible());
}

// Paged to the last page and back to the first, by the keys and by clicks,
// the page button that has no page left to go to hands the keys to the
// other one, never to a channel's name with its text selected: a key typed
// next renames no channel.
TEST_F(KeyboardTour, APageButtonTurningUnavailableHandsTheKeysToTheOther)
{
    InputChannelsTable& names = openChannelNames(startWithMixers());
    auto* hub = qobject_cast<HubSettingsScreen*>(primary().topScreen());
    ASSERT_NE(hub, nullptr);
    HubSettingsView& view = *hub->hubView();
    QPushButton& previous = *view.previousButton();
    QPushButton& next = *view.nextButton();
    const std::optional<QString> firstName = workspace->session().inputChannels.front().name;
    for (const bool byKeys : {true, false}) {
        SCOPED_TRACE(byKeys ? "by the keys" : "by clicks");
        const auto turn = [&](QPushButton& button) {
            if (byKeys) {
                ASSERT_TRUE(tabUntil(&button));
                press(Qt::Key_Space);
            } else {
                QTest::mouseClick(&button, Qt::LeftButton);
            }
        };
        ASSERT_EQ(view.currentPage(), 0);
        turn(next);
        ASSERT_EQ(view.currentPage(), 1) << "32 channels: the second page is the last";
        EXPECT_FALSE(next.isEnabled());
        EXPECT_EQ(QApplication::focusWidget(), &previous)
            << "the keys went on to "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
        press(Qt::Key_X);
        turn(previous);
        ASSERT_EQ(view.currentPage(), 0);
        EXPECT_FALSE(previous.isEnabled());
        EXPECT_EQ(QApplication::focusWidget(), &next)
            << "the keys went on to "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
        press(Qt::Key_X);
        QCoreApplication::processEvents();
        EXPECT_EQ(names.cellForRow(0)->nameField()->text(), firstName.value_or(QString()));
        EXPECT_EQ(workspace->session().inputChannels.front().name, firstName);
    }
}

} // namespace
} // namespace kestrow::test
