#pragma once

#include "network/NetworkControllerDelegate.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace kestrow::test {

// What a network controller told its delegate, in order: "started", "stopped",
// and the roles "server", "client" (connected) and "searching". Safe to call
// from any thread.
class RecordingNetworkControllerDelegate final : public NetworkControllerDelegate {
public:
    void hardwareCommunicationStarted() override { record("started"); }
    void hardwareCommunicationStopped() override { record("stopped"); }
    void deviceRoleChanged(BonjourControllerState state) override
    {
        record(state.isServer() ? "server" : state.isConnectedClient() ? "client" : "searching");
    }

    std::vector<std::string> events() const
    {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::size_t count(const std::string& event) const
    {
        std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(std::count(events_.begin(), events_.end(), event));
    }

private:
    void record(std::string event)
    {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }

    mutable std::mutex mutex_;
    std::vector<std::string> events_; // guarded by mutex_
};

} // namespace kestrow::test
