#pragma once

#include "model/EditStamp.h"

#include <QLatin1StringView>
#include <QString>

#include <cstdint>

namespace kestrow {

class StoreContext;

// The stamps of a session's shared values in the store: one row a session,
// the stamps as a JSON object by thing ({"channel 6": {"madeAt": ..,
// "madeOver": .., "ownClock": ..}}, the last two only where the edit has
// them, none of the keys for a name the hub reported), written in the same
// transaction as the session's values. A session's hundreds of stamps cost a
// save one row.
struct EditStampRecord {
    static constexpr QLatin1StringView entityName{"EditStampMO"};

    // A stamp that cannot be read (no thing, one that is no whole number) is left out.
    static EditStamps fetchForSession(StoreContext& context, const QString& sessionID);
    // Makes the session's stamps exactly `stamps`.
    static void writeForSession(const EditStamps& stamps, const QString& sessionID, StoreContext& context);
    // A hash of what writeForSession() stores: it changes when that does.
    static std::uint64_t fingerprint(const EditStamps& stamps);
};

} // namespace kestrow
