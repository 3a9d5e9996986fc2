#pragma once

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <map>
#include <optional>

namespace kestrow {

// The stamp of the edit that set a shared value (a channel's name, a mixer's
// name, a submix or its removal), kept beside the value in the session and
// its store, so that a start, a take-in or a sync orders the value it holds
// by the edit that made it: the peer link's order stamps (EditTime).
struct EditStamp {
    // Its maker's stamp; none for a name the hub reported, which no user made.
    std::optional<qint64> madeAt;
    // The stamp of the edit it was made over, when its maker held a user's.
    std::optional<qint64> madeOver;
    // What its maker's own clock read, when its stamp was raised past that:
    // of two stamped alike it decides.
    std::optional<qint64> ownClock;

    friend bool operator==(const EditStamp&, const EditStamp&) = default;
};

// By the name the peer link gives each shared thing.
using EditStamps = std::map<QString, EditStamp>;

// The names of shared things, the same on every copy, on the wire and in every file.
namespace shared_thing {
// "0x101" for 257: how a thing's number is written in its name and in the log.
QString hexIdentifier(std::int64_t value);
QString channel(std::int64_t number);
QString mixer(std::uint16_t id);
QString submix(std::int64_t slotID);
} // namespace shared_thing

} // namespace kestrow
