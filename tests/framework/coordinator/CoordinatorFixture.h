#pragma once

#include "coordinator/KestrowAppDelegate.h"
#include "coordinator/NetworkControllerProtocol.h"
#include "coordinator/PeerMessageSender.h"
#include "coordinator/UserDefaults.h"
#include "coordinator/WorkspaceController.h"
#include "network/HardwareControlHandlerProtocol.h"

#include "support/WaitFor.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kestrow::test {

// A thread-safe list of what happened, in order, as short texts.
class EventLog {
public:
    void add(std::string event)
    {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }
    std::vector<std::string> events() const
    {
        std::lock_guard lock(mutex_);
        return events_;
    }
    bool contains(const std::string& event) const
    {
        const auto all = events();
        return std::find(all.begin(), all.end(), event) != all.end();
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        events_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> events_;   // guarded by mutex_
};

// Keeps every packet handed over, from any thread.
class PacketLog final : public HardwareControlHandlerProtocol {
public:
    explicit PacketLog(const SessionSource* sessions = nullptr) : HardwareControlHandlerProtocol(sessions) {}

    AddToQueue addToQueue() override
    {
        return [this](const Packet& packet) {
            std::lock_guard lock(mutex_);
            packets_.push_back(packet);
        };
    }
    std::vector<Packet> packets() const
    {
        std::lock_guard lock(mutex_);
        return packets_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Packet> packets_;   // guarded by mutex_
};

// The link's state as the test sets it (heartbeat type, peer role), with
// every traffic-control call it receives written to `calls`.
class ScriptedLink final : public NetworkControllerProtocol {
public:
    void setDelegate(NetworkControllerDelegate* delegate) override { delegate_ = delegate; }
    void setModelUpdateDelegate(NetworkModelUpdateDelegate*) override {}
    HardwareControlHandlerProtocol* hardwareScheduler() override { return &packets; }
    std::optional<LevelsRequestResponseType> heartbeatType() const override
    {
        std::lock_guard lock(mutex_);
        return heartbeatType_;
    }
    std::optional<BonjourControllerState> peerState() const override
    {
        std::lock_guard lock(mutex_);
        return peerState_;
    }
    PeerMessageSender* peerMessages() override { return nullptr; }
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
    void setPeerState(std::optional<BonjourControllerState> state)
    {
        std::lock_guard lock(mutex_);
        peerState_ = state;
    }
    NetworkControllerDelegate* delegate() const { return delegate_; }

    PacketLog packets;
    EventLog calls;

private:
    std::atomic<NetworkControllerDelegate*> delegate_{nullptr};
    mutable std::mutex mutex_;   // guards the two fields below
    std::optional<LevelsRequestResponseType> heartbeatType_;
    std::optional<BonjourControllerState> peerState_ = BonjourControllerState::server();
};

// A coordinator over a workspace without a store and a scripted link. Its
// clock stands still unless the test moves it; every signal is logged as
// "mixer 300", "hub 1", "channel 64", "submix 4660" or "role server".
class CoordinatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        userDefaults = std::make_unique<UserDefaults>(folder.filePath(QStringLiteral("defaults.ini")));
        workspace = std::make_unique<WorkspaceController>(WorkspaceController::DataControllers{}, *userDefaults);
    }

    void TearDown() override
    {
        coordinator.reset();
        workspace.reset();
    }

    // The watch is slow unless the test asks for it.
    void makeCoordinator(CoordinatorTiming timing = quietTiming(), bool withLink = true)
    {
        coordinator.reset();
        timing.clock = [this] { return now.load(); };
        coordinator = std::make_unique<KestrowAppDelegate>(
            *workspace, withLink ? &link : nullptr, [this](bool on) { autoSave.add(on ? "on" : "off"); }, timing);
        auto* c = coordinator.get();
        QObject::connect(c, &KestrowAppDelegate::mixerDataChanged, c,
                         [this](MixerUpdated change) { signals_.add("mixer " + std::to_string(change.id)); },
                         Qt::DirectConnection);
        QObject::connect(c, &KestrowAppDelegate::hubDataChanged, c,
                         [this](HubUpdated change) { signals_.add("hub " + std::to_string(change.id)); },
                         Qt::DirectConnection);
        QObject::connect(c, &KestrowAppDelegate::inputChannelChanged, c,
                         [this](InputChannelUpdated change) {
                             signals_.add("channel " + std::to_string(change.channelNumber));
                         },
                         Qt::DirectConnection);
        QObject::connect(c, &KestrowAppDelegate::submixChanged, c,
                         [this](SubmixUpdated change) { signals_.add("submix " + std::to_string(change.slotID)); },
                         Qt::DirectConnection);
        QObject::connect(c, &KestrowAppDelegate::deviceRoleChanged, c,
                         [this](DeviceRoleChanged change) {
                             signals_.add(std::string("role ") + (change.state.isServer() ? "server" : "client"));
                         },
                         Qt::DirectConnection);
    }

    static CoordinatorTiming quietTiming()
    {
        CoordinatorTiming timing;
        timing.connectionWatchPeriod = std::chrono::hours(1);
        return timing;
    }

    std::vector<Packet> packets() const { return link.packets.packets(); }
    Session session() const { return workspace->session(); }
    void setSession(Session session) { workspace->setSession(std::move(session)); }
    bool handledV53Update() const
    {
        return userDefaults->boolValue(QString::fromLatin1(KestrowAppDelegate::handledV53UpdateKey));
    }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> userDefaults;
    std::unique_ptr<WorkspaceController> workspace;
    ScriptedLink link;
    std::atomic<double> now{1'000'000.0};
    EventLog signals_;
    EventLog autoSave;
    std::unique_ptr<KestrowAppDelegate> coordinator;
};

} // namespace kestrow::test
