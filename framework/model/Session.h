#pragma once

#include "model/EditStamp.h"
#include "model/Hub.h"
#include "model/InputChannel.h"
#include "model/Mixer.h"
#include "model/MixerList.h"
#include "model/Submix.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kestrow {

// Which kinds of input-channel change lie between two sessions.
struct SessionDiff {
    enum class ModelChange { channelModeChanged, channelNameChanged };

    std::vector<ModelChange> modelChange;   // each kind at most once, mode first

    bool hasAnyChanges() const { return !modelChange.empty(); }
};

// Everything known about the installation in use: the unit that is loaded,
// saved and shared. A value: readers take a copy, writers write a copy back.
struct Session {
    using Diff = SessionDiff;

    QString id;                                // text of a UUID, upper case
    std::vector<Hub> hubs;                     // chain order, one slot per position
    MixerList mixers;                          // at most one per device id
    std::vector<Submix> submixes;              // at most one per hash
    std::vector<InputChannel> inputChannels;   // position n holds channel n
    std::optional<std::uint16_t> selectedMixerID;
    // The stamp of the edit that set each shared value it holds, and of each
    // submix's removal; a value without one was stored before stamps were.
    EditStamps stamps;

    static constexpr int defaultHubCount = 4;
    static constexpr int defaultInputChannelCount = 128;

    static QString newIdentifier();
    static std::vector<Hub> defaultHubs();
    static std::vector<InputChannel> defaultInputChannels();

    // The channels are renumbered by position, whatever numbers they carried.
    explicit Session(QString identifier = newIdentifier(), std::vector<Hub> chain = defaultHubs(),
                     std::vector<Mixer> knownMixers = {}, std::vector<Submix> storedSubmixes = {},
                     std::vector<InputChannel> channels = defaultInputChannels());

    const Mixer* mixer(std::uint16_t deviceID) const;
    // Runs `change` on the held mixer with that id; false when none is held.
    template <typename Change>
    bool modifyMixer(std::uint16_t deviceID, Change&& change)
    {
        const std::optional<std::size_t> at = mixers.positionOf(deviceID);
        if (at)
            mixers.modify(*at, std::forward<Change>(change));
        return at.has_value();
    }
    // The mixers that answer now, in the session's order.
    std::vector<Mixer> connectedMixers() const;
    const Submix* submix(std::uint16_t hash) const;
    Submix* submix(std::uint16_t hash);

    // The first hub with channels whose range in this session's chain holds
    // `channelNumber`.
    std::optional<Hub> hubContainingChannel(std::int64_t channelNumber) const;

    // Bit k is set when input channel 2k or 2k+1 is stereo: the mixers' LINK value.
    std::uint8_t first16ChannelLinks() const;

    // Compares the input channels position by position, nothing else.
    Diff diffed(const Session& other) const;

    // All seven fields; mixers and submixes as sets.
    friend bool operator==(const Session& a, const Session& b);
};

} // namespace kestrow
