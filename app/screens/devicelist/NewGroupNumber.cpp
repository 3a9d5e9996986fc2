/*
 * Picks the number for a new group, or gives a refusal text and no number.
 */
#include "screens/devicelist/NewGroupNumber.h"

namespace kestrow {

NewGroupNumber NewGroupNumber::after(const DeviceListModel& model)
{
    const std::vector<std::int64_t> groups = model.groups();
    if (groups.empty())
        return {std::nullopt, QStringLiteral("No mixer is connected, so there is no group to start a new one after.")};
    // Relies on groups() being in ascending order: 1, 2 and 5 give 6.
    const std::int64_t next = groups.back() + 1;
    if (!Mixer::groupsOfOneByte.contains(next))
        return {std::nullopt, QStringLiteral("Group %1 is the last group a mixer can hold.").arg(groups.back())};
    return {next, {}};
}

} // namespace kestrow
