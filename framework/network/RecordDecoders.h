#pragma once

#include "model/Hub.h"
#include "model/Mixer.h"
#include "model/Session.h"

#include <QStringList>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The pure half of receiving: bytes and a session snapshot in, a record out.
// No lock, no send, no log, no clock of their own (the time of hearing is
// given); what to do with a record is the intake's business (NetworkFilter).
namespace kestrow::decoders {

using Datagram = std::span<const std::uint8_t>;
using Payload = std::span<const std::uint8_t>;

// The frame every decoder reads: the device id (bytes 0-1, high byte first)
// and the payload from byte 3.
struct Frame {
    std::uint16_t deviceID = 0;
    Payload payload;
};

// The datagram length each type needs to read its last payload offset.
struct MinimumLength {
    static const std::size_t channelNames;
    static const std::size_t hubStatus;
    static const std::size_t oldMix;
    static const std::size_t newMix;
    static const std::size_t channelMap;
    static const std::size_t submixLevels;
    static const std::size_t mixerInfo;
    static const std::size_t firmwareAnswer;
};

// The record of a mixer the session has never held, before its levels are known.
Mixer newMixer(std::uint16_t deviceID, const Session& session);

// None for a datagram shorter than `minimum`.
std::optional<Frame> frameOf(Datagram datagram, std::size_t minimum);

// Up to six names from channel `first` on; every byte kept (the hub's NUL
// padding is trimmed by the coordinator). Of a hub the session holds, only
// the names of the channels its name packets carry. None when no name is left.
struct ChannelNames {
    int first = 0;
    QStringList names;
};
std::optional<ChannelNames> channelNames(const Frame& frame, const Session& session);

// The hub's record: the session's, or a new one, with the status filled in.
Hub hubStatus(const Frame& frame, const Session& session, double heardAt);
// The chain position byte of a hub status, as sent.
std::uint8_t hubChainPosition(const Frame& frame);

// The links an old-format levels answer should carry: behind a hub older than
// 5.0 the session's input channels decide when `syncLinks` is asked for.
struct OldMixLinks {
    std::uint8_t links = 0;
    bool differsFromTheMixer = false;   // the mixer should be told
};
OldMixLinks oldMixLinks(const Frame& frame, const Session& session, bool syncLinks);

// A levels answer of the old or the new format as the mixer's complete
// record, heard at `heardAt`, with what the record was before.
struct MixerLevels {
    Mixer mixer;
    bool wasSilent = false;       // the session had it disconnected
    bool lacksFirmware = false;   // a version unknown, or back from silence
    bool isNew = false;           // the session had no mixer of that id
    bool bootloaderBusy = false;  // to be asked again, now and then, until it is free
};
// The old format carries `links`.
MixerLevels oldMixerLevels(const Frame& frame, const Session& session, std::uint8_t links, double heardAt);
// An answer from another bank (the mixer edits a submix) only marks the known
// mixer, with both flags false; none for an unknown one.
std::optional<MixerLevels> newMixerLevels(const Frame& frame, const Session& session, double heardAt);
// Whether a new-format levels answer comes from another bank than the mix's.
bool isOtherBank(const Frame& frame);

// A knob-map answer of a known mixer: the submixes its knobs play, held by
// the session or not. A map of a submix's contents (associated slot 1-16) is
// for the submix builder instead. The mixer is not copied here: a map that
// waits for a read-back is never reported, so mappedMixer() builds the record
// only for a map that goes through.
struct ChannelMap {
    struct Missing {
        int knob = 0;
        std::uint16_t hash = 0;
    };
    std::uint8_t associatedSlot = 0;
    const Mixer* known = nullptr;   // the session's record, valid while that session is
    // Knob k's submix when the session holds the one the map names, else null.
    std::array<const Submix*, Mixer::knobCount> heldSubmixes{};
    std::vector<Missing> missing;
};
std::optional<ChannelMap> channelMap(const Frame& frame, const Session& session);
// The mixer of a map of its own knobs (associated slot 0), read by
// channelMap() from `session`, with the map's sources; a knob on a submix the
// session does not hold keeps its source.
Mixer mappedMixer(const Frame& frame, const Session& session, const ChannelMap& map);

// A known mixer with the firmware, brightness and lockouts it reports.
std::optional<Mixer> mixerInfo(const Frame& frame, const Session& session);
// `mixer` (one held apart from the session) with what it reports.
Mixer mixerInfo(const Frame& frame, Mixer mixer);

// The 16-bit value of a firmware-transfer answer (payload 0-1).
std::uint16_t firmwareAnswer(const Frame& frame);

} // namespace kestrow::decoders
