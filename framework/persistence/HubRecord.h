#pragma once

#include "model/Hub.h"
#include "persistence/RecordConvertible.h"

#include <QByteArray>
#include <QLatin1StringView>
#include <QVariant>

#include <vector>

namespace kestrow {

// A hub in the store, keyed by its device id in decimal. The status texts,
// clock source, selected meters, channel links and product type are not kept.
struct HubRecord {
    static constexpr QLatin1StringView entityName{"HubMO"};

    QVariant id;
    std::int64_t channelCount = 0;
    std::int64_t clockStatus = 0;
    std::int64_t connection = 0;
    QVariant firmware;
    std::int64_t inputSelect = 0;
    double lastResponseTime = 0;
    QVariant meters;
    std::int64_t positionInHubChain = 0;
    std::int64_t samplingRate = 0;
    std::int64_t temperature = 0;

    static std::vector<HubRecord> fetch(StoreContext& context, const FetchRequest& request);
    // None for a record that breaks the reading rules (an id that is not a
    // device id, an unknown connection, a byte field out of range, firmware
    // shorter than two bytes, more than sixteen meter bytes).
    std::optional<Hub> toEntity() const;
};

template <>
struct RecordConvertible<Hub> {
    using Record = HubRecord;

    static std::optional<QString> identifier(const Hub& hub) { return QString::number(hub.id); }
    // An absent firmware keeps the one stored for the hub.
    static void toRecord(const Hub& hub, StoreContext& context);
};

} // namespace kestrow
