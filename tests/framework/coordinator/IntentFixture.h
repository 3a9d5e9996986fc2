#pragma once

#include "CoordinatorFixture.h"

#include "framework/network/packets/RecordingHandler.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kestrow::test {

// What the coordinator handed to the other copies, in order.
class RecordingPeers final : public PeerMessageSender {
public:
    struct Message {
        std::string kind;            // "mixer", "submix", "channel", "selected"
        std::optional<Mixer> mixer;
        std::optional<Submix> submix;
        std::optional<InputChannel> channel;
        // The selection the peer link would read back when told of a new one.
        std::optional<std::uint16_t> selectedMixerID;
    };

    void sendMixer(const Mixer& mixer) override { messages.push_back({"mixer", mixer, {}, {}, {}}); }
    void sendSubmix(const Submix& submix) override { messages.push_back({"submix", {}, submix, {}, {}}); }
    void sendChannelName(const InputChannel& channel) override
    {
        messages.push_back({"channel", {}, {}, channel, {}});
    }
    void removeSubmix(const Submix& submix) override { messages.push_back({"removeSubmix", {}, submix, {}, {}}); }
    void selectedMixerChanged() override
    {
        messages.push_back({"selected", {}, {}, {}, readSelection ? readSelection() : std::nullopt});
    }

    std::function<std::optional<std::uint16_t>()> readSelection;
    std::vector<Message> messages;   // intents run on the test's thread
};

// The hardware link as far as the intents reach it: a recording send queue and
// peer link, either of which may be missing.
class RecordingLink final : public NetworkControllerProtocol {
public:
    // The builders compare with `sessions`.
    explicit RecordingLink(const SessionSource* sessions) : hardware(sessions) {}

    void setDelegate(NetworkControllerDelegate*) override {}
    void setModelUpdateDelegate(NetworkModelUpdateDelegate*) override {}
    HardwareControlHandlerProtocol* hardwareScheduler() override { return withHardware ? &hardware : nullptr; }
    std::optional<LevelsRequestResponseType> heartbeatType() const override { return std::nullopt; }
    std::optional<BonjourControllerState> peerState() const override
    {
        return withPeers ? std::optional(BonjourControllerState::server()) : std::nullopt;
    }
    PeerMessageSender* peerMessages() override { return withPeers ? &peers : nullptr; }
    void becomeServer() override {}
    void startScheduler() override {}
    void stopScheduler() override {}
    void startHeartbeat() override {}
    void stopHeartbeat() override {}
    void startFocusedHeartbeat() override {}
    void stopFocusedHeartbeat() override {}

    bool withHardware = true;
    bool withPeers = true;
    PacketLog hardware;
    RecordingPeers peers;
};

// The coordinator over a workspace without a store and a recording link. The
// connection watch is slowed so that it never touches the test's mixers.
class IntentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        makeCoordinator();
        // The settings arrive later on this thread, as they do from a store.
        ASSERT_TRUE(waitFor([this] { return workspace->globalSettings().has_value(); }));
    }

    void TearDown() override
    {
        coordinator.reset();
        workspace.reset();
    }

    // Again, e.g. after changing what the link offers.
    void makeCoordinator(CoordinatorTiming timing = CoordinatorTiming())
    {
        coordinator.reset();
        timing.connectionWatchPeriod = std::chrono::hours(1);
        coordinator = std::make_unique<KestrowAppDelegate>(*workspace, &link, nullptr, timing);
        link.peers.readSelection = [this] { return workspace->session().selectedMixerID; };
        QObject::connect(coordinator.get(), &KestrowAppDelegate::mixerDataChanged,
                         [this](MixerUpdated change) { announced.push_back("mixer " + std::to_string(change.id)); });
        QObject::connect(coordinator.get(), &KestrowAppDelegate::hubDataChanged,
                         [this](HubUpdated change) { announced.push_back("hub " + std::to_string(change.id)); });
        QObject::connect(coordinator.get(), &KestrowAppDelegate::inputChannelChanged, [this](InputChannelUpdated change) {
            announced.push_back("channel " + std::to_string(change.channelNumber));
        });
        QObject::connect(coordinator.get(), &KestrowAppDelegate::submixChanged,
                         [this](SubmixUpdated change) { announced.push_back("submix " + std::to_string(change.slotID)); });
    }

    // What was sent since the last clearPackets().
    std::vector<Packet> packets() const
    {
        const std::vector<Packet> all = link.hardware.packets();
        return {all.begin() + std::ptrdiff_t(std::min(seen, all.size())), all.end()};
    }
    void clearPackets() { seen = link.hardware.packets().size(); }
    Session session() const { return workspace->session(); }
    void setSession(Session session) { workspace->setSession(std::move(session)); }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> userDefaults =
        std::make_unique<UserDefaults>(folder.filePath(QStringLiteral("defaults.ini")));
    std::unique_ptr<WorkspaceController> workspace =
        std::make_unique<WorkspaceController>(WorkspaceController::DataControllers{}, *userDefaults);
    RecordingLink link{workspace.get()};
    std::unique_ptr<KestrowAppDelegate> coordinator;
    std::vector<std::string> announced;   // signals, in order, as "mixer 300"
    std::size_t seen = 0;                 // packets before this one are past
};

} // namespace kestrow::test
