#pragma once

#include "network/packets/Packet.h"

#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace kestrow {

// The requests the receive side wants sent, each held once: a request wanted
// again while it waits keeps its place (a mixer that keeps asking for the same
// knob map or firmware versions costs one entry, not a packet per answer).
// A request is one packet (its device id, type and selector make it the
// request it is); asking for it `count` times keeps up to `maximumCopies`
// copies, each sent at its own turn, so the hardware still hears it twice.
// Entries leave oldest first, a versions request ahead of the rest: it is what
// lets a new mixer join, while the knob maps of a whole rig that just joined
// would keep it waiting for a minute. Thread-safe: every call takes the table's lock.
class FollowUpRequests {
public:
    static constexpr int maximumCopies = 2;

    // At most `capacity` requests wait; further new ones are refused.
    explicit FollowUpRequests(std::size_t capacity);

    FollowUpRequests(const FollowUpRequests&) = delete;
    FollowUpRequests& operator=(const FollowUpRequests&) = delete;

    // False only when the request is new and the table is full.
    bool want(const Packet& packet);
    // The oldest request; one that still has copies to send goes to the back.
    std::optional<Packet> next();
    bool isEmpty() const;
    std::size_t size() const;
    std::size_t capacity() const { return capacity_; }
    void clear();

private:
    struct Entry {
        std::string key;
        Packet packet;
        int copies;
    };
    // The waiting requests of one rank, oldest first.
    using Order = std::list<Entry>;

    const std::size_t capacity_;
    mutable std::mutex mutex_;
    Order versionsRequests_;
    Order others_;
    std::unordered_map<std::string, Order::iterator> byKey_;
};

} // namespace kestrow
