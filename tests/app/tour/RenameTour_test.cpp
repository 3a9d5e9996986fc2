/*
 * Drives the alerts that rename a mixer or a submix, reached from the device list's row menu, the
 * surface's rename button and a submix row, against a simulated hub with two mixers. Each test
 * starts the program, opens its alert and sends key events to the alert's window rather than to
 * the text field, so a letter arrives only if the field holds the keyboard focus. The rename tests
 * then poll the session until it holds the new name, since a closed alert alone does not prove the
 * rename. One test instead keeps the name blank and checks that the alert cannot be confirmed.
 */
#include "screens/channelsource/ChannelSourcePopup.h"
#include "screens/channelsource/SubmixSelectionCell.h"
#include "screens/channelsource/SurfaceSubmixActions.h"
#include "screens/devicelist/DeviceListItemModel.h"
#include "screens/devicelist/DeviceListScreen.h"
#include "screens/surface/ControlSurfaceScreen.h"
#include "screens/surface/SurfaceLabels.h"
#include "shell/PrimaryNavigationController.h"
#include "shell/SecondaryNavigationController.h"
#include "support/OpenAlerts.h"
#include "support/TourFixture.h"
#include "widgets/AlertDialog.h"
#include "widgets/SubmixSelectionActionButton.h"

#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace kestrow::test {
namespace {

// Every rename alert of the running program, opened the way a user opens it,
// and typed into through its window as a keyboard types.
class RenameTour : public Tour {
protected:
    void startWithTwoMixers()
    {
        startSimulator(SimulatorConfig::standard(HubChannelCount::_32, 2));
        startProgram();
        ASSERT_TRUE(waitFor([&] { return allMixersHeard() && workspace->isSessionPopulated(); }));
    }

    // The id comes from the simulator but the name from the session, so nameOf needs a session
    // that already holds that mixer; startWithTwoMixers waits for this.
    std::uint16_t firstMixer() const { return simulator->mixers().front().id; }
    QString nameOf(std::uint16_t id) const { return workspace->session().mixer(id)->name; }

    // Hands the mixer straight to the surface instead of clicking a list row, then shows the
    // detail side and lets events run for a moment so the surface is laid out before it is used.
    ControlSurfaceScreen& openFirstMixer()
    {
        SecondaryNavigationController* detail = splitView()->secondaryNavigationController();
        auto* surface = dynamic_cast<ControlSurfaceScreen*>(detail->screens().front());
        EXPECT_NE(surface, nullptr);
        surface->showMixer(*workspace->session().mixer(firstMixer()));
        splitView()->showDetailScreen(detail);
        QTest::qWait(300);
        return *surface;
    }

    // Space first: on a focused button it would cancel the rename. Then the
    // name, then Return, which confirms it.
    static void typeIntoAlert(AlertDialog* shown, const QString& name)
    {
        // Closing may delete the alert while a key is still being handled; the guarded pointer
        // then turns null instead of dangling.
        const QPointer<AlertDialog> alert(shown);
        ASSERT_TRUE(QTest::qWaitForWindowActive(alert));
        EXPECT_EQ(alert->focusWidget(), alert->textField());
        QWindow* window = alert->windowHandle();
        QTest::keyClick(window, ' ');
        ASSERT_TRUE(alert && alert->isVisible()) << "Space closed the alert";
        // Takes back the space typed above, so the field goes from one space to empty and then
        // holds exactly the name.
        QTest::keyClick(window, Qt::Key_Backspace);
        for (const QChar letter : name)
            QTest::keyClick(window, letter.toLatin1());
        EXPECT_EQ(alert->textField()->text(), name);
        QTest::keyClick(window, Qt::Key_Return);
        // Deleted and hidden both count as closed.
        EXPECT_TRUE(waitFor([&] { return !alert || !alert->isVisible(); }));
    }
};

TEST_F(RenameTour, TheDeviceListsNameActionTakesTheKeyboardAndNamesTheCurrentName)
{
    startWithTwoMixers();
    const QString before = nameOf(firstMixer());
    auto* list = qobject_cast<DeviceListScreen*>(splitView()->primaryNavigationController()->screens().front());
    ASSERT_NE(list, nullptr);
    // The mixers reach the list one diff at a time: the first row is the first
    // mixer only once it is listed.
    ASSERT_TRUE(waitFor([&] {
        const auto& sections = list->tableDiffCalculator()->sectionedValues().sections;
        return !sections.empty() && !sections.front().rows.empty() && sections.front().rows.front().id == firstMixer();
    }));
    // Row 0 of section 0 is the first mixer only because of the wait above. The menu is never
    // shown: its action is triggered directly, and the menu lives until the test ends.
    std::unique_ptr<QMenu> menu(list->makeRowMenu({0, 0}, &window()));
    ASSERT_TRUE(menu);
    QAction* name = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("Name"))
            name = action;
    ASSERT_NE(name, nullptr);
    name->trigger();

    AlertDialog* alert = awaitAlert(QStringLiteral("Current Name: "));
    ASSERT_NE(alert, nullptr);
    // The old name was read before the alert opened, so this compares against what the session
    // held then.
    EXPECT_EQ(alert->message(), QStringLiteral("Current Name: ") + before);
    snap(QStringLiteral("device-list"), QStringLiteral("rename"), {alert});
    typeIntoAlert(alert, QStringLiteral("Wedge 7"));
    EXPECT_TRUE(waitFor([&] { return nameOf(firstMixer()) == QStringLiteral("Wedge 7"); }));
}

TEST_F(RenameTour, TheSurfacesRenameButtonTakesTheKeyboard)
{
    startWithTwoMixers();
    ControlSurfaceScreen& surface = openFirstMixer();
    surface.renameMixerButton()->click();
    AlertDialog* alert = awaitAlert(QStringLiteral("Current Name: ") + nameOf(firstMixer()));
    ASSERT_NE(alert, nullptr);
    typeIntoAlert(alert, QStringLiteral("Side Fill"));
    EXPECT_TRUE(waitFor([&] { return nameOf(firstMixer()) == QStringLiteral("Side Fill"); }));
}

// With a blank name Done shows that it cannot be chosen, in no colour of the
// program's buttons, and Return leaves the alert open; a letter makes it a
// button again.
TEST_F(RenameTour, DoneLooksUnavailableWhileTheNameIsBlank)
{
    startWithTwoMixers();
    ControlSurfaceScreen& surface = openFirstMixer();
    surface.renameMixerButton()->click();
    const QPointer<AlertDialog> alert(awaitAlert(QStringLiteral("Current Name: ") + nameOf(firstMixer())));
    ASSERT_TRUE(alert);
    ASSERT_TRUE(QTest::qWaitForWindowActive(alert));
    QPushButton* done = alertAction(alert, QStringLiteral("Done"));
    ASSERT_NE(done, nullptr);
    // The program's buttons write in green.
    const auto writesGreen = [](QWidget& button) {
        // One pixel is enough: red 40, green 200, blue 60 counts as green, while white and grey
        // fail because their red and blue rise along with their green.
        const QImage picture = button.grab().toImage();
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (const QColor ink = picture.pixelColor(x, y); ink.green() > 150 && ink.red() < 100 && ink.blue() < 100)
                    return true;
        return false;
    };
    QWindow* keys = alert->windowHandle();

    // The field is not cleared between passes. The first pass types nothing and tests the alert as
    // it opened; the second adds three spaces.
    for (const char* blank : {"", "   "}) {
        SCOPED_TRACE(std::string("name \"") + blank + "\"");
        for (const char* letter = blank; *letter; ++letter)
            QTest::keyClick(keys, *letter);
        EXPECT_FALSE(done->isEnabled());
        EXPECT_FALSE(writesGreen(*done));
        QTest::keyClick(keys, Qt::Key_Return);
        // Fatal, because the steps after it still use the alert's window and its button.
        ASSERT_TRUE(alert && alert->isVisible());
    }
    snap(QStringLiteral("control-surface"), QStringLiteral("rename-blank-name"), {alert});
    // The field now holds three spaces and an A, so leading blanks do not keep Done disabled.
    QTest::keyClick(keys, 'A');
    EXPECT_TRUE(done->isEnabled());
    EXPECT_TRUE(writesGreen(*done));
    QTest::keyClick(keys, Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return !alert || !alert->isVisible(); }));
}

TEST_F(RenameTour, TheSubmixRowsRenameTakesTheKeyboard)
{
    startWithTwoMixers();
    ControlSurfaceScreen& surface = openFirstMixer();
    // Every slot starts empty; only the first is filled, and the submix is tied to the opened
    // mixer before it is stored.
    std::vector<std::optional<SubmixSlot>> filled(Submix::maxNumSlots);
    filled[0] = SubmixSlot{InputChannel{std::nullopt, ChannelMode::mono, 0}, 200, 127, 255, false};
    Submix drums(filled, QStringLiteral("Drums"));
    drums.mixerBuiltOn = firstMixer();
    std::atomic<bool> stored{false};
    coordinator->storeNewSubmix(drums, [&](auto) { stored = true; });
    ASSERT_TRUE(waitFor([&] { return stored.load(); }));

    // The store's callback does not show that the surface has caught up, so the click waits until
    // the label offers a selection.
    ASSERT_TRUE(waitFor([&] { return surface.channelLabel(0).showsSelectionArrow(); }));
    QTest::mouseClick(&surface.channelLabel(0), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] {
        // Asked for anew on each poll, since there may be no popup until the click has been
        // handled.
        ChannelSourcePopup* popup = surface.submixActions().sourcePopup();
        return popup && popup->isVisible();
    }));
    ChannelSourcePopup& popup = *surface.submixActions().sourcePopup();
    popup.showSegment(ChannelSourceSegment::submixes);
    QTest::qWait(50);
    auto* row = qobject_cast<SubmixSelectionCell*>(popup.cellForRow(0));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(&row->dropdownButton(), Qt::LeftButton);
    QTest::qWait(50);
    // The cell is looked up again instead of reusing the earlier pointer, so nothing depends on
    // the same cell outliving the dropdown's click.
    qobject_cast<SubmixSelectionCell*>(popup.cellForRow(0))->renameButton().click();

    AlertDialog* alert = awaitAlert(QStringLiteral("Current Name: Drums"));
    ASSERT_NE(alert, nullptr);
    typeIntoAlert(alert, QStringLiteral("Kit"));
    EXPECT_TRUE(waitFor([&] {
        // One local session serves both checks, so the list found non-empty is the one whose front
        // is read.
        const Session session = workspace->session();
        return !session.submixes.empty() && session.submixes.front().name == QStringLiteral("Kit");
    }));
}

} // namespace
} // namespace kestrow::test
