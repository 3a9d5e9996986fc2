#pragma once

#include "network/NetworkControllerDelegate.h"
#include "support/EventLog.h"

namespace kestrow::test {

// What a network controller told its delegate, in order: "started", "stopped",
// and the roles "server", "client" (connected) and "searching". Safe to call
// from any thread.
class RecordingNetworkControllerDelegate final : public NetworkControllerDelegate, public EventLog {
public:
    void hardwareCommunicationStarted() override { add("started"); }
    void hardwareCommunicationStopped() override { add("stopped"); }
    void deviceRoleChanged(PeerRole state) override
    {
        add(state.isServer() ? "server" : state.isConnectedClient() ? "client" : "searching");
    }
};

} // namespace kestrow::test
