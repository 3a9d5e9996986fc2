/*
 * Rebuilds a mixer channel from its stored levels and source, and turns a channel's volume into
 * identifier text.
 */
#include "persistence/MixerChannelRecord.h"

#include <array>
#include <charconv>
#include <cmath>

namespace kestrow {

QString MixerChannelRecord::identifier(const MixerChannel& channel)
{
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), channel.volume.level);
    QString text = QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
    // std::to_chars writes 1.0f as "1", so the fraction is added here; "1e+10", "inf" and "nan"
    // stay as they are.
    if (std::isfinite(channel.volume.level) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QLatin1String(".0");
    return text;
}

MixerChannel MixerChannelRecord::toEntity() const
{
    MixerChannel channel;
    if (source)
        channel.source.emplace(*source);
    channel.volume.level = volume;
    channel.pan.level = pan;
    channel.width.level = width;
    return channel;
}

} // namespace kestrow
