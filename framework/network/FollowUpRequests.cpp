/*
 * Keeps waiting requests in two lists, versions requests apart from the rest, and a map from
 * packet bytes to list entry that finds a repeat without a search. want() adds an entry or raises
 * its copy count, and next() hands out one copy and drops the entry with its last. Lists and map
 * must change together under the lock.
 */
#include "network/FollowUpRequests.h"

#include "network/packets/MixerCommandPackets.h"

#include <algorithm>

namespace kestrow {

FollowUpRequests::FollowUpRequests(std::size_t capacity) : capacity_(capacity) {}

bool FollowUpRequests::want(const Packet& packet)
{
    std::string key(packet.begin(), packet.end());
    const std::lock_guard lock(mutex_);
    if (const auto known = byKey_.find(key); known != byKey_.end()) {
        Entry& entry = *known->second;
        entry.copies = std::min(entry.copies + 1, maximumCopies);
        return true;
    }
    if (versionsRequests_.size() + others_.size() >= capacity_)
        return false;
    Order& order = MixerCommandPackets::isVersionsRequest(packet) ? versionsRequests_ : others_;
    order.push_back(Entry{key, packet, 1});
    byKey_.emplace(std::move(key), std::prev(order.end()));
    return true;
}

std::optional<Packet> FollowUpRequests::next()
{
    const std::lock_guard lock(mutex_);
    Order& order = versionsRequests_.empty() ? others_ : versionsRequests_;
    if (order.empty())
        return std::nullopt;
    Entry& oldest = order.front();
    if (--oldest.copies > 0) {
        Packet packet = oldest.packet;
        // splice relinks the node without moving the entry, so the iterator held in byKey_ stays
        // valid.
        order.splice(order.end(), order, order.begin());
        return packet;
    }
    Packet packet = std::move(oldest.packet);
    // This must come before pop_front, which destroys the key used here.
    byKey_.erase(oldest.key);
    order.pop_front();
    return packet;
}

bool FollowUpRequests::isEmpty() const
{
    const std::lock_guard lock(mutex_);
    return versionsRequests_.empty() && others_.empty();
}

std::size_t FollowUpRequests::size() const
{
    const std::lock_guard lock(mutex_);
    return versionsRequests_.size() + others_.size();
}

void FollowUpRequests::clear()
{
    const std::lock_guard lock(mutex_);
    versionsRequests_.clear();
    others_.clear();
    byKey_.clear();
}

} // namespace kestrow
