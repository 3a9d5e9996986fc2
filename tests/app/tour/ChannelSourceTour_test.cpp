/*
 * Walks through the knob-source chooser, the questions it leads to and the save-mix pop-over, and
 * hands each state to snap() under a name. Each test begins with openFirstMixer(), which starts
 * the simulator and then the program, and puts its submixes in place through the coordinator.
 * Changes to a mix are made on a copy of the mixer and sent with mixerChannelSourcesChanged().
 * Conditions the code can see are waited for; fixed pauses cover changes with no condition to
 * test. Pop-overs and questions are closed before the next one is opened, since keys go to
 * whatever has the focus.
 */
#include "screens/channelsource/ChannelSourcePopup.h"
#include "screens/channelsource/SubmixSelectionCell.h"
#include "screens/channelsource/SurfaceSubmixActions.h"
#include "screens/savemix/SaveMixPopup.h"
#include "screens/surface/ControlSurfaceScreen.h"
#include "screens/surface/SurfaceLabels.h"
#include "shell/SecondaryNavigationController.h"
#include "support/OpenAlerts.h"
#include "support/TourFixture.h"
#include "widgets/AlertDialog.h"
#include "widgets/SubmixSelectionActionButton.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QToolButton>

namespace kestrow::test {
namespace {

// The knob-source chooser and the save-mix pop-over, opened as a user opens
// them: a tap on a knob's label and on the bar's Save Mix button.
class ChannelSourceTour : public Tour {
protected:
    // Brings up the simulator, then the program, and opens the first mixer in the detail column.
    // The wait has to come before the mixer is looked up, because the lookup's result is
    // dereferenced and the session is filled only as mixers are heard.
    ControlSurfaceScreen& openFirstMixer()
    {
        startSimulator(SimulatorConfig::standard(HubChannelCount::_32, 2));
        startProgram();
        EXPECT_TRUE(waitFor([&] { return allMixersHeard() && workspace->isSessionPopulated(); }));
        SecondaryNavigationController* detail = splitView()->secondaryNavigationController();
        auto* surface = dynamic_cast<ControlSurfaceScreen*>(detail->screens().front());
        EXPECT_NE(surface, nullptr);
        surface->showMixer(*workspace->session().mixer(simulator->mixers().front().id));
        splitView()->showDetailScreen(detail);
        QTest::qWait(400);
        return *surface;
    }

    // Fills the first slots, one for each channel, and leaves the rest empty, so there may be no
    // more channels than maxNumSlots. The value 60 + 12 * i has to fit in eight bits: eight
    // channels end at 144, slot 16 would give 252, and slot 17 would wrap to 8. The build time is
    // passed in rather than read from the clock, which keeps it the same from run to run.
    void storeSubmix(const QString& name, std::vector<int> channels, double built)
    {
        std::vector<std::optional<SubmixSlot>> filled(Submix::maxNumSlots);
        for (std::size_t i = 0; i < channels.size(); ++i)
            filled[i] = SubmixSlot{InputChannel{std::nullopt, ChannelMode::mono, channels[i]},
                                   std::uint8_t(60 + 12 * i), 127, 255, false};
        Submix submix(filled, name);
        submix.timeBuilt = built;
        submix.mixerBuiltOn = simulator->mixers().front().id;
        std::atomic<bool> stored{false};
        coordinator->storeNewSubmix(submix, [&](auto) { stored = true; });
        // Storing finishes in a callback, and callers read the session's submixes straight after
        // this returns.
        ASSERT_TRUE(waitFor([&] { return stored.load(); }));
    }

    ChannelSourcePopup& openChooser(ControlSurfaceScreen& surface, int knob)
    {
        // The labels offer a choice once the mixer's firmware is known.
        EXPECT_TRUE(waitFor([&] { return surface.channelLabel(knob).showsSelectionArrow(); }));
        QTest::mouseClick(&surface.channelLabel(knob), Qt::LeftButton);
        // The pop-over may not exist yet after the click, so the pointer is tested before its
        // visibility.
        EXPECT_TRUE(waitFor([&] {
            ChannelSourcePopup* popup = surface.submixActions().sourcePopup();
            return popup && popup->isVisible();
        }));
        QTest::qWait(50);
        return *surface.submixActions().sourcePopup();
    }
};

TEST_F(ChannelSourceTour, TheChooserOnInputsAndOnSubmixes)
{
    ControlSurfaceScreen& surface = openFirstMixer();
    storeSubmix(QStringLiteral("Drums"), {0, 1, 2, 3, 4, 5, 6, 7}, 1.76e9);
    storeSubmix(QStringLiteral("Vocals"), {8, 9, 10}, 1.77e9);
    ChannelSourcePopup& popup = openChooser(surface, 4);
    snap(QStringLiteral("channel-source"), QStringLiteral("inputs"));

    // Knob 4 plays no submix, so the chooser opens on the inputs and has to be switched over.
    popup.showSegment(ChannelSourceSegment::submixes);
    QTest::qWait(50);
    snap(QStringLiteral("channel-source"), QStringLiteral("submixes"));

    auto* drums = qobject_cast<SubmixSelectionCell*>(popup.cellForRow(0));
    ASSERT_NE(drums, nullptr);
    QTest::mouseClick(&drums->dropdownButton(), Qt::LeftButton);
    QTest::qWait(100);
    snap(QStringLiteral("channel-source"), QStringLiteral("submix-expanded"));
}

// From the keys: the submix list, its first row opened with the menu key and
// its EXPAND SUBMIX outlined with Tab.
TEST_F(ChannelSourceTour, ASubmixRowsActionFromTheKeys)
{
    ControlSurfaceScreen& surface = openFirstMixer();
    storeSubmix(QStringLiteral("Drums"), {0, 1, 2, 3, 4, 5, 6, 7}, 1.76e9);
    storeSubmix(QStringLiteral("Vocals"), {8, 9, 10}, 1.77e9);
    ChannelSourcePopup& popup = openChooser(surface, 4);
    // The focused widget is looked up afresh for each key, because a key may move the focus. Right
    // turns to the submixes, Down takes the first row, Menu opens it, and it takes two Tabs to
    // reach the expand button.
    for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Down, Qt::Key_Menu, Qt::Key_Tab, Qt::Key_Tab}) {
        QTest::keyClick(QApplication::focusWidget(), key);
        QTest::qWait(20);
    }
    auto* drums = qobject_cast<SubmixSelectionCell*>(popup.cellForRow(0));
    ASSERT_NE(drums, nullptr);
    EXPECT_TRUE(drums->isExpanded());
    QTest::qWait(100);
    const QWidget& expand = drums->expandButton();
    // The button's rectangle is mapped into the list's viewport to match the outline's geometry.
    // Containing it is enough, as the outline may be drawn wider than the button.
    EXPECT_TRUE(popup.keyRowOutline().geometry().contains(
        QRect(expand.mapTo(popup.list().viewport(), QPoint()), expand.size())));
    snap(QStringLiteral("channel-source"), QStringLiteral("submix-keyboard-action"));
}

TEST_F(ChannelSourceTour, TheDeletionQuestion)
{
    ControlSurfaceScreen& surface = openFirstMixer();
    storeSubmix(QStringLiteral("Drums"), {0, 1, 2, 3}, 1.76e9);
    const Submix drums = workspace->session().submixes.front();
    Mixer playing = *workspace->session().mixer(simulator->mixers().front().id);
    // With the submix on knob 0, the chooser opened there already stands on the submixes, so row 0
    // is a submix cell without changing the segment.
    playing.mix.channels[0].source = MapsToKnob(drums);
    coordinator->mixerChannelSourcesChanged(playing);
    QTest::qWait(300);
    ChannelSourcePopup& popup = openChooser(surface, 0);
    auto* row = qobject_cast<SubmixSelectionCell*>(popup.cellForRow(0));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(&row->dropdownButton(), Qt::LeftButton);
    QTest::qWait(50);
    // The cell is asked for again instead of reusing row, since opening the row may have replaced
    // it.
    qobject_cast<SubmixSelectionCell*>(popup.cellForRow(0))->deleteButton().click();
    AlertDialog* question = awaitAlert();
    ASSERT_NE(question, nullptr);
    QTest::qWait(100);
    snap(QStringLiteral("channel-source"), QStringLiteral("delete-question"), {question});
    // Rejecting leaves the submix in place and no question open at the end of the test.
    question->reject();
}

// The questions whose answer overwrites or deletes, opened from the keys:
// each opens with the keys, marked, on the answer that keeps, and Return
// there keeps the mix and the submix.
TEST_F(ChannelSourceTour, TheQuestionsOpenMarkedOnTheAnswerThatKeeps)
{
    ControlSurfaceScreen& surface = openFirstMixer();
    storeSubmix(QStringLiteral("Drums"), {0, 1, 2, 3}, 1.76e9);
    const Submix drums = workspace->session().submixes.front();
    Mixer playing = *workspace->session().mixer(simulator->mixers().front().id);
    // The submix plays on knob 5 while the chooser is opened on knob 4, which starts on the
    // inputs; the first key sent is therefore Right.
    playing.mix.channels[5].source = MapsToKnob(drums);
    coordinator->mixerChannelSourcesChanged(playing);
    QTest::qWait(300);
    // Taken after the pause, so it includes the submix just put on knob 5 and can be compared once
    // both questions are answered.
    const Mix before = workspace->session().mixer(playing.id)->mix;
    // To the control that has the keys; the window's, while an alert that
    // just went hands its activation back.
    const auto keys = [this](std::initializer_list<QKeyCombination> pressed) {
        for (const QKeyCombination key : pressed) {
            QWidget* keyed = QApplication::focusWidget() ? QApplication::focusWidget() : window().focusWidget();
            ASSERT_NE(keyed, nullptr);
            QTest::keyClick(keyed, key.key(), key.keyboardModifiers());
            QTest::qWait(20);
        }
    };
    // Snaps the question, then answers it with Return where it opened.
    const auto answerKept = [&](const QString& state, const QString& keeping) {
        AlertDialog* question = awaitAlert();
        ASSERT_NE(question, nullptr);
        QPushButton* keeps = alertAction(question, keeping);
        // Return goes to the focused button, so the test has to see the focus on the answer that
        // keeps before it presses anything.
        ASSERT_TRUE(waitFor([&] { return keeps->hasFocus(); }));
        QTest::qWait(100);
        snap(QStringLiteral("channel-source"), state, {question});
        // Shows that the mark can be seen by grabbing the button with and without focus and
        // comparing. The focus is then given back with the reason a Tab key would give, so Return
        // still lands on this answer.
        QImage marked = keeps->grab().toImage();
        keeps->clearFocus();
        EXPECT_NE(marked, keeps->grab().toImage()) << "the answer that keeps shows no mark";
        keeps->setFocus(Qt::TabFocusReason);
        keys({Qt::Key_Return});
        // Waits until no alert is left, whatever its text, so that the next keys do not go to one
        // that is closing.
        EXPECT_TRUE(waitFor([] { return alertSaying() == nullptr; }));
    };

    openChooser(surface, 4);
    keys({Qt::Key_Right, Qt::Key_Down, Qt::Key_Menu, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return});
    answerKept(QStringLiteral("expand-question-keyboard"), QStringLiteral("Cancel"));
    // After Cancel the keys are back on the same row, so Delete asks about that submix.
    keys({Qt::Key_Delete});
    answerKept(QStringLiteral("delete-question-keyboard"), QStringLiteral("Cancel"));
    EXPECT_TRUE(workspace->session().submix(drums.hashValue()));
    // An overwrite would arrive with some delay; comparing at once could miss it.
    QTest::qWait(300);
    EXPECT_EQ(workspace->session().mixer(playing.id)->mix, before);
    keys({Qt::Key_Escape});

    // Takes the submix off the knobs again before the mix is saved as a new one. A channel may
    // have no source, so that is tested before its type is read.
    for (MixerChannel& channel : playing.mix.channels)
        if (channel.source && channel.source->contentType() == MapsToKnobContentType::submix)
            channel.source.reset();
    coordinator->mixerChannelSourcesChanged(playing);
    QTest::qWait(300);
    // The question before had the window's activation.
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    surface.saveMixButton()->click();
    // Visible is not enough here: the Return that follows has to land on the save button, so its
    // focus is part of the wait.
    ASSERT_TRUE(waitFor([&] {
        SaveMixPopup* popup = surface.submixActions().saveMixPopup();
        return popup && popup->isVisible() && popup->saveButton().hasFocus();
    }));
    keys({Qt::Key_Return});
    AlertDialog* naming = awaitAlert();
    ASSERT_NE(naming, nullptr);
    QTest::keyClicks(naming->textField(), QStringLiteral("Band"));
    keys({Qt::Key_Return});
    // Waits for this question by its text, because the naming alert may still be open and would
    // satisfy a wait for just any alert.
    ASSERT_TRUE(waitFor([] { return alertSaying(QStringLiteral("Clear the current mix")) != nullptr; }));
    answerKept(QStringLiteral("use-new-submix-keyboard"), QStringLiteral("No"));
}

TEST_F(ChannelSourceTour, TheSaveMixPopOverInEachState)
{
    ControlSurfaceScreen& surface = openFirstMixer();
    // Clicks Save Mix and waits until the pop-over shows. The one before must be closed first, or
    // the wait would pass at once on the old one.
    const auto openSaveMix = [&] {
        surface.saveMixButton()->click();
        EXPECT_TRUE(waitFor([&] {
            SaveMixPopup* popup = surface.submixActions().saveMixPopup();
            return popup && popup->isVisible();
        }));
        QTest::qWait(50);
    };
    openSaveMix();
    snap(QStringLiteral("save-mix"), QStringLiteral("enabled"));
    surface.submixActions().saveMixPopup()->close();

    Mixer mixer = *workspace->session().mixer(simulator->mixers().front().id);
    storeSubmix(QStringLiteral("Drums"), {0, 1}, 1.76e9);
    // One knob playing a submix is enough to put the pop-over in its second state.
    mixer.mix.channels[2].source = MapsToKnob(workspace->session().submixes.front());
    coordinator->mixerChannelSourcesChanged(mixer);
    QTest::qWait(300);
    openSaveMix();
    snap(QStringLiteral("save-mix"), QStringLiteral("contains-submix"));
    surface.submixActions().saveMixPopup()->close();

    // Clears every source, the inputs as well as the submix, which leaves nothing to save for the
    // last picture.
    for (MixerChannel& channel : mixer.mix.channels)
        channel.source.reset();
    coordinator->mixerChannelSourcesChanged(mixer);
    QTest::qWait(300);
    openSaveMix();
    snap(QStringLiteral("save-mix"), QStringLiteral("empty"));
}

} // namespace
} // namespace kestrow::test
