/*
 * Lets a knob treat an input channel and a submix alike by forwarding each question to whichever
 * of the two the variant holds. Where the kinds differ, a null submix() means that the source is
 * an input channel.
 */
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

// No value means that the source is an input channel; a submix that gathers nothing gives an empty
// list instead.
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
    return std::get<InputChannel>(source_).slotName(session);
}

namespace {

bool sameName(const std::optional<QString>& a, const std::optional<QString>& b)
{
    if (!a || !b)
        return !a && !b;
    // Copies of one name share their characters: nothing to compare then.
    return (a->constData() == b->constData() && a->size() == b->size()) || *a == *b;
}

} // namespace

// Stricter than either equality: the one for InputChannel leaves out the number, and the one for
// MapsToKnob leaves out name and mode.
bool MapsToKnob::isRecordOf(const InputChannel& channel) const
{
    const InputChannel* held = inputChannel();
    return held && held->channelNumber == channel.channelNumber && held->mode == channel.mode
        && sameName(held->name, channel.name);
}

std::int64_t MapsToKnob::slotID() const
{
    return std::visit([](const auto& source) { return source.slotID(); }, source_);
}

MapsToKnobContentType MapsToKnob::contentType() const
{
    return submix() ? MapsToKnobContentType::submix : MapsToKnobContentType::input;
}

} // namespace kestrow
