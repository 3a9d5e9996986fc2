/*
 * Drives the program against a simulated hub with 32 channels and two mixers, and saves pictures
 * for a person to judge. The checks only establish that each screen has reached the state worth
 * picturing; no pixel is compared. The fixture brings the window up with the mixers already heard,
 * and each test then opens its own screen, waits for its content and takes its pictures.
 */
#include "screens/devicelist/DeviceListItemModel.h"
#include "screens/devicelist/DeviceListScreen.h"
#include "screens/devicelist/HubAndSourcesView.h"
#include "screens/devicelist/MixerTable.h"
#include "screens/firmware/InstallOverlay.h"
#include "screens/hub/HubSettingsScreen.h"
#include "screens/surface/ControlSurfaceScreen.h"
#include "screens/surface/SurfaceLabels.h"
#include "shell/PrimaryNavigationController.h"
#include "shell/SecondaryNavigationController.h"
#include "support/TourFixture.h"
#include "support/WidgetDrag.h"
#include "widgets/ConfirmationView.h"

#include <QLabel>
#include <QMenu>
#include <QMimeData>

namespace kestrow::test {
namespace {

// What must stay readable on a desktop, pictured in a 1366 x 768 window: the
// hub screen's numbers, statistics and page buttons, the saved-preset message
// and the install box over the surface's labels, and the caption a dragged
// mixer points at. The same tour runs again on a screen of ratio 2.
class LegibilityTour : public Tour {
protected:
    static constexpr QSize desktop{1366, 768};

    void SetUp() override
    {
        Tour::SetUp();
        startSimulator(SimulatorConfig::standard(HubChannelCount::_32, 2));
        startProgram(desktop);
        ASSERT_TRUE(waitFor([&] { return allMixersHeard(); }));
    }

    // Reads the first screen of the primary column's stack, which must be the device list because
    // the cast is dereferenced unchecked. A hub screen opened over it is found with topScreen()
    // instead.
    DeviceListScreen& deviceList() const
    {
        return *dynamic_cast<DeviceListScreen*>(splitView()->primaryNavigationController()->screens().front());
    }

    // Relies on SetUp having waited for the mixers: the session's lookup returns a pointer that is
    // dereferenced here without a check.
    ControlSurfaceScreen& openFirstMixer()
    {
        SecondaryNavigationController* detail = splitView()->secondaryNavigationController();
        auto* surface = dynamic_cast<ControlSurfaceScreen*>(detail->screens().front());
        surface->showMixer(*workspace->session().mixer(simulator->mixers().front().id));
        splitView()->showDetailScreen(detail);
        QTest::qWait(400);
        return *surface;
    }
};

TEST_F(LegibilityTour, HubNumbersStatisticsAndPageButtons)
{
    ASSERT_TRUE(waitFor([&] { return workspace->totalNumOfInputChannels() == 32; }));
    deviceList().hubSettingsButtonTapped();
    auto* hub = dynamic_cast<HubSettingsScreen*>(splitView()->primaryNavigationController()->topScreen());
    ASSERT_NE(hub, nullptr);
    // The last statistics label is the one waited for, so the first picture isn't taken while it
    // is still blank.
    ASSERT_TRUE(waitFor([&] { return !hub->hubView()->statsLabels().back()->text().isEmpty(); }));
    QTest::qWait(600);
    snap(QStringLiteral("hub"), QStringLiteral("legible-first-page"));
    // The wide size comes first because the window already stands at 1366 x 768; the second pass
    // is then a real resize back, giving legible-2560x1080 and then legible-1366x768.
    for (const QSize size : {QSize(2560, 1080), desktop}) {
        window().resize(size);
        QTest::qWait(400);
        snap(QStringLiteral("hub"), QStringLiteral("legible-%1x%2").arg(size.width()).arg(size.height()));
    }
}

TEST_F(LegibilityTour, MessagesOverTheSurfacesLabels)
{
    ControlSurfaceScreen& surface = openFirstMixer();
    // Gives the sixteen labels text, Vox 1 to Vox 16, for the message and the install box to lie
    // over.
    for (int knob = 0; knob < 16; ++knob)
        surface.channelLabel(knob).setTitle(QStringLiteral("Vox %1").arg(knob + 1));
    QTest::mouseClick(&surface.button(MixerButton::ButtonType::preset), Qt::LeftButton);
    for (const QString& entry : {QStringLiteral("Save"), QStringLiteral("Save Preset 1")}) {
        ASSERT_TRUE(waitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        const QList<QAction*> actions = menu->actions();
        const auto found = std::ranges::find_if(actions, [&](QAction* action) { return action->text() == entry; });
        ASSERT_NE(found, actions.end()) << entry.toStdString();
        (*found)->trigger();
        // Closed before the next pass, which takes whatever menu is the active popup and would
        // otherwise look for Save Preset 1 in this one.
        menu->close();
    }
    // Waits for the message at opacity 0.75, a value a double holds exactly, so the equality can
    // succeed.
    ASSERT_TRUE(waitFor([&] {
        const auto* message = surface.findChild<ConfirmationView*>();
        return message && message->alpha() == 0.75;
    }));
    snap(QStringLiteral("control-surface"), QStringLiteral("saved-to-preset-1"));

    // The message must be gone first, or it would show in the install box's picture as well.
    ASSERT_TRUE(waitFor([&] { return surface.findChild<ConfirmationView*>() == nullptr; }));
    auto* overlay = new InstallOverlay(&surface);
    QTest::qWait(100);
    snap(QStringLiteral("firmware-install"), QStringLiteral("overlay-over-labels"));
    delete overlay;
}

// The drag's picture drawn where the window system holds it, under the pointer on NEW GROUP.
TEST_F(LegibilityTour, ADraggedMixerOverNewGroup)
{
    DeviceListScreen& list = deviceList();
    MixerTable& table = *list.mixerTable();
    // The model is a tree: the top level holds sections, and a mixer is a child row of its
    // section.
    const QModelIndex firstSection = list.itemModel()->index(0, 0);
    const QModelIndex dragged = list.itemModel()->index(0, 0, firstSection);
    const QRect row = table.visualRect(dragged);
    const MixerTable::DragPicture picture = table.dragPicture({dragged}, row.center());
    table.dragBegan();
    WidgetDrag drag(window(), std::unique_ptr<QMimeData>(list.itemModel()->mimeData({dragged})));
    QWidget* target = list.hubSettingsView()->newGroupButton();
    ASSERT_TRUE(waitFor([&] { return target->isVisible(); }));
    const QPoint pointer = target->mapTo(&window(), target->rect().center());
    drag.moveTo(pointer);
    QTest::qWait(300);
    // The grab holds only the window's own widgets, so the drag picture is painted on afterwards.
    QPixmap shown = window().grab();
    QPainter painter(&shown);
    painter.setOpacity(0.8);
    // Subtracting the hot spot puts the grabbed point under the pointer: with the pointer at (200,
    // 700) and a hot spot of (150, 20), the picture's corner lands at (50, 680).
    painter.drawPixmap(pointer - picture.hotSpot, picture.pixmap);
    painter.end();
    keep(QStringLiteral("device-list"), QStringLiteral("drag-over-new-group"), shown.toImage());
    drag.moveTo(QPoint(1, 1));
    table.dragEnded();
}

} // namespace
} // namespace kestrow::test
