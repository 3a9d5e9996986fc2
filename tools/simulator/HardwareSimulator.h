#pragma once

#include "FaultInjector.h"
#include "SimulatedHub.h"
#include "SimulatedMixer.h"
#include "SimulatorConfig.h"

#include "network/LevelsRequestType.h"
#include "network/packets/Packet.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestrow {

// One datagram the simulated hardware took from the application.
struct ReceivedPacket {
    std::chrono::steady_clock::time_point at;
    Packet bytes;

    std::uint16_t deviceId() const;   // bytes 0-1
    std::uint8_t type() const;        // byte 2
};

struct SimulatorStatistics {
    std::uint64_t received = 0;        // application packets taken
    std::uint64_t ownEchoes = 0;       // our own datagrams heard back and ignored
    std::uint64_t notForHardware = 0;  // other datagrams ignored (our answers by type, odd lengths)
    FaultStatistics faults;            // what went out
};

// A hub and its mixers on a UDP socket, speaking the hardware's side of the
// protocol: the fixture of the end-to-end tests and of trial runs.
//
// Threads: the socket and a timer live on the simulator's own thread, started
// by start() and joined by stop(), so the simulator needs no event loop of its
// caller. Every other member may be called from any thread; the simulated
// state sits behind one lock, and what the inspectors return are copies.
//
// It binds the configured port with address reuse and broadcasts to the
// configured destination (255.255.255.255 by default), like the hardware: run
// it only inside a private network namespace (scripts/in-test-network.sh).
class HardwareSimulator {
public:
    explicit HardwareSimulator(SimulatorConfig config);
    ~HardwareSimulator();   // stops

    HardwareSimulator(const HardwareSimulator&) = delete;
    HardwareSimulator& operator=(const HardwareSimulator&) = delete;

    // Binds the socket and starts answering. False, with errorString(), when
    // the configuration has problems or the port cannot be bound.
    bool start();
    // Closes the socket and joins the thread; the state stays inspectable and
    // a later start() carries on from it.
    void stop();
    bool isRunning() const;
    QString errorString() const;
    // The bound port (the configured one, or the free one chosen for port 0).
    quint16 port() const;

    // Inspection: copies of the current state.
    std::vector<SimulatedHub> hubs() const;
    std::optional<SimulatedHub> hub(std::uint16_t id) const;
    std::vector<SimulatedMixer> mixers() const;
    std::optional<SimulatedMixer> mixer(std::uint16_t id) const;
    std::optional<LevelsRequestResponseType> subscription(std::uint16_t mixerId) const;
    // Every application packet taken, oldest first (the last 10000).
    std::vector<ReceivedPacket> receivedPackets() const;
    void clearReceivedPackets();
    SimulatorStatistics statistics() const;
    // A mixer's side of the firmware transfers; none before it heard one.
    std::optional<SimulatedFirmwareReceiver> firmwareReceiver(std::uint16_t mixerId) const;
    SimulatedFirmwareStatistics firmwareStatistics() const;

    // Acting as the hardware itself: changes made on the devices. A changed
    // mixer that holds a subscription reports itself at the next tick. False
    // when no device has the id. `change` runs under the simulator's lock, so
    // it must not call the simulator.
    bool updateMixer(std::uint16_t id, const std::function<void(SimulatedMixer&)>& change);
    bool updateHub(std::uint16_t id, const std::function<void(SimulatedHub&)>& change);
    // A mixer plugged in or pulled out. Adding an id that exists replaces it.
    void addMixer(SimulatedMixer mixer);
    bool removeMixer(std::uint16_t id);
    // The hubs send their status at the next tick; the hub with `hubId` sends
    // its input names as if asked.
    void sendHubStatusNow();
    void sendInputChannelNames(std::uint16_t hubId);

    // Faults on everything sent from now on.
    void setFaultRates(FaultRates rates);
    FaultRates faultRates() const;

private:
    struct Private;
    std::unique_ptr<Private> d_;
};

} // namespace kestrow
