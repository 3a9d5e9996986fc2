#pragma once

#include "network/HardwareControlHandlerProtocol.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace kestrow::test {

// Keeps every packet the builders hand over, in order, from any thread.
class RecordingHandler final : public HardwareControlHandlerProtocol {
public:
    // The builders that compare with the session read `sessions`.
    explicit RecordingHandler(const SessionSource* sessions = nullptr) : HardwareControlHandlerProtocol(sessions) {}

    AddToQueue addToQueue() override
    {
        return [this](const Packet& packet) {
            if (refusing)
                return false;
            std::lock_guard lock(mutex_);
            packets_.push_back(packet);
            return true;
        };
    }
    // While set it takes nothing, as the queue of a link whose socket is closed.
    std::atomic<bool> refusing{false};
    std::vector<Packet> packets() const
    {
        std::lock_guard lock(mutex_);
        return packets_;
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        packets_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Packet> packets_; // guarded by mutex_
};

} // namespace kestrow::test
