#pragma once

#include "viewmodel/DeviceListModel.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace kestrow {

// The group a mixer dropped on NEW GROUP opens: one above the highest group
// of the connected mixers. Refused, with the reason to show, when no mixer is
// connected or the highest group is already the last a mixer's byte holds.
struct NewGroupNumber {
    std::optional<std::int64_t> group;
    QString refusal;

    static NewGroupNumber after(const DeviceListModel& model);
};

} // namespace kestrow
