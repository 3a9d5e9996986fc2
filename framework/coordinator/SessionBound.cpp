/*
 * Limits untouched mixers by dropping disconnected ones; the caller adds the newcomer afterwards.
 * An empty list means there was room already, nullopt that none could leave.
 */
#include "coordinator/SessionBound.h"

#include "network/NetworkFilter.h"

#include <algorithm>

namespace kestrow::session_bound {

std::size_t untouchedMixers()
{
    return NetworkFilter::Settings().maximumMixers;
}

std::optional<std::vector<std::uint16_t>> makeRoomForOneMore(Session& session, std::size_t bound)
{
    std::vector<const Mixer*> silent;
    std::size_t untouched = 0;
    for (const Mixer& mixer : session.mixers) {
        if (mixer.touched)
            continue;
        ++untouched;
        if (mixer.connection() == HardwareConnection::disconnected)
            silent.push_back(&mixer);
    }
    if (untouched < bound)
        return std::vector<std::uint16_t>();
    if (silent.empty())
        return std::nullopt;
    // The check above keeps the subtraction from wrapping. With bound 32, 34 untouched and 5
    // silent, 3 leave, so the newcomer makes 32; with 1 silent, the count stays 34.
    const auto leaving = static_cast<std::ptrdiff_t>(std::min(silent.size(), untouched - bound + 1));
    std::partial_sort(silent.begin(), silent.begin() + leaving, silent.end(),
                      [](const Mixer* a, const Mixer* b) { return a->lastResponseTime < b->lastResponseTime; });
    // Erasing can invalidate the pointers in silent, so ids are copied first and each position is
    // looked up anew.
    std::vector<std::uint16_t> left;
    for (auto mixer = silent.begin(); mixer != silent.begin() + leaving; ++mixer)
        left.push_back((*mixer)->id);
    for (const std::uint16_t id : left) {
        if (const std::optional<std::size_t> at = session.mixers.positionOf(id))
            session.mixers.erase(session.mixers.begin() + static_cast<std::ptrdiff_t>(*at));
    }
    return left;
}

} // namespace kestrow::session_bound
