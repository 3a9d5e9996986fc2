#pragma once

#include "FaultInjector.h"
#include "SimulatedFirmwareReceiver.h"
#include "SimulatedMixer.h"

#include "network/packets/Packet.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <vector>

namespace kestrow {

// The mixers' side of firmware transfers.
struct SimulatedFirmwareOptions {
    // Spoil the firmware packets on their way into each mixer, each mixer on
    // its own: a dropped packet is one that mixer missed.
    FaultRates inbound;
    // By mixer id; a mixer not named takes the image as sent.
    std::map<std::uint16_t, SimulatedFirmwareFault> faults;
    // A mixer asks again for a number still missing after this long, and for
    // the rest of the image when the packets stop this long before the end.
    std::chrono::milliseconds repeatRequestsAfter{500};
};

struct SimulatedFirmwareStatistics {
    std::uint64_t packetsHeard = 0;   // firmware packets from the application, retries included
    std::uint64_t retriesHeard = 0;
    std::uint64_t packetsLost = 0;    // packets at least one mixer did not take
    std::uint64_t requestsSent = 0;   // missed-sequence answers
};

// Every mixer's firmware receiver, the inbound faults, and the 0x76 answers.
// Not thread-safe by itself.
class SimulatedFirmwareTransfers {
public:
    using Clock = std::chrono::steady_clock;

    SimulatedFirmwareTransfers(SimulatedFirmwareOptions options, std::uint64_t seed);

    // Start, data and retry packets (0x67, 0x65) of 48 bytes.
    static bool isFirmwarePacket(const Packet& datagram);
    // The answer of a mixer: 0x76, its id, and the code in bytes 3-4.
    static Packet response(std::uint16_t mixerId, std::uint16_t code);
    // An answer that ends a mixer's transfer (received, or how it failed), not a missed number.
    static bool isCompletion(const Packet& answer);

    // One firmware packet to all the addressed mixers; returns their answers.
    std::vector<Packet> receive(const Packet& datagram, const std::vector<SimulatedMixer*>& mixers,
                                Clock::time_point now);
    // Held-back packets and repeated requests that fall due.
    std::vector<Packet> advance(const std::vector<SimulatedMixer*>& mixers, Clock::time_point now);
    // The mixer rebooted: it runs the version it took, if any.
    void reboot(SimulatedMixer& mixer);

    // None before the mixer heard a firmware packet.
    const SimulatedFirmwareReceiver* receiver(std::uint16_t mixerId) const;
    SimulatedFirmwareStatistics statistics() const { return statistics_; }

private:
    struct Inbound {
        FaultInjector faults;
        SimulatedFirmwareReceiver receiver;
    };

    Inbound& inboundOf(std::uint16_t mixerId);
    void answer(std::uint16_t mixerId, const std::vector<std::uint16_t>& codes, std::vector<Packet>& out);

    SimulatedFirmwareOptions options_;
    std::uint64_t seed_;
    std::map<std::uint16_t, Inbound> inbound_;
    SimulatedFirmwareStatistics statistics_;
};

} // namespace kestrow
