#include "model/MapsToKnob.h"

#include "model/Session.h"

namespace kestrow {

std::optional<MapsToKnobContentType> mapsToKnobContentTypeFromRaw(std::int64_t raw)
{
    switch (raw) {
    case 0:
        return MapsToKnobContentType::input;
    case 1:
        return MapsToKnobContentType::submix;
    default:
        return std::nullopt;
    }
}

std::optional<std::vector<MapsToKnob>> MapsToKnob::contents() const
{
    const Submix* gathered = submix();
    if (!gathered)
        return std::nullopt;
    std::vector<MapsToKnob> channels;
    for (InputChannel& channel : gathered->contents())
        channels.emplace_back(std::move(channel));
    return channels;
}

QString MapsToKnob::slotName(const Session& session) const
{
    if (const Submix* gathered = submix())
        return gathered->slotName();
    return std::get<InputChannel>(m_source).slotName(session);
}

std::int64_t MapsToKnob::slotID() const
{
    return std::visit([](const auto& source) { return source.slotID(); }, m_source);
}

MapsToKnobContentType MapsToKnob::contentType() const
{
    return submix() ? MapsToKnobContentType::submix : MapsToKnobContentType::input;
}

} // namespace kestrow
