#include "KeyboardTour.h"

#include "network/UDPPacket.h"
#include "screens/channelsource/ChannelSourcePopup.h"
#include "screens/channelsource/InputChannelSelectionCell.h"
#include "screens/channelsource/SurfaceSubmixActions.h"
#include "screens/devicelist/TextMessagePopup.h"
#include "screens/hub/HubSettingsView.h"
#include "widgets/FittedCaption.h"
#include "screens/savemix/SaveMixPopup.h"
#include "screens/surface/ChannelKnobCell.h"
#include "screens/surface/SurfaceLabels.h"
#include "shell/DisplayModeButton.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace kestrow::test {
namespace {

// A pop-over closed with Escape gives the keys back to the label or button
// that opened it, in one column and in two: Space then opens it again
// instead of leaving the mixer or closing the device list.
class PopOverKeys : public KeyboardTour, public testing::WithParamInterface<QSize> {};

TEST_P(PopOverKeys, EscapeGivesTheKeysBackToWhatOpenedThePopOver)
{
    DeviceListScreen& list = startWithMixers(GetParam());
    const bool oneColumn = splitView()->isCollapsed();
    downToAMixer(list);
    press(Qt::Key_Return);
    auto* surface = dynamic_cast<ControlSurfaceScreen*>(detail().screens().front());
    ASSERT_NE(surface, nullptr);
    ASSERT_TRUE(splitView()->isSecondaryColumnVisible());
    const auto columnsStay = [&] {
        EXPECT_TRUE(splitView()->isSecondaryColumnVisible());
        EXPECT_EQ(splitView()->isPrimaryColumnVisible(), !oneColumn);
    };

    ChannelLabelView& label = surface->channelLabel(4);
    ASSERT_TRUE(waitFor([&] { return label.isVisible() && label.showsSelectionArrow(); }));
    surface->channelKnob(4).setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(tabUntil(&label));
    ChannelSourcePopup* chooser = nullptr;
    for (const Qt::Key opening : {Qt::Key_Return, Qt::Key_Space}) {
        press(opening);
        ASSERT_TRUE(waitFor([&] {
            chooser = surface->submixActions().sourcePopup();
            return chooser && chooser->isVisible();
        }));
        press(Qt::Key_Escape);
        EXPECT_FALSE(chooser->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), &label);
        columnsStay();
    }
    snap(QStringLiteral("control-surface"),
         oneColumn ? QStringLiteral("one-column-keys-back-on-label") : QStringLiteral("keys-back-on-label"));

    QToolButton* saveMix = surface->saveMixButton();
    ASSERT_TRUE(waitFor([&] { return saveMix->isVisible(); }));
    saveMix->setFocus(Qt::TabFocusReason);
    for (int opening = 0; opening < 2; ++opening) {
        press(Qt::Key_Space);
        QPointer<SaveMixPopup> popOver;
        ASSERT_TRUE(waitFor([&] {
            popOver = surface->submixActions().saveMixPopup();
            return popOver && popOver->isVisible();
        }));
        press(Qt::Key_Escape);
        EXPECT_TRUE(!popOver || popOver->isHidden());
        EXPECT_EQ(QApplication::focusWidget(), saveMix);
        columnsStay();
    }
}

// Tab and Shift+Tab keep the keys in the source chooser: Down and Return
// there reach the chooser, never the device list behind it, so the surface
// keeps the mixer the chooser was opened on, and a source then clicked in it
// (CH 5) is that mixer's knob's, as the simulator hears it; the other mixer
// hears nothing.
TEST_F(KeyboardTour, TheChoosersPickReachesTheMixerItWasOpenedOn)
{
    DeviceListScreen& list = startWithMixers();
    const std::uint16_t opened = downToAMixer(list);
    press(Qt::Key_Return);
    auto* surface = dynamic_cast<ControlSurfaceScreen*>(detail().screens().front());
    ASSERT_NE(surface, nullptr);
    ASSERT_TRUE(surface->mixer() && surface->mixer()->id == opened);
    const std::uint16_t other
        = simulator->mixers().front().id == opened ? simulator->mixers().back().id : simulator->mixers().front().id;
    ChannelSourcePopup* chooser = clickChooserOpen(*surface, 0);
    ASSERT_NE(chooser, nullptr);
    const auto keysInChooser = [&] {
        const QWidget* focused = QApplication::focusWidget();
        return focused && (focused == chooser || chooser->isAncestorOf(focused));
    };
    ASSERT_TRUE(keysInChooser());
    simulator->clearReceivedPackets();

    // As far as Tab ever took the keys out to the device list, then a mixer further down it.
    for (int presses = 0; presses < 8 && QApplication::focusWidget() != list.mixerTable(); ++presses) {
        press(Qt::Key_Tab);
        EXPECT_TRUE(keysInChooser()) << "after Tab " << presses + 1;
    }
    for (int presses = 0; presses < 3 && currentMixer(list).value_or(opened) == opened; ++presses)
        press(Qt::Key_Down);
    press(Qt::Key_Return);
    for (int presses = 0; presses < 4; ++presses) {
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_TRUE(keysInChooser()) << "after Shift+Tab " << presses + 1;
    }
    EXPECT_TRUE(chooser->isVisible());
    ASSERT_TRUE(surface->mixer());
    EXPECT_EQ(surface->mixer()->id, opened);
    EXPECT_EQ(workspace->session().selectedMixerID, opened);

    QWidget* channel5 = chooser->cellForRow(4);
    ASSERT_NE(channel5, nullptr);
    QTest::mouseClick(channel5, Qt::LeftButton, {}, QPoint(channel5->width() / 2, 20));
    EXPECT_TRUE(qobject_cast<InputChannelSelectionCell*>(channel5)->isMarked());
    const auto knob1 = [&](std::uint16_t mixer) { return simulator->mixer(mixer)->mix.knobs[0].source; };
    EXPECT_TRUE(waitFor([&] { return knob1(opened) == SimulatedKnobSource::input(4); }));
    EXPECT_EQ(knob1(other), SimulatedKnobSource::input(0));
    const std::vector<ReceivedPacket> heard = simulator->receivedPackets();
    EXPECT_EQ(std::count_if(heard.begin(), heard.end(),
                            [&](const ReceivedPacket& packet) {
                                return packet.deviceId() == other
                                       && packet.type() == UDPPacket::CHANNEL_MAP_ASSIGNMENT_PACKET_TYPE;
                            }),
              0);
}

INSTANTIATE_TEST_SUITE_P(Columns, PopOverKeys, testing::Values(QSize(500, 700), QSize(1024, 768)),
                         [](const testing::TestParamInfo<QSize>& info) {
                             return info.param.width() < info.param.height() ? "OneColumn" : "TwoColumns";
                         });

// The name field Tab or Return moves the keys to is scrolled into view, and
// what is typed there reaches the hub.
TEST_F(KeyboardTour, TheChannelNameWithTheKeysIsInView)
{
    InputChannelsTable& names = openChannelNames(startWithMixers());
    const auto inView = [&](int row) { return names.viewport()->rect().contains(names.cellForRow(row)->geometry()); };
    int lastInView = 0;
    while (lastInView + 1 < names.rowCount() && inView(lastInView + 1))
        ++lastInView;
    ASSERT_LT(lastInView + 2, names.rowCount()) << "every name shows already";

    names.cellForRow(lastInView)->nameField()->setFocus(Qt::TabFocusReason);
    QLineEdit* next = names.cellForRow(lastInView + 1)->nameField();
    for (int presses = 0; presses < 3 && QApplication::focusWidget() != next; ++presses)
        press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), next);
    EXPECT_TRUE(inView(lastInView + 1));
    snap(QStringLiteral("channel-names"), QStringLiteral("keys-in-view"));

    next->selectAll();
    QTest::keyClicks(next, QStringLiteral("TALKBACK"));
    press(Qt::Key_Return);
    EXPECT_TRUE(names.cellForRow(lastInView + 2)->nameField()->hasFocus());
    EXPECT_TRUE(inView(lastInView + 2));
    const std::uint16_t hub = simulator->hubs().front().id;
    EXPECT_TRUE(waitFor([&] {
        const std::vector<QString> heard = simulator->hub(hub)->inputNames;
        return std::size_t(lastInView + 1) < heard.size() && heard[std::size_t(lastInView + 1)] == QStringLiteral("TALKBACK");
    }));
}

// In two columns the text pop-up still closes on Escape once a click has
// given the keys to the surface; they stay there.
TEST_F(KeyboardTour, EscapeOnTheSurfaceClosesTheTextPopUp)
{
    ControlSurfaceScreen* surface = openAMixer();
    ASSERT_NE(surface, nullptr);
    ASSERT_FALSE(splitView()->isCollapsed());
    auto& list = *dynamic_cast<DeviceListScreen*>(primary().screens().front());
    list.textMessageButtonTapped();
    QPointer<TextMessagePopup> popUp = list.textMessagePopup();
    ASSERT_TRUE(popUp);
    QTest::keyClicks(popUp->textView(), QStringLiteral("Hi"));

    ChannelKnobCell& knob = surface->channelKnob(5);
    ASSERT_TRUE(waitFor([&] { return knob.isVisible(); }));
    QTest::mouseClick(&knob, Qt::LeftButton, {}, knob.rect().center());
    ASSERT_TRUE(knob.hasFocus());
    press(Qt::Key_Escape);
    EXPECT_TRUE(!popUp || popUp->isHidden());
    EXPECT_TRUE(knob.hasFocus());
    EXPECT_TRUE(surface->isVisible());
}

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
    // Every copy of that request is out before the column goes.
    ASSERT_TRUE(everythingQueuedTaken(program->system()));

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
