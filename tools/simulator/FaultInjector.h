#pragma once

#include "network/packets/Packet.h"

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

namespace kestrow {

// The chance, 0 to 1, that each fault strikes one outgoing datagram.
struct FaultRates {
    double drop = 0.0;        // never sent
    double duplicate = 0.0;   // sent twice
    double reorder = 0.0;     // held back and sent after the next one
    double truncate = 0.0;    // cut to a random shorter length, possibly empty
    double corrupt = 0.0;     // one to three random bytes flipped

    friend bool operator==(const FaultRates&, const FaultRates&) = default;
};

struct FaultStatistics {
    std::uint64_t handed = 0;       // datagrams handed to the injector
    std::uint64_t sent = 0;         // datagrams that came out, duplicates included
    std::uint64_t dropped = 0;
    std::uint64_t duplicated = 0;
    std::uint64_t reordered = 0;
    std::uint64_t truncated = 0;
    std::uint64_t corrupted = 0;
};

// Spoils outgoing datagrams at chosen rates. Every datagram draws the same
// number of decisions from one seeded generator, so the same seed and the same
// datagrams give the same faults.
class FaultInjector {
public:
    explicit FaultInjector(std::uint64_t seed, FaultRates rates = {});

    void setRates(FaultRates rates);
    FaultRates rates() const { return rates_; }

    // What goes on the wire for one datagram: nothing, it alone, it twice, or
    // it followed by a datagram held back earlier.
    std::vector<Packet> process(Packet datagram);
    // Releases a datagram held back for reordering that nothing has followed.
    std::vector<Packet> flush();

    FaultStatistics statistics() const { return statistics_; }

private:
    bool strikes(double rate);

    std::mt19937_64 random_;
    FaultRates rates_;
    std::optional<Packet> heldBack_;
    FaultStatistics statistics_;
};

} // namespace kestrow
