#pragma once

#include "coordinator/DeviceListControllerDelegate.h"
#include "screens/devicelist/HubAndSourcesView.h"
#include "screens/devicelist/NewGroupDropZoneView.h"
#include "screens/devicelist/ServerClientSelectionPopup.h"
#include "screens/devicelist/TextMessagePopup.h"
#include "viewmodel/DeviceListScreenContract.h"
#include "viewmodel/RenameContracts.h"
#include "widgets/ConfirmationView.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;

namespace kestrow {

class AlertDialog;
class DeviceListItemModel;
class MixerDetail;
class MoveInTitle;
class MixerRowAnimations;
class MixerRowDelegate;
class MixerTable;
class ServerClientStatusView;

// The device list's clock; tests shorten it.
struct DeviceListTiming {
    std::chrono::milliseconds identifyRepeat{5000};
    ConfirmationTiming confirmation{};
};

// What the composition root hands the device list beside the coordinator.
struct DeviceListOptions {
    // Where an opened mixer is shown; none until the detail column has its screen.
    MixerDetail* detail = nullptr;
    // The screens the hub button and a row's Settings open; while one is
    // missing its button does nothing and its action is not offered.
    std::function<QWidget*()> makeHubScreen{};
    std::function<QWidget*(const Mixer&)> makeMixerSettings{};
    // The application settings the bar's Settings button opens.
    std::function<QWidget*()> makeAppSettings{};
    ServerClientSelectionPopup::PeerRequests peerRequests{};
    // Who carries out the rows' actions; the coordinator when none is given.
    DeviceListControllerDelegate* delegate = nullptr;
    ConfirmationView::CheckmarkDrawing checkmark{};
    DeviceListTiming timing{};
};

// The primary column's screen: the hub button over a table of every mixer by
// group, the disconnected ones last, live. A user opens a mixer, picks mixers
// to send one mixer's mix to, drags mixers to regroup them, and renames,
// identifies, zeroes out, configures or texts a mixer from its row's menu.
// Everything the hardware hears goes through the coordinator; every action
// names its mixer by id and reads the session's copy when it runs.
class DeviceListScreen final : public QWidget, public DeviceListScreenContract, public RenamesMixerProtocol {
    Q_OBJECT
public:
    DeviceListScreen(Coordinator& coordinator, DeviceListOptions options, QWidget* parent = nullptr);
    ~DeviceListScreen() override;

    void setMixerDetail(MixerDetail* detail) { options_.detail = detail; }

    // The parts a test or the tour drives.
    const MixerRowAnimations& rowAnimations() const { return *rowAnimations_; }
    MixerTable* mixerTable() const { return table_; }
    DeviceListItemModel* itemModel() const { return items_; }
    HubAndSourcesView* hubSettingsView() const { return header_; }
    ServerClientStatusView* serverClientStatusView() const { return status_; }
    QPushButton* textMessageButton() const { return textButton_; }
    QPushButton* settingsButton() const { return settingsButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QPushButton* sendMixButton() const { return sendMixButton_; }
    QLabel* emptyTableImageView() const { return emptyImage_; }
    // The "CREATE GROUP" band over the foot of the list while mixers are dragged.
    NewGroupDropZoneView* newGroupDropZone() const { return newGroupZone_; }
    QString title() const;
    // The role pop-up, made on first use and kept.
    ServerClientSelectionPopup& serverClientSelection();
    // The open text pop-up, if any.
    TextMessagePopup* textMessagePopup() const { return textPopup_; }
    // As wide as the bar of its widest state needs, so that the screen keeps
    // its width as Send Mix or a drag changes the bar; room for the text
    // pop-up whole while it shows.
    QSize minimumSizeHint() const override;

    // A row's menu: "More Actions" (Settings, Identify, Zero Out Mix, Send
    // Text Message), "Send Mix" and, while viewing, "Move to Group" (NEW
    // GROUP, UNGROUP and the other groups, as a drop would) for a connected
    // mixer, and "Name" for every mixer; none outside the rows. The caller
    // owns it.
    QMenu* makeRowMenu(IndexPath path, QWidget* parent);

    // The screen's actions, as the bar, the header, the table and the menus call them.
    void rowSelectionChanged(IndexPath path);
    void handleSelectedRows();
    void goBackToViewingState();
    void textMessageButtonTapped();
    void hubSettingsButtonTapped();
    void settingsButtonTapped();
    void serverClientStatusViewTapped();
    void startSendingMix(std::uint16_t source);
    // The flashing alert, or the one saying the command was not sent.
    AlertDialog* identify(std::uint16_t mixerID);
    void zeroOut(std::uint16_t mixerID);
    void sendTextMessage(std::uint16_t mixerID);
    void showSettings(std::uint16_t mixerID);
    void rename(std::uint16_t mixerID);
    // Drops: onto a group (a section of the table), NEW GROUP (none) or UNGROUP (group 0).
    void regroup(const std::vector<std::uint16_t>& ids, std::optional<std::int64_t> group);
    void newGroup(const std::vector<std::uint16_t>& ids) { regroup(ids, std::nullopt); }

    // DeviceListScreenContract.
    void modelDidChange(const DeviceListModel::Diff& diff) override;
    void stateDidChange(bool changed) override;

    // RenamesMixerProtocol.
    void renameMixer(const Mixer& mixer, std::function<void(const Mixer&)> completion) override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Escape leaves Send Mix as Cancel does.
    void keyPressEvent(QKeyEvent* event) override;
    // The table's keys: Return opens (or picks) the current row, the menu
    // key and Shift+F10 open its menu.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DeviceListControllerDelegate& delegate() const;
    int widestBar() const;
    std::optional<Mixer> sessionMixer(std::uint16_t id) const;
    // The open mixer's row, or the rows picked for a mix.
    std::set<std::uint16_t> highlightedRows() const;
    void pulseRows(const QModelIndex& parent, int first, int last);
    void openMixer(std::uint16_t id);
    void pushScreen(const std::function<QWidget*()>& make);
    void showTable();
    void updateEmptyTableImageView();
    void placeEmptyTableImage();
    void updateFirmwareBadge();
    void updateNewGroupZone();
    QRect newGroupZoneFrame() const;
    void updateBarAndHeader();
    void showHeaderFor(bool hasConnectedHub);
    void confirm(const QString& text);
    void refuse(const QString& reason);
    void showRowMenu(const QPoint& at);
    void addRegroupActions(QMenu& menu, const Mixer& row);
    std::optional<std::uint16_t> currentRowMixer() const;
    void keepCurrentRowOn(std::uint16_t id);
    void keysBackToTheSourceRow();

    Coordinator& coordinator_;
    DeviceListOptions options_;
    std::optional<std::uint16_t> sendMixSource_;
    std::optional<std::uint16_t> selectedMixerID_;   // the open mixer, as this copy's session has it
    HubAndSourcesView* header_;
    MixerTable* table_;
    DeviceListItemModel* items_;
    MixerRowAnimations* rowAnimations_;
    MixerRowDelegate* rows_;
    QLabel* emptyImage_;
    QImage noMixersPicture_;
    // What the label's picture was scaled to, in device pixels and at which ratio.
    QSize fittedPixels_;
    qreal fittedRatio_ = 0;
    MoveInTitle* title_;
    QHBoxLayout* bar_ = nullptr;
    QPushButton* textButton_;
    QPushButton* settingsButton_;
    QPushButton* cancelButton_;
    QPushButton* sendMixButton_;
    ServerClientStatusView* status_;
    ServerClientSelectionPopup* roleChooser_ = nullptr;
    QPointer<TextMessagePopup> textPopup_;
    QPointer<NewGroupDropZoneView> newGroupZone_;
};

} // namespace kestrow
