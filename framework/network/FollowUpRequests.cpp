#include "network/FollowUpRequests.h"

#include <algorithm>

namespace kestrow {

FollowUpRequests::FollowUpRequests(std::size_t capacity) : capacity_(capacity) {}

bool FollowUpRequests::want(const Packet& packet)
{
    std::string key(packet.begin(), packet.end());
    const std::lock_guard lock(mutex_);
    if (const auto known = byKey_.find(key); known != byKey_.end()) {
        known->second->copies = std::min(known->second->copies + 1, maximumCopies);
        return true;
    }
    if (order_.size() >= capacity_)
        return false;
    order_.push_back(Entry{key, packet, 1});
    byKey_.emplace(std::move(key), std::prev(order_.end()));
    return true;
}

std::optional<Packet> FollowUpRequests::next()
{
    const std::lock_guard lock(mutex_);
    if (order_.empty())
        return std::nullopt;
    Entry& oldest = order_.front();
    if (--oldest.copies > 0) {
        Packet packet = oldest.packet;
        order_.splice(order_.end(), order_, order_.begin());
        return packet;
    }
    Packet packet = std::move(oldest.packet);
    byKey_.erase(oldest.key);
    order_.pop_front();
    return packet;
}

bool FollowUpRequests::isEmpty() const
{
    const std::lock_guard lock(mutex_);
    return order_.empty();
}

std::size_t FollowUpRequests::size() const
{
    const std::lock_guard lock(mutex_);
    return order_.size();
}

void FollowUpRequests::clear()
{
    const std::lock_guard lock(mutex_);
    order_.clear();
    byKey_.clear();
}

} // namespace kestrow
