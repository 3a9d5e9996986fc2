/*
 * Holds the hub's own reactions: moving its meters and taking in settings and channel names from
 * packets. SimulatedHardware steps the meters before each status report and passes in the hub's
 * first system-wide channel, which a hub cannot work out alone. Offsets are read unchecked, so the
 * packet's length must be verified beforehand.
 */
#include "SimulatedHub.h"

#include "SimulatorLog.h"

#include <algorithm>

namespace kestrow {

namespace {

// Hub settings packet (0x6F).
constexpr int settingsClockSource = 3;
constexpr int settingsLinks = 4;
constexpr int settingsSelectedMeters = 12;
constexpr int settingsIdentify = 13;

// Channel-name packet (0x63): a block start within the hub's 32 names, then
// slots of ten bytes, a name of at most nine.
constexpr int namesBlockStart = 3;
constexpr int namesFirstSlot = 4;
constexpr int nameSlotBytes = 10;
constexpr int nameBytes = 9;
constexpr int namesPerHubPosition = 32;
constexpr int shortBlockStart = 30;

} // namespace

void SimulatedHub::stepMeters()
{
    constexpr int loudest = 4;
    ++meterPhase;
    for (std::size_t meter = 0; meter < meters.size(); ++meter) {
        // A triangle wave of eight steps, each meter three ahead of the last: at phase 1, meters
        // 0, 1 and 2 have positions 1, 4 and 7 and show 1, 4 and 1.
        const int position = (meterPhase + 3 * static_cast<int>(meter)) % (2 * loudest);
        meters[meter] = static_cast<std::uint8_t>(position <= loudest ? position : 2 * loudest - position);
    }
}

void SimulatedHub::applySettings(const Packet& datagram)
{
    clockSource = datagram[settingsClockSource];
    std::copy_n(datagram.begin() + settingsLinks, channelLinks.size(), channelLinks.begin());
    selectedMeters = datagram[settingsSelectedMeters];
    switch (static_cast<HubSendablePacket::IdentifyByteType>(datagram[settingsIdentify])) {
    case HubSendablePacket::IdentifyByteType::IDENTIFY_OFF:
        identifying = false;
        break;
    case HubSendablePacket::IdentifyByteType::IDENTIFY_ON:
        identifying = true;
        break;
    // Asking for names leaves the identify state as it was.
    case HubSendablePacket::IdentifyByteType::CHANNEL_NAMES_REQUEST:
        break;
    }
}

void SimulatedHub::applyChannelNames(const Packet& datagram, int firstChannel)
{
    if (!storesChannelNames()) {
        qCDebug(simulatorLog, "hub 0x%04X keeps no names on firmware %d.%d", id, firmware.major, firmware.minor);
        return;
    }
    const int blockStart = datagram[namesBlockStart];
    if (blockStart > shortBlockStart || blockStart % 6 != 0) {
        qCDebug(simulatorLog, "hub 0x%04X ignores names from block start %d", id, blockStart);
        return;
    }
    // Five blocks of six and a last one of two make up the 32 names.
    const int count = blockStart == shortBlockStart ? 2 : 6;
    for (int slot = 0; slot < count; ++slot) {
        // At position 1, block start 6 and slot 2 mean system channel 40; with firstChannel 32
        // that is the hub's channel 8. Channels outside this hub are skipped.
        const int channel = namesPerHubPosition * positionInHubChain + blockStart + slot - firstChannel;
        if (channel < 0 || channel >= channelCountValue())
            continue;
        const auto begin = datagram.begin() + namesFirstSlot + slot * nameSlotBytes;
        // A name that fills all nine bytes has no terminating zero.
        const auto end = std::find(begin, begin + nameBytes, std::uint8_t{0});
        if (static_cast<int>(inputNames.size()) <= channel)
            inputNames.resize(static_cast<std::size_t>(channel) + 1);
        inputNames[static_cast<std::size_t>(channel)] =
            QString::fromUtf8(reinterpret_cast<const char*>(&*begin), static_cast<int>(end - begin));
    }
}

} // namespace kestrow
