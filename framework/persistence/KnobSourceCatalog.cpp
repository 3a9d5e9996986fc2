/*
 * Resolves stored knob sources while mixes are read. Input channels come from the list given at
 * construction, while submixes come from a map that starts with the given ones and grows with each
 * store lookup.
 */
#include "persistence/KnobSourceCatalog.h"

#include "persistence/SubmixRecord.h"

#include <QString>

namespace kestrow {

KnobSourceCatalog::KnobSourceCatalog(std::vector<InputChannel> inputChannels, const std::vector<Submix>& submixes)
    : inputChannels_(std::move(inputChannels))
{
    // The first of two submixes with the same slot id wins, as emplace() leaves an existing entry
    // alone.
    for (const Submix& submix : submixes)
        submixes_.emplace(submix.slotID(), submix);
}

std::optional<MapsToKnob> KnobSourceCatalog::source(StoreContext& context, std::int64_t kind, std::int64_t slotID)
{
    const std::optional<MapsToKnobContentType> type = mapsToKnobContentTypeFromRaw(kind);
    if (!type || slotID < 0)
        return std::nullopt;
    // An input resolves even when its channel is not in the list, so only submixes can end without
    // a source from here on.
    if (*type == MapsToKnobContentType::input)
        return MapsToKnob(inputChannel(slotID));
    if (std::optional<Submix> found = submix(context, slotID))
        return MapsToKnob(std::move(*found));
    return std::nullopt;
}

InputChannel KnobSourceCatalog::inputChannel(std::int64_t number) const
{
    // Position n normally holds channel n.
    if (std::in_range<std::size_t>(number) && static_cast<std::size_t>(number) < inputChannels_.size()
        && inputChannels_[static_cast<std::size_t>(number)].channelNumber == number)
        return inputChannels_[static_cast<std::size_t>(number)];
    for (const InputChannel& channel : inputChannels_) {
        if (channel.channelNumber == number)
            return channel;
    }
    InputChannel bare;
    bare.channelNumber = number;
    return bare;
}

std::optional<Submix> KnobSourceCatalog::submix(StoreContext& context, std::int64_t hash)
{
    auto found = submixes_.find(hash);
    if (found == submixes_.end()) {
        std::optional<Submix> storedSubmix;
        if (const std::optional<SubmixRecord> object = SubmixRecord::fetchAnyWithHash(context, hash))
            storedSubmix = object->toEntity();
        // A miss is kept too, as an empty entry, so a hash is looked up in the store at most once.
        // A submix stored after that is not seen by this catalog.
        found = submixes_.emplace(hash, std::move(storedSubmix)).first;
    }
    return found->second;
}

} // namespace kestrow
