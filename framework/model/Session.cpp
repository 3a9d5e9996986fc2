/*
 * Builds a session from its hubs, mixers, submixes and input channels, and answers lookups and
 * comparisons on it. The constructor numbers the channels by position. Two comparisons serve
 * different needs: operator== weighs whole sessions, while diffed reports only changes of channel
 * mode and name.
 */
#include "model/Session.h"

#include <QUuid>

#include <algorithm>
#include <iterator>

namespace kestrow {

namespace {

// Equality of two collections that hold at most one element per identity.
template <typename Elements>
bool sameMembers(const Elements& a, const Elements& b)
{
    // With equal sizes and no duplicates, finding each element of a in b proves equality in any
    // order. Duplicates would break this: {x, x} would match {x, y}.
    return a.size() == b.size()
        && std::all_of(a.begin(), a.end(),
                       [&b](const auto& element) { return std::find(b.begin(), b.end(), element) != b.end(); });
}

// The element whose key is `key`, const when `elements` is.
template <typename Elements, typename Key, typename KeyOf>
auto findBy(Elements& elements, Key key, KeyOf keyOf)
{
    const auto found = std::find_if(elements.begin(), elements.end(),
                                    [&](const auto& element) { return keyOf(element) == key; });
    // The pointer leads into the container itself, so it is valid only while that element stays in
    // place.
    return found == elements.end() ? nullptr : &*found;
}

const auto submixHash = [](const Submix& submix) { return submix.hashValue(); };

} // namespace

QString Session::newIdentifier()
{
    // Gives 36 upper-case characters, hyphens included.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

std::vector<Hub> Session::defaultHubs()
{
    return std::vector<Hub>(defaultHubCount);
}

std::vector<InputChannel> Session::defaultInputChannels()
{
    return std::vector<InputChannel>(defaultInputChannelCount);
}

Session::Session(QString identifier, std::vector<Hub> chain, std::vector<Mixer> knownMixers,
                 std::vector<Submix> storedSubmixes, std::vector<InputChannel> channels)
    : id(std::move(identifier)), hubs(std::move(chain)), mixers(std::move(knownMixers)),
      submixes(std::move(storedSubmixes)), inputChannels(std::move(channels))
{
    // Overwrites the numbers the channels came with, so each channelNumber equals its zero-based
    // position.
    for (std::size_t i = 0; i < inputChannels.size(); ++i)
        inputChannels[i].channelNumber = static_cast<std::int64_t>(i);
}

const Mixer* Session::mixer(std::uint16_t deviceID) const
{
    return mixers.find(deviceID);
}

const Submix* Session::submix(std::uint16_t hash) const
{
    return findBy(submixes, hash, submixHash);
}

Submix* Session::submix(std::uint16_t hash)
{
    return findBy(submixes, hash, submixHash);
}

std::optional<Hub> Session::hubContainingChannel(std::int64_t channelNumber) const
{
    for (const Hub& hub : hubs) {
        // A hub without channels is passed over before its range is computed, which takes the
        // whole chain. The first match is returned as a copy, so changing it leaves the chain as
        // it was.
        if (hub.channelCount != Hub::ChannelCount::_0 && hub.channelRange(hubs).contains(channelNumber))
            return hub;
    }
    return std::nullopt;
}

std::uint8_t Session::first16ChannelLinks() const
{
    // Positions past the end count as not stereo, so fewer than 16 channels are fine.
    const auto isStereo = [this](std::size_t position) {
        return position < inputChannels.size() && boolValue(inputChannels[position].mode);
    };
    std::uint8_t links = 0;
    // Bit k stands for channels 2k and 2k + 1, and either one being stereo sets it: channel 5
    // alone sets bit 2, giving 0x04.
    for (int pair = 0; pair < 8; ++pair) {
        const auto left = static_cast<std::size_t>(2 * pair);
        if (isStereo(left) || isStereo(left + 1))
            links = static_cast<std::uint8_t>(links | (1u << pair));
    }
    return links;
}

Session::Diff Session::diffed(const Session& other) const
{
    // Only positions present in both sessions are compared, so added or removed channels at the
    // end do not count as a change.
    const std::size_t paired = std::min(inputChannels.size(), other.inputChannels.size());
    bool modeChanged = false;
    bool nameChanged = false;
    for (std::size_t i = 0; i < paired; ++i) {
        modeChanged = modeChanged || inputChannels[i].mode != other.inputChannels[i].mode;
        nameChanged = nameChanged || inputChannels[i].name != other.inputChannels[i].name;
    }
    // Each kind of change is listed at most once, mode before name, however many channels differ.
    Diff diff;
    if (modeChanged)
        diff.modelChange.push_back(Diff::ModelChange::channelModeChanged);
    if (nameChanged)
        diff.modelChange.push_back(Diff::ModelChange::channelNameChanged);
    return diff;
}

bool operator==(const Session& a, const Session& b)
{
    // Mixers and submixes may differ in order and still be equal; hubs and channels must match
    // position by position.
    return a.id == b.id && a.hubs == b.hubs && sameMembers(a.mixers, b.mixers) && sameMembers(a.submixes, b.submixes)
        && a.inputChannels == b.inputChannels && a.selectedMixerID == b.selectedMixerID && a.stamps == b.stamps;
}

std::vector<Mixer> Session::connectedMixers() const
{
    std::vector<Mixer> connected;
    // The mixers are copied, so edits to the result do not reach the session.
    std::copy_if(mixers.begin(), mixers.end(), std::back_inserter(connected),
                 [](const Mixer& mixer) { return mixer.connection() == HardwareConnection::connected; });
    return connected;
}

} // namespace kestrow
