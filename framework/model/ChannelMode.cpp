/*
 * Turns a channel mode into its stored text, its screen title and its colour, and reads the stored
 * text back.
 */
#include "model/ChannelMode.h"

namespace kestrow {

QString rawValue(ChannelMode mode)
{
    return mode == ChannelMode::stereo ? QStringLiteral("stereo") : QStringLiteral("mono");
}

std::optional<ChannelMode> channelModeFromRaw(const QString& raw)
{
    if (raw == QLatin1String("mono"))
        return ChannelMode::mono;
    if (raw == QLatin1String("stereo"))
        return ChannelMode::stereo;
    // There is no fallback to mono: the title form "Stereo" or an empty text also gives nullopt.
    return std::nullopt;
}

QString titleString(ChannelMode mode)
{
    return mode == ChannelMode::stereo ? QStringLiteral("Stereo") : QStringLiteral("Mono");
}

QColor titleColor(ChannelMode mode)
{
    return mode == ChannelMode::stereo ? QColor::fromRgbF(0, 1, 1, 1) : QColor::fromRgbF(0, 1, 0, 1);
}

} // namespace kestrow
