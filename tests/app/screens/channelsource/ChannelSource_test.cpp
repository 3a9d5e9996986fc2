#include "screens/channelsource/InputChannelSelectionCell.h"
#include "screens/channelsource/SubmixLevelsView.h"
#include "screens/channelsource/SubmixSelectionCell.h"
#include "peer/PeerLinkOnDnsSd.h"
#include "peer/PeerMessages.h"
#include "screens/savemix/SaveMixPopup.h"
#include "support/HeadlessCopy.h"
#include "support/SurfaceSubmixFixture.h"
#include "viewmodel/SaveMixRules.h"
#include "widgets/SubmixSelectionActionButton.h"

#include <QPointer>
#include <QScrollBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace kestrow::test {
namespace {

using Kind = SimulatedKnobSource::Kind;

class ChannelSource : public SurfaceSubmixTest {
protected:
    static InputChannelSelectionCell* inputCell(ChannelSourcePopup& popup, int row)
    {
        return qobject_cast<InputChannelSelectionCell*>(popup.cellForRow(row));
    }
    static SubmixSelectionCell* submixCell(ChannelSourcePopup& popup, int row)
    {
        return qobject_cast<SubmixSelectionCell*>(popup.cellForRow(row));
    }
};

// A tap on a row makes it the knob's source, a second tap clears it; both
// reach the mixer, and the pop-over marks the row and stays open.
TEST_F(ChannelSource, ChoosingAndClearingAnInputReachesTheMixer)
{
    startRig();
    openSurface();
    ChannelSourcePopup& popup = openChooser(2);
    EXPECT_EQ(popup.size(), QSize(400, 400));
    EXPECT_TRUE(popup.segmentButton(ChannelSourceSegment::inputChannels).isChecked());
    ASSERT_EQ(popup.rowCount(), 32);
    EXPECT_EQ(inputCell(popup, 5)->numberText(), QStringLiteral("CH 6"));
    EXPECT_TRUE(inputCell(popup, 2)->isMarked()) << "knob 3 plays input 3";

    tapRow(popup, 20);
    EXPECT_TRUE(waitFor([&] { return heard(firstMixer, 2) == SimulatedKnobSource::input(20); }));
    EXPECT_TRUE(inputCell(popup, 20)->isMarked());
    EXPECT_FALSE(inputCell(popup, 2)->isMarked());
    EXPECT_TRUE(popup.isVisible());
    ASSERT_TRUE(sessionSource(firstMixer, 2));
    EXPECT_EQ(sessionSource(firstMixer, 2)->slotID(), 20);
    EXPECT_EQ(heard(firstMixer, 3), SimulatedKnobSource::input(3)) << "no other knob changes";

    tapRow(popup, 20);
    EXPECT_TRUE(waitFor([&] { return heard(firstMixer, 2).kind == Kind::none; }));
    EXPECT_FALSE(sessionSource(firstMixer, 2).has_value());
    EXPECT_FALSE(inputCell(popup, 20)->isMarked());

    // A source set elsewhere (another copy, the mixer itself) moves the mark.
    playOn(firstMixer, {2}, MapsToKnob(InputChannel{std::nullopt, ChannelMode::mono, 7}));
    EXPECT_TRUE(waitFor([&] { return inputCell(popup, 7)->isMarked(); }));
}

// Opening brings the knob's input into view and scrolls no further: a row
// that fits on the first page leaves the list at its top.
TEST_F(ChannelSource, OpeningShowsTheCurrentInputRow)
{
    startRig();
    openSurface();
    struct Case {
        int knob;
        bool atTop;
    };
    for (const Case c : {Case{4, true}, Case{15, false}}) {
        ChannelSourcePopup& popup = openChooser(c.knob);
        QListView& list = popup.list();
        const QRect row = list.visualRect(list.model()->index(c.knob, 0, list.rootIndex()));
        EXPECT_TRUE(list.viewport()->rect().contains(row)) << "knob " << c.knob + 1;
        if (c.atTop) {
            EXPECT_EQ(list.verticalScrollBar()->value(), 0) << "knob " << c.knob + 1;
        }
        popup.hide();
        QTest::qWait(20);
    }
}

// The chooser stands above or below the label it was opened from, never over
// it, with its arrow between them; where the window leaves too little room on
// either side, the chooser is shorter.
TEST_F(ChannelSource, TheChooserStandsBesideItsLabelPointingAtIt)
{
    startRig();
    openSurface();
    for (const int height : {768, 520}) {
        window->resize(1024, height);
        QTest::qWait(50);
        for (const int knob : {0, 1, 6, 12, 15}) {
            SCOPED_TRACE(testing::Message() << "knob " << knob + 1 << " in a window " << height << " high");
            ChannelSourcePopup& popup = openChooser(knob);
            const QWidget& label = surface->channelLabel(knob);
            const QRect labelRect(label.mapTo(window.get(), QPoint()), label.size());
            const QRect panel(popup.mapTo(window.get(), QPoint()), popup.size());
            EXPECT_FALSE(panel.intersects(labelRect));
            EXPECT_TRUE(window->rect().contains(panel));
            QWidget* arrow = popup.arrow();
            ASSERT_NE(arrow, nullptr);
            ASSERT_TRUE(arrow->isVisible());
            const QRect pointer = arrow->geometry();
            EXPECT_FALSE(pointer.intersects(labelRect));
            EXPECT_TRUE(pointer.top() >= labelRect.bottom() || pointer.bottom() <= labelRect.top());
            EXPECT_TRUE(pointer.bottom() + 1 == panel.top() || pointer.top() == panel.bottom() + 1);
            popup.hide();
            EXPECT_FALSE(arrow->isVisible());
            QTest::qWait(20);
        }
    }
}

// From the keys alone: Tab reaches a knob's label, which shows its focus, and
// Return opens its chooser with the knob's input outlined; the arrows move
// the outline and change the list (outlined whole before a row is),
// Return picks the outlined row for the mixer and Escape closes the chooser.
TEST_F(ChannelSource, TheChooserFromTheKeys)
{
    startRig();
    storeSubmix(QStringLiteral("Drums"), {0, 1, 2, 3});
    openSurface();
    ChannelLabelView& label = surface->channelLabel(2);
    ASSERT_TRUE(waitFor([&] { return label.showsSelectionArrow(); }));
    const auto press = [&](Qt::Key key) {
        QWidget* focused = window->focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, key);
        QCoreApplication::processEvents();
    };
    const QImage unfocused = label.grab().toImage();
    surface->channelKnob(0).setFocus();
    for (int presses = 0; presses < 40 && window->focusWidget() != &label; ++presses)
        press(Qt::Key_Tab);
    ASSERT_EQ(window->focusWidget(), &label);
    EXPECT_NE(label.grab().toImage(), unfocused);

    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] {
        ChannelSourcePopup* popup = surface->submixActions().sourcePopup();
        return popup && popup->isVisible();
    }));
    ChannelSourcePopup& popup = *surface->submixActions().sourcePopup();
    EXPECT_EQ(popup.keyRow(), 2) << "knob 3 plays input 3";
    for (int presses = 0; presses < 3; ++presses)
        press(Qt::Key_Down);
    ASSERT_EQ(popup.keyRow(), 5);
    const QRect row5 = popup.list().visualRect(popup.list().model()->index(5, 0, popup.list().rootIndex()));
    EXPECT_TRUE(popup.keyRowOutline().isVisible());
    EXPECT_EQ(popup.keyRowOutline().geometry(), row5);
    press(Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return heard(firstMixer, 2) == SimulatedKnobSource::input(5); }));
    EXPECT_TRUE(inputCell(popup, 5)->isMarked());

    press(Qt::Key_Right);
    EXPECT_TRUE(popup.segmentButton(ChannelSourceSegment::submixes).isChecked());
    ASSERT_EQ(popup.rowCount(), 1);
    EXPECT_FALSE(popup.keyRow().has_value());
    EXPECT_TRUE(popup.keyRowOutline().isVisible());
    EXPECT_EQ(popup.keyRowOutline().geometry(), popup.list().viewport()->rect()) << "the whole list is outlined";
    press(Qt::Key_Down);
    press(Qt::Key_Space);
    EXPECT_TRUE(waitFor([&] { return heard(firstMixer, 2).kind == Kind::submix; }));
    press(Qt::Key_Left);
    EXPECT_TRUE(popup.segmentButton(ChannelSourceSegment::inputChannels).isChecked());

    press(Qt::Key_Escape);
    EXPECT_FALSE(popup.isVisible());
}

// A submix row's own actions from the keys, through the buttons the mouse
// presses: the Menu key or Shift+F10 opens the outlined row, Tab and
// Shift+Tab outline its actions for Return or Space, F2 renames and Delete
// deletes, asking as a click does.
TEST_F(ChannelSource, ASubmixRowsActionsFromTheKeys)
{
    struct KeyPath {
        const char* what;
        QString submix;
        bool playedOnKnob6;
        std::vector<QKeyCombination> keys;
        QString newName;   // typed into the rename alert, if one
        QString answer;   // the alert's action chosen, if one
        QString keeping;   // the answer a question opens on, chosen from the keys
        std::function<bool(const Submix&)> done;
    };
    const auto renamedTo = [this](const QString& name) {
        return [this, name](const Submix& submix) {
            const Session session = workspace->session();
            const Submix* held = session.submix(submix.hashValue());
            return held && held->name == name;
        };
    };
    const auto gone = [this](const Submix& submix) { return !workspace->session().submix(submix.hashValue()); };
    const std::vector<KeyPath> paths{
        {"F2 renames", QStringLiteral("Bass"), false, {Qt::Key_F2}, QStringLiteral("Low End"), QStringLiteral("Done"), {},
         renamedTo(QStringLiteral("Low End"))},
        {"Menu, Tab, Return renames", QStringLiteral("Keys"), false,
         {Qt::Key_Menu, Qt::Key_Tab, Qt::Key_Return}, QStringLiteral("Piano"), QStringLiteral("Done"), {},
         renamedTo(QStringLiteral("Piano"))},
        {"Delete deletes at once when no mixer plays it", QStringLiteral("Spare"), false, {Qt::Key_Delete}, {}, {}, {},
         gone},
        // A question opens on the answer that keeps; Tab, Return changes it.
        {"Shift+F10, Shift+Tab, Space deletes after asking", QStringLiteral("Vox"), true,
         {Qt::ShiftModifier | Qt::Key_F10, Qt::ShiftModifier | Qt::Key_Backtab, Qt::Key_Space}, {},
         QStringLiteral("Yes, continue"), QStringLiteral("Cancel"),
         [this, gone](const Submix& submix) { return gone(submix) && heard(firstMixer, 6).kind == Kind::none; }},
        {"Menu, Tab, Tab, Return expands after asking", QStringLiteral("Drums"), false,
         {Qt::Key_Menu, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return}, {}, QStringLiteral("Continue"),
         QStringLiteral("Cancel"),
         [this](const Submix&) {
             return heard(firstMixer, 0) == SimulatedKnobSource::input(10)
                    && heard(firstMixer, 2) == SimulatedKnobSource::input(12);
         }},
    };
    startRig();
    std::vector<Submix> stored;
    for (const KeyPath& path : paths)   // slots of their own, or they would be one submix
        stored.push_back(storeSubmix(path.submix, {10, 11, 12, 20 + int(stored.size())}));
    openSurface();
    ChannelSourcePopup& popup = openChooser(0);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const KeyPath& path = paths[i];
        SCOPED_TRACE(path.what);
        if (path.playedOnKnob6) {
            playOn(firstMixer, {6}, MapsToKnob(stored[i]));
            ASSERT_TRUE(waitFor([&] { return heard(firstMixer, 6).kind == Kind::submix; }));
        }
        ASSERT_TRUE(waitFor([&] { return window->focusWidget() == &popup.list(); }));
        const auto press = [&](QKeyCombination key) {
            QTest::keyClick(window->focusWidget(), key.key(), key.keyboardModifiers());
            QCoreApplication::processEvents();
        };
        press(Qt::Key_Right);
        int row = 0;
        while (row < popup.rowCount() && submixCell(popup, row)->name() != path.submix)
            ++row;
        ASSERT_LT(row, popup.rowCount());
        for (int down = 0; down <= row; ++down)
            press(Qt::Key_Down);
        ASSERT_EQ(popup.keyRow(), row);
        for (const QKeyCombination key : path.keys)
            press(key);
        if (!path.newName.isEmpty()) {
            AlertDialog* rename = alert();
            ASSERT_NE(rename, nullptr);
            EXPECT_EQ(rename->message(), QStringLiteral("Current Name: ") + path.submix);
            rename->textField()->setText(path.newName);
        }
        if (!path.keeping.isEmpty())
            answerFromTheKeys(path.keeping, path.answer);
        else if (!path.answer.isEmpty())
            answer(path.answer);
        EXPECT_TRUE(waitFor([&] { return path.done(stored[i]); }));
    }
}

// The pop-overs belong to the mixer the surface showed when they opened:
// once it shows another they close, so that nothing picked in them is taken
// for the new mixer's.
TEST_F(ChannelSource, ThePopOversCloseWhenTheSurfaceShowsAnotherMixer)
{
    startRig();
    openSurface(firstMixer);
    ChannelSourcePopup& chooser = openChooser(0);
    surface->showMixer(*workspace->session().mixer(secondMixer));
    EXPECT_FALSE(chooser.isVisible());

    surface->saveMixButton()->click();
    QPointer<SaveMixPopup> saveMix;
    ASSERT_TRUE(waitFor([&] {
        saveMix = surface->submixActions().saveMixPopup();
        return saveMix && saveMix->isVisible();
    }));
    surface->showMixer(*workspace->session().mixer(firstMixer));
    EXPECT_TRUE(!saveMix || saveMix->isHidden());
}

// Mixers older than 5.0 choose their sources themselves: their labels open nothing.
TEST_F(ChannelSource, LabelsOfAMixerBefore5_0OpenNothing)
{
    startSimulator(rigWithAnOldMixer());
    startSystem();
    ASSERT_TRUE(waitFor([&] { return allMixersHeard() && workspace->session().mixer(oldMixer)->firmware; }));
    openSurface(oldMixer);
    EXPECT_FALSE(surface->channelLabel(2).showsSelectionArrow());
    QTest::mouseClick(&surface->channelLabel(2), Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_EQ(surface->submixActions().sourcePopup(), nullptr);
}

// Input channel n and a submix whose hash is n are two sources: the submix
// row is not marked while the knob plays the input, and a tap on it puts the
// submix on the knob instead of clearing the source.
TEST_F(ChannelSource, AnInputAndASubmixSharingAnIdentifierAreNeverTakenForOneAnother)
{
    startRig();
    std::optional<Submix> twin;
    for (int volume = 0; !twin && volume < 256; ++volume)
        for (int pan = 0; !twin && pan < 256; ++pan) {
            Submix candidate({SubmixSlot{InputChannel{std::nullopt, ChannelMode::mono, 1}, std::uint8_t(volume),
                                         std::uint8_t(pan), 255, false}},
                             QStringLiteral("Twin"));
            if (candidate.hashValue() < 32 && candidate.hashValue() != 1)
                twin = candidate;
        }
    ASSERT_TRUE(twin);
    std::atomic<bool> done{false};
    coordinator->storeNewSubmix(*twin, [&](auto) { done = true; });
    ASSERT_TRUE(waitFor([&] { return done.load(); }));
    const int channel = int(twin->hashValue());

    openSurface();
    ChannelSourcePopup& popup = openChooser(0);
    tapRow(popup, channel);
    ASSERT_TRUE(waitFor([&] { return heard(firstMixer, 0) == SimulatedKnobSource::input(std::uint8_t(channel)); }));

    popup.showSegment(ChannelSourceSegment::submixes);
    ASSERT_EQ(popup.rowCount(), 1);
    const int twinRow = 0;
    EXPECT_FALSE(submixCell(popup, twinRow)->isMarked());
    tapRow(popup, twinRow);
    EXPECT_TRUE(waitFor([&] { return heard(firstMixer, 0).kind == Kind::submix; }));
    ASSERT_TRUE(sessionSource(firstMixer, 0));
    EXPECT_EQ(sessionSource(firstMixer, 0)->contentType(), MapsToKnobContentType::submix);
    EXPECT_TRUE(submixCell(popup, twinRow)->isMarked());

    // Reopened on a submix source, the chooser shows the submixes.
    popup.hide();
    QTest::qWait(20);
    ChannelSourcePopup& again = openChooser(0);
    EXPECT_TRUE(again.segmentButton(ChannelSourceSegment::submixes).isChecked());

    // Set back to the input elsewhere: the open chooser sees the knob changed.
    playOn(firstMixer, {0}, MapsToKnob(InputChannel{std::nullopt, ChannelMode::mono, channel}));
    EXPECT_TRUE(waitFor([&] { return !submixCell(again, twinRow)->isMarked(); }));
}

// A submix row opens to show where it was built and its actions; one row is
// open at a time, and a second tap closes it.
TEST_F(ChannelSource, SubmixRowsOpenOneAtATime)
{
    startRig();
    storeSubmix(QStringLiteral("Drums"), {0, 1, 2, 3});
    storeSubmix(QStringLiteral("Horns"), {4, 5});
    openSurface();
    ChannelSourcePopup& popup = openChooser(0);
    popup.showSegment(ChannelSourceSegment::submixes);
    ASSERT_EQ(popup.rowCount(), 2);
    SubmixSelectionCell* drums = submixCell(popup, 0);
    EXPECT_EQ(drums->levels().bars().size(), 4u);
    EXPECT_FALSE(drums->isExpanded());
    EXPECT_EQ(drums->height(), 44);

    QTest::mouseClick(&drums->dropdownButton(), Qt::LeftButton);
    QTest::qWait(20);
    EXPECT_TRUE(submixCell(popup, 0)->isExpanded());
    EXPECT_EQ(popup.list().visualRect(popup.list().model()->index(0, 0, popup.list().rootIndex())).height(), 132);
    EXPECT_EQ(submixCell(popup, 0)->infoText(), QStringLiteral("Created on a Mixer"));
    EXPECT_TRUE(submixCell(popup, 0)->panel().isVisible());

    QTest::mouseClick(&submixCell(popup, 1)->dropdownButton(), Qt::LeftButton);
    QTest::qWait(20);
    EXPECT_FALSE(submixCell(popup, 0)->isExpanded());
    EXPECT_TRUE(submixCell(popup, 1)->isExpanded());
    QTest::mouseClick(&submixCell(popup, 1)->dropdownButton(), Qt::LeftButton);
    QTest::qWait(20);
    EXPECT_FALSE(submixCell(popup, 1)->isExpanded());
}

// "Expand Submix", confirmed, puts each slot on its knob at the slot's levels.
TEST_F(ChannelSource, ExpandingASubmixRewritesTheMix)
{
    startRig();
    storeSubmix(QStringLiteral("Drums"), {10, 11, 12});
    openSurface();
    ChannelSourcePopup& popup = openChooser(0);
    popup.showSegment(ChannelSourceSegment::submixes);
    QTest::mouseClick(&submixCell(popup, 0)->dropdownButton(), Qt::LeftButton);
    QTest::qWait(20);
    submixCell(popup, 0)->expandButton().click();
    EXPECT_EQ(alert()->message(), QStringLiteral("This will overwrite you current mix"));
    answer(QStringLiteral("Continue"));
    EXPECT_TRUE(waitFor([&] { return heard(firstMixer, 0) == SimulatedKnobSource::input(10); }));
    EXPECT_EQ(heard(firstMixer, 2), SimulatedKnobSource::input(12));
    EXPECT_TRUE(waitFor([&] { return heard(firstMixer, 3).kind == Kind::none; }));
    EXPECT_EQ(simulator->mixer(firstMixer)->mix.knobs[1].volume, 101);
}

// Renaming goes to the session and the knobs that play the submix.
TEST_F(ChannelSource, RenamingASubmixChangesItsNameEverywhere)
{
    startRig();
    const Submix drums = storeSubmix(QStringLiteral("Drums"), {0, 1});
    openSurface();
    ChannelSourcePopup& popup = openChooser(0);
    popup.showSegment(ChannelSourceSegment::submixes);
    QTest::mouseClick(&submixCell(popup, 0)->dropdownButton(), Qt::LeftButton);
    QTest::qWait(20);
    submixCell(popup, 0)->renameButton().click();
    AlertDialog* rename = alert();
    ASSERT_NE(rename, nullptr);
    EXPECT_EQ(rename->message(), QStringLiteral("Current Name: Drums"));
    rename->textField()->setText(QStringLiteral("Kit"));
    answer(QStringLiteral("Done"));
    EXPECT_TRUE(waitFor([&] { return workspace->session().submix(drums.hashValue())->name == QStringLiteral("Kit"); }));
    EXPECT_TRUE(waitFor([&] { return submixCell(popup, 0)->name() == QStringLiteral("Kit"); }));
}

} // namespace
} // namespace kestrow::test

namespace kestrow::test {
namespace {

// Deleting a submix from its row: asked first only when connected mixers
// play it; the knobs that play it are cleared as they are when the user
// answers, and the submix leaves the session and the store for good.
class SubmixDeletion : public SurfaceSubmixTest {
protected:
    void deleteFromChooser(const Submix& submix)
    {
        if (!surface)
            openSurface();
        ChannelSourcePopup& popup = openChooser(15);
        popup.showSegment(ChannelSourceSegment::submixes);
        for (int row = 0; row < popup.rowCount(); ++row) {
            auto* cell = qobject_cast<SubmixSelectionCell*>(popup.cellForRow(row));
            if (cell && cell->name() == submix.name) {
                cell->deleteButton().click();
                return;
            }
        }
        FAIL() << "no row of " << submix.name.toStdString();
    }

    bool inSession(const Submix& submix) const { return workspace->session().submix(submix.hashValue()) != nullptr; }

    static bool anAlertIsShown()
    {
        QTest::qWait(50);
        return alertSaying() != nullptr;
    }

    // The submix is gone, and stays gone after a restart, even one that
    // saved nothing more.
    void expectGoneForGood(const Submix& submix)
    {
        EXPECT_TRUE(waitFor([&] { return !inSession(submix); }));
        EXPECT_TRUE(waitFor([&] { return announced.count("submix " + std::to_string(submix.slotID())) > 0; }));
        ASSERT_TRUE(restartSystem(Ending::crash));
        EXPECT_FALSE(inSession(submix)) << "it came back from the store";
    }
};

TEST_F(SubmixDeletion, NoMixerPlaysIt_DeletedAtOnce)
{
    startRig();
    const Submix spare = storeSubmix(QStringLiteral("Spare"), {0, 1});
    deleteFromChooser(spare);
    EXPECT_FALSE(anAlertIsShown());
    expectGoneForGood(spare);
}

TEST_F(SubmixDeletion, OneConnectedMixer_AskedThenItsKnobsCleared)
{
    startRig();
    const Submix drums = storeSubmix(QStringLiteral("Drums"), {0, 1});
    playOn(firstMixer, {2, 6}, MapsToKnob(drums));
    ASSERT_TRUE(waitFor([&] { return heard(firstMixer, 6).kind == Kind::submix; }));
    const std::uint8_t volume = simulator->mixer(firstMixer)->mix.knobs[6].volume;
    deleteFromChooser(drums);
    AlertDialog* question = alert();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->windowTitle(), QStringLiteral("Submix is being used on a Mixer"));
    EXPECT_EQ(question->message(), QStringLiteral("Remove from 1 Mixer and delete?"));
    answer(QStringLiteral("Yes, continue"));
    EXPECT_TRUE(waitFor([&] { return heard(firstMixer, 2).kind == Kind::none && heard(firstMixer, 6).kind == Kind::none; }));
    EXPECT_EQ(simulator->mixer(firstMixer)->mix.knobs[6].volume, volume) << "the levels stay";
    EXPECT_EQ(heard(firstMixer, 3), SimulatedKnobSource::input(3));
    expectGoneForGood(drums);
}

// The chooser stays open after a deletion with the mouse, asked about or not,
// and Escape still closes it, wherever the keys went meanwhile.
TEST_F(SubmixDeletion, EscapeStillClosesTheChooserAfterADeletion)
{
    startRig();
    const Submix spare = storeSubmix(QStringLiteral("Spare"), {0, 1});
    const Submix drums = storeSubmix(QStringLiteral("Drums"), {2, 3});
    playOn(firstMixer, {2}, MapsToKnob(drums));
    ASSERT_TRUE(waitFor([&] { return heard(firstMixer, 2).kind == Kind::submix; }));
    openSurface();
    for (const Submix& submix : {spare, drums}) {
        SCOPED_TRACE(submix.name.toStdString());
        ChannelSourcePopup& popup = openChooser(15);
        popup.showSegment(ChannelSourceSegment::submixes);
        SubmixSelectionCell* cell = nullptr;
        for (int row = 0; row < popup.rowCount() && !cell; ++row) {
            cell = qobject_cast<SubmixSelectionCell*>(popup.cellForRow(row));
            if (cell && cell->name() != submix.name)
                cell = nullptr;
        }
        ASSERT_NE(cell, nullptr);
        QTest::mouseClick(&cell->dropdownButton(), Qt::LeftButton);
        QTest::mouseClick(&cell->deleteButton(), Qt::LeftButton);
        if (submix.name == drums.name)
            answer(QStringLiteral("Yes, continue"));
        ASSERT_TRUE(waitFor([&] { return !inSession(submix); }));
        QTest::qWait(50);
        ASSERT_TRUE(popup.isVisible());
        QWidget* keys = QApplication::focusWidget();
        QTest::keyClick(keys ? keys : window.get(), Qt::Key_Escape);
        EXPECT_FALSE(popup.isVisible());
    }
}

// The question closed without a choice is its Cancel: the submix stays, and plays on.
TEST_F(SubmixDeletion, TheQuestionClosedWithoutAChoiceKeepsTheSubmix)
{
    startRig();
    const Submix drums = storeSubmix(QStringLiteral("Drums"), {0, 1});
    playOn(firstMixer, {2}, MapsToKnob(drums));
    ASSERT_TRUE(waitFor([&] { return heard(firstMixer, 2).kind == Kind::submix; }));
    for (const Unchosen how : {Unchosen::escape, Unchosen::windowClose}) {
        SCOPED_TRACE(nameOf(how));
        deleteFromChooser(drums);
        AlertDialog* question = alert();
        ASSERT_NE(question, nullptr);
        ASSERT_TRUE(waitFor([&] { return question->windowHandle() && question->windowHandle()->isExposed(); }));
        closeWithoutChoice(question, how);
        ASSERT_TRUE(waitFor([] { return alertSaying() == nullptr; }));
        QTest::qWait(300);
        EXPECT_TRUE(inSession(drums));
        EXPECT_EQ(heard(firstMixer, 2).kind, Kind::submix);
    }
}

// A knob changed while the question was open is not put back: the mixers
// are read again when the user answers.
TEST_F(SubmixDeletion, TwoConnectedMixers_ClearedAsTheyAreWhenConfirmed)
{
    startRig();
    const Submix drums = storeSubmix(QStringLiteral("Drums"), {0, 1});
    playOn(firstMixer, {0}, MapsToKnob(drums));
    playOn(secondMixer, {4}, MapsToKnob(drums));
    ASSERT_TRUE(waitFor([&] { return heard(secondMixer, 4).kind == Kind::submix; }));
    deleteFromChooser(drums);
    AlertDialog* question = alert();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->windowTitle(), QStringLiteral("Submix is being used on multiple Mixers"));
    EXPECT_EQ(question->message(), QStringLiteral("Remove from 2 Mixers and delete?"));
    playOn(secondMixer, {9}, MapsToKnob(InputChannel{std::nullopt, ChannelMode::mono, 30}));
    ASSERT_TRUE(waitFor([&] { return heard(secondMixer, 9) == SimulatedKnobSource::input(30); }));
    answer(QStringLiteral("Yes, continue"));
    EXPECT_TRUE(waitFor([&] { return heard(firstMixer, 0).kind == Kind::none && heard(secondMixer, 4).kind == Kind::none; }));
    EXPECT_EQ(heard(secondMixer, 9), SimulatedKnobSource::input(30));
    expectGoneForGood(drums);
}

// Return on the question as it opens keeps the submix: the keys start on Cancel.
TEST_F(SubmixDeletion, Cancelled_NothingChanges)
{
    startRig();
    const Submix drums = storeSubmix(QStringLiteral("Drums"), {0, 1});
    playOn(firstMixer, {2}, MapsToKnob(drums));
    ASSERT_TRUE(waitFor([&] { return heard(firstMixer, 2).kind == Kind::submix; }));
    deleteFromChooser(drums);
    answerFromTheKeys(QStringLiteral("Cancel"), QStringLiteral("Cancel"));
    QTest::qWait(200);
    EXPECT_TRUE(inSession(drums));
    EXPECT_EQ(heard(firstMixer, 2).kind, Kind::submix);
}

// A mixer out of reach is not asked about, but its knob does not keep a
// submix that no longer exists.
TEST_F(SubmixDeletion, OnlyADisconnectedMixer_DeletedAtOnceAndClearedInTheSession)
{
    startRig();
    const Submix drums = storeSubmix(QStringLiteral("Drums"), {0, 1});
    playOn(secondMixer, {5}, MapsToKnob(drums));
    ASSERT_TRUE(waitFor([&] { return heard(secondMixer, 5).kind == Kind::submix; }));
    simulator->updateMixer(secondMixer, [](SimulatedMixer& mixer) { mixer.silent = true; });
    ASSERT_TRUE(waitFor([&] {
        return workspace->session().mixer(secondMixer)->connection() == HardwareConnection::disconnected;
    }));
    deleteFromChooser(drums);
    EXPECT_FALSE(anAlertIsShown());
    EXPECT_TRUE(waitFor([&] { return !sessionSource(secondMixer, 5).has_value(); }));
    expectGoneForGood(drums);
}

// Three mixers already play one submix when the program starts, and only one
// is ever opened: the session still knows every knob that plays it, so the
// question counts all three, all three are cleared, and no mixer builds it
// again after a restart.
TEST_F(SubmixDeletion, ThreeMixersSharingItFromTheStart_CountedClearedAndNotBuiltAgain)
{
    SimulatorConfig config = SimulatorConfig::standard(HubChannelCount::_32, 3);
    const SimulatedSubmix shared{QStringLiteral("Drums"), {{4, 0xA0, 0x40, 0xFF}, {5, 0x90, 0xC0, 0xFF}}};
    for (SimulatedMixer& mixer : config.mixers)
        mixer.mix.knobs[4].source = SimulatedKnobSource::submixOf(shared);
    startSimulator(config);
    startSystem();
    ASSERT_TRUE(waitFor([&] { return rigReady(); }));
    const auto sessionKnowsEveryKnob = [&] {
        for (const SimulatedMixer& mixer : simulator->mixers()) {
            const std::optional<MapsToKnob> source = sessionSource(mixer.id, 4);
            if (!source || source->slotID() != shared.hash())
                return false;
        }
        return workspace->session().submix(shared.hash()) != nullptr;
    };
    ASSERT_TRUE(waitFor(sessionKnowsEveryKnob));
    const Submix drums = *workspace->session().submix(shared.hash());

    deleteFromChooser(drums);
    AlertDialog* question = alert();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->message(), QStringLiteral("Remove from 3 Mixers and delete?"));
    // The keys start on the answer that destroys nothing: Space at once keeps it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(question));
    QWidget* keys = QApplication::focusWidget();
    EXPECT_EQ(keys, alertAction(question, QStringLiteral("Cancel")));
    QTest::keyClick(keys ? keys : question, Qt::Key_Space);
    ASSERT_TRUE(waitFor([] { return alertSaying() == nullptr; }));
    EXPECT_TRUE(inSession(drums));
    deleteFromChooser(drums);
    question = alert();
    ASSERT_NE(question, nullptr);
    answer(QStringLiteral("Yes, continue"));
    EXPECT_TRUE(waitFor([&] {
        const std::vector<SimulatedMixer> mixers = simulator->mixers();
        return std::all_of(mixers.begin(), mixers.end(),
                           [](const SimulatedMixer& mixer) { return mixer.mix.knobs[4].source.kind == Kind::none; });
    }));
    expectGoneForGood(drums);
    ASSERT_TRUE(waitFor([&] { return rigReady(); }));
    waitFor([] { return false; }, std::chrono::milliseconds(1500));   // every knob map read again
    EXPECT_FALSE(inSession(drums)) << "a mixer built it again";
}

// A store that refuses: the user reads why, and the submix stays where it was.
TEST_F(SubmixDeletion, ReadOnlyStore_ShowsTheErrorAndKeepsTheSubmix)
{
    startRig();
    const Submix drums = storeSubmix(QStringLiteral("Drums"), {0, 1});
    if (!restartOnReadOnlyStore())
        GTEST_SKIP() << "no read-only mount can be made here";
    ASSERT_TRUE(inSession(drums));
    announced.clear();
    deleteFromChooser(drums);
    AlertDialog* error = alert();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->windowTitle(), QStringLiteral("Submix Not Deleted"));
    EXPECT_FALSE(error->message().isEmpty());
    EXPECT_TRUE(inSession(drums));
    EXPECT_TRUE(waitFor([&] { return announced.count("submix " + std::to_string(drums.slotID())) > 0; }));
}

} // namespace
} // namespace kestrow::test

namespace kestrow::test {
namespace {

using namespace std::chrono_literals;

// The surface's system linked over DNS-SD with a second copy (the headless
// program): a submix saved on the surface reaches the other copy, and so
// does its deletion.
class SubmixSharing : public SurfaceSubmixTest {
protected:
    void SetUp() override
    {
        Copy::printLogOnExit = [] { return ::testing::Test::HasFailure(); };
        if (qEnvironmentVariable("KESTROW_TEST_DNSSD") != QStringLiteral("1"))
            GTEST_SKIP() << "needs scripts/in-test-network.sh with its avahi-daemon";
        SurfaceSubmixTest::SetUp();
        serviceType = ownServiceType("ks");
    }

    void startLinkedRig()
    {
        startServingRig();
        joinOtherCopy();
    }

    // The surface's system serves the rig once the search ends.
    void startServingRig()
    {
        startSimulator(SimulatorConfig::standard(HubChannelCount::_32, 2));
        SystemSettings settings = timing.settings(folder.path(), port);
        PeerLinkController::Settings peers;
        peers.searchPeriod = 1500ms;
        peers.deviceName = QStringLiteral("surface");
        settings.makePeerLink = peerLinkOnDnsSd(peers, serviceType);
        startSystem(std::move(settings));
        ASSERT_TRUE(waitFor([&] { return rigReady(); }, 20s));
    }

    void joinOtherCopy()
    {
        other = std::make_unique<Copy>(QStringList{
            QStringLiteral("--port"), QString::number(port), QStringLiteral("--search-ms"), QStringLiteral("1500"),
            QStringLiteral("--heartbeat-ms"), QStringLiteral("200"), QStringLiteral("--name"), QStringLiteral("monitor"),
            QStringLiteral("--service-type"), serviceType});
        ASSERT_TRUE(other->started());
        ASSERT_TRUE(waitFor([&] { return other->role() == QStringLiteral("client"); }, 60s));
    }

    void TearDown() override
    {
        other.reset();
        SurfaceSubmixTest::TearDown();
    }

    // Saves the mix shown from the save-mix pop-over under `name`, typed.
    void saveMixAs(const QString& name)
    {
        surface->saveMixButton()->click();
        ASSERT_TRUE(waitFor([&] { return surface->submixActions().saveMixPopup() != nullptr; }));
        ASSERT_TRUE(waitFor([&] { return surface->submixActions().saveMixPopup()->isVisible(); }));
        surface->submixActions().saveMixPopup()->saveButton().click();
        AlertDialog* naming = alert();
        ASSERT_NE(naming, nullptr);
        QTest::keyClicks(naming->textField(), name);
        answer(QStringLiteral("Done"));
    }

    QString serviceType;
    std::unique_ptr<Copy> other;
};

TEST_F(SubmixSharing, TheOtherCopySeesTheNewAndTheDeletedSubmix)
{
    startLinkedRig();
    openSurface();
    saveMixAs(QStringLiteral("Drums"));
    answer(QStringLiteral("No"));
    ASSERT_EQ(workspace->session().submixes.size(), 1u);
    const Submix drums = workspace->session().submixes.front();
    const int hash = int(drums.hashValue());
    EXPECT_TRUE(waitFor([&] { return other->dump().submixes[hash] == QStringLiteral("Drums"); }, 10s));

    ChannelSourcePopup& popup = openChooser(0);
    popup.showSegment(ChannelSourceSegment::submixes);
    ASSERT_EQ(popup.rowCount(), 1);
    qobject_cast<SubmixSelectionCell*>(popup.cellForRow(0))->deleteButton().click();
    EXPECT_TRUE(waitFor([&] { return !other->dump().submixes.count(hash); }, 10s));
}

// The session holds as many submixes as a server takes from its clients when
// the surface's copy, now a client, saves one more: it stays on this copy,
// and its user reads so before being asked to use it.
TEST_F(SubmixSharing, ASubmixTheServerTakesNoMoreOfIsSavedHereAndSaidSo)
{
    startServingRig();
    const Session before = workspace->session();
    const std::uint16_t saved = before.mixer(firstMixer)->createSubmixFromMix(before)->hashValue();
    workspace->modifySession([&](Session& session) {
        for (int n = 0; session.submixes.size() < peer_messages::maximumSubmixesInSession; ++n) {
            const Submix submix({SubmixSlot{InputChannel{std::nullopt, ChannelMode::mono, n % 32},
                                            std::uint8_t(n / 32 % 256), std::uint8_t(n / 8192), 255, false}},
                                QStringLiteral("Kept %1").arg(n));
            if (submix.hashValue() != saved && !session.submix(submix.hashValue()))
                session.submixes.push_back(submix);
        }
    });
    joinOtherCopy();
    ASSERT_TRUE(waitFor([&] { return other->dump().submixes.size() == peer_messages::maximumSubmixesInSession; }, 60s));
    other->command(QStringLiteral("become-server"));
    ASSERT_TRUE(waitFor([&] { return link->peerState() == PeerRole::client(true); }, 60s));
    ASSERT_TRUE(waitFor([&] { return other->isServer(); }));
    // This copy, a server before, holds more than the bound: the notice says the bound and how many.
    workspace->modifySession([&](Session& session) {
        for (int n = 0; session.submixes.size() < 2102; ++n) {
            const Submix submix({SubmixSlot{InputChannel{std::nullopt, ChannelMode::mono, n % 32}, 200,
                                            std::uint8_t(n / 32), 255, false}},
                                QStringLiteral("Beyond %1").arg(n));
            if (submix.hashValue() != saved && !session.submix(submix.hashValue()))
                session.submixes.push_back(submix);
        }
    });
    ASSERT_EQ(workspace->session().submixes.size(), std::size_t(2102));

    openSurface();
    saveMixAs(QStringLiteral("Late"));
    AlertDialog* notice = alert();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->windowTitle(), QStringLiteral("Submix Not Shared"));
    EXPECT_EQ(notice->message(), QStringLiteral("The other copies of Kestrow take at most 2,048 submixes, and this "
                                                "session already holds 2,102. The new submix is saved on this copy only."));
    answer(QStringLiteral("OK"));
    AlertDialog* question = alert();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->windowTitle(), QStringLiteral("Use New Submix?"));
    answer(QStringLiteral("No"));
    const Session after = workspace->session();
    const Submix* late = after.submix(saved);
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late->name, QStringLiteral("Late"));

    // An edit sent after it reaches the server; the submix did not.
    coordinator->inputChannelUpdated(InputChannel{QStringLiteral("After"), ChannelMode::mono, 3});
    ASSERT_TRUE(waitFor([&] { return other->dump().channels[3] == QStringLiteral("After"); }, 30s));
    EXPECT_FALSE(other->dump().submixes.count(int(saved)));
}

} // namespace
} // namespace kestrow::test

namespace kestrow::test {
namespace {

// The miniature of a submix row (60 by 28): bars 2 apart, at most an eighth
// of the width, centred, rising from the bottom by their level.
TEST(SubmixLevels, BarsOfTheRowsMiniature)
{
    struct Case {
        std::vector<std::uint8_t> values;
        qreal width;
        std::vector<qreal> firstXs;
    };
    const Case cases[] = {
        {std::vector<std::uint8_t>(16, 255), 1.75, {1, 4.75, 8.5}},
        {{255, 0, 128, 255}, 7.5, {12, 21.5, 31, 40.5}},
        {{128}, 7.5, {26.25}},
    };
    for (const Case& c : cases) {
        SubmixLevelsView view;
        view.resize(60, 28);
        view.setValues(c.values);
        ASSERT_EQ(view.bars().size(), c.values.size());
        for (std::size_t i = 0; i < c.firstXs.size(); ++i) {
            const QRectF bar = view.bars()[i];
            EXPECT_NEAR(bar.x(), c.firstXs[i], 1e-9) << c.values.size() << " bars, bar " << i;
            EXPECT_NEAR(bar.width(), c.width, 1e-9);
            EXPECT_NEAR(bar.height(), 28.0 * c.values[i] / 255, 1e-4);
            EXPECT_NEAR(bar.bottom(), 28, 1e-9);
        }
    }
}

} // namespace
} // namespace kestrow::test
