/*
 * Computes the rows of the knob-source chooser from a session and answers what a tap on one of
 * them means. The constructor does all the row building: it filters and labels the input channels,
 * sorts a copy of the submixes and marks the current and expanded rows. The remaining methods only
 * read that result, so a changed session needs a new model. Selecting does not alter the model or
 * the mixer: sourceAfterSelecting() gives the new source and withKnobSource() puts it into a copy
 * of the mixer.
 */
#include "viewmodel/ChannelSelectionModel.h"

#include "layout/MixerCellStringStyle.h"

#include <algorithm>
#include <tuple>

namespace kestrow {

namespace {

// The second channel of a stereo pair is shown by the first one's row. The
// remainder truncates, so the unassigned number -1 counts as odd.
bool isListed(const InputChannel& channel)
{
    // Numbers start at zero, so a pair is an even number and the odd one after it: stereo channel
    // 2 is listed and stereo channel 3 is not, while a mono channel 3 gets its own row.
    return channel.channelNumber % 2 == 0 || channel.mode == ChannelMode::mono;
}

QString channelNumbers(const InputChannel& channel)
{
    const std::int64_t n = channel.channelNumber;
    // Labels count from one: stereo channel 2 reads "3/4" and mono channel 2 reads "3".
    QString text = QString::number(n + 1);
    if (channel.mode == ChannelMode::stereo)
        text += QLatin1Char('/') + QString::number(n + 2);
    return text;
}

// The other half of the pair the source plays, when it plays a stereo channel.
std::optional<std::int64_t> stereoPartner(const std::vector<InputChannel>& channels, std::int64_t source)
{
    // The source's identifier is used as an index into the channels, so it is checked against both
    // ends first.
    if (source < 0 || source >= static_cast<std::int64_t>(channels.size()))
        return std::nullopt;
    if (channels[static_cast<size_t>(source)].mode != ChannelMode::stereo)
        return std::nullopt;
    // Source 2 gives 3, and source 3 gives 2.
    const std::int64_t partner = source % 2 == 0 ? source + 1 : source - 1;
    // In a list of five channels, source 4 would pair with index 5, which does not exist.
    if (partner >= static_cast<std::int64_t>(channels.size()))
        return std::nullopt;
    return channels[static_cast<size_t>(partner)].slotID();
}

bool isSubmix(const std::optional<MapsToKnob>& source, const Submix& submix)
{
    return source && source->contentType() == MapsToKnobContentType::submix && source->slotID() == submix.slotID();
}

QString builderName(const Session& session, std::uint16_t id)
{
    if (const Mixer* mixer = session.mixer(id))
        return mixer->name;
    // A mixer the session does not hold is named by its id: 26 gives "Mixer 0x1A". Only the digits
    // are put in upper case, not the prefix.
    return QStringLiteral("Mixer 0x") + QString::number(id, 16).toUpper();
}

QString infoText(const Session& session, const Submix& submix, const QLocale& locale, const QTimeZone& zone)
{
    // The sentence below needs both the mixer and the time, so lacking either gives the general
    // text.
    if (!submix.mixerBuiltOn || !submix.timeBuilt)
        return QStringLiteral("Created on a Mixer");
    return QStringLiteral("Created using ") + builderName(session, *submix.mixerBuiltOn) + QStringLiteral(" on ")
           + formatDateToString(*submix.timeBuilt, locale, zone);
}

std::vector<std::uint8_t> filledVolumes(const Submix& submix)
{
    std::vector<std::uint8_t> volumes;
    // Empty slots leave no gap: volumes 5, none, 7 become 5, 7, so a position in the result is not
    // a slot index.
    for (const std::optional<Submix::Slot>& slot : submix.slotList) {
        if (slot)
            volumes.push_back(slot->volume);
    }
    return volumes;
}

template <typename Rows>
bool holds(const Rows& rows, int row)
{
    // The sign test must come first, as a negative row cast to size_t would become a huge number.
    return row >= 0 && static_cast<size_t>(row) < rows.size();
}

} // namespace

ChannelSelectionModel::ChannelSelectionModel(const Session& session, int totalNumOfInputChannels,
                                             std::optional<MapsToKnob> channelSource,
                                             std::optional<MapsToKnob> expandedSubmix, const QLocale& locale,
                                             const QTimeZone& zone)
    : channelSource_(std::move(channelSource))
{
    const std::vector<InputChannel>& channels = session.inputChannels;
    // Both stay empty unless an input channel plays, so a submix identifier cannot mark an input
    // row.
    std::optional<std::int64_t> playing;
    std::optional<std::int64_t> partner;
    if (channelSource_ && channelSource_->contentType() == MapsToKnobContentType::input) {
        playing = channelSource_->slotID();
        partner = stereoPartner(channels, *playing);
    }

    // Only the channels the hubs carry, however many the session keeps.
    const size_t carried = std::min(channels.size(), static_cast<size_t>(std::max(totalNumOfInputChannels, 0)));
    // The total was raised to at least zero before its cast, since a negative one would turn into
    // a huge count. With 32 channels kept and 16 carried, the loop stops after 16.
    for (size_t i = 0; i < carried; ++i) {
        const InputChannel& channel = channels[i];
        if (!isListed(channel))
            continue;
        const QString numbers = channelNumbers(channel);
        const bool named = channel.name && !channel.name->isEmpty();
        // The partner matters when the second half of a pair plays: if that is channel 3, its own
        // row is not listed, and the row of channel 2 is marked instead. An empty `playing` equals
        // no identifier.
        const bool current = channel.slotID() == playing || (partner && channel.slotID() == *partner);
        inputRows_.push_back({channel, QStringLiteral("CH ") + numbers,
                              named ? *channel.name : QStringLiteral("Input ") + numbers, current});
    }

    // A copy, because the sort reorders it and the loop below moves its elements out, while the
    // session must stay unchanged.
    std::vector<Submix> submixes = session.submixes;
    // Oldest first, those without a time before all; equal times by hash, so every copy shows one order.
    std::sort(submixes.begin(), submixes.end(), [](const Submix& a, const Submix& b) {
        // Submixes with times 5, none, 5 and hashes 9, 4, 2 end up in the hash order 4, 2, 9.
        return std::tuple(a.timeBuilt.value_or(0), a.hashValue()) < std::tuple(b.timeBuilt.value_or(0), b.hashValue());
    });
    for (Submix& submix : submixes) {
        SubmixSourceRow row{std::move(submix), {}, {}, false, false};
        // Reads row.submix from here on, as the loop's own element has been moved from.
        row.mixValues = filledVolumes(row.submix);
        row.infoText = infoText(session, row.submix, locale, zone);
        row.isCurrentSource = isSubmix(channelSource_, row.submix);
        row.isExpanded = isSubmix(expandedSubmix, row.submix);
        submixRows_.push_back(std::move(row));
    }
}

int ChannelSelectionModel::rowCount(std::optional<ChannelSourceSegment> segment) const
{
    if (!segment)
        return 0;
    const size_t count = *segment == ChannelSourceSegment::inputChannels ? inputRows_.size() : submixRows_.size();
    return static_cast<int>(count);
}

double ChannelSelectionModel::heightOfRow(ChannelSourceSegment segment, int row) const
{
    // The range check guards the index after it; a row the list does not hold gets the normal
    // height.
    if (segment == ChannelSourceSegment::submixes && holds(submixRows_, row)
        && submixRows_[static_cast<size_t>(row)].isExpanded)
        return expandedRowHeight;
    return rowHeight;
}

ChannelSourceSegment ChannelSelectionModel::segmentFor(const std::optional<MapsToKnob>& source)
{
    return source && source->contentType() == MapsToKnobContentType::submix ? ChannelSourceSegment::submixes
                                                                            : ChannelSourceSegment::inputChannels;
}

std::optional<int> ChannelSelectionModel::currentInputRow() const
{
    const auto found = std::find_if(inputRows_.begin(), inputRows_.end(),
                                    [](const InputChannelSourceRow& row) { return row.isCurrentSource; });
    if (found == inputRows_.end())
        return std::nullopt;
    // A position among the listed rows, not a channel number: after a stereo pair 0 and 1, mono
    // channel 2 is row 1.
    return static_cast<int>(found - inputRows_.begin());
}

std::optional<MapsToKnob> ChannelSelectionModel::sourceAfterSelecting(ChannelSourceSegment segment, int row) const
{
    std::optional<MapsToKnob> candidate;
    if (segment == ChannelSourceSegment::inputChannels && holds(inputRows_, row))
        candidate = MapsToKnob(inputRows_[static_cast<size_t>(row)].channel);
    else if (segment == ChannelSourceSegment::submixes && holds(submixRows_, row))
        candidate = MapsToKnob(submixRows_[static_cast<size_t>(row)].submix);
    else
        return channelSource_;
    // The candidate is set by now, so a knob without a source never matches and takes the tapped
    // one. None as the result means the tap cleared the source.
    if (candidate == channelSource_)
        return std::nullopt;
    return candidate;
}

std::optional<Mixer> ChannelSelectionModel::withKnobSource(Mixer mixer, int knobIndex, std::optional<MapsToKnob> source)
{
    // None here means the edit was refused; clearing a source still returns a mixer.
    if (knobIndex < 0 || static_cast<size_t>(knobIndex) >= mixer.mix.channels.size())
        return std::nullopt;
    // The mixer came in by value, so the caller's copy keeps its old source until it adopts the
    // returned one.
    mixer.mix.channels[static_cast<size_t>(knobIndex)].source = std::move(source);
    return mixer;
}

} // namespace kestrow
