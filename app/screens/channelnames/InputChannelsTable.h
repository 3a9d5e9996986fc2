#pragma once

#include "model/InputChannel.h"
#include "screens/channelnames/InputChannelCell.h"
#include "viewmodel/InputChannelsTableControllerProtocol.h"
#include "widgets/AlertDialog.h"
#include "viewmodel/SectionedItemModel.h"
#include "viewmodel/SectionedTableCalculator.h"

#include <QListView>
#include <QPointer>

namespace kestrow {

class InputChannelsControllerDelegate;

// The input channels of all hubs, one section of rows in channel order.
class InputChannelsItemModel final : public SectionedItemModel<int, InputChannel> {
public:
    using SectionedItemModel::SectionedItemModel;

protected:
    QVariant sectionData(const int&, int) const override { return {}; }
    QVariant rowData(const InputChannel& row, int role) const override;
};

// The table in which the user names the hubs' input channels and links
// neighbouring channels as stereo pairs. Every change goes to the coordinator;
// the rows follow the coordinator's announcements.
class InputChannelsTable final : public QListView,
                                 public InputChannelsTableControllerProtocol,
                                 public InputChannelCellDelegate {
    Q_OBJECT
public:
    static constexpr int rowHeight = 52;

    explicit InputChannelsTable(Coordinator& coordinator, QWidget* parent = nullptr);
    ~InputChannelsTable() override;

    void setDelegate(InputChannelsControllerDelegate* delegate) { delegate_ = delegate; }

    // The rows as the session has them now; only what changed is redrawn.
    void reloadData();
    int rowCount() const;
    InputChannelCell* cellForRow(int row) const;
    void scrollToChannel(int channel);

    // Once per installation, on a first hub older than 5.0 without stereo-link sync.
    void showLinkingInfo();
    AlertDialog* linkingInfoAlert() const { return linkingInfo_; }

    void inputChannelChanged(int channelNumber) override;
    void inputChannelCellDidToggleStereo(InputChannelCell& cell) override;
    std::optional<InputChannel> heldChannel(const InputChannelCell& cell) const override;

private:
    void makeMissingCells();
    void refreshCells(int first, int last);
    void nameReturned(InputChannelCell& cell);
    void nameEdited(InputChannelCell& cell);
    void handOver(InputChannelCell& cell, const InputChannel& channel);

    Coordinator& coordinator_;
    InputChannelsControllerDelegate* delegate_;
    InputChannelsItemModel rows_;
    SectionedTableCalculator<int, InputChannel> calculator_;
    QPointer<AlertDialog> linkingInfo_;
};

} // namespace kestrow
