/*
 * Decodes the hub's raw bytes into enums, supplies their display texts, colours and bar heights,
 * and keeps the hub record consistent. Most raw decoders return nullopt for an unknown value,
 * while the channel count code falls back to no channels. The setters store a decoded value and
 * rewrite its text in stats, so the two stay in step while the hub is connected. Channel ranges
 * are worked out from the whole chain on each call and are not stored.
 */
#include "model/Hub.h"


#include <QDateTime>

#include <algorithm>

namespace kestrow {

std::optional<HubChannelCount> hubChannelCountFromRaw(std::int64_t raw)
{
    for (const HubChannelCount count : {HubChannelCount::_0, HubChannelCount::_16, HubChannelCount::_32,
                                        HubChannelCount::_64, HubChannelCount::_128}) {
        if (rawValue(count) == raw)
            return count;
    }
    return std::nullopt;
}

HubChannelCount hubChannelCountFromByte(std::uint8_t byte)
{
    // _0 is left out of the candidates because it is the fallback; code 0x00 means 16 channels,
    // not none.
    for (const HubChannelCount count :
         {HubChannelCount::_16, HubChannelCount::_32, HubChannelCount::_64, HubChannelCount::_128}) {
        if (byteValue(count) == byte)
            return count;
    }
    return HubChannelCount::_0;
}

std::uint8_t byteValue(HubChannelCount count)
{
    switch (count) {
    case HubChannelCount::_16:
        return 0x00;
    case HubChannelCount::_32:
        return 0x01;
    case HubChannelCount::_64:
        return 0x02;
    case HubChannelCount::_128:
        return 0x03;
    case HubChannelCount::_0:
        break;
    }
    // 0xFF lies outside the four codes, so hubChannelCountFromByte turns it back into _0.
    return 0xFF;
}

std::optional<HubSamplingRate> hubSamplingRateFromRaw(std::uint8_t raw)
{
    // The named rates run without a gap from 0 to 7, so one comparison covers them; 0xFF stands
    // apart, and 8 to 254 are refused before the cast.
    if (raw <= static_cast<std::uint8_t>(HubSamplingRate::noClock) || raw == 0xFF)
        return static_cast<HubSamplingRate>(raw);
    return std::nullopt;
}

QString titleString(HubSamplingRate rate)
{
    switch (rate) {
    case HubSamplingRate::kHz441:
        return QStringLiteral("44.1 kHz");
    case HubSamplingRate::kHz48:
        return QStringLiteral("48 kHz");
    case HubSamplingRate::kHz882:
        return QStringLiteral("88.2 kHz");
    case HubSamplingRate::kHz96:
        return QStringLiteral("96 kHz");
    case HubSamplingRate::kHz1764:
        return QStringLiteral("176.4 kHz");
    case HubSamplingRate::kHz192:
        return QStringLiteral("192 kHz");
    case HubSamplingRate::invalid:
        return QStringLiteral("Invalid Rate");
    case HubSamplingRate::noClock:
        return QStringLiteral("No Clock");
    case HubSamplingRate::mismatch:
        // Leaving the switch for the last return also covers a value outside the enum, and having
        // no default lets the compiler warn when a new rate is not handled.
        break;
    }
    return QStringLiteral("Mismatched");
}

std::optional<HubInputSelect> hubInputSelectFromRaw(std::uint8_t raw)
{
    if (raw >= 1 && raw <= 3)
        return static_cast<HubInputSelect>(raw);
    return std::nullopt;
}

QString titleString(HubInputSelect input)
{
    switch (input) {
    case HubInputSelect::inputA:
        return QStringLiteral("Input A");
    case HubInputSelect::inputB:
        return QStringLiteral("Input B");
    case HubInputSelect::KBUS:
        break;
    }
    return QStringLiteral("KBus Input");
}

std::optional<HubClockStatus> hubClockStatusFromRaw(std::uint8_t raw)
{
    if (raw <= 1)
        return static_cast<HubClockStatus>(raw);
    return std::nullopt;
}

QString titleString(HubClockStatus status)
{
    return status == HubClockStatus::locked ? QStringLiteral("Locked") : QStringLiteral("Unlocked");
}

std::optional<HubMeterLedState> hubMeterLedStateFromRaw(std::uint8_t raw)
{
    if (raw <= static_cast<std::uint8_t>(HubMeterLedState::red))
        return static_cast<HubMeterLedState>(raw);
    return std::nullopt;
}

QColor color(HubMeterLedState state)
{
    switch (state) {
    case HubMeterLedState::blue:
        return QColor::fromRgbF(0, 0, 1, 1);
    case HubMeterLedState::green:
        return QColor::fromRgbF(0, 1, 0, 1);
    case HubMeterLedState::yellow:
        return QColor::fromRgbF(1, 1, 0, 1);
    case HubMeterLedState::red:
        return QColor::fromRgbF(1, 0, 0, 1);
    case HubMeterLedState::off:
        break;
    }
    return QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1);
}

double heightRatio(HubMeterLedState state)
{
    switch (state) {
    case HubMeterLedState::blue:
        return 0.25;
    case HubMeterLedState::green:
        return 0.5;
    case HubMeterLedState::yellow:
        return 0.75;
    case HubMeterLedState::red:
        return 1.0;
    case HubMeterLedState::off:
        break;
    }
    return 0.025;
}

// Starting at the present time makes a new hub count as just heard from; dividing by 1000.0 keeps
// the milliseconds.
Hub::Hub() : lastResponseTime(QDateTime::currentMSecsSinceEpoch() / 1000.0) {}

void Hub::setConnection(HardwareConnection connection)
{
    connection_ = connection;
    // Only the meter and texts are cleared; the temperature, rate, input and clock values stay.
    // Reconnecting does not rebuild the texts: each returns when its own setter next runs.
    if (connection == HardwareConnection::disconnected) {
        meter = Meter();
        stats.fill(QString());
    }
}

void Hub::setTemperature(std::uint8_t celsius)
{
    temperature_ = celsius;
    // The sum is done in int, so a high byte cannot overflow, and the division drops the fraction:
    // 25 gives 77, while 21 gives 37 + 32 = 69.
    const int fahrenheit = celsius * 9 / 5 + 32;
    stats[0] = QStringLiteral("%1°C / %2°F").arg(celsius).arg(fahrenheit);
}

void Hub::setSamplingRate(SamplingRate rate)
{
    samplingRate_ = rate;
    stats[1] = titleString(rate);
}

void Hub::setInputSelect(InputSelect input)
{
    inputSelect_ = input;
    stats[2] = titleString(input);
}

void Hub::setClockStatus(ClockStatus status)
{
    clockStatus_ = status;
    stats[3] = titleString(status);
}

Hub::ChannelRange Hub::channelRange(const std::vector<Hub>& hubs) const
{
    const std::int64_t count = rawValue(channelCount);
    if (count == 0)
        return {};
    if (positionInHubChain == 0)
        return {0, count - 1};
    if (positionInHubChain >= hubs.size())
        return {};

    // The count of hubs with a lower position is then used as a length from the front of the list,
    // so hubs must be sorted by chain position.
    const auto ahead = static_cast<std::size_t>(
        std::count_if(hubs.begin(), hubs.end(),
                      [this](const Hub& hub) { return hub.positionInHubChain < positionInHubChain; }));
    std::int64_t offset = 0;
    for (std::size_t i = 0; i < ahead; ++i) {
        // The hub's own entry, matched by id, never adds to its own offset.
        if (hubs[i].id != id)
            offset += rawValue(hubs[i].channelCount);
    }
    // Both ends are included: with hubs of 32 and 64 channels ahead, a 16-channel hub at position
    // 2 gets 96 to 111.
    return {offset, offset + count - 1};
}

bool Hub::storesChannelNames() const
{
    // Unknown firmware counts as not storing names; major is compared first, so 6.0 passes and 5.2
    // does not.
    return firmware && *firmware >= Firmware(5, 3);
}

Hub::Diff Hub::diffed(const Hub& other) const
{
    Diff diff;
    // Fields are compared one by one because == on two hubs looks at the id alone.
    diff.idChanged = id != other.id;
    // This flag is one-way: it is set when this record has no channels and the other has some, so
    // going from 16 to 32 leaves it false and swapping the two records can change the result.
    diff.channelCountChanged = channelCount == ChannelCount::_0 && other.channelCount != ChannelCount::_0;
    diff.connectionChanged = boolValue(connection_) != boolValue(other.connection_);
    diff.statsChanged = stats != other.stats;
    diff.meterChanged = meter != other.meter;
    diff.selectedMetersChanged = selectedMeters != other.selectedMeters;
    return diff;
}

} // namespace kestrow
