#include "KeyboardTour.h"

#include "screens/channelnames/InputChannelCell.h"
#include "screens/channelnames/InputChannelsTable.h"
#include "screens/channelsource/SurfaceSubmixActions.h"
#include "screens/devicelist/ServerClientStatusView.h"
#include "screens/devicelist/TextMessagePopup.h"
#include "screens/hub/HubSettingsScreen.h"
#include "screens/surface/ButtonCell.h"
#include "screens/surface/ChannelKnobCell.h"
#include "screens/surface/SurfaceLabels.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

namespace kestrow::test {
namespace {

// The front panel's buttons and the role button show the keys as a knob does:
// outlined while they have them.
TEST_F(KeyboardTour, FocusedButtonsAreOutlined)
{
    ControlSurfaceScreen* surface = openAMixer();
    ASSERT_NE(surface, nullptr);
    ButtonCell& pan = surface->button(MixerButton::ButtonType::pan);
    ASSERT_TRUE(waitFor([&] { return pan.isVisible(); }));
    const QImage panAlone = pan.grab().toImage();
    surface->channelKnob(0).setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(tabUntil(&pan));
    EXPECT_NE(pan.grab().toImage(), panAlone);
    press(Qt::Key_Tab);
    EXPECT_EQ(pan.grab().toImage(), panAlone);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(pan.hasFocus());
    snap(QStringLiteral("control-surface"), QStringLiteral("keyboard-pan-button"));

    auto& list = *static_cast<DeviceListScreen*>(primary().screens().front());
    ServerClientStatusView& role = *list.serverClientStatusView();
    const QImage roleAlone = role.grab().toImage();
    list.setFocus();
    ASSERT_TRUE(tabUntil(&role, Qt::Key_Backtab));
    EXPECT_NE(role.grab().toImage(), roleAlone);
    snap(QStringLiteral("device-list"), QStringLiteral("keyboard-role-button"));
}

// The counter says what can still be typed, in what binds first: the
// field's characters or the packet's bytes, one in the singular, and nothing
// once the allowance of characters has fallen to nothing, though the packet's
// bytes are all free.
TEST_F(KeyboardTour, TheTextCounterSaysWhatCanStillBeTyped)
{
    DeviceListScreen& list = startWithMixers();
    QTest::mouseClick(list.textMessageButton(), Qt::LeftButton);
    QPointer<TextMessagePopup> popUp = list.textMessagePopup();
    ASSERT_TRUE(popUp);
    TextMessageEdit* field = popUp->textView();
    ASSERT_TRUE(field->hasFocus());
    // As many as the field takes characters, of the packet's 43 bytes.
    EXPECT_EQ(popUp->counterText(), QStringLiteral("36 characters left"));
    QTest::keyClicks(field, QStringLiteral("HELLO BAND"));
    EXPECT_EQ(popUp->counterText(), QStringLiteral("26 characters left"));
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    // Twenty letters of two bytes each: the bytes bind before the characters.
    for (int letters = 0; letters < 20; ++letters)
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_Eacute, QString(QChar(0xE9)), Qt::NoModifier);
    EXPECT_EQ(popUp->counterText(), QStringLiteral("3 bytes left"));
    QTest::sendKeyEvent(QTest::Click, field, Qt::Key_Eacute, QString(QChar(0xE9)), Qt::NoModifier);
    EXPECT_EQ(popUp->counterText(), QStringLiteral("1 byte left"));

    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, QStringLiteral("a bcdefghijklm"));
    for (int times = 0; times < 6; ++times) {
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, QStringLiteral("m"));
    }
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    ASSERT_TRUE(field->toPlainText().isEmpty());
    EXPECT_EQ(popUp->counterText(), QStringLiteral("0 characters left"));
    QTest::keyClicks(field, QStringLiteral("x"));
    EXPECT_TRUE(field->toPlainText().isEmpty());
    press(Qt::Key_Escape);
}

// Return in a channel's name moves to the next name and scrolls only as far
// as it takes to show it.
TEST_F(KeyboardTour, ReturnInAChannelNameScrollsOnlyToShowTheNextName)
{
    InputChannelsTable* names = &openChannelNames(startWithMixers());
    QScrollBar* scroll = names->verticalScrollBar();
    const auto fieldOf = [&](int row) { return names->cellForRow(row)->nameField(); };
    const auto shownWhole = [&](int row) {
        const QRect field(fieldOf(row)->mapTo(names->viewport(), QPoint()), fieldOf(row)->size());
        return names->viewport()->rect().contains(field);
    };

    fieldOf(0)->setFocus(Qt::TabFocusReason);
    const int top = scroll->value();
    press(Qt::Key_Return);
    ASSERT_TRUE(fieldOf(1)->hasFocus());
    EXPECT_EQ(scroll->value(), top);

    int row = 1;
    while (row + 1 < names->rowCount() && names->cellForRow(row + 1) && shownWhole(row + 1)) {
        ++row;
        press(Qt::Key_Return);
        ASSERT_TRUE(fieldOf(row)->hasFocus());
        EXPECT_EQ(scroll->value(), top) << "row " << row;
    }
    ASSERT_LT(row + 1, names->rowCount());
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return names->cellForRow(row + 1) && fieldOf(row + 1)->hasFocus(); }));
    EXPECT_GT(scroll->value(), top);
    EXPECT_TRUE(shownWhole(row + 1));
    EXPECT_FALSE(shownWhole(0));
    EXPECT_TRUE(shownWhole(row));   // one step on, not the next name in the middle
}

// In a window narrower than the pop-overs, the source chooser and the save-mix
// pop-over stand inside it whole, a margin from either side.
TEST_F(KeyboardTour, NarrowWindowsHoldThePopOversWhole)
{
    startWithMixers(QSize(340, 800));
    const std::uint16_t id = downToAMixer(*static_cast<DeviceListScreen*>(primary().screens().front()));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return workspace->session().selectedMixerID == id; }));
    auto* surface = dynamic_cast<ControlSurfaceScreen*>(detail().screens().front());
    ASSERT_NE(surface, nullptr);
    const auto insideWindow = [&](const QWidget* popOver) {
        constexpr int margin = 4;
        return window().rect().adjusted(margin, 0, -margin, 0).contains(
            QRect(popOver->mapTo(&window(), QPoint()), popOver->size()));
    };

    ChannelLabelView& label = surface->channelLabel(1);
    ASSERT_TRUE(waitFor([&] { return label.isVisible() && label.showsSelectionArrow(); }));
    surface->channelKnob(1).setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(tabUntil(&label));
    press(Qt::Key_Return);
    ChannelSourcePopup* chooser = nullptr;
    ASSERT_TRUE(waitFor([&] {
        chooser = surface->submixActions().sourcePopup();
        return chooser && chooser->isVisible();
    }));
    EXPECT_TRUE(insideWindow(chooser));
    QTest::qWait(300);   // the chooser's rows settle
    snap(QStringLiteral("channel-source"), QStringLiteral("narrow-window"));
    press(Qt::Key_Escape);

    QTest::mouseClick(surface->saveMixButton(), Qt::LeftButton);
    SaveMixPopup* saveMix = nullptr;
    ASSERT_TRUE(waitFor([&] {
        saveMix = surface->submixActions().saveMixPopup();
        return saveMix && saveMix->isVisible();
    }));
    EXPECT_TRUE(insideWindow(saveMix));
    snap(QStringLiteral("save-mix"), QStringLiteral("narrow-window"));
    press(Qt::Key_Escape);
}

} // namespace
} // namespace kestrow::test
