#pragma once

#include "model/Firmware.h"
#include "model/Hub.h"
#include "network/packets/Packet.h"

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace kestrow {

// One simulated hub. Status codes are kept as the raw bytes the hub sends, so
// a test can make it send codes outside the tables too.
struct SimulatedHub {
    // From this firmware on a hub stores input channel names and reports them.
    static constexpr Firmware storesNamesMinimumFirmware{5, 3};

    std::uint16_t id = 0x0001;
    std::uint8_t positionInHubChain = 0;
    HubChannelCount channelCount = HubChannelCount::_32;
    Firmware firmware{5, 3};
    std::uint8_t temperature = 35;
    std::array<std::uint8_t, 16> meters{};   // light states 0-4
    std::uint8_t samplingRate = static_cast<std::uint8_t>(HubSamplingRate::kHz48);
    std::uint8_t inputSelect = static_cast<std::uint8_t>(HubInputSelect::inputA);
    std::uint8_t clockStatus = static_cast<std::uint8_t>(HubClockStatus::locked);
    std::uint8_t clockSource = 0;
    std::array<std::uint8_t, 8> channelLinks{};   // byte k: channels 16k+1 to 16k+16
    std::uint8_t selectedMeters = 0;
    // Names of the hub's own channels, its first channel first; missing
    // entries are unnamed.
    std::vector<QString> inputNames;

    // Steps through the meters' light states at each status report.
    int meterPhase = 0;

    bool identifying = false;
    // An unplugged hub: it hears nothing and sends nothing.
    bool silent = false;

    int channelCountValue() const { return rawValue(channelCount); }
    bool storesChannelNames() const { return firmware >= storesNamesMinimumFirmware; }

    // Moves the meters one step, like signal on the inputs, so that a hub screen
    // has something to show: each meter rises and falls through 0-4, out of step
    // with its neighbours.
    void stepMeters();
    // Hub settings packet (0x6F): clock source, links, meter page, identify.
    void applySettings(const Packet& datagram);
    // Channel-name packet (0x63): one block of names. `firstChannel` is the
    // system-wide number of this hub's first channel.
    void applyChannelNames(const Packet& datagram, int firstChannel);
};

} // namespace kestrow
