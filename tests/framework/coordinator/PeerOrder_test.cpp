#include "coordinator/Coordinator.h"
#include "coordinator/NetworkControllerProtocol.h"
#include "coordinator/PeerModelUpdateDelegate.h"
#include "coordinator/UserDefaults.h"
#include "coordinator/WorkspaceController.h"

#include "support/PeerFixture.h"
#include "support/WaitFor.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <utility>

namespace kestrow::test {
namespace {

using State = PeerRole;

// Hands a peer's changes to the coordinator. The next single change can be
// held on the peer link's queue: the server has passed it on to its clients,
// its own session has not yet taken it.
class HeldPeerChanges final : public PeerModelUpdateDelegate {
public:
    void forwardTo(PeerModelUpdateDelegate* delegate) { target_ = delegate; }

    void holdNext()
    {
        std::lock_guard lock(mutex_);
        armed_ = true;
    }
    bool waitUntilHolding()
    {
        std::unique_lock lock(mutex_);
        const bool held = changed_.wait_for(lock, std::chrono::seconds(10), [this] { return holding_; });
        // Held in vain, it would hold a later change and silence the link.
        armed_ = armed_ && held;
        return held;
    }
    void release()
    {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

    void receivedInputChannel(const InputChannel& channel) override
    {
        holdIfArmed();
        forward([&](PeerModelUpdateDelegate& d) { d.receivedInputChannel(channel); });
    }
    void receivedChannelNames(const std::vector<InputChannel>& channels) override
    {
        forward([&](PeerModelUpdateDelegate& d) { d.receivedChannelNames(channels); });
    }
    void receivedSubmixes(const std::vector<Submix>& submixes) override
    {
        forward([&](PeerModelUpdateDelegate& d) { d.receivedSubmixes(submixes); });
    }
    void receivedSubmix(const Submix& submix) override
    {
        holdIfArmed();
        forward([&](PeerModelUpdateDelegate& d) { d.receivedSubmix(submix); });
    }
    void receivedSubmixToRemove(const Submix& submix) override
    {
        holdIfArmed();
        forward([&](PeerModelUpdateDelegate& d) { d.receivedSubmixToRemove(submix); });
    }
    void receivedMixers(const std::vector<Mixer>& mixers) override
    {
        holdIfArmed();
        forward([&](PeerModelUpdateDelegate& d) { d.receivedMixers(mixers); });
    }
    void receivedMixerName(std::uint16_t id, const QString& name) override
    {
        holdIfArmed();
        forward([&](PeerModelUpdateDelegate& d) { d.receivedMixerName(id, name); });
    }

private:
    void holdIfArmed()
    {
        std::unique_lock lock(mutex_);
        if (!armed_)
            return;
        armed_ = false;
        holding_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
    }
    template <typename Call>
    void forward(Call call)
    {
        if (PeerModelUpdateDelegate* target = target_)
            call(*target);
    }

    std::atomic<PeerModelUpdateDelegate*> target_{nullptr};
    std::mutex mutex_;   // guards the three flags
    std::condition_variable changed_;
    bool armed_ = false;
    bool holding_ = false;
    bool released_ = false;
};

// The coordinator's link when it has the peer link and no hardware.
class PeerOnlyLink final : public NetworkControllerProtocol {
public:
    PeerOnlyLink(PeerLinkController& peers, HeldPeerChanges& changes) : peers_(peers), changes_(changes) {}

    void setDelegate(NetworkControllerDelegate*) override {}
    void setModelUpdateDelegate(NetworkModelUpdateDelegate*) override {}
    void setPeerModelDelegate(PeerModelUpdateDelegate* delegate) override { changes_.forwardTo(delegate); }
    HardwareControlHandlerProtocol* hardwareScheduler() override { return nullptr; }
    std::optional<LevelsRequestResponseType> heartbeatType() const override { return std::nullopt; }
    std::optional<PeerRole> peerState() const override { return peers_.state(); }
    PeerMessageSender* peerMessages() override { return &peers_; }
    void becomeServer() override {}
    void startScheduler() override {}
    void stopScheduler() override {}
    void startHeartbeat() override {}
    void stopHeartbeat() override {}
    void startFocusedHeartbeat() override {}
    void stopFocusedHeartbeat() override {}

private:
    PeerLinkController& peers_;
    HeldPeerChanges& changes_;
};

// One copy of the application without hardware: workspace, peer link and
// coordinator, linked as the program links them.
struct LinkedCopy {
    LinkedCopy(FakeDnsSd& dnsSd, PeerLinkController::Settings settings)
        : peers(workspace, [&dnsSd] { return dnsSd.make(); }, std::move(settings))
    {
        peers.setDelegate(&roles);
        peers.setModelDelegate(&changes);
    }
    ~LinkedCopy()
    {
        changes.release();
        peers.setDelegate(nullptr);
        peers.setModelDelegate(nullptr);
    }

    Session session() const { return workspace.session(); }

    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.ini"))};
    WorkspaceController workspace{WorkspaceController::DataControllers{}, defaults};
    RecordingPeerDelegates roles;
    HeldPeerChanges changes;
    PeerLinkController peers;
    PeerOnlyLink link{peers, changes};
    Coordinator coordinator{workspace, &link, [](bool) {}, CoordinatorTiming{}};
};

constexpr std::int64_t channelNumber = 5;
constexpr std::uint16_t mixerID = 300;

Submix vox(const QString& name = QStringLiteral("VOX"))
{
    return Submix({SubmixSlot{InputChannel{std::nullopt, ChannelMode::mono, 2}, 10, 20, 30, false}}, name);
}

Session startingSession()
{
    Session session;
    session.inputChannels[channelNumber].name = QStringLiteral("Start");
    session.submixes = {vox()};
    session.mixers = {Mixer(QStringLiteral("Wedge"), MixerType::KestrowMixer, mixerID)};
    return session;
}

// A server and a client, linked and synced. A change the client makes can be
// held on the server's peer queue: passed on to the clients, not yet in the
// server's session.
class CrossingTest : public ::testing::Test {
protected:
    void link(const Session& session)
    {
        server.workspace.setSession(session);
        server.peers.becomeServer();
        ASSERT_TRUE(waitFor([&] { return server.peers.publishedName().has_value(); }));
        client.peers.start();
        ASSERT_TRUE(waitFor([&] { return client.peers.state() == State::client(true); }));
        ASSERT_TRUE(waitFor([&] { return client.session().mixer(mixerID) != nullptr; }));
    }

    // The server's edit runs on a thread of its own: in the peer link's order
    // it waits for the held change; out of it, it is done at once. The edit
    // itself may bring the held change about.
    void crossHeldChangeWith(const std::function<void()>& serverEdit)
    {
        auto edit = std::async(std::launch::async, serverEdit);
        ASSERT_TRUE(server.changes.waitUntilHolding());
        edit.wait_for(std::chrono::milliseconds(300));
        server.changes.release();
        edit.get();
    }

    // Once the server has taken the client's next change, it has taken every earlier one (a
    // change may be more than one message); once the server's next change has reached the
    // client, so has everything the server sent before it.
    void settle()
    {
        client.coordinator.inputChannelUpdated(InputChannel{QStringLiteral("Sent"), ChannelMode::mono, 1});
        ASSERT_TRUE(waitFor([&] { return server.session().inputChannels[1].name == QStringLiteral("Sent"); }));
        server.coordinator.inputChannelUpdated(InputChannel{QStringLiteral("Last"), ChannelMode::mono, 0});
        ASSERT_TRUE(waitFor([&] { return client.session().inputChannels[0].name == QStringLiteral("Last"); }));
    }

    FakeDnsSd dnsSd;
    LinkedCopy server{dnsSd, fastPeerSettings()};
    LinkedCopy client{dnsSd, patientPeerSettings()};
};

// What the copies must agree on after one crossing.
struct Crossing {
    const char* name;
    std::function<void(Coordinator&, const Session&)> clientEdit;
    std::function<void(Coordinator&, const Session&)> serverEdit;
    std::function<std::string(const Session&)> view;
};

void PrintTo(const Crossing& crossing, std::ostream* out)
{
    *out << crossing.name;
}

class PeerOrderTest : public CrossingTest, public ::testing::WithParamInterface<Crossing> {};

// A client's change reaches the server while the server's user changes the
// same thing. The server passes the client's change on and is held before its
// session takes it; meanwhile the server's own change is made. A change made
// outside the peer link's order is applied before the client's one and sent
// after it, so the server ends with the client's value and the clients with
// the server's, for good. In order, both end alike.
TEST_P(PeerOrderTest, ALocalChangeThatCrossesARelayedOneLeavesTheCopiesAlike)
{
    const Crossing& crossing = GetParam();
    link(startingSession());
    ASSERT_TRUE(waitFor([&] { return crossing.view(client.session()) == crossing.view(server.session()); }));

    server.changes.holdNext();
    crossing.clientEdit(client.coordinator, client.session());
    // Made before the client's change reaches the server, the server's own
    // edit is the later one, rightly kept over it: nothing crosses then.
    ASSERT_TRUE(server.changes.waitUntilHolding());
    const Session before = server.session();
    crossHeldChangeWith([&] { crossing.serverEdit(server.coordinator, before); });

    settle();
    EXPECT_EQ(crossing.view(client.session()), crossing.view(server.session()));
}

// A submix's new name reaches the knobs that play it in a second step: a
// client's change of such a mixer that comes between the two steps must not
// leave the copies apart either.
TEST_F(CrossingTest, AMixerRenamedBetweenTheStepsOfASubmixRenameEndsAlike)
{
    Session session = startingSession();
    session.modifyMixer(mixerID, [](Mixer& mixer) { mixer.mix.channels[0].source = MapsToKnob(vox()); });
    link(session);

    bool crossed = false;
    QObject::connect(
        &server.coordinator, &Coordinator::submixChanged, &server.coordinator,
        [&](SubmixUpdated) {
            if (std::exchange(crossed, true))
                return;
            server.changes.holdNext();
            Mixer renamed = *client.session().mixer(mixerID);
            renamed.name = QStringLiteral("Client");
            client.coordinator.mixerNameChanged(renamed);
            ASSERT_TRUE(server.changes.waitUntilHolding());
        },
        Qt::DirectConnection);
    crossHeldChangeWith([&] { server.coordinator.submixNameChanged(vox(QStringLiteral("Lead"))); });
    ASSERT_TRUE(crossed);

    settle();
    const auto name = [](const LinkedCopy& copy) { return copy.session().mixer(mixerID)->name.toStdString(); };
    EXPECT_EQ(name(client), name(server));
}

INSTANTIATE_TEST_SUITE_P(
    Edits, PeerOrderTest,
    ::testing::Values(
        Crossing{"ChannelRenamed",
                 [](Coordinator& c, const Session&) {
                     c.inputChannelUpdated(InputChannel{QStringLiteral("Client"), ChannelMode::mono, channelNumber});
                 },
                 [](Coordinator& c, const Session&) {
                     c.inputChannelUpdated(InputChannel{QStringLiteral("Server"), ChannelMode::mono, channelNumber});
                 },
                 [](const Session& s) {
                     return s.inputChannels[channelNumber].name.value_or(QString()).toStdString();
                 }},
        Crossing{"SubmixDeletedWhileRenamed",
                 [](Coordinator& c, const Session&) { c.submixNameChanged(vox(QStringLiteral("Client"))); },
                 [](Coordinator& c, const Session&) { c.submixDeleted(vox()); },
                 [](const Session& s) {
                     const Submix* held = s.submix(static_cast<std::uint16_t>(vox().slotID()));
                     return held ? held->name.toStdString() : std::string("(none)");
                 }},
        Crossing{"MixerSourcesChangedWhileRenamed",
                 [](Coordinator& c, const Session& s) {
                     Mixer renamed = *s.mixer(mixerID);
                     renamed.name = QStringLiteral("Client");
                     c.mixerNameChanged(renamed);
                 },
                 [](Coordinator& c, const Session& s) {
                     Mixer rewired = *s.mixer(mixerID);
                     rewired.mix.channels[0].source = MapsToKnob(vox());
                     c.mixerChannelSourcesChanged(rewired);
                 },
                 [](const Session& s) {
                     const Mixer* mixer = s.mixer(mixerID);
                     if (!mixer)
                         return std::string("(none)");
                     const bool playsSubmix = mixer->mix.channels[0].plays(vox());
                     return mixer->name.toStdString() + (playsSubmix ? " on VOX" : " on its channel");
                 }}),
    [](const ::testing::TestParamInfo<Crossing>& info) { return std::string(info.param.name); });

} // namespace
} // namespace kestrow::test
