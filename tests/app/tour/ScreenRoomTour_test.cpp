#include "KeyboardTour.h"

#include "screens/surface/ButtonCell.h"
#include "screens/surface/ChannelKnobCell.h"
#include "screens/surface/MasterKnobCell.h"
#include "screens/hub/HubSettingsView.h"
#include "screens/hub/MeterView.h"
#include "screens/hub/SlidingPanel.h"
#include "widgets/ConfirmationView.h"
#include "widgets/FittedCaption.h"
#include "widgets/MoveInTitle.h"

#include <QFontInfo>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace kestrow::test {
namespace {

// The window on whatever screen the tour runs on (ctest runs these again on
// screens shorter and narrower than the open mixer's surface needs): opening a
// mixer never makes the window larger than the screen's room or takes it out
// of its maximized state, every control of the surface stands on the screen,
// reached by Tab, and the knobs' titles stay readable wherever the screen has
// the room.
class ScreenRoomTour : public KeyboardTour {
protected:
    enum class Start { maximized, small };

    QRect room() { return window().screen()->availableGeometry(); }

    // The program's window as a window manager leaves it: maximized, or small
    // where a user put it, near the screen's bottom right corner.
    DeviceListScreen& startOnTheScreen(Start start, HubChannelCount channels = HubChannelCount::_32)
    {
        DeviceListScreen& list = startWithMixers(QSize(480, 320), channels);
        if (start == Start::maximized) {
            window().showMaximized();
            EXPECT_TRUE(waitFor([&] { return room().contains(window().frameGeometry()) && window().isMaximized(); }));
        } else {
            const QRect shown = room();
            window().move(shown.right() - 560, shown.bottom() - 400);
        }
        settle();
        return list;
    }

    // Clicks the first mixer's row, as a user opens it.
    ControlSurfaceScreen* clickAMixer(DeviceListScreen& list)
    {
        MixerTable& table = *list.mixerTable();
        const QAbstractItemModel& items = *list.itemModel();
        QModelIndex row;
        for (int section = 0; section < items.rowCount() && !row.isValid(); ++section) {
            const QModelIndex title = items.index(section, 0);
            if (items.rowCount(title) > 0 && items.index(0, 0, title).data(DeviceListItemModel::connectedRole).toBool())
                row = items.index(0, 0, title);
        }
        if (!row.isValid())
            return nullptr;
        const std::uint16_t id = std::uint16_t(row.data(DeviceListItemModel::mixerIdRole).toUInt());
        table.scrollTo(row);
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, table.visualRect(row).center());
        if (!waitFor([&] { return workspace->session().selectedMixerID == id; }))
            return nullptr;
        auto* surface = dynamic_cast<ControlSurfaceScreen*>(detail().screens().front());
        if (!surface || !waitFor([&] { return surface->isVisible() && surface->mixer() && surface->mixer()->id == id; }))
            return nullptr;
        settle();
        return surface;
    }

    // What the window now shows has passed its needs up to the window, and
    // the window has taken the size they ask for.
    static void settle()
    {
        for (int layout = 0; layout < 12; ++layout) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
        QTest::qWait(200);
    }

    // The surface's controls the keys reach, each with its name.
    static std::vector<std::pair<const QWidget*, std::string>> surfaceControls(ControlSurfaceScreen& surface)
    {
        std::vector<std::pair<const QWidget*, std::string>> controls;
        for (int knob = 0; knob < 16; ++knob) {
            const std::string number = std::to_string(knob + 1);
            if (surface.channelKnob(knob).isVisible())
                controls.emplace_back(&surface.channelKnob(knob), "knob " + number);
            if (surface.channelLabel(knob).focusPolicy() & Qt::TabFocus)
                controls.emplace_back(&surface.channelLabel(knob), "knob " + number + "'s label");
        }
        controls.emplace_back(&surface.masterKnob(), "the master knob");
        const std::pair<MixerButton::ButtonType, const char*> buttons[] = {
            {MixerButton::ButtonType::pan, "PAN"},
            {MixerButton::ButtonType::aux, "AUX"},
            {MixerButton::ButtonType::preset, "PRESET"},
            {MixerButton::ButtonType::intercom, "INTERCOM"}};
        for (const auto& [type, name] : buttons)
            controls.emplace_back(&surface.button(type), name);
        return controls;
    }

    // Where a control stands on the screen, in the screen's logical pixels.
    static QRect onScreen(const QWidget& control) { return {control.mapToGlobal(QPoint(0, 0)), control.size()}; }
    QRect inWindow(const QWidget& widget) { return {widget.mapTo(&window(), QPoint(0, 0)), widget.size()}; }

    // Tab from `start` round the window (on the hub screen each of 128
    // channels holds a name field and a switch): the controls it reached.
    static std::set<const QWidget*> reachedByTab(QWidget& start)
    {
        start.setFocus(Qt::TabFocusReason);
        std::set<const QWidget*> reached;
        for (int presses = 0; presses < 600; ++presses) {
            press(Qt::Key_Tab);
            if (!reached.insert(QApplication::focusWidget()).second && QApplication::focusWidget() == &start)
                break;
        }
        return reached;
    }

    void expectEveryControlOnTheScreen(Start start)
    {
        DeviceListScreen& list = startOnTheScreen(start);
        const QSize before = window().size();
        ControlSurfaceScreen* surface = clickAMixer(list);
        ASSERT_NE(surface, nullptr) << "no mixer opened";

        const QRect screen = room();
        EXPECT_TRUE(screen.contains(window().frameGeometry()))
            << "the window at " << window().frameGeometry().x() << "," << window().frameGeometry().y() << " "
            << window().frameGeometry().width() << " x " << window().frameGeometry().height() << " on a screen of "
            << screen.width() << " x " << screen.height();
        if (start == Start::maximized) {
            EXPECT_TRUE(window().isMaximized());
            EXPECT_EQ(window().size(), before) << "a maximized window grew";
        }

        // The knobs' titles shrink past readable only in a window given all the room its screen leaves.
        const QSize inside = screen.size() - (window().frameGeometry().size() - window().size());
        if (window().width() < inside.width() || window().height() < inside.height()) {
            for (int knob = 0; knob < 16; ++knob) {
                const ChannelLabelView& label = surface->channelLabel(knob);
                EXPECT_GE(QFontInfo(label.fittedTitle().font).pixelSize(), ControlSurfaceScreen::readableTitlePixels)
                    << "knob " << knob + 1 << "'s title in a window of " << window().width() << " x "
                    << window().height() << " on a screen with room for " << inside.width() << " x " << inside.height();
            }
        }

        const std::set<const QWidget*> reached = reachedByTab(*list.mixerTable());
        for (const auto& [control, name] : surfaceControls(*surface)) {
            const QRect place = onScreen(*control);
            EXPECT_TRUE(screen.contains(place) && QRect(window().mapToGlobal(QPoint(0, 0)), window().size()).contains(place))
                << name << " at " << place.x() << "," << place.y() << " " << place.width() << " x " << place.height();
            EXPECT_TRUE(reached.contains(control)) << name << " is not reached by Tab";
        }
        // The lowest control, marked as the keys leave it.
        EXPECT_TRUE(tabUntil(&surface->button(MixerButton::ButtonType::intercom)));
    }

    // Every control of the surface stands on the screen, in the window and in
    // the detail's column, clear of the list's, and the keys reach it.
    void expectTheSurfaceOnTheScreen(ControlSurfaceScreen& surface, const std::set<const QWidget*>& reached)
    {
        const QRect column = onScreen(detail());
        for (const auto& [control, name] : surfaceControls(surface)) {
            EXPECT_TRUE(reached.contains(control)) << name << " is not reached by Tab";
            const QRect place = onScreen(*control);
            EXPECT_TRUE(room().contains(place) && column.contains(place)
                        && QRect(window().mapToGlobal(QPoint(0, 0)), window().size()).contains(place))
                << name << " at " << place.x() << "," << place.y() << " " << place.width() << " x " << place.height()
                << " in a column at " << column.x() << "," << column.y() << " " << column.width() << " x "
                << column.height();
        }
    }

    // `widget` stands whole inside each widget it lies in, up to the window.
    static void expectWhole(const QWidget& widget, const std::string& name)
    {
        for (const QWidget* outer = widget.parentWidget(); outer; outer = outer->parentWidget()) {
            const QRect place(widget.mapTo(outer, QPoint(0, 0)), widget.size());
            EXPECT_TRUE(outer->rect().contains(place))
                << name << " at " << place.x() << "," << place.y() << " " << place.width() << " x " << place.height()
                << " in a " << outer->metaObject()->className() << " of " << outer->width() << " x " << outer->height();
            if (outer->isWindow())
                break;
        }
    }

    void expectTheHubsMetersWhole(HubChannelCount count)
    {
        const int channels = count == HubChannelCount::_32 ? 32 : 128;
        DeviceListScreen& list = startOnTheScreen(Start::maximized, count);
        ASSERT_TRUE(waitFor([&] { return list.hubSettingsView()->hubSettingsButton()->isEnabled(); }));
        for (const bool mixerOpen : {false, true}) {
            SCOPED_TRACE(mixerOpen ? "beside an open mixer" : "no mixer open");
            // In one column the mixer stands over the list's column instead of beside it.
            if (mixerOpen && splitView()->isCollapsed())
                break;
            if (mixerOpen) {
                ASSERT_NE(clickAMixer(list), nullptr) << "no mixer opened";
            }
            list.hubSettingsButtonTapped();
            settle();
            auto* hub = qobject_cast<HubSettingsScreen*>(primary().topScreen());
            ASSERT_NE(hub, nullptr);
            const HubSettingsView& view = *hub->hubView();
            const InputChannelsTable& names = *hub->inputChannelsTable();
            for (std::size_t meter = 0; meter < view.meters().size(); ++meter) {
                const std::string number = std::to_string(meter + 1);
                expectWhole(*view.meters()[meter], "meter " + number);
                const FittedCaption& label = *view.meterNumberLabels()[meter];
                expectWhole(label, "meter " + number + "'s number");
                EXPECT_GE(label.contentsRect().height(), QFontMetrics(label.font()).height())
                    << "meter " << number << "'s number cut to its top";
                EXPECT_FALSE(inWindow(label).intersects(inWindow(names)))
                    << "the channel names lie over meter " << number << "'s number";
            }
            EXPECT_GE(hub->inputChannelsTable()->viewport()->height(), InputChannelsTable::rowHeight)
                << "the channel names show no whole row";
            EXPECT_TRUE(room().contains(window().frameGeometry()) && window().isMaximized());
            snap(QStringLiteral("hub"),
                 QStringLiteral("%1-channels%2-on-%3")
                     .arg(channels)
                     .arg(mixerOpen ? QStringLiteral("-beside-a-mixer") : QString())
                     .arg(screenName()));
            primary().pop();
            settle();
        }
    }

    // The confirmation `on` shows now reads whole, in its own font, inside `on`.
    static void expectTheConfirmationWhole(QWidget& on, const QString& text)
    {
        const QList<ConfirmationView*> shown = on.findChildren<ConfirmationView*>(Qt::FindDirectChildrenOnly);
        ASSERT_FALSE(shown.isEmpty()) << "no confirmation " << text.toStdString();
        const ConfirmationView& confirmation = *shown.back();
        EXPECT_EQ(confirmation.text(), text);
        EXPECT_LE(QFontMetricsF(confirmation.font()).horizontalAdvance(text), confirmation.labelFrame().width())
            << text.toStdString() << " in a panel " << confirmation.width() << " wide";
        EXPECT_TRUE(on.rect().contains(confirmation.geometry())) << text.toStdString();
    }

    // A screen that stands for a framed window's room is named for the screen it stands for.
    QString screenName()
    {
        if (const QString name = window().screen()->name(); name.endsWith(QStringLiteral("-framed")))
            return name;
        const QSize screen = window().screen()->size() * window().devicePixelRatio();
        return QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height());
    }
};

// Shown at the size it starts with, the window stands within its screen from
// the launch's first picture on.
TEST_F(ScreenRoomTour, TheWindowStartsOnTheScreen)
{
    makeProgram();
    ASSERT_TRUE(waitFor([&] { return program->hasShell(); }, std::chrono::seconds(40)));
    const auto expectOnTheScreen = [&](const char* when) {
        const QRect frame = window().frameGeometry();
        EXPECT_TRUE(room().contains(frame)) << when << ": the window at " << frame.x() << "," << frame.y() << " "
                                            << frame.width() << " x " << frame.height() << " on a screen of "
                                            << room().width() << " x " << room().height();
    };
    program->show();
    expectOnTheScreen("shown");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    ASSERT_TRUE(waitFor([&] { return program->shell().window().isTransitionComplete(); }));
    expectOnTheScreen("launched");
}

TEST_F(ScreenRoomTour, AMixerOpenedInAMaximizedWindowLeavesItMaximizedWithEveryControlOnTheScreen)
{
    expectEveryControlOnTheScreen(Start::maximized);
    snap(QStringLiteral("control-surface"), QStringLiteral("maximized-on-") + screenName());
}

TEST_F(ScreenRoomTour, AMixerOpenedInASmallWindowKeepsItOnTheScreenWithEveryControlOnIt)
{
    expectEveryControlOnTheScreen(Start::small);
    snap(QStringLiteral("control-surface"), QStringLiteral("started-small-on-") + screenName());
}

// With a mixer open, the list's column shows the hub of 128 channels, then a
// mixer's settings, each at least as wide as its texts need: on every screen
// the window stays maximized, the two columns lie side by side within it, and
// every control of the surface stays on the screen in its own column.
TEST_F(ScreenRoomTour, TheHubAndAMixersSettingsBesideAnOpenMixerLeaveEveryControlOnTheScreen)
{
    DeviceListScreen& list = startOnTheScreen(Start::maximized, HubChannelCount::_128);
    ASSERT_TRUE(waitFor([&] { return list.hubSettingsView()->hubSettingsButton()->isEnabled(); }));
    const QSize before = window().size();
    ControlSurfaceScreen* surface = clickAMixer(list);
    ASSERT_NE(surface, nullptr) << "no mixer opened";

    const std::pair<const char*, std::function<void()>> beside[] = {
        {"hub", [&] { list.hubSettingsButtonTapped(); }},
        {"mixer-settings", [&] { list.showSettings(simulator->mixers().back().id); }}};
    for (const auto& [name, show] : beside) {
        SCOPED_TRACE(name);
        show();
        settle();
        QWidget* shown = primary().topScreen();
        ASSERT_NE(shown, &list);
        EXPECT_TRUE(room().contains(window().frameGeometry()) && window().isMaximized());
        EXPECT_EQ(window().size(), before) << "a maximized window grew";
        const QRect left = onScreen(primary());
        const QRect right = onScreen(detail());
        EXPECT_GE(shown->width(), shown->minimumSizeHint().width()) << "the list's column cuts its screen's texts";
        EXPECT_LT(left.right(), right.left()) << "the columns overlap: the list's ends at " << left.right()
                                              << ", the detail's begins at " << right.left();
        EXPECT_TRUE(room().contains(left) && room().contains(right));
        expectTheSurfaceOnTheScreen(*surface, reachedByTab(*shown));
        snap(QStringLiteral("control-surface"), QStringLiteral("beside-the-%1-on-%2").arg(name, screenName()));
        primary().pop();
        settle();
    }
}

// Beside an open mixer Send Mix and a drag change the list's bar: its column
// keeps its width, so the surface stays where it stood, and the bar's titles
// read whole, as do the confirmations of a sent mix, a reset mix and a saved
// preset, each in its own column.
TEST_F(ScreenRoomTour, SendMixAndADragKeepTheListsColumnAndEveryTextWhole)
{
    DeviceListScreen& list = startOnTheScreen(Start::maximized);
    ControlSurfaceScreen* surface = clickAMixer(list);
    ASSERT_NE(surface, nullptr) << "no mixer opened";
    ASSERT_FALSE(splitView()->isCollapsed());
    const int column = primary().width();
    const QRect surfaceAt = onScreen(*surface);
    const auto expectTheColumnKept = [&](const char* when) {
        settle();
        EXPECT_EQ(primary().width(), column) << when;
        EXPECT_EQ(onScreen(*surface), surfaceAt) << when;
    };
    const MoveInTitle& title = *list.findChild<MoveInTitle*>();
    const auto expectTheTitleWhole = [&](const QString& text) {
        EXPECT_EQ(title.text(), text);
        EXPECT_GE(title.width(), title.widthFor(text)) << text.toStdString();
    };
    const std::uint16_t source = surface->mixer()->id;
    const std::uint16_t other =
        simulator->mixers().front().id == source ? simulator->mixers().back().id : simulator->mixers().front().id;

    list.startSendingMix(source);
    expectTheColumnKept("picking mixers for a mix");
    expectTheTitleWhole(QStringLiteral("Send Mix"));
    snap(QStringLiteral("device-list"), QStringLiteral("send-mix-beside-a-mixer-on-") + screenName());
    const QModelIndexList rows =
        list.itemModel()->match(list.itemModel()->index(0, 0), DeviceListItemModel::mixerIdRole, other, 1,
                                Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_FALSE(rows.isEmpty());
    MixerTable& table = *list.mixerTable();
    table.scrollTo(rows.front());
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, table.visualRect(rows.front()).center());
    ASSERT_TRUE(waitFor([&] { return list.sendMixButton()->isVisible(); }));
    QTest::mouseClick(list.sendMixButton(), Qt::LeftButton);
    expectTheConfirmationWhole(list, QStringLiteral("Mix Sent!"));
    expectTheColumnKept("the mix sent");

    list.mixerTable()->dragBegan();
    expectTheColumnKept("a drag");
    expectTheTitleWhole(QStringLiteral("Drag to Group"));
    snap(QStringLiteral("device-list"), QStringLiteral("drag-beside-a-mixer-on-") + screenName());
    list.mixerTable()->dragEnded();
    expectTheColumnKept("the drag over");

    list.zeroOut(other);
    expectTheConfirmationWhole(list, QStringLiteral("MIX RESET!"));

    QTest::mouseClick(&surface->button(MixerButton::ButtonType::preset), Qt::LeftButton);
    chooseInTheOpenMenu(QStringLiteral("Save"));
    chooseInTheOpenMenu(QStringLiteral("Save Preset 4"));
    expectTheConfirmationWhole(*surface, QStringLiteral("Saved to Preset 4!"));
    // Pictured once shown, if the machine lets the picture be taken before it fades.
    (void)waitFor([&] {
        const auto* shown = surface->findChild<ConfirmationView*>();
        return shown && shown->alpha() >= 0.75;
    });
    snap(QStringLiteral("control-surface"), QStringLiteral("saved-to-preset-beside-the-list-on-") + screenName());
}

// The hub screen alone in the window, then beside an open mixer: its meters
// and the numbers under them show whole (a window manager's frame leaves the
// window less room than the screen's), and the channel names below keep a
// row's room.
TEST_F(ScreenRoomTour, TheHubScreensMetersShowWholeWithOrWithoutAMixerOpen)
{
    expectTheHubsMetersWhole(HubChannelCount::_32);
}

TEST_F(ScreenRoomTour, TheMetersOfAHubOf128ChannelsShowWholeWithOrWithoutAMixerOpen)
{
    expectTheHubsMetersWhole(HubChannelCount::_128);
}

} // namespace
} // namespace kestrow::test
