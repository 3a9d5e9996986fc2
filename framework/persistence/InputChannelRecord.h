#pragma once

#include "model/InputChannel.h"
#include "persistence/RecordConvertible.h"

#include <QLatin1StringView>
#include <QVariant>

#include <vector>

namespace kestrow {

// An input channel in the store. A session's channels are kept under the
// session by position; the identifier (the channel number in decimal) is not
// unique, as channels not yet numbered all carry -1.
struct InputChannelRecord {
    static constexpr QLatin1StringView entityName{"InputChannelMO"};

    std::int64_t channelNumber = -1;
    std::int64_t mode = 0;
    QVariant name;

    static std::vector<InputChannelRecord> fetch(StoreContext& context, const FetchRequest& request);
    // A session's channels in ascending channel number (equal numbers in list order).
    static std::vector<InputChannelRecord> fetchForSession(StoreContext& context, const QString& sessionID);
    // Makes a session's channel list exactly `channels`, in order.
    static void writeForSession(const std::vector<InputChannel>& channels, const QString& sessionID,
                                StoreContext& context);
    // A hash of the values writeForSession() stores: it changes when they do.
    static std::uint64_t fingerprint(const std::vector<InputChannel>& channels);

    std::optional<InputChannel> toEntity() const;
};

template <>
struct RecordConvertible<InputChannel> {
    using Record = InputChannelRecord;

    static std::optional<QString> identifier(const InputChannel& channel)
    {
        return QString::number(channel.channelNumber);
    }
    // A channel on its own, outside any session: replaces the one stored
    // outside a session under the same identifier.
    static void toRecord(const InputChannel& channel, StoreContext& context);
};

} // namespace kestrow
