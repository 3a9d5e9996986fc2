/*
 * Turns received datagrams into hub and mixer records. A datagram first goes through frameOf()
 * with the minimum length of its type, and the decoders rely on that when they read fixed payload
 * offsets without a check. They work on copies of the session's records, or on new ones, and leave
 * the session itself unchanged. Both levels formats finish in levelsRecord(). A knob map takes two
 * steps: channelMap() looks up the submixes, then mappedMixer() builds the record from the same
 * frame, session and map.
 */
#include "network/RecordDecoders.h"

#include "model/HubReceivablePacket.h"
#include "model/LevelConversion.h"
#include "model/MixerReceivablePacket.h"
#include "network/packets/HubPackets.h"

#include <algorithm>

namespace kestrow::decoders {

namespace {

using OldMix = Mixer::ReceivablePacket::OldMixResponse::PacketRange;
using NewMix = Mixer::ReceivablePacket::NewMixResponse::PacketRange;
using ChannelMapRange = Mixer::ReceivablePacket::ChannelMapResponse::PacketRange;
using Info = Mixer::ReceivablePacket::InfoResponse;
using HubStatus = Hub::ReceivablePacket::StatusMessageResponse::PacketRange;
using NamesResponse = Hub::ReceivablePacket::InputChannelNamesResponse;
using NamesRange = NamesResponse::PacketRange;

// Two bytes of device id and one more that frameOf() skips.
constexpr std::size_t headerLength = 3;
constexpr int firmwareValueLowByte = 1;   // the answer is a 16-bit value in payload 0-1

// Offsets count from zero within the payload, hence the extra one: reaching payload offset 1 takes
// 3 + 1 + 1 = 5 bytes.
constexpr std::size_t datagramLengthReaching(int lastOffset)
{
    return headerLength + static_cast<std::size_t>(lastOffset) + 1;
}

// The type follows from the state alone, so it is worked out again with every levels answer and
// replaces the type on record.
MixerType mixerTypeFor(const Mixer::State& state)
{
    return state.page2.contains(Mixer::State::Page2::cardMixer) ? MixerType::KestrowMixerCard
                                                                : MixerType::KestrowMixer;
}

// Returns a copy, which the decoders may change or move from without touching the session.
std::optional<Mixer> mixerIn(const Session& session, std::uint16_t deviceID)
{
    if (const Mixer* mixer = session.mixer(deviceID))
        return *mixer;
    return std::nullopt;
}

// Every mix the system builds has sixteen channels; one that came from
// elsewhere with fewer is filled up rather than written past its end.
void ensureKnobs(Mix& mix)
{
    if (mix.channels.size() < static_cast<std::size_t>(Mixer::knobCount))
        mix.channels.resize(Mixer::knobCount);
}

// Overwrites the connection, so anything that depends on the mixer having been silent must be read
// before this call.
void markAsHeard(Mixer& mixer, double heardAt)
{
    mixer.setConnection(HardwareConnection::connected);
    mixer.lastResponseTime = heardAt;
}

// A disconnected mixer counts as needing its versions even when both are on record, so they are
// asked for again after a silence.
bool needsFirmwareVersions(const Mixer& mixer)
{
    return !mixer.firmware || !mixer.bootloaderFirmware || mixer.connection() == HardwareConnection::disconnected;
}

// The tail both levels formats share: the session's record (or a new
// "New Mixer") with the decoded mix, group and state, heard now.
MixerLevels levelsRecord(std::optional<Mixer> existing, std::uint16_t deviceID, const Session& session, Mix mix,
                         std::int64_t group, const Mixer::State& state, double heardAt)
{
    const bool known = existing.has_value();
    Mixer mixer = existing ? std::move(*existing) : newMixer(deviceID, session);
    mixer.id = deviceID;
    mixer.mixerType = mixerTypeFor(state);
    mixer.mix = std::move(mix);
    mixer.group = group;
    mixer.state = state;
    // The mixer is moved in here, so the remaining flags are read from result.mixer and no longer
    // from the local variable.
    MixerLevels result{std::move(mixer), false, false, !known};
    // This flag and the next depend on the old connection, so both must be set before
    // markAsHeard() makes it connected; afterwards they could no longer tell that the mixer had
    // been silent.
    result.wasSilent = result.mixer.connection() == HardwareConnection::disconnected;
    result.lacksFirmware = needsFirmwareVersions(result.mixer);
    result.bootloaderBusy = result.mixer.bootloaderFirmware == Mixer::bootloaderBusy;
    markAsHeard(result.mixer, heardAt);
    return result;
}

} // namespace

// Guarantees the offset byte only. channelNames() checks each name field against the payload size
// itself, so a short datagram still yields the names it holds.
const std::size_t MinimumLength::channelNames = datagramLengthReaching(NamesRange::offset);
// hubStatus() reads its offsets unchecked, so a field added there beyond this one needs a larger
// minimum here.
const std::size_t MinimumLength::hubStatus = datagramLengthReaching(HubStatus::clockSource);
const std::size_t MinimumLength::oldMix = datagramLengthReaching(OldMix::actionByte);
const std::size_t MinimumLength::newMix = datagramLengthReaching(NewMix::actionByte);
// Does not vouch for the slots and hashes: the knob loops in channelMap() and mappedMixer() test
// those offsets themselves.
const std::size_t MinimumLength::channelMap = datagramLengthReaching(ChannelMapRange::associatedSlot);
const std::size_t MinimumLength::submixLevels =
    datagramLengthReaching(Mixer::ReceivablePacket::SubmixLevelsResponse::PacketRange::associatedSlot);
const std::size_t MinimumLength::mixerInfo = datagramLengthReaching(Info::lockoutsByte2);
const std::size_t MinimumLength::firmwareAnswer = datagramLengthReaching(firmwareValueLowByte);

Mixer newMixer(std::uint16_t deviceID, const Session& session)
{
    return Mixer(QStringLiteral("New Mixer"), MixerType::KestrowMixer, deviceID, Mix(session));
}

std::optional<Frame> frameOf(Datagram datagram, std::size_t minimum)
{
    // The second test holds even for a minimum below the header length, where taking the payload
    // from byte 3 would run past the end of the span.
    if (datagram.size() < minimum || datagram.size() < headerLength)
        return std::nullopt;
    // High byte first: bytes 0x12 and 0x34 give the id 0x1234.
    return Frame{static_cast<std::uint16_t>((datagram[0] << 8) | datagram[1]), datagram.subspan(headerLength)};
}

// Reads the names that fit, then cuts the list down to the channels the sending hub may speak for.
// A hub the session does not hold skips the cut and keeps all the names read.
std::optional<ChannelNames> channelNames(const Frame& frame, const Session& session)
{
    const Payload payload = frame.payload;
    // The first channel comes from the wire and may lie past the last one. The count below is then
    // zero or negative, the loop does not run, and the result is none.
    const int first = payload[NamesRange::offset];
    // Offsets are absolute channel numbers, so every hub's block ends in a pair.
    const int count = std::min(NamesResponse::namesInPacketAt(first), Session::defaultInputChannelCount - first);

    static constexpr ByteRange nameFields[] = {NamesRange::name1, NamesRange::name2, NamesRange::name3,
                                               NamesRange::name4, NamesRange::name5, NamesRange::name6};
    ChannelNames result{first, {}};
    // The count must not exceed the six fields listed above, since it indexes them directly.
    for (int k = 0; k < count; ++k) {
        const ByteRange field = nameFields[k];
        if (static_cast<std::size_t>(field.last) >= payload.size())
            break; // a short datagram carries only the names that fit in it
        result.names << QString::fromUtf8(reinterpret_cast<const char*>(payload.data() + field.first), field.count());
    }
    // A hub is told the names of its own channels that fall in the block of
    // its chain position, and no others: the name it reports for any other
    // channel is one it was never given, and would undo the name the mixers
    // took (or another hub's).
    if (const Hub* hub = HubPackets::hubWithChannels(session, frame.deviceID)) {
        // Three ranges are intersected: the channels named in the datagram, the block of the hub's
        // chain position, and the hub's own channels.
        const Hub::ChannelRange own = hub->channelRange(session.hubs);
        const std::int64_t blockFirst = HubPackets::channelsPerHub * hub->positionInHubChain;
        // The largest start wins, and below it the smallest end, which is exclusive. With names
        // for channels 30 to 35 and both other ranges running from 32 to beyond 35, kept is 32 and
        // end is 36, so mid(2, 4) drops the first two names.
        const int kept = static_cast<int>(std::max<std::int64_t>({first, blockFirst, own.first}));
        const int end = static_cast<int>(std::min<std::int64_t>(
            {first + result.names.size(), blockFirst + HubPackets::channelsPerHub, own.last + 1}));
        result.names = kept < end ? result.names.mid(kept - first, end - kept) : QStringList();
        // Moves along with the cut, so that name k still belongs to channel first + k.
        result.first = kept;
    }
    // Covers a start past the last channel, a datagram too short for one name, and ranges that do
    // not overlap.
    if (result.names.isEmpty())
        return std::nullopt;
    return result;
}

Hub hubStatus(const Frame& frame, const Session& session, double heardAt)
{
    const std::uint16_t deviceID = frame.deviceID;
    const Payload payload = frame.payload;
    const auto known = std::find_if(session.hubs.begin(), session.hubs.end(),
                                    [deviceID](const Hub& hub) { return hub.id == deviceID; });
    // Starting from the known record keeps whatever this status does not set, such as a refused
    // chain position or link entries that are not taken below.
    Hub hub = known != session.hubs.end() ? *known : Hub();

    // A position outside the chain is a glitch; 255 is the hardware's own "none".
    const std::uint8_t position = hubChainPosition(frame);
    // Any other value, 4 for instance, leaves the position as it was. hubChainPosition() still
    // returns the raw byte to callers.
    if (position <= 3 || position == 0xFF)
        hub.positionInHubChain = position;
    hub.channelCount = hubChannelCountFromByte(payload[HubStatus::numberOfChannels]);
    hub.setTemperature(payload[HubStatus::temperature]);
    for (int light = 0; light < HubStatus::meterInputLevels.count(); ++light) {
        const std::uint8_t level = payload[static_cast<std::size_t>(HubStatus::meterInputLevels.first + light)];
        hub.meter.LED[static_cast<std::size_t>(light)].state =
            hubMeterLedStateFromRaw(level).value_or(HubMeterLedState::off);
    }
    // Raw values without a matching enumerator become a fixed fallback instead of keeping the old
    // setting: an invalid rate here, input A and an unlocked clock below, and an unlit LED in the
    // loop above.
    hub.setSamplingRate(hubSamplingRateFromRaw(payload[HubStatus::samplingRate]).value_or(HubSamplingRate::invalid));
    hub.setInputSelect(hubInputSelectFromRaw(payload[HubStatus::inputSelect]).value_or(HubInputSelect::inputA));
    hub.setClockStatus(hubClockStatusFromRaw(payload[HubStatus::logoStatus]).value_or(HubClockStatus::unlocked));
    const Firmware firmware(payload[HubStatus::firmwareVersionMajor], payload[HubStatus::firmwareVersionMinor]);
    hub.firmware = firmware;

    // Link bytes past the hub's channels, and the first one on old firmware, mean nothing.
    const int channels = rawValue(hub.channelCount);
    // One byte holds the links of sixteen channels, one bit per pair.
    const auto takeLinks = [&](int entry, int offset) { hub.channelLinks[static_cast<std::size_t>(entry)] = payload[offset]; };
    if (firmware >= Hub::v5_FW_MIN_VERSION)
        takeLinks(0, HubStatus::links1to16);
    if (channels > 16)
        takeLinks(1, HubStatus::links17to32);
    // The tests build on each other. A hub with 64 channels passes this one and the one before but
    // not the next, so it fills entries 1 to 3, and entry 0 if its firmware is new enough.
    if (channels > 32) {
        takeLinks(2, HubStatus::links33to48);
        takeLinks(3, HubStatus::links49to64);
    }
    if (channels > 64) {
        takeLinks(4, HubStatus::links65to80);
        takeLinks(5, HubStatus::links81to96);
        takeLinks(6, HubStatus::links97to112);
        takeLinks(7, HubStatus::links113to128);
    }
    hub.selectedMeters = payload[HubStatus::selectedMeters];
    hub.clockSource = HubClockSource::fromByte(payload[HubStatus::clockSource]);
    // Needed for a hub that was not in the session, whose record was default-made above.
    hub.id = deviceID;
    hub.setConnection(HardwareConnection::connected);
    hub.lastResponseTime = heardAt;
    return hub;
}

std::uint8_t hubChainPosition(const Frame& frame)
{
    return frame.payload[HubStatus::positionInHubChain];
}

// Picks the links to decode with, which the caller then hands to oldMixerLevels(). They start as
// the mixer's own and are replaced only if all three conditions below hold.
OldMixLinks oldMixLinks(const Frame& frame, const Session& session, bool syncLinks)
{
    OldMixLinks result{frame.payload[OldMix::links], false};
    // The first hub in the session decides. Without a hub, or with its version unknown, the
    // version is 0.0, which counts as older than 5.0.
    const Firmware hubFirmware =
        session.hubs.empty() ? Firmware() : session.hubs.front().firmware.value_or(Firmware());
    if (hubFirmware < Hub::v5_FW_MIN_VERSION && syncLinks && result.links != session.first16ChannelLinks()) {
        result.links = session.first16ChannelLinks();
        result.differsFromTheMixer = true;
    }
    return result;
}

// Builds the mix afresh from the payload and the given links, reusing the known mixer's channels.
// Clearing a 0.0 version below makes levelsRecord() report the firmware as lacking.
MixerLevels oldMixerLevels(const Frame& frame, const Session& session, std::uint8_t links, double heardAt)
{
    const Payload payload = frame.payload;
    std::optional<Mixer> existing = mixerIn(session, frame.deviceID);
    // Version 0.0 on the old format is no version at all; a bootloader's 0.0 is its busy answer.
    if (existing && existing->firmware == Firmware())
        existing->firmware.reset();

    // The record's mix replaces the copy's, so the copy's channels can be taken.
    Mix mix(Mix::defaultMixerChannelMapInit(session, existing ? std::move(existing->mix.channels)
                                                              : std::vector<MixerChannel>()),
            0.0f, 0.0f, 0.0f, links);
    std::vector<MixerChannel>& channels = mix.channels;
    // Must finish before the pan and width loop, which copies volumes from one knob to the next.
    for (int knob = 0; knob < OldMix::channelVolumes.count(); ++knob)
        channels[static_cast<std::size_t>(knob)].volume.level =
            toChannelValue(payload[static_cast<std::size_t>(OldMix::channelVolumes.first + knob)]);
    mix.masterVolume.level = toChannelValue(payload[OldMix::masterVolume]);
    mix.auxVolume.level = toChannelValue(payload[OldMix::auxVolume]);
    // One slot per knob: the odd knob of a linked pair sends the pair's width
    // and plays at its partner's volume.
    for (int knob = 0; knob < OldMix::pansAndWidths.count(); ++knob) {
        const float level = toChannelValue(payload[static_cast<std::size_t>(OldMix::pansAndWidths.first + knob)]);
        MixerChannel& channel = channels[static_cast<std::size_t>(knob)];
        // Knob 3 belongs to pair (3 - 1) / 2 = 1. If that bit is set, it takes the volume of knob
        // 2 and its byte is a width; otherwise the byte is its pan. Even knobs always send a pan.
        // The pan of a linked odd knob is not written here.
        if (knob % 2 == 1 && bitIsSet(links, (knob - 1) / 2)) {
            channel.volume = channels[static_cast<std::size_t>(knob - 1)].volume;
            channel.width.level = level;
        } else {
            channel.pan.level = level;
        }
    }
    mix.intercomVolume.level = toChannelValue(payload[OldMix::icomVol]);
    // Only the low seven bits are the group: 0x85 gives group 5.
    const std::int64_t group = payload[OldMix::group] & 0x7F;
    // The answer brings a single status byte, so the state held so far is the base it is stored
    // into.
    Mixer::State state = existing ? existing->state : Mixer::State();
    // Routed by its page bits alone, so a page-3 byte lands on page 3 here too.
    state.storeStatusByte(payload[OldMix::actionByte], Mixer::State::ResponseFormat::newMix);

    // The channels of the existing record have been moved out by now; levelsRecord() gives it the
    // new mix before anyone reads them.
    return levelsRecord(std::move(existing), frame.deviceID, session, std::move(mix), group, state, heardAt);
}

bool isOtherBank(const Frame& frame)
{
    return frame.payload[NewMix::bank] != 0;
}

std::optional<MixerLevels> newMixerLevels(const Frame& frame, const Session& session, double heardAt)
{
    const Payload payload = frame.payload;
    std::optional<Mixer> existing = mixerIn(session, frame.deviceID);

    if (isOtherBank(frame)) {
        // Another bank: the mixer is editing a submix, and says no more than that.
        if (!existing)
            return std::nullopt;
        // The flags are only added, and levels, group and firmware stay as they were, because the
        // payload describes a different bank.
        existing->state.page2.insert(Mixer::State::Page2::submixEditMode);
        existing->state.page3.insert(Mixer::State::Page3::channelMode128);
        markAsHeard(*existing, heardAt);
        return MixerLevels{std::move(*existing), false, false, false};
    }

    // The known mix is the base, so what the loop and the lines after it do not write, such as the
    // knobs' sources, is kept. The moved-from record gets this mix back in levelsRecord().
    Mix mix = existing ? std::move(existing->mix) : Mix(session);
    ensureKnobs(mix);
    std::vector<MixerChannel>& channels = mix.channels;
    for (int knob = 0; knob < Mixer::knobCount; ++knob) {
        const auto k = static_cast<std::size_t>(knob);
        // Each knob has its own volume, pan and width here, so no link bits are needed to tell
        // them apart, unlike in the old format.
        channels[k].volume.level = toChannelValue(payload[static_cast<std::size_t>(NewMix::channelVolumes.first + knob)]);
        channels[k].pan.level = toChannelValue(payload[static_cast<std::size_t>(NewMix::pans.first + knob)]);
        channels[k].width.level = toChannelValue(payload[static_cast<std::size_t>(NewMix::widths.first + knob)]);
    }
    mix.masterVolume.level = toChannelValue(payload[NewMix::masterVolume]);
    mix.auxVolume.level = toChannelValue(payload[NewMix::auxVolume]);
    mix.intercomVolume.level = toChannelValue(payload[NewMix::icomVol]);
    const std::int64_t group = payload[NewMix::group] & 0x7F;
    Mixer::State state = existing ? existing->state : Mixer::State();
    state.storeStatusByte(payload[NewMix::actionByte], Mixer::State::ResponseFormat::newMix);

    return levelsRecord(std::move(existing), frame.deviceID, session, std::move(mix), group, state, heardAt);
}

std::optional<ChannelMap> channelMap(const Frame& frame, const Session& session)
{
    const Payload payload = frame.payload;
    // The mixer pointer, like the submix pointers set later, points into the session and must not
    // outlive it.
    ChannelMap result{payload[ChannelMapRange::associatedSlot], session.mixer(frame.deviceID), {}, {}};
    if (!result.known)
        return std::nullopt;
    // The map describes a submix's contents and not this mixer's knobs, so no hash is looked up
    // and both submix lists stay empty.
    if (result.associatedSlot != 0)
        return result;

    // Each submix's hash is worked out from its slots: once per map, not once per knob.
    std::vector<std::uint16_t> submixHashes;
    const auto sessionSubmix = [&](std::uint16_t hash) -> const Submix* {
        // Filled at the first lookup, in the order of the session's submixes, so that an index
        // into the hashes is also an index into the submixes. If two submixes share a hash, the
        // first is used.
        if (submixHashes.empty()) {
            submixHashes.reserve(session.submixes.size());
            for (const Submix& submix : session.submixes)
                submixHashes.push_back(submix.hashValue());
        }
        const auto found = std::find(submixHashes.begin(), submixHashes.end(), hash);
        return found == submixHashes.end() ? nullptr : &session.submixes[std::size_t(found - submixHashes.begin())];
    };
    for (int knob = 0; knob < ChannelMapRange::slotAssignments.count(); ++knob) {
        const auto slotOffset = static_cast<std::size_t>(ChannelMapRange::slotAssignments.first + knob);
        if (slotOffset >= payload.size())
            break;
        // Only 0xFE stands for a submix; mappedMixer() deals with the other slot values.
        if (payload[slotOffset] != 0xFE)
            continue;
        // The knob plays a submix named by its hash; a short datagram may not carry it.
        const auto hashOffset = static_cast<std::size_t>(ChannelMapRange::submixHashes.first + 2 * knob);
        // Such a knob is neither held nor missing, so nobody is told to fetch its submix and
        // mappedMixer() leaves its source alone. Hashes take two bytes per knob: knob 3 reads
        // offsets 6 and 7 of the hash range.
        if (hashOffset + 1 >= payload.size())
            continue;
        const auto hash = static_cast<std::uint16_t>((payload[hashOffset] << 8) | payload[hashOffset + 1]);
        if (const Submix* submix = sessionSubmix(hash)) {
            result.heldSubmixes[static_cast<std::size_t>(knob)] = submix;
        } else {
            // A map that names one unknown submix mostly names several: one allocation for all.
            result.missing.reserve(result.heldSubmixes.size());
            result.missing.push_back({knob, hash});
        }
    }
    return result;
}

// Needs a map whose known mixer is set, made from this same frame and session; the pointers in the
// map are followed without a check on the session.
Mixer mappedMixer(const Frame& frame, const Session& session, const ChannelMap& map)
{
    const Payload payload = frame.payload;
    Mixer mixer = *map.known;
    ensureKnobs(mixer.mix);
    for (int knob = 0; knob < ChannelMapRange::slotAssignments.count(); ++knob) {
        const auto slotOffset = static_cast<std::size_t>(ChannelMapRange::slotAssignments.first + knob);
        // Knobs beyond the end of a short datagram keep the sources they had.
        if (slotOffset >= payload.size())
            break;
        const std::uint8_t slot = payload[slotOffset];
        std::optional<MapsToKnob>& source = mixer.mix.channels[static_cast<std::size_t>(knob)].source;
        // Slots up to 0x7F are input channels counted from zero. With 64 channels in the session,
        // slot 10 takes the session's record of channel 10, while slot 70 gets a bare mono record
        // that carries just its number. A source that is already the record of that channel is not
        // assigned again.
        if (slot <= 0x7F) {
            if (slot >= session.inputChannels.size())
                source = InputChannel{std::nullopt, ChannelMode::mono, slot};
            else if (!source || !source->isRecordOf(session.inputChannels[slot]))
                source = session.inputChannels[slot];
        } else if (slot != 0xFE) {
            // Any other value above 0x7F, such as 0x80 or 0xFF, means the knob plays nothing, so
            // its old source is cleared.
            source.reset();
        } else if (const Submix* submix = map.heldSubmixes[static_cast<std::size_t>(knob)]) {
            // With a null entry no branch is taken and the source stays, whether the hash was
            // unknown to the session or cut off.
            source = *submix;
        }
    }
    return mixer;
}

// Looks the mixer up and passes a copy to the overload below, which does the decoding.
std::optional<Mixer> mixerInfo(const Frame& frame, const Session& session)
{
    std::optional<Mixer> mixer = mixerIn(session, frame.deviceID);
    if (!mixer)
        return std::nullopt;
    return mixerInfo(frame, std::move(*mixer));
}

// Leaves the connection and the last response time alone, so this answer does not by itself mark
// the mixer as heard.
Mixer mixerInfo(const Frame& frame, Mixer mixer)
{
    const Payload payload = frame.payload;
    mixer.firmware = Firmware(payload[Info::firmwareVersionMajor], payload[Info::firmwareVersionMinor]);
    // 0.0 is a busy bootloader: kept as such, so that the update is refused for now.
    mixer.bootloaderFirmware = Firmware(payload[Info::bootloaderFWVersionMajor], payload[Info::bootloaderFWVersionMinor]);
    mixer.brightnessLevel = payload[Info::brightnessLevel];
    mixer.lockout = Mixer::Lockout::fromWireBytes(payload[Info::lockoutsByte1], payload[Info::lockoutsByte2]);
    return mixer;
}

// High byte first: 0x01 and 0x02 give 0x0102, which is 258. The frame must have been made with
// MinimumLength::firmwareAnswer, as both bytes are read unchecked.
std::uint16_t firmwareAnswer(const Frame& frame)
{
    return static_cast<std::uint16_t>((frame.payload[0] << 8) | frame.payload[1]);
}

} // namespace kestrow::decoders
