// A rig's network with no gateway: hosts with an address and no default route,
// the usual network of a monitor-mixing rig. The copies there find the
// simulator's mixers over the real hardware link and meet each other over the
// peer link, and a copy whose last network goes closes its link.
#include "support/HeadlessCopy.h"
#include "support/HostTestFixture.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kestrow::test {
namespace {

using namespace std::chrono_literals;

class NoGateway : public HostTest {
protected:
    TestHost& addHostWithoutGateway()
    {
        TestHost& host = addHost();
        EXPECT_TRUE(host.removeDefaultRoute());
        return host;
    }

    // The simulator's rig on `host`, broadcasting as the hardware does.
    void startRig(const TestHost& host, int mixers)
    {
        ASSERT_TRUE(rig.start(host, port, {QStringLiteral("--mixers"), QString::number(mixers)}));
    }

    Copy& startCopy(const TestHost& host, const QString& name)
    {
        copies.push_back(std::make_unique<Copy>(
            QStringList{QStringLiteral("--port"), QString::number(port), QStringLiteral("--search-ms"),
                        QStringLiteral("1500"), QStringLiteral("--heartbeat-ms"), QStringLiteral("200"),
                        QStringLiteral("--name"), name, QStringLiteral("--service-type"), serviceType},
            &host));
        EXPECT_TRUE(copies.back()->started());
        return *copies.back();
    }

    // Takes down every link of `host` that holds an IPv4 address of its network.
    static bool takeNetworkDown(const TestHost& host)
    {
        return host.run(QStringLiteral(
            "for link in $(ip -o -4 addr show scope global | awk '{print $2}'); do ip link set \"$link\" down; done"));
    }

    QString serviceType = ownServiceType("kg");
    std::vector<std::unique_ptr<Copy>> copies;   // end before the rig and the hosts
};

TEST_F(NoGateway, TheRigIsFoundTheCopiesMeetAndTheLastNetworkGoingClosesTheLink)
{
    TestHost& stage = addHostWithoutGateway();
    TestHost& monitorWorld = addHostWithoutGateway();
    ASSERT_FALSE(HasFailure());
    startRig(stage, 2);

    Copy& server = startCopy(stage, QStringLiteral("foh"));
    EXPECT_TRUE(waitFor([&] { return server.logged(QStringLiteral("WiFi is reachable")); }, 60s))
        << "no network seen without a gateway";
    ASSERT_TRUE(waitFor([&] { return server.dump().mixers.size() == 2; }, 60s)) << "the rig was not heard";
    EXPECT_TRUE(server.isServer());
    // A loaded machine can start the host's DNS-SD daemon late: a copy that
    // published first would serve instead.
    ASSERT_TRUE(waitFor([&] { return server.logged(QStringLiteral("Bonjour Service published as")); }, 60s));

    Copy& client = startCopy(monitorWorld, QStringLiteral("monitor"));
    ASSERT_TRUE(waitFor([&] { return client.role() == QStringLiteral("client"); }, 60s));
    EXPECT_TRUE(waitFor([&] { return client.dump().mixers == server.dump().mixers; }, 60s));

    ASSERT_TRUE(takeNetworkDown(monitorWorld));
    EXPECT_TRUE(waitFor([&] {
        return client.logged(QStringLiteral("WiFi is not reachable")) && client.logged(QStringLiteral("UDP socket closed"));
    }, 60s));
}

} // namespace
} // namespace kestrow::test
