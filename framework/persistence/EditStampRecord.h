#pragma once

#include "model/EditStamp.h"

#include <QLatin1StringView>
#include <QString>

#include <cstdint>

namespace kestrow {

class StoreContext;

// The stamps of a session's shared values in the store, a row a thing, kept
// under the session and written in the same transaction as its values.
struct EditStampRecord {
    static constexpr QLatin1StringView entityName{"EditStampMO"};

    // A row that cannot be read (no thing, a stamp that is no integer) is left out.
    static EditStamps fetchForSession(StoreContext& context, const QString& sessionID);
    // Makes the session's stamps exactly `stamps`.
    static void writeForSession(const EditStamps& stamps, const QString& sessionID, StoreContext& context);
    // A hash of what writeForSession() stores: it changes when that does.
    static std::uint64_t fingerprint(const EditStamps& stamps);
};

} // namespace kestrow
