/*
 * Decides all five faults for a datagram up front, then applies them in a fixed order: drop,
 * corrupt, truncate, duplicate, reorder. A single slot keeps one datagram between calls until a
 * later process() sends it behind its own output. When nothing more follows, the caller has to
 * call flush(), or that datagram stays in the slot.
 */
#include "FaultInjector.h"

namespace kestrow {

FaultInjector::FaultInjector(std::uint64_t seed, FaultRates rates) : random_(seed), rates_(rates) {}

void FaultInjector::setRates(FaultRates rates)
{
    rates_ = rates;
}

bool FaultInjector::strikes(double rate)
{
    // Drawn whatever the rate, so changing one rate leaves the others' draws alone.
    const double draw = std::uniform_real_distribution<double>(0.0, 1.0)(random_);
    // The draw is at least 0 and below 1, so a rate of 0 never strikes and a rate of 1 does each
    // time.
    return draw < rate;
}

std::vector<Packet> FaultInjector::process(Packet datagram)
{
    ++statistics_.handed;
    const bool drop = strikes(rates_.drop);
    const bool corrupt = strikes(rates_.corrupt);
    const bool truncate = strikes(rates_.truncate);
    const bool duplicate = strikes(rates_.duplicate);
    const bool reorder = strikes(rates_.reorder);

    std::vector<Packet> out;
    if (drop) {
        ++statistics_.dropped;
    } else {
        if (corrupt && !datagram.empty()) {
            ++statistics_.corrupted;
            const int flips = std::uniform_int_distribution<int>(1, 3)(random_);
            for (int i = 0; i < flips; ++i) {
                const std::size_t at = std::uniform_int_distribution<std::size_t>(0, datagram.size() - 1)(random_);
                // The mask is never 0, so each flip really changes the byte it hits.
                datagram[at] ^= static_cast<std::uint8_t>(std::uniform_int_distribution<int>(1, 255)(random_));
            }
        }
        if (truncate && !datagram.empty()) {
            ++statistics_.truncated;
            datagram.resize(std::uniform_int_distribution<std::size_t>(0, datagram.size() - 1)(random_));
        }
        if (duplicate) {
            ++statistics_.duplicated;
            // Copied before the move below empties the datagram.
            out.push_back(datagram);
        }
        out.push_back(std::move(datagram));
    }
    // With A held back, B comes out as B, A. While the slot is taken, a new reorder decision holds
    // nothing back and the waiting datagram is released.
    if (reorder && !out.empty() && !heldBack_) {
        ++statistics_.reordered;
        heldBack_ = std::move(out.back());
        out.pop_back();
    } else if (heldBack_ && !out.empty()) {
        out.push_back(std::move(*heldBack_));
        heldBack_.reset();
    }
    statistics_.sent += out.size();
    return out;
}

std::vector<Packet> FaultInjector::flush()
{
    std::vector<Packet> out;
    if (heldBack_) {
        out.push_back(std::move(*heldBack_));
        heldBack_.reset();
        ++statistics_.sent;
    }
    return out;
}

} // namespace kestrow
