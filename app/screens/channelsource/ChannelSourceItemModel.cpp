/*
 * Tells the list's diff which source rows are the same and which have changed, and gives the view
 * the height of each row.
 */
#include "screens/channelsource/ChannelSourceItemModel.h"

#include <QSize>

namespace kestrow {

// Input channels get even numbers and submixes odd ones, so the two kinds cannot collide: channel
// 3 gives 6, and a submix with hash 3 gives 7.
std::size_t ChannelSourceItemModel::identity(const ChannelSourceRow& row)
{
    if (const auto* input = std::get_if<InputChannelSourceRow>(&row))
        return std::size_t(input->channel.channelNumber) * 2;
    return std::size_t(std::get<SubmixSourceRow>(row).submix.hashValue()) * 2 + 1;
}

bool ChannelSourceItemModel::sameValue(const ChannelSourceRow& a, const ChannelSourceRow& b)
{
    // This must come first: std::get below throws when the other row is of a different kind.
    if (a.index() != b.index())
        return false;
    if (const auto* input = std::get_if<InputChannelSourceRow>(&a)) {
        const auto& other = std::get<InputChannelSourceRow>(b);
        return input->numberText == other.numberText && input->nameText == other.nameText
               && input->isCurrentSource == other.isCurrentSource;
    }
    const auto& submix = std::get<SubmixSourceRow>(a);
    const auto& other = std::get<SubmixSourceRow>(b);
    return submix.submix.name == other.submix.name && submix.mixValues == other.mixValues
           && submix.infoText == other.infoText && submix.isCurrentSource == other.isCurrentSource
           && submix.isExpanded == other.isExpanded;
}

QVariant ChannelSourceItemModel::rowData(const ChannelSourceRow& row, int role) const
{
    if (role != Qt::SizeHintRole)
        return {};
    // Input rows have no open state, so they always take the normal height.
    const auto* submix = std::get_if<SubmixSourceRow>(&row);
    const double height = submix && submix->isExpanded ? ChannelSelectionModel::expandedRowHeight
                                                       : ChannelSelectionModel::rowHeight;
    return QSize(0, int(height));
}

} // namespace kestrow
