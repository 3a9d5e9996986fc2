/*
 * Turns simulated mixer and hub state into the datagrams the hardware would send. Each encoder
 * creates a zeroed Datagram of the short or long length, which stamps the device id and packet
 * type, then writes fields at the offsets of the model's response types and moves the bytes out
 * with take() as its last step. A field that is not written therefore goes out as zero. Two-byte
 * values travel high byte first, and texts pass through fixedText so that they fill their fields
 * exactly.
 */
#include "ResponseEncoder.h"

#include "model/Hub.h"
#include "model/MixerReceivablePacket.h"
#include "network/UDPPacket.h"

#include <algorithm>

namespace kestrow::ResponseEncoder {

namespace {

constexpr int headerBytes = 3;
constexpr std::size_t shortLength = UDPPacket::EXPECTED_16CH_RESPONSE_PACKET_LENGTH;
constexpr std::size_t longLength = UDPPacket::EXPECTED_128CH_RESPONSE_PACKET_LENGTH;
// Markers in the slot bytes of the knob map. An input writes its channel number in the same byte,
// so a channel must stay below 0xFE to be told apart.
constexpr std::uint8_t noSource = 0xFF;
constexpr std::uint8_t submixSource = 0xFE;
constexpr std::uint8_t emptySlot = 0xFF;
// Keeps the low seven bits of the group byte: 0x85 goes out as 0x05.
constexpr std::uint8_t groupBits = 0x7F;

// A zeroed datagram with its header; payload(n) writes payload index n.
class Datagram {
public:
    Datagram(std::uint16_t deviceId, UDPPacket::Type type, std::size_t length) : bytes_(length, 0)
    {
        bytes_[0] = static_cast<std::uint8_t>(deviceId >> 8);
        bytes_[1] = static_cast<std::uint8_t>(deviceId & 0xFF);
        bytes_[UDPPacket::PACKET_TYPE_INDEX] = type;
    }

    // Callers give payload offsets; the header is added here and nowhere else. at() rejects an
    // index past the datagram's end instead of writing there.
    std::uint8_t& payload(int offset) { return bytes_.at(static_cast<std::size_t>(headerBytes + offset)); }
    // Copies until the range or the values run out, whichever comes first: surplus values are cut,
    // and places without a value keep their zero.
    void put(ByteRange range, const std::vector<std::uint8_t>& values)
    {
        for (int i = 0; i < range.count() && i < static_cast<int>(values.size()); ++i)
            payload(range.first + i) = values[static_cast<std::size_t>(i)];
    }
    Packet take() { return std::move(bytes_); }

private:
    Packet bytes_;
};

// Null both for a knob outside 0 to knobCount - 1 and for one whose source is not a submix, so
// callers treat the two alike. The pointer refers into the mixer and must not outlive it.
const SimulatedSubmix* submixOn(const SimulatedMixer& mixer, int knob)
{
    if (knob < 0 || knob >= SimulatedMix::knobCount)
        return nullptr;
    const SimulatedKnobSource& source = mixer.mix.knobs[static_cast<std::size_t>(knob)].source;
    return source.kind == SimulatedKnobSource::Kind::submix ? &source.submix : nullptr;
}

} // namespace

std::vector<std::uint8_t> fixedText(const QString& text, int maxBytes)
{
    // The cut counts bytes, not characters. With maxBytes 4, "ab" gives 61 62 00 00 and "abcdef"
    // gives 61 62 63 64, so a text that fills the field has no zero after it.
    const QByteArray utf8 = text.toUtf8();
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(maxBytes), 0);
    std::copy_n(utf8.begin(), std::min<qsizetype>(utf8.size(), maxBytes), bytes.begin());
    return bytes;
}

Packet oldLevels(const SimulatedMixer& mixer, std::uint8_t statusByte)
{
    using Range = MixerReceivablePacket::OldMixResponse::PacketRange;
    Datagram datagram(mixer.id, UDPPacket::OLD_MIXER_LEVELS_RESPONSE_PACKET_TYPE, shortLength);
    const SimulatedMix& mix = mixer.mix;
    for (int knob = 0; knob < SimulatedMix::knobCount; ++knob) {
        const SimulatedKnob& channel = mix.knobs[static_cast<std::size_t>(knob)];
        datagram.payload(Range::channelVolumes.first + knob) = channel.volume;
        // The second knob of a linked pair reports the pair's width in its pan's place.
        const bool linkedSecond = knob % 2 == 1 && ((mix.links >> (knob / 2)) & 1u);
        // Bit n of links covers knobs 2n and 2n + 1. With links 0x04, knob 5 is odd and 0x04 >> 2
        // leaves the low bit set, so it reports its width, while knob 4 still reports its pan.
        datagram.payload(Range::pansAndWidths.first + knob) = linkedSecond ? channel.width : channel.pan;
    }
    datagram.payload(Range::masterVolume) = mix.master;
    datagram.payload(Range::auxVolume) = mix.aux;
    datagram.payload(Range::links) = mix.links;
    datagram.payload(Range::icomVol) = mix.intercom;
    datagram.payload(Range::group) = mixer.group & groupBits;
    datagram.payload(Range::actionByte) = statusByte;
    return datagram.take();
}

// Pan and width have separate ranges in this form, so both go out for each knob whatever its link
// bit says. The link bits themselves are not written here, but the bank is.
Packet newLevels(const SimulatedMixer& mixer, std::uint8_t statusByte)
{
    using Range = MixerReceivablePacket::NewMixResponse::PacketRange;
    Datagram datagram(mixer.id, UDPPacket::NEW_MIXER_LEVELS_RESPONSE_PACKET_TYPE, longLength);
    const SimulatedMix& mix = mixer.mix;
    for (int knob = 0; knob < SimulatedMix::knobCount; ++knob) {
        const SimulatedKnob& channel = mix.knobs[static_cast<std::size_t>(knob)];
        datagram.payload(Range::channelVolumes.first + knob) = channel.volume;
        datagram.payload(Range::pans.first + knob) = channel.pan;
        datagram.payload(Range::widths.first + knob) = channel.width;
    }
    datagram.payload(Range::masterVolume) = mix.master;
    datagram.payload(Range::auxVolume) = mix.aux;
    datagram.payload(Range::bank) = mixer.bank;
    datagram.payload(Range::icomVol) = mix.intercom;
    datagram.payload(Range::group) = mixer.group & groupBits;
    datagram.payload(Range::actionByte) = statusByte;
    return datagram.take();
}

Packet knobMap(const SimulatedMixer& mixer)
{
    using Range = MixerReceivablePacket::ChannelMapResponse::PacketRange;
    Datagram datagram(mixer.id, UDPPacket::CHANNEL_MAP_ASSIGNMENT_RESPONSE_PACKET_TYPE, longLength);
    datagram.payload(Range::associatedSlot) = 0;
    for (int knob = 0; knob < SimulatedMix::knobCount; ++knob) {
        const SimulatedKnobSource& source = mixer.mix.knobs[static_cast<std::size_t>(knob)].source;
        std::uint8_t& slot = datagram.payload(Range::slotAssignments.first + knob);
        switch (source.kind) {
        case SimulatedKnobSource::Kind::none:
            slot = noSource;
            break;
        case SimulatedKnobSource::Kind::input:
            slot = source.channel;
            break;
        case SimulatedKnobSource::Kind::submix: {
            slot = submixSource;
            // Hashes lie two bytes per knob: hash 0x1234 on knob 3 puts 0x12 at place 6 of the
            // range and 0x34 at place 7. Knobs of the other kinds leave their pair at zero.
            const std::uint16_t hash = source.submix.hash();
            datagram.payload(Range::submixHashes.first + 2 * knob) = static_cast<std::uint8_t>(hash >> 8);
            datagram.payload(Range::submixHashes.first + 2 * knob + 1) = static_cast<std::uint8_t>(hash & 0xFF);
            break;
        }
        }
    }
    return datagram.take();
}

Packet submixChannels(const SimulatedMixer& mixer, int knob)
{
    using Range = MixerReceivablePacket::ChannelMapResponse::PacketRange;
    Datagram datagram(mixer.id, UDPPacket::CHANNEL_MAP_ASSIGNMENT_RESPONSE_PACKET_TYPE, longLength);
    // Shifted by one because 0 stands for the knob map: knob 0 answers as slot 1, knob 15 as slot
    // 16.
    datagram.payload(Range::associatedSlot) = static_cast<std::uint8_t>(knob + 1);
    const SimulatedSubmix* submix = submixOn(mixer, knob);
    // Runs over the whole range, not just the submix's own channels, since a position left at zero
    // would read as channel number 0. A submix of three channels fills positions 0 to 2 and the
    // rest become emptySlot.
    for (int position = 0; position < Range::slotAssignments.count(); ++position) {
        const bool filled = submix && position < static_cast<int>(submix->slotList.size());
        datagram.payload(Range::slotAssignments.first + position) =
            filled ? submix->slotList[static_cast<std::size_t>(position)].channel : emptySlot;
    }
    if (submix)
        datagram.put(Range::submixName, fixedText(submix->name, Range::submixName.count()));
    return datagram.take();
}

Packet submixLevels(const SimulatedMixer& mixer, int knob)
{
    using Range = MixerReceivablePacket::SubmixLevelsResponse::PacketRange;
    Datagram datagram(mixer.id, UDPPacket::SUBMIX_LEVELS_RESPONSE_PACKET_TYPE, longLength);
    datagram.payload(Range::associatedSlot) = static_cast<std::uint8_t>(knob + 1);
    const SimulatedSubmix* submix = submixOn(mixer, knob);
    if (!submix)
        return datagram.take();
    const std::uint16_t hash = submix->hash();
    datagram.payload(Range::hashHighByte) = static_cast<std::uint8_t>(hash >> 8);
    datagram.payload(Range::hashLowByte) = static_cast<std::uint8_t>(hash & 0xFF);
    // Stops at the shorter of the slot list and the volume range. The position is the same one
    // submixChannels uses for the channel number, so the two answers can be matched place by
    // place.
    for (int position = 0; position < static_cast<int>(submix->slotList.size()) && position < Range::volumeLevels.count();
         ++position) {
        const SimulatedSubmixSlot& slot = submix->slotList[static_cast<std::size_t>(position)];
        datagram.payload(Range::volumeLevels.first + position) = slot.volume;
        datagram.payload(Range::panLevels.first + position) = slot.pan;
        datagram.payload(Range::widthLevels.first + position) = slot.width;
    }
    // The index needs no check of its own: submixOn found a submix, so the knob is in range. The
    // replaced hash is kept with the knob's source, not in the submix.
    const std::uint16_t replaced = mixer.mix.knobs[static_cast<std::size_t>(knob)].source.replacedSubmixHash;
    datagram.payload(Range::oldHashHighByte) = static_cast<std::uint8_t>(replaced >> 8);
    datagram.payload(Range::oldHashLowByte) = static_cast<std::uint8_t>(replaced & 0xFF);
    return datagram.take();
}

Packet info(const SimulatedMixer& mixer)
{
    using Offsets = MixerReceivablePacket::InfoResponse;
    Datagram datagram(mixer.id, UDPPacket::MIXER_INFO_RESPONSE_PACKET_TYPE, shortLength);
    datagram.payload(Offsets::firmwareVersionMajor) = mixer.firmware.major;
    datagram.payload(Offsets::firmwareVersionMinor) = mixer.firmware.minor;
    // A mixer without a known bootloader version reports 0.0.
    const Firmware bootloader = mixer.bootloaderFirmware.value_or(Firmware{0, 0});
    datagram.payload(Offsets::bootloaderFWVersionMajor) = bootloader.major;
    datagram.payload(Offsets::bootloaderFWVersionMinor) = bootloader.minor;
    datagram.payload(Offsets::bootedPartition) = mixer.bootedPartition;
    datagram.payload(Offsets::brightnessLevel) = mixer.brightness;
    // On the wire a clear bit is locked.
    datagram.payload(Offsets::lockoutsByte1) = static_cast<std::uint8_t>(~mixer.lockout.set1.rawValue);
    // The cast keeps the low eight bits of the complement: a raw value of 0x05 goes out as 0xFA.
    datagram.payload(Offsets::lockoutsByte2) = static_cast<std::uint8_t>(~mixer.lockout.set2.rawValue);
    datagram.payload(Offsets::audioSourceHub.first) = static_cast<std::uint8_t>(mixer.audioSourceHub >> 8);
    datagram.payload(Offsets::audioSourceHub.last) = static_cast<std::uint8_t>(mixer.audioSourceHub & 0xFF);
    datagram.put(Offsets::mixerName, fixedText(mixer.name, Offsets::mixerName.count()));
    return datagram.take();
}

Packet hubStatus(const SimulatedHub& hub)
{
    using Range = HubReceivablePacket::StatusMessageResponse::PacketRange;
    Datagram datagram(hub.id, UDPPacket::HUB_STATUS_PACKET_TYPE, shortLength);
    datagram.payload(Range::positionInHubChain) = hub.positionInHubChain;
    datagram.payload(Range::numberOfChannels) = byteValue(hub.channelCount);
    datagram.payload(Range::temperature) = hub.temperature;
    datagram.put(Range::meterInputLevels, std::vector<std::uint8_t>(hub.meters.begin(), hub.meters.end()));
    datagram.payload(Range::samplingRate) = hub.samplingRate;
    datagram.payload(Range::inputSelect) = hub.inputSelect;
    datagram.payload(Range::logoStatus) = hub.clockStatus;
    datagram.payload(Range::firmwareVersionMajor) = hub.firmware.major;
    datagram.payload(Range::firmwareVersionMinor) = hub.firmware.minor;
    // The link fields are written as one run, from links1to16 through links113to128, so
    // channelLinks must hold its bytes in that order of channels.
    datagram.put(ByteRange{Range::links1to16, Range::links113to128},
                 std::vector<std::uint8_t>(hub.channelLinks.begin(), hub.channelLinks.end()));
    datagram.payload(Range::selectedMeters) = hub.selectedMeters;
    datagram.payload(Range::clockSource) = hub.clockSource;
    return datagram.take();
}

Packet inputChannelNames(std::uint16_t hubId, int offset, const std::array<QString, 128>& names)
{
    using Range = HubReceivablePacket::InputChannelNamesResponse::PacketRange;
    static constexpr std::array<ByteRange, 6> nameFields{Range::name1, Range::name2, Range::name3,
                                                         Range::name4, Range::name5, Range::name6};
    Datagram datagram(hubId, UDPPacket::INPUT_CHANNEL_NAMES_PACKET_TYPE, longLength);
    datagram.payload(Range::offset) = static_cast<std::uint8_t>(offset);
    const int count = HubReceivablePacket::InputChannelNamesResponse::namesInPacketAt(offset);
    for (int i = 0; i < count; ++i) {
        const int channel = offset + i;
        // A packet near the end can reach past the last name. From offset 124, six names would be
        // channels 124 to 129, so 128 and 129 are skipped and their fields stay zero.
        if (channel < 0 || channel >= static_cast<int>(names.size()))
            continue;
        const ByteRange field = nameFields[static_cast<std::size_t>(i)];
        datagram.put(field, fixedText(names[static_cast<std::size_t>(channel)], field.count()));
    }
    return datagram.take();
}

} // namespace kestrow::ResponseEncoder
