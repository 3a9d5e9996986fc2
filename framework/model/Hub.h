#pragma once

#include "model/Firmware.h"
#include "model/HardwareConnection.h"
#include "model/HubReceivablePacket.h"
#include "model/HubSendablePacket.h"
#include "model/ProductType.h"

#include <QColor>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace kestrow {

// The number of input channels a hub carries; the raw value is the count.
enum class HubChannelCount { _0 = 0, _16 = 16, _32 = 32, _64 = 64, _128 = 128 };

constexpr int rawValue(HubChannelCount count) { return static_cast<int>(count); }
std::optional<HubChannelCount> hubChannelCountFromRaw(std::int64_t raw);
// The code of the status response: 0 = 16, 1 = 32, 2 = 64, 3 = 128; every other
// byte (0xFF included) means no channels.
HubChannelCount hubChannelCountFromByte(std::uint8_t byte);
std::uint8_t byteValue(HubChannelCount count);

enum class HubSamplingRate : std::uint8_t {
    kHz441 = 0, kHz48 = 1, kHz882 = 2, kHz96 = 3, kHz1764 = 4, kHz192 = 5,
    invalid = 6, noClock = 7, mismatch = 0xFF,
};
std::optional<HubSamplingRate> hubSamplingRateFromRaw(std::uint8_t raw);
QString titleString(HubSamplingRate rate);

enum class HubInputSelect : std::uint8_t { inputA = 1, inputB = 2, KBUS = 3 };
std::optional<HubInputSelect> hubInputSelectFromRaw(std::uint8_t raw);
QString titleString(HubInputSelect input);

enum class HubClockStatus : std::uint8_t { unlocked = 0, locked = 1 };
std::optional<HubClockStatus> hubClockStatusFromRaw(std::uint8_t raw);
QString titleString(HubClockStatus status);

// The clock-source byte of the status response: bits 1-7 and bit 0.
struct HubClockSource {
    std::uint8_t inputA = 0;
    std::uint8_t inputB = 0;

    static constexpr HubClockSource fromByte(std::uint8_t byte)
    {
        return {static_cast<std::uint8_t>(byte >> 1), static_cast<std::uint8_t>(byte & 1u)};
    }
    // The byte of the hub settings packet.
    constexpr std::uint8_t toByte() const { return static_cast<std::uint8_t>((inputA << 1) | inputB); }

    friend constexpr bool operator==(const HubClockSource&, const HubClockSource&) = default;
};

// One meter light.
enum class HubMeterLedState : std::uint8_t { off = 0, blue = 1, green = 2, yellow = 3, red = 4 };
std::optional<HubMeterLedState> hubMeterLedStateFromRaw(std::uint8_t raw);
QColor color(HubMeterLedState state);
// The bar height as a fraction of full height; off keeps a small visible bar.
double heightRatio(HubMeterLedState state);

struct HubMeterLeds {
    using State = HubMeterLedState;
    State state = State::off;

    friend constexpr bool operator==(const HubMeterLeds&, const HubMeterLeds&) = default;
};

// The hub's sixteen meter lights: light k shows channel k of the selected page.
struct HubMeter {
    using LEDS = HubMeterLeds;
    std::array<LEDS, 16> LED{};

    friend constexpr bool operator==(const HubMeter&, const HubMeter&) = default;
};

// Which groups of fields differ between two hub records, for the hub screen.
struct HubDiff {
    bool idChanged = false;
    bool channelCountChanged = false;
    bool connectionChanged = false;
    bool statsChanged = false;
    bool meterChanged = false;
    bool selectedMetersChanged = false;

    bool hasAnyChanges() const
    {
        return idChanged || channelCountChanged || connectionChanged || statsChanged || meterChanged
            || selectedMetersChanged;
    }
};

// One hub of the chain. Writing the connection, temperature, sampling rate,
// input or clock status keeps the display texts in `stats` up to date.
class Hub {
public:
    using ChannelCount = HubChannelCount;
    using SamplingRate = HubSamplingRate;
    using InputSelect = HubInputSelect;
    using ClockStatus = HubClockStatus;
    using ClockSource = HubClockSource;
    using Meter = HubMeter;
    using Diff = HubDiff;
    using ReceivablePacket = HubReceivablePacket;
    using RxPacket = HubReceivablePacket;
    using SendablePacket = HubSendablePacket;

    // Hub firmware below this is old: it keeps no channel names, links differ.
    static constexpr Firmware v5_FW_MIN_VERSION{5, 0};

    double lastResponseTime;                     // seconds since 1970
    ChannelCount channelCount = ChannelCount::_0;
    Meter meter;
    // Display texts: temperature, sampling rate, input, clock status. They are
    // written only by the setters below, so a fresh hub shows four empty texts.
    std::array<QString, 4> stats;
    ClockSource clockSource;
    std::uint8_t positionInHubChain = 0;         // 0 = first; also its slot in the session
    std::uint8_t selectedMeters = 0;             // the channel page the meter shows
    std::optional<Firmware> firmware;
    std::array<std::uint8_t, 8> channelLinks{};  // entry k: links of channels 16k+1..16k+16
    std::uint16_t id = 0;
    ProductType productType = ProductType::hub();

    Hub();

    HardwareConnection connection() const { return connection_; }
    // Going disconnected clears the meter and the texts, every time.
    void setConnection(HardwareConnection connection);

    std::uint8_t temperature() const { return temperature_; }
    void setTemperature(std::uint8_t celsius);
    SamplingRate samplingRate() const { return samplingRate_; }
    void setSamplingRate(SamplingRate rate);
    InputSelect inputSelect() const { return inputSelect_; }
    void setInputSelect(InputSelect input);
    ClockStatus clockStatus() const { return clockStatus_; }
    void setClockStatus(ClockStatus status);

    // The session channel numbers this hub covers: the channels of the hubs
    // ahead of it in `hubs` (chain order) come first. 0...0 for a hub with no
    // channels or a position past the list.
    struct ChannelRange {
        std::int64_t first = 0;
        std::int64_t last = 0;
        constexpr bool contains(std::int64_t channel) const { return channel >= first && channel <= last; }
        friend constexpr bool operator==(const ChannelRange&, const ChannelRange&) = default;
    };
    ChannelRange channelRange(const std::vector<Hub>& hubs) const;

    // Firmware 5.3 and newer keep the input channel names in the hub.
    bool storesChannelNames() const;

    Diff diffed(const Hub& other) const;

    // A hub is identified by its device id alone.
    friend bool operator==(const Hub& a, const Hub& b) { return a.id == b.id; }

private:
    HardwareConnection connection_ = HardwareConnection::disconnected;
    std::uint8_t temperature_ = 0;
    SamplingRate samplingRate_ = SamplingRate::invalid;
    InputSelect inputSelect_ = InputSelect::inputA;
    ClockStatus clockStatus_ = ClockStatus::unlocked;
};

} // namespace kestrow

template <>
struct std::hash<kestrow::Hub> {
    std::size_t operator()(const kestrow::Hub& hub) const noexcept { return std::hash<std::uint16_t>{}(hub.id); }
};
