/*
 * Builds, compares, encodes and hashes the knob levels, overall volumes and link bits that a mixer
 * plays. Floating-point levels stay in the model and become bytes only in the two packet builders,
 * while JSON and the hashes work from the levels themselves. The position in the channel list is
 * the knob number throughout, and link bit k refers to positions 2k and 2k+1. Code that reorders
 * or shortens the list therefore changes what the packets and links mean.
 */
#include "model/Mix.h"

#include "model/JsonDecoding.h"
#include "model/LevelConversion.h"
#include "model/ModelLog.h"
#include "model/Session.h"

#include <QJsonArray>

#include <algorithm>
#include <bit>

namespace kestrow {

namespace {

constexpr int knobCount = 16;

// The bits of a level, with -0 folded onto 0 since the two compare equal.
std::uint32_t levelBits(float level)
{
    return std::bit_cast<std::uint32_t>(level == 0.0f ? 0.0f : level);
}

template <typename T>
bool sameChange(const std::optional<MixChange<T>>& a, const std::optional<MixChange<T>>& b)
{
    // A change missing on either side counts as a match, so this is not transitive: two diffs with
    // different master changes both equal the empty diff but not each other.
    if (!a || !b)
        return true;
    return a->from == b->from && a->to == b->to;
}

template <typename T>
std::optional<MixChange<T>> changeIfDifferent(const T& from, const T& to)
{
    if (from == to)
        return std::nullopt;
    return MixChange<T>{from, to};
}

// 64-bit FNV-1a, fixed across runs and platforms.
class StableHasher {
public:
    // Feeds the low `byteCount` bytes, least significant first. Shifting instead of reading memory
    // keeps the result independent of the machine's byte order: 0x0102 with a count of 2 feeds 02,
    // then 01.
    void add(std::uint64_t value, int byteCount)
    {
        for (int i = 0; i < byteCount; ++i) {
            hash_ ^= (value >> (8 * i)) & 0xFFu;
            // Multiplying after the XOR is what makes this the 1a variant; the unsigned product
            // wraps modulo 2^64. Changing the order or the constants would change every stable
            // identifier.
            hash_ *= 0x100000001B3ull;
        }
    }
    std::uint64_t value() const { return hash_; }

private:
    std::uint64_t hash_ = 0xCBF29CE484222325ull;
};

} // namespace

bool operator==(const MixDiff& a, const MixDiff& b)
{
    return sameChange(a.channelChange, b.channelChange) && sameChange(a.masterVolumeChange, b.masterVolumeChange)
        && sameChange(a.auxVolumeChange, b.auxVolumeChange)
        && sameChange(a.intercomVolumeChange, b.intercomVolumeChange);
}

Mix::Mix() : channels(defaultMixerChannelMapInit()) {}

Mix::Mix(const Session& session) : channels(defaultMixerChannelMapInit(session)) {}

// The number of channels is not checked here; fromJson() checks it before calling.
Mix::Mix(std::vector<MixerChannel> mixChannels, float master, float aux, float intercom, std::uint8_t linkBits)
    : channels(std::move(mixChannels)), masterVolume{master}, auxVolume{aux}, intercomVolume{intercom},
      links(linkBits)
{
}

std::vector<MixerChannel> Mix::defaultMixerChannelMapInit()
{
    std::vector<MixerChannel> knobs(knobCount);
    for (std::size_t i = 0; i < knobs.size(); ++i)
        knobs[i] = MixerChannel(MapsToKnob(InputChannel{std::nullopt, ChannelMode::mono, std::int64_t(i)}));
    return knobs;
}

std::vector<MixerChannel> Mix::defaultMixerChannelMapInit(const Session& session, std::vector<MixerChannel> knobs)
{
    // A reused list that is too long is cut, and one that is too short is filled up with default
    // knobs, so the result has sixteen entries whatever was handed in.
    knobs.resize(knobCount);
    for (std::size_t i = 0; i < knobs.size(); ++i) {
        MixerChannel& knob = knobs[i];
        // Knobs past the session's last channel play nothing. With eight input channels, knobs 8
        // to 15 lose their source, even one they held in the reused list.
        if (i >= session.inputChannels.size())
            knob.source.reset();
        else if (!knob.source || !knob.source->isRecordOf(session.inputChannels[i]))
            knob.source = MapsToKnob(session.inputChannels[i]);
        knob.volume = {};
        knob.pan = {};
        knob.width = {};
    }
    return knobs;
}

bool Mix::checkStereoStatus(int channel) const
{
    if (channel < 0 || channel >= knobCount) {
        qCWarning(modelLog) << "Stereo status asked for knob" << channel << "outside 0-15";
        return false;
    }
    // Both knobs of a pair divide down to the same bit: knobs 4 and 5 both read bit 2.
    return bitIsSet(links, channel / 2);
}

// Sixteen knobs give 18 bytes, which puts master at 16 and aux at 17 as the MASTER and AUX
// constants expect. The intercom volume is not among them.
std::vector<std::uint8_t> Mix::volumes() const
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(channels.size() + 2);
    for (const MixerChannel& channel : channels)
        bytes.push_back(toByteValue(channel.volume.level));
    bytes.push_back(toByteValue(masterVolume.level));
    bytes.push_back(toByteValue(auxVolume.level));
    return bytes;
}

std::vector<std::uint8_t> Mix::pansOrWidths() const
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(channels.size());
    for (std::size_t i = 0; i < channels.size(); ++i) {
        // With links equal to 1, position 1 sends its width and position 0 its pan; position 3
        // sends its pan because bit 1 is clear.
        const bool sendsWidth = i % 2 == 1 && bitIsSet(links, static_cast<int>(i / 2));
        bytes.push_back(toByteValue(sendsWidth ? channels[i].width.level : channels[i].pan.level));
    }
    return bytes;
}

Mix::Diff Mix::diffed(const Mix& other) const
{
    Diff diff;
    // The channel list is compared and reported whole: one moved knob yields both complete lists,
    // `from` being this mix and `to` the other.
    diff.channelChange = changeIfDifferent(channels, other.channels);
    diff.masterVolumeChange = changeIfDifferent(masterVolume, other.masterVolume);
    diff.auxVolumeChange = changeIfDifferent(auxVolume, other.auxVolume);
    diff.intercomVolumeChange = changeIfDifferent(intercomVolume, other.intercomVolume);
    return diff;
}

std::int64_t Mix::hashValue() const
{
    // Unsigned arithmetic so the product wraps instead of overflowing.
    std::uint64_t h = 69696969;
    // XOR ignores order, so swapping the levels of two knobs leaves this part of the hash the
    // same.
    for (const MixerChannel& channel : channels)
        h ^= levelBits(channel.volume.level) ^ levelBits(channel.pan.level) ^ levelBits(channel.width.level);
    // Each step multiplies by the running hash, so the order of these four values matters, and a
    // value of 0 leaves the hash as it was.
    for (const std::uint64_t x : {std::uint64_t{levelBits(masterVolume.level)}, std::uint64_t{levelBits(auxVolume.level)},
                                  std::uint64_t{levelBits(intercomVolume.level)}, std::uint64_t{links}})
        h ^= x * h;
    return static_cast<std::int64_t>(h);
}

std::uint64_t Mix::stableHash() const
{
    StableHasher hasher;
    // The count goes in first, so that lists of different lengths do not feed the same bytes.
    hasher.add(channels.size(), 8);
    for (const MixerChannel& channel : channels) {
        if (channel.source) {
            // The kind is raised by one to keep 0 for a knob without a source: 0 is none, 1 an
            // input channel, 2 a submix. The kind must go in with the identifier, because
            // identifiers are unique only within a kind.
            hasher.add(static_cast<std::uint64_t>(channel.source->contentType()) + 1, 1);
            hasher.add(static_cast<std::uint64_t>(channel.source->slotID()), 8);
        } else {
            hasher.add(0, 1);
        }
        hasher.add(levelBits(channel.volume.level), 4);
        hasher.add(levelBits(channel.pan.level), 4);
        hasher.add(levelBits(channel.width.level), 4);
    }
    // The links are left out on purpose: equality ignores them, and mixes that compare equal must
    // hash alike.
    hasher.add(levelBits(masterVolume.level), 4);
    hasher.add(levelBits(auxVolume.level), 4);
    hasher.add(levelBits(intercomVolume.level), 4);
    return hasher.value();
}

QJsonObject Mix::toJson() const
{
    QJsonArray channelArray;
    for (const MixerChannel& channel : channels)
        channelArray.append(channel.toJson());
    return QJsonObject{
        {QStringLiteral("channels"), channelArray},
        {QStringLiteral("masterVolume"), masterVolume.toJson()},
        {QStringLiteral("auxVolume"), auxVolume.toJson()},
        {QStringLiteral("intercomVolume"), intercomVolume.toJson()},
        {QStringLiteral("links"), links},
    };
}

std::optional<Mix> Mix::fromJson(const QJsonValue& json, const Session& session)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();

    const auto channelArray = json::array(object, QStringLiteral("channels"));
    const auto master = MixerChannelVolume::fromJson(object.value(QStringLiteral("masterVolume")));
    const auto aux = MixerChannelVolume::fromJson(object.value(QStringLiteral("auxVolume")));
    const auto intercom = MixerChannelVolume::fromJson(object.value(QStringLiteral("intercomVolume")));
    // Reading into one byte refuses anything outside 0-255, so 256 fails the decode instead of
    // wrapping to 0.
    const auto links = json::integer<std::uint8_t>(object, QStringLiteral("links"));
    if (!channelArray || !master || !aux || !intercom || !links)
        return std::nullopt;
    // Every consumer pairs the channels with the sixteen knobs of a mixer.
    if (channelArray->size() != knobCount)
        return std::nullopt;

    std::vector<MixerChannel> channels;
    channels.reserve(knobCount);
    // Entry order is knob order, so a bad entry cannot be skipped without shifting the later
    // knobs; it fails the whole mix.
    for (const QJsonValue& entry : *channelArray) {
        auto channel = MixerChannel::fromJson(entry, session);
        if (!channel)
            return std::nullopt;
        channels.push_back(std::move(*channel));
    }
    return Mix(std::move(channels), master->level, aux->level, intercom->level, *links);
}

bool Mix::plays(const Submix& submix) const
{
    return std::any_of(channels.begin(), channels.end(),
                       [&](const MixerChannel& channel) { return channel.plays(submix); });
}

} // namespace kestrow
