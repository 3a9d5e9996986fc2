#pragma once

#include "SimulatedFirmwareTransfers.h"
#include "SimulatedHub.h"
#include "SimulatedMixer.h"
#include "SimulatorConfig.h"

#include "network/LevelsRequestType.h"
#include "network/packets/Packet.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace kestrow {

// The hardware's side of the protocol, without sockets or threads: it takes
// the application's datagrams and the passing of time, changes the hubs and
// mixers, and returns the datagrams they send. Not thread-safe by itself.
class SimulatedHardware {
public:
    using Clock = std::chrono::steady_clock;

    SimulatedHardware(std::vector<SimulatedHub> hubs, std::vector<SimulatedMixer> mixers, SimulatorTiming timing,
                      Clock::time_point now = Clock::now(), SimulatedFirmwareOptions firmware = {},
                      std::uint64_t seed = 1);

    // Whether a datagram has the type and length of a packet the application
    // sends to hardware. Everything else (our own answers included) is not
    // for the hardware to read.
    static bool isApplicationPacket(const Packet& datagram);

    // Applies one datagram from the application; returns the answers.
    std::vector<Packet> receive(const Packet& datagram, Clock::time_point now);
    // What falls due by `now`: hub status, levels of subscribed mixers that changed.
    std::vector<Packet> advance(Clock::time_point now);

    const std::vector<SimulatedHub>& hubs() const { return hubs_; }
    const std::vector<SimulatedMixer>& mixers() const { return mixers_; }
    const SimulatedFirmwareTransfers& firmware() const { return firmware_; }
    SimulatedHub* findHub(std::uint16_t id);
    SimulatedMixer* findMixer(std::uint16_t id);

    // A change made on the device itself (a performer turning a knob): a
    // subscribed mixer reports it with its next levels. False for an unknown id.
    bool updateMixer(std::uint16_t id, const std::function<void(SimulatedMixer&)>& change);
    bool updateHub(std::uint16_t id, const std::function<void(SimulatedHub&)>& change);
    void addMixer(SimulatedMixer mixer);
    bool removeMixer(std::uint16_t id);
    // The hubs send their status at the next advance, whatever the interval.
    void hubStatusNow();
    // The names responses of one hub's channels, as for a names request.
    std::vector<Packet> inputChannelNames(std::uint16_t hubId) const;

    // The subscription a mixer holds at `now`, if any.
    std::optional<LevelsRequestResponseType> subscription(std::uint16_t mixerId, Clock::time_point now) const;

private:
    struct Subscription {
        LevelsRequestResponseType type;
        bool newFormat;
        Clock::time_point expires;
        Clock::time_point lastSent;
        bool changed = false;
    };

    // Runs `change` on a mixer and lets its subscription and status pages know
    // what changed.
    void changeMixer(SimulatedMixer& mixer, const std::function<void(SimulatedMixer&)>& change);
    void answerLevelsRequest(SimulatedMixer& mixer, const Packet& request, Clock::time_point now,
                             std::vector<Packet>& out);
    void applySetParameter(SimulatedMixer& mixer, const Packet& datagram, std::vector<Packet>& out);
    Packet levels(SimulatedMixer& mixer, bool newFormat);
    // Every mixer the id addresses: one, or all for 0xFFFF; never a silent one.
    std::vector<SimulatedMixer*> addressedMixers(std::uint16_t id);
    int firstChannel(const SimulatedHub& hub) const;
    std::array<QString, 128> systemInputNames() const;
    bool hubSharesWidths() const;

    std::vector<SimulatedHub> hubs_;
    std::vector<SimulatedMixer> mixers_;
    SimulatorTiming timing_;
    SimulatedFirmwareTransfers firmware_;
    Clock::time_point nextHubStatus_;
    std::map<std::uint16_t, Subscription> subscriptions_;
    // The page whose byte each mixer's next levels answer carries.
    std::map<std::uint16_t, int> nextStatusPage_;
};

} // namespace kestrow
