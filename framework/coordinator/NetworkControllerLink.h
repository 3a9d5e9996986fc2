#pragma once

#include "coordinator/NetworkControllerProtocol.h"
#include "coordinator/PeerMessaging.h"

#include <mutex>
#include <set>

namespace kestrow {

class NetworkController;

// The program's network controller as the coordinator sees it. Changes meant
// for the other copies go to `peers`; without it they go nowhere, and a new
// selection still reaches the peer link, which reports this copy's own.
class NetworkControllerLink final : public NetworkControllerProtocol {
public:
    // `controller` and `peers` must outlive the link.
    explicit NetworkControllerLink(NetworkController& controller, PeerMessaging* peers = nullptr);

    void setDelegate(NetworkControllerDelegate* delegate) override;
    void setModelUpdateDelegate(NetworkModelUpdateDelegate* delegate) override;
    void setPeerModelDelegate(PeerModelUpdateDelegate* delegate) override;
    HardwareControlHandlerProtocol* hardwareScheduler() override;
    HardwareControlHandlerProtocol* followUpScheduler() override;
    std::optional<LevelsRequestResponseType> heartbeatType() const override;
    std::optional<PeerRole> peerState() const override;
    PeerMessageSender* peerMessages() override
    {
        return peers_ ? static_cast<PeerMessageSender*>(peers_) : &peerMessages_;
    }

    void becomeServer() override;
    void startScheduler() override;
    void stopScheduler() override;
    void startHeartbeat() override;
    void stopHeartbeat() override;
    void startFocusedHeartbeat() override;
    void stopFocusedHeartbeat() override;

private:
    // Without peers only this copy's user renames a channel.
    class StandalonePeerMessages final : public PeerMessageSender {
    public:
        explicit StandalonePeerMessages(NetworkController& controller) : controller_(controller) {}
        void sendMixer(const Mixer&) override {}
        void sendSubmix(const Submix&) override {}
        void sendChannelName(const InputChannel& channel) override;
        void sendReportedChannelName(const InputChannel&) override {}
        bool knowsRenameOf(std::int64_t channelNumber) override;
        void removeSubmix(const Submix&) override {}
        void selectedMixerChanged() override;

    private:
        NetworkController& controller_;
        std::mutex renamedLock_;
        std::set<std::int64_t> renamed_;   // guarded by renamedLock_
    };

    NetworkController& controller_;
    StandalonePeerMessages peerMessages_{controller_};
    PeerMessaging* const peers_;
};

} // namespace kestrow
