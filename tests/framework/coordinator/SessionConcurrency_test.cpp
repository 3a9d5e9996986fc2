#include "CoordinatorFixture.h"

#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace kestrow::test {
namespace {

using namespace std::chrono_literals;

void runTogether(std::vector<std::function<void()>> work)
{
    std::vector<std::thread> threads;
    for (auto& item : work)
        threads.emplace_back(std::move(item));
    for (std::thread& thread : threads)
        thread.join();
}

TEST_F(CoordinatorTest, ChangesFromManyThreadsToDifferentMixersAreAllKept)
{
    constexpr int rounds = 400;
    Session s;
    for (std::uint16_t id = 1; id <= 4; ++id)
        s.mixers.push_back(Mixer(QStringLiteral("M"), MixerType::KestrowMixer, id, Mix(), 0));
    setSession(s);

    std::vector<std::function<void()>> writers;
    for (std::uint16_t id = 1; id <= 4; ++id)
        writers.push_back([this, id] {
            for (int round = 0; round < rounds; ++round)
                workspace->modifySession([id](Session& session) { session.modifyMixer(id, [](Mixer& mixer) { ++mixer.group; }); });
        });
    writers.push_back([this] {
        for (int round = 0; round < rounds; ++round)
            workspace->modifySession([round](Session& session) { session.inputChannels[0].name = QString::number(round); });
    });
    runTogether(std::move(writers));

    const Session after = session();
    for (std::uint16_t id = 1; id <= 4; ++id)
        EXPECT_EQ(after.mixer(id)->group, rounds) << "mixer " << id;
}

// The decoder, the peer reader, the intents and the connection watch all write
// the session at once; each keeps what it wrote.
TEST_F(CoordinatorTest, DecoderPeerReaderIntentsAndWatchNeverUndoEachOther)
{
    constexpr int rounds = 300;
    const double start = now.load();
    Session s;
    s.mixers = {Mixer(QStringLiteral("Heard"), MixerType::KestrowMixer, 1, Mix(), 0, start),
                Mixer(QStringLiteral("Peer"), MixerType::KestrowMixer, 2, Mix(), 0, start),
                Mixer(QStringLiteral("Silent"), MixerType::KestrowMixer, 3, Mix(), 0, start - 60)};
    setSession(s);
    CoordinatorTiming timing;
    timing.connectionWatchPeriod = 1ms;
    makeCoordinator(timing);

    const Mixer heard = *session().mixer(1);
    const Mixer peer = *session().mixer(2);
    runTogether({
        [&] {
            for (int round = 0; round < rounds; ++round) {
                Mixer update = heard;
                update.group = round;
                update.lastResponseTime = start + round;
                coordinator->receivedMixerData(update);
            }
        },
        [&] {
            for (int round = 0; round < rounds; ++round) {
                Mixer update = peer;
                update.group = round;
                coordinator->receivedMixers({update});
            }
        },
        [&] {
            for (int round = 0; round < rounds; ++round)
                coordinator->modifySession([round](Session& session) { session.selectedMixerID = round; });
        },
        [&] {
            for (int round = 0; round < rounds; ++round) {
                Hub hub;
                hub.id = static_cast<std::uint16_t>(round);
                hub.lastResponseTime = start;
                hub.setConnection(HardwareConnection::connected);
                coordinator->receivedHubData(hub);
            }
        },
    });
    ASSERT_TRUE(waitFor([&] { return session().mixer(3)->connection() == HardwareConnection::disconnected; }));

    const Session after = session();
    // Peer mixers set the interaction flag, so the decoder's later reports may
    // only have refreshed liveness: the group is one it sent before that.
    EXPECT_LT(after.mixer(1)->group, rounds);
    EXPECT_EQ(after.mixer(1)->name, QStringLiteral("Heard"));
    // Every report refreshes liveness, interaction or not: the last one stays.
    EXPECT_EQ(after.mixer(1)->lastResponseTime, start + rounds - 1);
    EXPECT_EQ(after.mixer(1)->connection(), HardwareConnection::connected);
    EXPECT_EQ(after.mixer(2)->group, rounds - 1);
    EXPECT_EQ(after.selectedMixerID, rounds - 1);
    EXPECT_EQ(after.hubs[0].id, rounds - 1);
    EXPECT_EQ(after.hubs[0].connection(), HardwareConnection::connected);
}

TEST_F(CoordinatorTest, ReadersOnOtherThreadsNeverWaitForAChangeAndSeeItOnlyWhenDone)
{
    std::optional<std::uint16_t> seenDuring;
    workspace->modifySession([&](Session& session) {
        session.selectedMixerID = 5;
        // A change may wait for another thread that reads the session (a heartbeat does).
        std::thread reader([&] { seenDuring = workspace->session().selectedMixerID; });
        reader.join();
    });
    EXPECT_EQ(seenDuring, std::nullopt);
    EXPECT_EQ(workspace->sessionSnapshot()->selectedMixerID, 5);
}

// Changes reuse the storage of sessions nobody reads any more, never of one a reader holds.
TEST_F(CoordinatorTest, ASnapshotStaysAsItWasReadWhateverChangesFollow)
{
    std::vector<std::pair<std::shared_ptr<const Session>, std::uint16_t>> held;
    for (std::uint16_t round = 1; round <= 6; ++round) {
        workspace->modifySession([round](Session& session) {
            session.selectedMixerID = round;
            session.mixers = {Mixer(QString::number(round), MixerType::KestrowMixer, round)};
        });
        // Every other one is read and kept; the rest are let go at once.
        if (round % 2 == 0)
            held.emplace_back(workspace->sessionSnapshot(), round);
        else
            (void)workspace->sessionSnapshot();
    }
    for (const auto& [snapshot, round] : held) {
        EXPECT_EQ(snapshot->selectedMixerID, round);
        ASSERT_EQ(snapshot->mixers.size(), 1u);
        EXPECT_EQ(snapshot->mixers[0].name, QString::number(round));
    }
    EXPECT_EQ(session().selectedMixerID, 6);
}

TEST_F(CoordinatorTest, AChangeMayReadTheSessionItIsChanging)
{
    workspace->modifySession([this](Session& session) {
        session.selectedMixerID = 7;
        // A mixer built here reads the current session for its default mix.
        session.mixers.push_back(Mixer(QStringLiteral("Inner"), MixerType::KestrowMixer, 9));
        EXPECT_EQ(workspace->session().selectedMixerID, 7);
        workspace->modifySession([](Session& inner) { inner.selectedMixerID = 8; });
    });
    EXPECT_EQ(session().selectedMixerID, 8);
    EXPECT_NE(session().mixer(9), nullptr);
}

} // namespace
} // namespace kestrow::test
