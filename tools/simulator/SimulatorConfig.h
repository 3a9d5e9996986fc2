#pragma once

#include "FaultInjector.h"
#include "SimulatedFirmwareTransfers.h"
#include "SimulatedHub.h"
#include "SimulatedMixer.h"

#include "model/Firmware.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace kestrow {

// How often the simulated hardware speaks up on its own.
struct SimulatorTiming {
    // Each hub broadcasts its status this often.
    std::chrono::milliseconds hubStatusInterval{1000};
    // A subscribed mixer sends its levels when they change, at most this often.
    std::chrono::milliseconds slowSubscriptionInterval{500};
    std::chrono::milliseconds fastSubscriptionInterval{100};
    // A subscription ends unless renewed within this time.
    std::chrono::milliseconds subscriptionLifetime{30000};
    // The simulator's clock: periodic sends and held-back datagrams wait for it.
    std::chrono::milliseconds tick{10};
};

// Everything a simulator starts from. Hub and mixer ids must all differ.
struct SimulatorConfig {
    // The port bound (with address reuse, so the application on the same
    // machine binds it too) and the destination port; 0 binds a free port.
    quint16 port = 6970;
    QHostAddress destination{QStringLiteral("255.255.255.255")};
    QHostAddress bindAddress{QHostAddress::AnyIPv4};

    std::vector<SimulatedHub> hubs{SimulatedHub{}};
    std::vector<SimulatedMixer> mixers;

    SimulatorTiming timing;
    FaultRates faults;
    // When set, the answers it picks go out as made, whatever the faults.
    std::function<bool(const Packet&)> sparedFromFaults;
    SimulatedFirmwareOptions firmware;
    std::uint64_t seed = 1;

    // A ready rig: `hubCount` chained hubs of `channelCount` channels each with
    // named inputs, and `mixerCount` mixers on `mixerFirmware`, knob k on input k
    // with varied levels, mixer n in group n (modulo 32) fed by hub n (modulo the hubs).
    static SimulatorConfig standard(HubChannelCount channelCount = HubChannelCount::_32, int mixerCount = 4,
                                    Firmware mixerFirmware = Firmware{5, 24}, int hubCount = 1);

    // Why this configuration cannot run (duplicate ids, more than four hubs,
    // a knob on a channel outside 0-127, a submix of more than sixteen slots);
    // empty when it can.
    QStringList problems() const;
};

} // namespace kestrow
