#pragma once

#include "viewmodel/ChannelSelectionModel.h"
#include "viewmodel/SectionedItemModel.h"
#include "viewmodel/SectionedTableCalculator.h"

#include <variant>

namespace kestrow {

// A row of the knob-source chooser: an input channel or a submix.
using ChannelSourceRow = std::variant<InputChannelSourceRow, SubmixSourceRow>;

// The rows of the list shown: one section. A row is known by its source's
// kind and identifier; its height follows whether it is open.
class ChannelSourceItemModel final : public SectionedItemModel<int, ChannelSourceRow> {
public:
    using SectionedItemModel::SectionedItemModel;

    static std::size_t identity(const ChannelSourceRow& row);
    static bool sameValue(const ChannelSourceRow& a, const ChannelSourceRow& b);

protected:
    QVariant sectionData(const int&, int) const override { return {}; }
    QVariant rowData(const ChannelSourceRow& row, int role) const override;
};

} // namespace kestrow
