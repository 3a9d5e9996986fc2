/*
 * Starts two complete systems, each with its own simulated rig, and compares what their sessions
 * hold. The fixture supplies the first pair; the test builds the second by hand with another port,
 * folder, hub ID and mixer IDs, so a mixer in the wrong session can be recognised by its ID alone.
 * Once both have heard their mixers, the second system is destroyed and the first must go on
 * receiving responses.
 */
#include "support/SystemFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kestrow::test {
namespace {

// The ranges must not overlap, because holdsMixerIn tells the systems apart by ID only.
constexpr std::uint16_t firstHubMixerID = 0x0101;
constexpr std::uint16_t otherHubID = 0x0002;
constexpr std::uint16_t otherFirstMixerID = 0x0201;

// Both ends count as inside the range.
bool holdsMixerIn(const Session& session, std::uint16_t first, std::uint16_t last)
{
    return std::any_of(session.mixers.begin(), session.mixers.end(),
                       [&](const Mixer& mixer) { return mixer.id >= first && mixer.id <= last; });
}

// Two whole systems in one process, each on its own store, port and simulated
// rig: neither reads the other's session, throttles the other's requests or
// outlives its parts when the other goes.
TEST_F(SystemTest, TwoSystemsInOneProcessEachFollowOnlyTheirOwnHardware)
{
    startSimulator(SimulatorConfig::standard(HubChannelCount::_32, 2));
    startSystem();

    QTemporaryDir otherFolder;
    ASSERT_TRUE(otherFolder.isValid());
    // Asks again until the port differs from the first system's; on a shared port both systems
    // would hear both rigs.
    quint16 otherPort = freeUdpPort();
    while (otherPort == port)
        otherPort = freeUdpPort();
    SimulatorConfig config = SimulatorConfig::standard(HubChannelCount::_16, 3);
    config.hubs[0].id = otherHubID;
    // Renumbers the three mixers to 0x0201, 0x0202 and 0x0203, the range checked in the first
    // session below.
    for (std::size_t i = 0; i < config.mixers.size(); ++i)
        config.mixers[i].id = static_cast<std::uint16_t>(otherFirstMixerID + i);
    config.port = otherPort;
    config.destination = QHostAddress::Broadcast;
    config.timing.hubStatusInterval = timing.hubStatus;
    HardwareSimulator otherSimulator(config);
    ASSERT_TRUE(otherSimulator.start()) << otherSimulator.errorString().toStdString();
    auto other = std::make_unique<KestrowSystem>(timing.settings(otherFolder.path(), otherPort));
    ASSERT_TRUE(waitFor([&] { return other->hasStarted(); }, std::chrono::seconds(40)));

    const auto otherHeardAll = [&] {
        // The local copy keeps the pointers returned by mixer() valid through the whole check.
        const Session session = other->workspace().session();
        return std::all_of(config.mixers.begin(), config.mixers.end(), [&](const SimulatedMixer& mixer) {
            const Mixer* heard = session.mixer(mixer.id);
            return heard && heard->connection() == HardwareConnection::connected;
        });
    };
    ASSERT_TRUE(waitFor([&] { return allMixersHeard() && otherHeardAll(); }));

    const Session mine = workspace->session();
    const Session theirs = other->workspace().session();
    EXPECT_NE(mine.id, theirs.id);
    EXPECT_FALSE(holdsMixerIn(mine, otherFirstMixerID, otherFirstMixerID + 2));
    EXPECT_FALSE(holdsMixerIn(theirs, firstHubMixerID, firstHubMixerID + 1));
    EXPECT_EQ(mine.hubs[0].channelCount, Hub::ChannelCount::_32);
    EXPECT_EQ(theirs.hubs[0].id, otherHubID);
    EXPECT_EQ(theirs.hubs[0].channelCount, Hub::ChannelCount::_16);

    // The first system's decoder keeps reading its own session after the
    // second is gone: a mixer it knows keeps the name given here.
    workspace->modifySession([](Session& session) {
        session.modifyMixer(firstHubMixerID, [](Mixer& mixer) { mixer.name = QStringLiteral("Drums"); });
    });
    other.reset();
    otherSimulator.stop();
    // Read after the second system and its rig are gone, so only a response that arrives without
    // them can end the wait.
    const double before = workspace->session().mixer(firstHubMixerID)->lastResponseTime;
    ASSERT_TRUE(waitFor([&] { return workspace->session().mixer(firstHubMixerID)->lastResponseTime > before; }));
    EXPECT_EQ(workspace->session().mixer(firstHubMixerID)->name, QStringLiteral("Drums"));
    EXPECT_EQ(workspace->session().mixer(firstHubMixerID)->connection(), HardwareConnection::connected);
}

} // namespace
} // namespace kestrow::test
