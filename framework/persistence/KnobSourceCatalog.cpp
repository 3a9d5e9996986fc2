#include "persistence/KnobSourceCatalog.h"

#include "persistence/SubmixMO.h"

#include <QString>

namespace kestrow {

KnobSourceCatalog::KnobSourceCatalog(std::vector<InputChannel> inputChannels, const std::vector<Submix>& submixes)
    : m_inputChannels(std::move(inputChannels))
{
    for (const Submix& submix : submixes)
        m_submixes.emplace(submix.slotID(), submix);
}

std::optional<MapsToKnob> KnobSourceCatalog::source(StoreContext& context, std::int64_t kind, std::int64_t slotID)
{
    const std::optional<MapsToKnobContentType> type = mapsToKnobContentTypeFromRaw(kind);
    if (!type || slotID < 0)
        return std::nullopt;
    if (*type == MapsToKnobContentType::input)
        return MapsToKnob(inputChannel(slotID));
    if (std::optional<Submix> found = submix(context, slotID))
        return MapsToKnob(std::move(*found));
    return std::nullopt;
}

InputChannel KnobSourceCatalog::inputChannel(std::int64_t number) const
{
    // Position n normally holds channel n.
    if (std::in_range<std::size_t>(number) && static_cast<std::size_t>(number) < m_inputChannels.size()
        && m_inputChannels[static_cast<std::size_t>(number)].channelNumber == number)
        return m_inputChannels[static_cast<std::size_t>(number)];
    for (const InputChannel& channel : m_inputChannels) {
        if (channel.channelNumber == number)
            return channel;
    }
    InputChannel bare;
    bare.channelNumber = number;
    return bare;
}

std::optional<Submix> KnobSourceCatalog::submix(StoreContext& context, std::int64_t hash)
{
    auto found = m_submixes.find(hash);
    if (found == m_submixes.end()) {
        std::optional<Submix> storedSubmix;
        if (const std::optional<SubmixMO> object = SubmixMO::fetchAnyWithHash(context, hash))
            storedSubmix = object->toEntity();
        found = m_submixes.emplace(hash, std::move(storedSubmix)).first;
    }
    return found->second;
}

} // namespace kestrow
