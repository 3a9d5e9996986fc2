// A server whose store loads late, and a copy that joined it meanwhile (the
// headless program, its own process on an empty folder), on one real DNS-SD
// daemon and no hardware.
#include "peer/PeerLinkOnDnsSd.h"

#include "support/HeadlessCopy.h"
#include "support/StoreWriteLock.h"
#include "support/SystemFixture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <optional>

namespace kestrow::test {
namespace {

using namespace std::chrono_literals;

// The server runs inside the test process, on the fixture's own folder and port, while the client
// is a separate process that finds it through the service type both are given.
class LateStoreCopies : public SystemTest {
protected:
    void SetUp() override
    {
        Copy::printLogOnExit = [] { return ::testing::Test::HasFailure(); };
        // A skip here returns before the base set-up, yet GoogleTest still calls TearDown, where
        // the client is then null.
        if (qEnvironmentVariable("KESTROW_TEST_DNSSD") != QStringLiteral("1"))
            GTEST_SKIP() << "needs scripts/in-test-network.sh with its avahi-daemon";
        SystemTest::SetUp();
        static int run = 0;
        // Process id and run number keep parallel and repeated tests from finding each other's
        // copies: process 123456 on its second run gives "_kl3456x2._tcp.".
        serviceType = QStringLiteral("_kl%1x%2._tcp.").arg(QCoreApplication::applicationPid() % 10000).arg(++run);
    }

    void TearDown() override
    {
        // The client process ends first, while the server it is joined to still runs.
        client.reset();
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
    }

    bool serving() const
    {
        // An empty state, with no role settled yet, counts as not serving.
        const std::optional<PeerRole> role = link->peerState();
        return role && role->isServer();
    }

    QString serviceType;
    std::unique_ptr<Copy> client;
};

// The server's store of four mixers is held by another program when a copy
// joins: the copy takes the empty session then, and the four once they load.
TEST_F(LateStoreCopies, ACopyThatJoinedBeforeTheStoreLoadedGetsWhatLoaded)
{
    // This first run has no peer link set here; it only fills the store that the linked run loads
    // later.
    startSystem();
    ASSERT_TRUE(waitFor([&] { return workspace->isSessionPopulated(); }));
    workspace->modifySession([](Session& session) {
        // Four ids, 0x0301 to 0x0304, named in decimal: "Stored 769" to "Stored 772".
        for (std::uint16_t id = 0x0301; id < 0x0305; ++id)
            session.mixers.push_back(Mixer(QStringLiteral("Stored %1").arg(id), MixerType::KestrowMixer, id));
    });
    ASSERT_TRUE(workspace->saveSession());
    stopSystem();

    // Taken before the system starts, so that its load meets the lock; the optional lets the test
    // release it midway.
    std::optional<StoreWriteLock> otherProgram(std::in_place, folder);
    startLinkedSystem();
    ASSERT_TRUE(waitFor([&] { return serving(); }, 20s));
    client = std::make_unique<Copy>(QStringList{
        QStringLiteral("--port"), QString::number(port), QStringLiteral("--search-ms"), QStringLiteral("1500"),
        QStringLiteral("--name"), QStringLiteral("monitor"), QStringLiteral("--service-type"), serviceType});
    ASSERT_TRUE(client->started());
    ASSERT_TRUE(waitFor([&] { return client->role() == QStringLiteral("client"); }, 20s));
    // A new client holds no mixers anyway, so the empty dump below means something only once the
    // sync has arrived.
    ASSERT_TRUE(waitFor([&] { return client->logged(QStringLiteral("Mixer's info")); }))
        << "the sync of the session as it was";
    EXPECT_TRUE(client->dump().mixers.empty());
    // Still unloaded after the sync, so what the client took was the session before the load.
    ASSERT_FALSE(workspace->isSessionPopulated());
    otherProgram.reset();

    ASSERT_TRUE(waitFor([&] { return workspace->isSessionPopulated(); }, 40s));
    ASSERT_EQ(workspace->session().mixers.size(), 4u);
    EXPECT_TRUE(waitFor([&] { return client->dump().mixers.size() == 4; }, 10s))
        << "the client holds " << client->dump().mixers.size() << " mixers";
    const Dump held = client->dump();
    for (std::uint16_t id = 0x0301; id < 0x0305; ++id) {
        ASSERT_TRUE(held.mixers.count(id)) << id;
        EXPECT_EQ(held.mixers.at(id), QStringLiteral("Stored %1").arg(id));
    }
}

} // namespace
} // namespace kestrow::test
