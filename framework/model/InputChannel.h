#pragma once

#include "model/ChannelMode.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

namespace kestrow {

class Hub;
struct Session;

// One hub input channel as the session keeps it. Channel numbers count from 0
// across the whole hub chain; the user sees them from 1.
struct InputChannel {
    std::optional<QString> name;            // absent and empty both mean unnamed
    ChannelMode mode = ChannelMode::mono;
    std::int64_t channelNumber = -1;        // -1: not assigned

    // Name and mode only: records of different channels can compare equal.
    friend bool operator==(const InputChannel& a, const InputChannel& b)
    {
        return a.name == b.name && a.mode == b.mode;
    }

    // As a knob source: the session's display name of this channel's number
    // (never the name captured in this record), and the number itself.
    QString slotName(const Session& session) const;
    std::int64_t slotID() const { return channelNumber; }

    // The text shown for the session's channel at `index`: its name, or
    // "CH n" (stereo pairs "CH n/n+1" without the suffix flag). An index the
    // session does not hold is shown as an unnamed mono channel.
    static QString channelName(const Session& session, std::int64_t index, bool withStereoSuffix);

    // The hub that carries system-wide channel `number`, and the channel's
    // number within that hub.
    static std::optional<std::pair<Hub, std::int64_t>> channel(const Session& session, std::int64_t number);

    // {"name": (only when present), "mode": "mono"|"stereo", "channelNumber": n}
    QJsonObject toJson() const;
    static std::optional<InputChannel> fromJson(const QJsonValue& json);
};

} // namespace kestrow
