// A copy whose store another program holds (the headless program, its own
// process) beside a server on one real DNS-SD daemon and no hardware: it
// neither joins nor publishes anything until it has read its store.
#include "peer/PeerLinkOnDnsSd.h"

#include "support/HeadlessCopy.h"
#include "support/StoreWriteLock.h"
#include "support/SystemFixture.h"

#include <gtest/gtest.h>

#include <optional>

namespace kestrow::test {
namespace {

using namespace std::chrono_literals;

// The members are used in a fixed order: the linked system comes up first and sets `peerLink`,
// then a test starts `client`, and `otherProgram` locks that client's folder.
class WaitingCopy : public SystemTest {
protected:
    void SetUp() override
    {
        Copy::printLogOnExit = [] { return ::testing::Test::HasFailure(); };
        if (qEnvironmentVariable("KESTROW_TEST_DNSSD") != QStringLiteral("1"))
            GTEST_SKIP() << "needs scripts/in-test-network.sh with its avahi-daemon";
        // Reached only when the daemon is there. The skip above returns from SetUp, yet GoogleTest
        // still calls TearDown.
        SystemTest::SetUp();
        serviceType = ownServiceType("kw");
    }

    void TearDown() override
    {
        // The client goes before the lock on its folder, and both go before the system they were
        // tested against.
        client.reset();
        otherProgram.reset();
        SystemTest::TearDown();
    }

    void startLinkedSystem()
    {
        SystemSettings settings = timing.settings(folder.path(), port);
        PeerLinkController::Settings peers;
        peers.searchPeriod = 1500ms;
        peers.deviceName = QStringLiteral("server");
        settings.makePeerLink = peerLinkOnDnsSd(peers, serviceType);
        startSystem(std::move(settings));
        // Not owned: the pointer is good only while `system` lives, and `devicesServed()`
        // dereferences it unchecked.
        peerLink = dynamic_cast<PeerLinkController*>(&system->network().peerLink());
    }

    bool serving() const
    {
        // An empty state, with no role known yet, counts as not serving.
        const std::optional<PeerRole> role = link->peerState();
        return role && role->isServer();
    }

    // The copies the server knows, itself included.
    std::size_t devicesServed() const { return peerLink->devices().size(); }

    QString serviceType;
    PeerLinkController* peerLink = nullptr;
    std::unique_ptr<Copy> client;
    std::optional<StoreWriteLock> otherProgram;
};

TEST_F(WaitingCopy, ACopyJoinsOnlyOnceItHasReadItsStore)
{
    startLinkedSystem();
    ASSERT_TRUE(waitFor([&] { return serving(); }, 20s));
    client = std::make_unique<Copy>(QStringList{
        QStringLiteral("--port"), QString::number(port), QStringLiteral("--search-ms"), QStringLiteral("1500"),
        QStringLiteral("--name"), QStringLiteral("monitor"), QStringLiteral("--service-type"), serviceType});
    ASSERT_TRUE(client->started());
    ASSERT_TRUE(waitFor([&] { return client->role() == QStringLiteral("client"); }, 20s));
    ASSERT_TRUE(waitFor([&] { return devicesServed() == 2; }, 20s));

    // Taken while the first run is still up, so that the restarted program finds the store already
    // held.
    otherProgram.emplace(client->folder());
    ASSERT_TRUE(client->restart());
    ASSERT_TRUE(waitFor([&] { return client->logged(QStringLiteral("waiting for the store: Another program is using")); },
                        20s));
    EXPECT_EQ(client->role(), QStringLiteral("waiting"));
    EXPECT_EQ(client->command(QStringLiteral("channel 3 Vox")), QStringList{QStringLiteral("error waiting for the store")});
    // The first run's entry must go first. While it is still listed the count is 2, which would
    // look like an early join below.
    ASSERT_TRUE(waitFor([&] { return devicesServed() == 1; }, 20s)) << "the copy that quit is still served";
    // This wait is meant to time out: its 4 s cover more than two search periods of 1.5 s.
    EXPECT_FALSE(waitFor([&] { return devicesServed() > 1; }, 4s)) << "a copy joined before it read its store";
    EXPECT_EQ(client->role(), QStringLiteral("waiting"));

    otherProgram.reset();
    ASSERT_TRUE(waitFor([&] { return client->logged(QStringLiteral("the store is read; started")); }, 40s));
    // Role and count are tested in the same poll, so both sides must agree at one moment.
    EXPECT_TRUE(waitFor([&] { return client->role() == QStringLiteral("client") && devicesServed() == 2; }, 20s));
}

} // namespace
} // namespace kestrow::test
