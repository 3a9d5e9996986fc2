/*
 * Walks the device list of a running program through its states and takes pictures of it, all
 * filed under the name device-list. Three of the tests first start a simulated rig; the last runs
 * without one. Two of them use startSystem() to write settings to the store, then stopSystem(), so
 * that the program launched afterwards has to read them back. As the program works asynchronously,
 * changes are mostly awaited with waitFor() before a check or a picture. The shared helpers find
 * the list screen and turn a mixer's id into its current place in the table.
 */
#include "support/TourFixture.h"

#include "persistence/AppSettingsDataControllerProtocol.h"
#include "composition/StoreWaitWindow.h"
#include "screens/appsettings/AppSettingsScreen.h"
#include "screens/devicelist/DeviceListItemModel.h"
#include "screens/devicelist/DeviceListScreen.h"
#include "screens/devicelist/MixerTable.h"
#include "screens/devicelist/ServerClientStatusView.h"
#include "screens/devicelist/TextMessagePopup.h"
#include "shell/PrimaryNavigationController.h"
#include "support/OpenAlerts.h"
#include "support/StoreWriteLock.h"
#include "support/WidgetDrag.h"
#include "widgets/ToggleSwitch.h"
#include "widgets/BarButtonBadge.h"
#include "widgets/MoveInTitle.h"

#include <QPushButton>

#include <QLabel>
#include <QMenu>
#include <QPointer>

#include <algorithm>
#include <cstdlib>

namespace kestrow::test {
namespace {

// The device list of the running program, and its stops.
class DeviceListTour : public Tour {
protected:
    // Takes the bottom screen of the primary stack, so it finds the list even while another screen
    // lies on top of it. The cast gives null if that screen is of another type.
    DeviceListScreen* deviceList() const
    {
        return qobject_cast<DeviceListScreen*>(splitView()->primaryNavigationController()->screens().front());
    }

    // Searches the sections as they stand now, so a path is good only until the list regroups or
    // reorders; take it afresh after such a change. An id that is in no section gives {-1, -1}.
    IndexPath pathOf(std::uint16_t id) const
    {
        const auto& sections = deviceList()->tableDiffCalculator()->sectionedValues().sections;
        for (int s = 0; s < int(sections.size()); ++s) {
            for (int r = 0; r < int(sections[std::size_t(s)].rows.size()); ++r) {
                if (sections[std::size_t(s)].rows[std::size_t(r)].id == id)
                    return {s, r};
            }
        }
        return {-1, -1};
    }
};

// A hub, four mixers in two groups and one that went silent; then picking
// mixers for a mix, a row's menu, the text pop-up and the role chooser.
TEST_F(DeviceListTour, DeviceList)
{
    SimulatorConfig config = SimulatorConfig::standard(HubChannelCount::_32, 5);
    // One entry for each of the five mixers, in their order: the first two go to group 0, the
    // other three to group 3. The loop below indexes this array by mixer, so it must be as long as
    // the rig is large.
    const std::uint8_t groups[] = {0, 0, 3, 3, 3};
    for (std::size_t i = 0; i < config.mixers.size(); ++i)
        config.mixers[i].group = groups[i];
    config.mixers[0].name = QStringLiteral("Vocals");
    config.mixers[1].name = QStringLiteral("Guitar");
    config.mixers[2].name = QStringLiteral("Drums");
    config.mixers[3].name = QStringLiteral("Bass");
    config.mixers[4].name = QStringLiteral("Keys");
    startSimulator(config);
    startProgram();
    ASSERT_TRUE(waitFor([&] { return allMixersHeard(); }));
    const std::uint16_t silent = config.mixers[4].id;
    simulator->removeMixer(silent);
    // Each poll takes a new session and keeps it in a local while the mixer's pointer is in use.
    // The mixer must still be known but marked disconnected; one missing from the session does not
    // end the wait.
    ASSERT_TRUE(waitFor([&] {
        const Session session = workspace->session();
        const Mixer* gone = session.mixer(silent);
        return gone && gone->connection() == HardwareConnection::disconnected;
    }));
    DeviceListScreen* list = deviceList();
    ASSERT_NE(list, nullptr);
    // rowCount() without a parent counts top-level rows, so the 3 is not the number of mixers, of
    // which there are five.
    ASSERT_TRUE(waitFor([&] { return list->itemModel()->rowCount() == 3; }));
    ASSERT_TRUE(waitFor([&] { return list->hubSettingsView()->currentState() == HubAndSourcesView::State::viewing; }));
    snap(QStringLiteral("device-list"), QStringLiteral("groups"));

    list->startSendingMix(config.mixers[0].id);
    ASSERT_TRUE(waitFor([&] { return list->sendMixButton()->isVisible(); }));
    list->rowSelectionChanged(pathOf(config.mixers[2].id));
    list->rowSelectionChanged(pathOf(config.mixers[3].id));
    // The title slides in, so the picture waits until its animation has stopped.
    ASSERT_TRUE(waitFor([&] {
        return list->findChild<MoveInTitle*>()->transition().state() == QAbstractAnimation::Stopped;
    }));
    snap(QStringLiteral("device-list"), QStringLiteral("selecting"));
    list->goBackToViewingState();
    ASSERT_TRUE(waitFor([&] { return !list->sendMixButton()->isVisible(); }));

    // The test owns this menu, and the submenus fetched from its actions below are used only while
    // it lives.
    std::unique_ptr<QMenu> menu(list->makeRowMenu(pathOf(config.mixers[1].id), &window()));
    ASSERT_TRUE(menu);
    MixerTable& table = *list->mixerTable();
    const QRect row = table.visualRect(list->itemModel()->indexOf(pathOf(config.mixers[1].id)));
    // visualRect() answers in the viewport's coordinates, so the viewport, not the table, maps the
    // point to the screen. popup() returns at once, where exec() would block the test until the
    // menu closed.
    menu->popup(table.viewport()->mapToGlobal(row.center()));
    QMenu* more = menu->actions().front()->menu();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.get()));
    more->popup(menu->mapToGlobal(QPoint(menu->width(), 0)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(more));
    snap(QStringLiteral("device-list"), QStringLiteral("row-menu"), {menu.get(), more});
    more->hide();
    QMenu* regroup = menu->actions()[2]->menu();
    ASSERT_NE(regroup, nullptr);
    // Opened by hand at the menu's right edge, level with its third action. The first submenu
    // needed no such offset, as its action is at the top.
    regroup->popup(menu->mapToGlobal(QPoint(menu->width(), menu->actionGeometry(menu->actions()[2]).top())));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(regroup));
    snap(QStringLiteral("device-list"), QStringLiteral("row-menu-move-to-group"), {menu.get(), regroup});
    regroup->hide();
    menu->hide();

    list->sendTextMessage(config.mixers[1].id);
    QTest::keyClicks(list->textMessagePopup()->textView(), QStringLiteral("Soundcheck in five"));
    snap(QStringLiteral("device-list"), QStringLiteral("text"));
    // A QPointer turns null when its object is destroyed, so the wait below ends only once the
    // pop-up is deleted, not merely hidden.
    QPointer<TextMessagePopup> text = list->textMessagePopup();
    text->closeTextMessagePopUp();
    ASSERT_TRUE(waitFor([&] { return !text; }));

    QTest::mouseClick(list->serverClientStatusView(), Qt::LeftButton);
    ServerClientSelectionPopup& chooser = list->serverClientSelection();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chooser));
    snap(QStringLiteral("device-list"), QStringLiteral("role"), {&chooser});
    chooser.hide();

    // Back from the settings while newer mixer firmware waits.
    AppSettingsModel settings = workspace->globalSettings().value_or(AppSettingsModel());
    // Only this flag is changed; the other values are those in force, or the model's defaults if
    // there are no settings yet.
    settings.mixerFirmwareUpdateAvailable = true;
    workspace->setGlobalSettings(settings);
    QTest::mouseClick(list->settingsButton(), Qt::LeftButton);
    auto* stack = splitView()->primaryNavigationController();
    // The settings must be on top before pop() is called, or it would act on the list itself.
    ASSERT_TRUE(waitFor([&] { return stack->topScreen() != list; }));
    stack->pop();
    ASSERT_TRUE(waitFor([&] { return stack->topScreen() == list && list->isVisible(); }));
    snap(QStringLiteral("device-list"), QStringLiteral("badge"));

    // A mixer dragged over group 3, then over the band that opens a new group.
    MixerTable& dragTable = *list->mixerTable();
    const QModelIndex dragged = list->itemModel()->indexOf(pathOf(config.mixers[0].id));
    // The drag is simulated, so the table is told of its start and end by hand; dragEnded() at the
    // bottom pairs with this call.
    dragTable.dragBegan();
    // The model's mimeData() hands over a new object that the caller owns, which passes on to the
    // drag here.
    WidgetDrag drag(window(), std::unique_ptr<QMimeData>(list->itemModel()->mimeData({dragged})));
    ASSERT_TRUE(waitFor([&] { return list->newGroupDropZone() && list->newGroupDropZone()->alpha() == NewGroupDropZoneView::restingAlpha; }));
    const QRect drums = dragTable.visualRect(list->itemModel()->indexOf(pathOf(config.mixers[2].id)));
    // The drag takes its positions in the window's coordinates, hence the mapping from the
    // viewport here and from the zone below.
    drag.moveTo(dragTable.viewport()->mapTo(&window(), drums.center()));
    snap(QStringLiteral("device-list"), QStringLiteral("drop-marker"));
    NewGroupDropZoneView* zone = list->newGroupDropZone();
    drag.moveTo(zone->mapTo(&window(), zone->rect().center()));
    ASSERT_TRUE(waitFor([&] { return zone->alpha() == NewGroupDropZoneView::highlightedAlpha; }));
    snap(QStringLiteral("device-list"), QStringLiteral("new-group-zone"));
    drag.moveTo(QPoint(1, 1));
    dragTable.dragEnded();
}

// With waiting mixer firmware stored, the Settings button carries its badge
// from the launch on, in its top right corner and clear of its title; then the
// text pop-up's refusal.
TEST_F(DeviceListTour, TheBadgeFromLaunchAndTheTextRefusal)
{
    startSimulator(SimulatorConfig::standard(HubChannelCount::_32, 2));
    startSystem();
    // The optional is dereferenced on the next line, so it must hold a value first.
    ASSERT_TRUE(waitFor([&] { return workspace->globalSettings().has_value(); }));
    AppSettingsModel stored = *workspace->globalSettings();
    stored.mixerFirmwareUpdateAvailable = true;
    workspace->globalSettingsController()->update({stored});
    // The system is stopped before the program starts, so the badge seen below comes from the
    // store and not from a change made while the program runs.
    stopSystem();

    startProgram(QSize(1024, 768));
    DeviceListScreen* list = deviceList();
    QPushButton& settings = *list->settingsButton();
    ASSERT_TRUE(waitFor([&] { return badge(settings) && badge(settings)->isVisible(); }));
    const BarButtonBadge& shown = *badge(settings);
    // The box is in the button's coordinates: its right edge should lie at the button's width and
    // its top at 0, each within half a pixel.
    const QRectF box = shown.boxInButton();
    EXPECT_NEAR(box.right(), settings.width(), 0.5);
    EXPECT_NEAR(box.top(), 0, 0.5);
    // The button's own picture holds the title, not the badge beside it: the
    // title is what differs from the background.
    const QImage title = settings.grab().toImage();
    const QColor background = title.pixelColor(0, 0);
    // Stays -1 if no pixel stands out. The assertion after the loops then fails, where the
    // comparison with the badge would have passed on a blank picture.
    int titleRight = -1;
    for (int y = 0; y < title.height(); ++y) {
        for (int x = 0; x < title.width(); ++x) {
            const QColor shown = title.pixelColor(x, y);
            // Adds up the differences of the three colour channels. On a background of (20, 20,
            // 20), a pixel of (40, 40, 40) gives 60 and is passed over, while (41, 40, 40) gives
            // 61 and counts as title.
            if (std::abs(shown.red() - background.red()) + std::abs(shown.green() - background.green())
                    + std::abs(shown.blue() - background.blue()) > 60)
                titleRight = std::max(titleRight, x);
        }
    }
    ASSERT_GT(titleRight, 0);
    // The scan counts device pixels and the box logical ones: at a ratio of 2, column 120 lies at
    // 60.
    EXPECT_LT(titleRight / title.devicePixelRatio(), box.left());
    snap(QStringLiteral("device-list"), QStringLiteral("badge-at-launch"));

    list->textMessageButtonTapped();
    QPointer<TextMessagePopup> text = list->textMessagePopup();
    ASSERT_TRUE(text);
    ASSERT_TRUE(waitFor([&] { return !text->transition(); }));
    QTest::keyClicks(text->textView(), QString(13, QLatin1Char(' ')) + QLatin1Char('a'));
    QTest::qWait(100);
    snap(QStringLiteral("device-list"), QStringLiteral("text-refusal"));
}

// The store is held by another program while the program starts beside the
// rig: a window says which file and why, and that Kestrow starts once it can,
// and nothing is sent meanwhile. Once the other program lets go the program
// starts by itself: the list shows the stored mixers, the Settings button the
// stored badge and the settings screen the stored switches, and a switch
// flipped then changes that one setting alone.
TEST_F(DeviceListTour, AProgramStartedOnAHeldStoreWaitsThenShowsEverythingStored)
{
    using namespace std::chrono_literals;
    startSimulator(SimulatorConfig::standard(HubChannelCount::_32, 4));
    startSystem();
    ASSERT_TRUE(waitFor([&] { return workspace->isSessionPopulated() && allMixersHeard(); }));
    AppSettingsModel stored;
    stored.getNamesFromDevices = false;
    stored.syncMixerLinksWithSources = false;
    stored.keepScreenFromDimming = false;
    stored.mixerFirmwareUpdateAvailable = true;
    workspace->changeGlobalSettings(stored);
    ASSERT_TRUE(workspace->saveSession());
    // The store's background work has to finish before the system stops, so that the next program
    // finds the settings and mixers written.
    system->store().waitForBackgroundTasks();
    stopSystem();
    // Drops what the first system sent, so that the check for no packets below speaks of the
    // waiting program alone.
    simulator->clearReceivedPackets();

    // Held in an optional so that reset() can release the lock in the middle of the test.
    std::optional<StoreWriteLock> otherProgram(std::in_place, folder);
    makeProgram();
    program->show();
    ASSERT_TRUE(waitFor([&] { return program->waitWindow() && program->waitWindow()->isVisible(); }, 20s));
    StoreWaitWindow& waiting = *program->waitWindow();
    EXPECT_TRUE(waiting.reason().contains(QDir::toNativeSeparators(folder.filePath(QStringLiteral("KestrowModel.sqlite")))))
        << waiting.reason().toStdString();
    EXPECT_TRUE(waiting.reason().contains(QStringLiteral("Another program is using")));
    // A widget has the focus only in an active window, so the check also passes where the window
    // system has not activated this one.
    EXPECT_TRUE(waiting.quitButton()->hasFocus() || !waiting.isActiveWindow());
    EXPECT_FALSE(program->hasShell());
    EXPECT_TRUE(simulator->receivedPackets().empty()) << "sent before the store was read";
    otherProgram.reset();

    // A fatal failure inside the helper returns only from the helper; this wrapper makes it end
    // the test too.
    ASSERT_NO_FATAL_FAILURE(awaitProgramWindow(QSize(1024, 768)));
    // The wait window is gone by now, so the reference `waiting` must not be used from here on.
    EXPECT_EQ(program->waitWindow(), nullptr);
    ASSERT_TRUE(waitFor([&] { return program->shell().window().isTransitionComplete(); }));
    DeviceListScreen* list = deviceList();
    ASSERT_NE(list, nullptr);
    // Sums the rows over all sections, so the count does not depend on how the mixers are grouped.
    const auto rowsShown = [&] {
        std::size_t rows = 0;
        for (const auto& section : list->tableDiffCalculator()->sectionedValues().sections)
            rows += section.rows.size();
        return rows;
    };
    EXPECT_TRUE(waitFor([&] { return rowsShown() == 4 && !list->emptyTableImageView()->isVisible(); }));
    QPushButton& settingsButton = *list->settingsButton();
    EXPECT_TRUE(waitFor([&] { return badge(settingsButton) && badge(settingsButton)->isVisible(); }));
    snap(QStringLiteral("device-list"), QStringLiteral("after-the-wait"));

    QTest::mouseClick(&settingsButton, Qt::LeftButton);
    auto* stack = splitView()->primaryNavigationController();
    auto* settings = qobject_cast<AppSettingsScreen*>(stack->topScreen());
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(waitFor([&] { return settings->isVisible(); }));
    EXPECT_FALSE(settings->screenLockSwitch()->isOn());
    EXPECT_FALSE(settings->syncLinksSwitch()->isOn());

    QTest::mouseClick(settings->screenLockSwitch(), Qt::LeftButton);
    ASSERT_TRUE(settings->screenLockSwitch()->isOn());
    // The whole model is compared, not just the flipped flag, so a switch that wrote back defaults
    // for the other settings would fail here.
    AppSettingsModel expected = stored;
    expected.keepScreenFromDimming = true;
    std::optional<AppSettingsModel> written;
    // An early answer may predate the write, so each poll asks the store again. The inner wait
    // lets the callback deliver its value before the comparison, and an empty answer never equals
    // the expected model.
    ASSERT_TRUE(waitFor([&] {
        bool answered = false;
        workspace->globalSettingsController()->fetchSettings([&](std::optional<AppSettingsModel> value) {
            written = value;
            answered = true;
        });
        waitFor([&] { return answered; });
        return written == expected;
    })) << "every other stored setting is kept";
}

// No hardware on the network: the first thing a new user sees.
TEST_F(DeviceListTour, EmptyAtTheDefaultSize)
{
    startProgram(QSize(1024, 768));
    DeviceListScreen* list = deviceList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitFor([&] { return list->emptyTableImageView()->isVisible(); }));
    snap(QStringLiteral("device-list"), QStringLiteral("empty"));
}

} // namespace
} // namespace kestrow::test
