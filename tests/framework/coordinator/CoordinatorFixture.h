#pragma once

#include "coordinator/Coordinator.h"
#include "coordinator/NetworkControllerProtocol.h"
#include "coordinator/PeerMessageSender.h"
#include "coordinator/UserDefaults.h"
#include "coordinator/WorkspaceController.h"
#include "network/HardwareControlHandlerProtocol.h"

#include "support/CoordinatorSignals.h"
#include "support/EventLog.h"
#include "support/RecordingHandler.h"
#include "support/WaitFor.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kestrow::test {

// What the coordinator handed to the other copies, in order, from any thread.
class RecordingPeers final : public PeerMessageSender {
public:
    struct Message {
        std::string kind;            // "mixer", "submix", "removeSubmix", "channel", "selected"
        std::optional<Mixer> mixer;
        std::optional<Submix> submix;
        std::optional<InputChannel> channel;
        // The selection the peer link would read back when told of a new one.
        std::optional<std::uint16_t> selectedMixerID;
    };

    void sendMixer(const Mixer& mixer) override { record({"mixer", mixer, {}, {}, {}}); }
    void sendSubmix(const Submix& submix) override { record({"submix", {}, submix, {}, {}}); }
    // A user's rename, which the order of edits then knows.
    void sendChannelName(const InputChannel& channel) override
    {
        knowRenameOf(channel.channelNumber);
        record({"channel", {}, {}, channel, {}});
    }
    void sendReportedChannelName(const InputChannel& channel) override { record({"channel", {}, {}, channel, {}}); }
    void removeSubmix(const Submix& submix) override { record({"removeSubmix", {}, submix, {}, {}}); }
    void selectedMixerChanged() override { record({"selected", {}, {}, {}, readSelection ? readSelection() : std::nullopt}); }
    bool knowsRenameOf(std::int64_t channelNumber) override
    {
        std::lock_guard lock(mutex_);
        return renamesKnown_.contains(channelNumber);
    }
    // As a peer link's order of edits knows a user's rename of the channel.
    void knowRenameOf(std::int64_t channelNumber)
    {
        std::lock_guard lock(mutex_);
        renamesKnown_.insert(channelNumber);
    }
    // The whole session again is no change of its own.

    std::vector<Message> messages() const
    {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        messages_.clear();
    }

    std::function<std::optional<std::uint16_t>()> readSelection;   // set before the coordinator runs

private:
    void record(Message message)
    {
        std::lock_guard lock(mutex_);
        messages_.push_back(std::move(message));
    }

    mutable std::mutex mutex_;
    std::vector<Message> messages_;   // guarded by mutex_
    std::set<std::int64_t> renamesKnown_;   // guarded by mutex_
};

// The hardware and peer link as the test sets them up: a recording send queue
// with its follow-up lane (which the test may take away), recording peers, the heartbeat type and peer
// role the test scripts, and every traffic-control call written to `calls`.
class ScriptedLink final : public NetworkControllerProtocol {
public:
    explicit ScriptedLink(const SessionSource* sessions) : hardware(sessions), followUps(sessions) {}

    void setDelegate(NetworkControllerDelegate* delegate) override { delegate_ = delegate; }
    void setModelUpdateDelegate(NetworkModelUpdateDelegate*) override {}
    HardwareControlHandlerProtocol* hardwareScheduler() override { return withHardware ? &hardware : nullptr; }
    HardwareControlHandlerProtocol* followUpScheduler() override { return withHardware ? &followUps : nullptr; }
    std::optional<LevelsRequestResponseType> heartbeatType() const override
    {
        std::lock_guard lock(mutex_);
        return heartbeatType_;
    }
    std::optional<PeerRole> peerState() const override
    {
        std::lock_guard lock(mutex_);
        return peerState_;
    }
    PeerMessageSender* peerMessages() override { return &peers; }
    void becomeServer() override { calls.add("becomeServer"); }
    void startScheduler() override { calls.add("startScheduler"); }
    void stopScheduler() override { calls.add("stopScheduler"); }
    void startHeartbeat() override { calls.add("startHeartbeat"); }
    void stopHeartbeat() override { calls.add("stopHeartbeat"); }
    void startFocusedHeartbeat() override { calls.add("startFocusedHeartbeat"); }
    void stopFocusedHeartbeat() override { calls.add("stopFocusedHeartbeat"); }

    void setHeartbeatType(std::optional<LevelsRequestResponseType> type)
    {
        std::lock_guard lock(mutex_);
        heartbeatType_ = type;
    }
    void setPeerState(std::optional<PeerRole> state)
    {
        std::lock_guard lock(mutex_);
        peerState_ = state;
    }
    NetworkControllerDelegate* delegate() const { return delegate_; }

    std::atomic<bool> withHardware{true};
    RecordingHandler hardware;
    RecordingHandler followUps;   // the lane behind `hardware`
    RecordingPeers peers;
    EventLog calls;

private:
    std::atomic<NetworkControllerDelegate*> delegate_{nullptr};
    mutable std::mutex mutex_;   // guards the two fields below
    std::optional<LevelsRequestResponseType> heartbeatType_;
    std::optional<PeerRole> peerState_ = PeerRole::server();
};

// A coordinator over a workspace without a store and a scripted link. Its
// clock stands still unless the test moves it, and its connection watch is
// slow unless the test asks otherwise. Every signal is logged in `announced`
// as "mixer 300", "hub 1", "channel 64", "submix 4660" or "role server".
class CoordinatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        link.peers.readSelection = [this] { return workspace->session().selectedMixerID; };
    }

    void TearDown() override
    {
        coordinator.reset();
        workspace.reset();
    }

    // Again, e.g. after changing what the link offers.
    void makeCoordinator(CoordinatorTiming timing = quietTiming(), bool withLink = true)
    {
        coordinator.reset();
        timing.clock = [this] { return now.load(); };
        coordinator = std::make_unique<Coordinator>(
            *workspace, withLink ? &link : nullptr, [this](bool on) { autoSave.add(on ? "on" : "off"); }, timing);
        logSignals(*coordinator, announced);
    }

    static CoordinatorTiming quietTiming()
    {
        CoordinatorTiming timing;
        timing.connectionWatchPeriod = std::chrono::hours(1);
        return timing;
    }

    // What the link's send queue took since the last clearPackets().
    std::vector<Packet> packets() const
    {
        const std::vector<Packet> all = link.hardware.packets();
        return {all.begin() + std::ptrdiff_t(std::min(seen, all.size())), all.end()};
    }
    void clearPackets() { seen = link.hardware.packets().size(); }
    Session session() const { return workspace->session(); }
    void setSession(Session session) { workspace->setSession(std::move(session)); }
    bool handledV53Update() const
    {
        return userDefaults->boolValue(QString::fromLatin1(Coordinator::handledV53UpdateKey));
    }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> userDefaults =
        std::make_unique<UserDefaults>(folder.filePath(QStringLiteral("defaults.ini")));
    std::unique_ptr<WorkspaceController> workspace =
        std::make_unique<WorkspaceController>(WorkspaceController::DataControllers{}, *userDefaults);
    ScriptedLink link{workspace.get()};
    std::atomic<double> now{1'000'000.0};
    EventLog announced;
    EventLog autoSave;   // "on" and "off", as the coordinator switches periodic saving
    std::unique_ptr<Coordinator> coordinator;
    std::size_t seen = 0;   // packets before this one are past
};

// The screens' intents: the coordinator is there from the start, with the
// settings loaded as they arrive from a store.
class IntentTest : public CoordinatorTest {
protected:
    void SetUp() override
    {
        CoordinatorTest::SetUp();
        makeCoordinator();
        ASSERT_TRUE(waitFor([this] { return workspace->globalSettings().has_value(); }));
    }
};

} // namespace kestrow::test
