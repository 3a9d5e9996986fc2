#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace kestrow {

// Whether an input channel is mono or one half of a stereo pair.
enum class ChannelMode { mono, stereo };

constexpr ChannelMode channelModeFromFlag(bool isStereo)
{
    return isStereo ? ChannelMode::stereo : ChannelMode::mono;
}

constexpr bool boolValue(ChannelMode mode)
{
    return mode == ChannelMode::stereo;
}

// The stored and JSON form: exactly "mono" or "stereo".
QString rawValue(ChannelMode mode);
std::optional<ChannelMode> channelModeFromRaw(const QString& raw);

QString titleString(ChannelMode mode);
QColor titleColor(ChannelMode mode);

} // namespace kestrow
