#pragma once

#include "screens/channelnames/InputChannelsTable.h"
#include "screens/channelsource/ChannelSourcePopup.h"
#include "screens/channelsource/SurfaceSubmixActions.h"
#include "screens/devicelist/DeviceListItemModel.h"
#include "screens/devicelist/DeviceListScreen.h"
#include "screens/devicelist/MixerTable.h"
#include "screens/hub/HubSettingsScreen.h"
#include "screens/surface/ControlSurfaceScreen.h"
#include "screens/surface/SurfaceLabels.h"
#include "shell/PrimaryNavigationController.h"
#include "shell/SecondaryNavigationController.h"
#include "support/TourFixture.h"

#include <QMenu>

#include <algorithm>
#include <optional>
#include <set>
#include <string>

namespace kestrow::test {

// The program from the keyboard alone: every key goes where the focus is, as
// a user's would.
class KeyboardTour : public Tour {
protected:
    DeviceListScreen& startWithMixers(QSize windowSize = QSize(1024, 768),
                                      HubChannelCount channels = HubChannelCount::_32)
    {
        startSimulator(SimulatorConfig::standard(channels, 2));
        startProgram(windowSize);
        window().activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window()));
        EXPECT_TRUE(waitFor([&] { return allMixersHeard(); }));
        auto* list = dynamic_cast<DeviceListScreen*>(primary().screens().front());
        EXPECT_NE(list, nullptr);
        // The list takes the session's changes a moment later: the arrows
        // reach a mixer's row once it shows there, connected, and no section
        // is left without rows.
        EXPECT_TRUE(waitFor([&] {
            const QAbstractItemModel& items = *list->itemModel();
            for (int section = 0; section < items.rowCount(); ++section) {
                if (items.rowCount(items.index(section, 0)) == 0)
                    return false;
            }
            const std::set<std::uint16_t> shown = connectedRows(items);
            const std::vector<SimulatedMixer> simulated = simulator->mixers();
            return std::all_of(simulated.begin(), simulated.end(),
                               [&](const SimulatedMixer& mixer) { return shown.count(mixer.id) == 1; });
        })) << "rows:" << rowsShown(*list->itemModel());
        list->setFocus();
        return *list;
    }

    // Each section's title and its rows, for a failure's message.
    static std::string rowsShown(const QAbstractItemModel& items)
    {
        std::string shown;
        for (int section = 0; section < items.rowCount(); ++section) {
            const QModelIndex title = items.index(section, 0);
            shown += " [" + title.data().toString().toStdString() + ":";
            for (int row = 0; row < items.rowCount(title); ++row) {
                const QModelIndex at = items.index(row, 0, title);
                shown += " " + at.data(DeviceListItemModel::mixerIdRole).toString().toStdString()
                    + (at.data(DeviceListItemModel::connectedRole).toBool() ? "" : " (not connected)");
            }
            shown += "]";
        }
        return shown;
    }

    // The mixers whose rows the list shows connected, in every section.
    static std::set<std::uint16_t> connectedRows(const QAbstractItemModel& items)
    {
        std::set<std::uint16_t> connected;
        for (int section = 0; section < items.rowCount(); ++section) {
            const QModelIndex title = items.index(section, 0);
            for (int row = 0; row < items.rowCount(title); ++row) {
                const QModelIndex at = items.index(row, 0, title);
                if (at.data(DeviceListItemModel::connectedRole).toBool())
                    connected.insert(std::uint16_t(at.data(DeviceListItemModel::mixerIdRole).toUInt()));
            }
        }
        return connected;
    }

    PrimaryNavigationController& primary() const { return *splitView()->primaryNavigationController(); }
    SecondaryNavigationController& detail() const { return *splitView()->secondaryNavigationController(); }

    // A key as the user presses it: to the open menu, else to the focused widget.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* target = QApplication::activePopupWidget();
        if (!target)
            target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr) << "no widget has the keys";
        QTest::keyClick(target, key, modifiers);
        QCoreApplication::processEvents();
    }

    // The entry `text` of the menu open now, chosen.
    static void chooseInTheOpenMenu(const QString& text)
    {
        ASSERT_TRUE(waitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        for (QAction* action : menu->actions()) {
            if (action->text() == text) {
                menu->close();
                action->trigger();
                return;
            }
        }
        FAIL() << "no menu entry " << text.toStdString();
    }

    // Tab (or Shift+Tab) until `target` has the keys; false after a round of presses without.
    static bool tabUntil(const QWidget* target, Qt::Key key = Qt::Key_Tab)
    {
        for (int presses = 0; presses < 60 && QApplication::focusWidget() != target; ++presses)
            press(key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        return QApplication::focusWidget() == target;
    }

    static std::optional<std::uint16_t> currentMixer(const DeviceListScreen& list)
    {
        const QModelIndex current = list.mixerTable()->currentIndex();
        if (!current.isValid() || !current.parent().isValid())
            return std::nullopt;
        return std::uint16_t(current.data(DeviceListItemModel::mixerIdRole).toUInt());
    }

    // Down from wherever the current row is to the next mixer's row.
    static std::uint16_t downToAMixer(const DeviceListScreen& list)
    {
        for (int presses = 0; presses < 4; ++presses) {
            press(Qt::Key_Down);
            if (const std::optional<std::uint16_t> id = currentMixer(list))
                return *id;
        }
        ADD_FAILURE() << "the arrows reach no mixer";
        return 0;
    }

    // The hub screen's channel names, opened from the list, once it has a
    // row for each of the hub's 32 channels.
    InputChannelsTable& openChannelNames(DeviceListScreen& list)
    {
        EXPECT_TRUE(waitFor([&] { return list.hubSettingsView()->hubSettingsButton()->isEnabled(); }));
        list.hubSettingsButtonTapped();
        auto* hub = qobject_cast<HubSettingsScreen*>(primary().topScreen());
        EXPECT_NE(hub, nullptr);
        InputChannelsTable& names = *hub->inputChannelsTable();
        EXPECT_TRUE(waitFor([&] { return names.rowCount() == 32 && names.cellForRow(31); }));
        return names;
    }

    // The source chooser of knob `knob`, opened with a click on its label; null when none opens.
    static ChannelSourcePopup* clickChooserOpen(ControlSurfaceScreen& surface, int knob)
    {
        ChannelLabelView& label = surface.channelLabel(knob);
        if (!waitFor([&] { return label.isVisible() && label.showsSelectionArrow(); }))
            return nullptr;
        QTest::mouseClick(&label, Qt::LeftButton);
        const auto shown = [&] {
            const ChannelSourcePopup* chooser = surface.submixActions().sourcePopup();
            return chooser && chooser->isVisible();
        };
        return waitFor(shown) ? surface.submixActions().sourcePopup() : nullptr;
    }

    // A mixer's surface, opened from the list's keys.
    ControlSurfaceScreen* openAMixer()
    {
        downToAMixer(startWithMixers());
        press(Qt::Key_Return);
        return dynamic_cast<ControlSurfaceScreen*>(splitView()->secondaryNavigationController()->screens().front());
    }
};

} // namespace kestrow::test
