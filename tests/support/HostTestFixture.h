#pragma once

#include "support/HeadlessCopy.h"
#include "support/RigOnHost.h"
#include "support/TestHost.h"
#include "support/TestNetwork.h"

#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kestrow::test {

// Copies and the simulator's rig on hosts of their own in the private test
// network: skipped outside it or without its avahi-daemon, given a UDP port
// of its own, and each copy that goes away after a failure prints its log's
// end. Hosts end after the rig and after whatever a fixture built on this
// one holds on them.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Copy::printLogOnExit = [] { return ::testing::Test::HasFailure(); };
        if (!insideTestNetwork() || qEnvironmentVariable("KESTROW_TEST_DNSSD") != QStringLiteral("1"))
            GTEST_SKIP() << "needs scripts/in-test-network.sh with its avahi-daemon";
        port = freeUdpPort();
        ASSERT_NE(port, 0);
    }

    // The setting of every host's avahi-daemon.
    virtual TestHost::Avahi avahi() const { return TestHost::Avahi::test; }

    // One more host, kept until the test ends; a late one has no DNS-SD yet.
    TestHost& addHost(TestHost::Daemons daemons = TestHost::Daemons::atStart)
    {
        hosts.push_back(std::make_unique<TestHost>(avahi(), daemons));
        EXPECT_TRUE(hosts.back()->isUp());
        return *hosts.back();
    }

    quint16 port = 0;   // the rig's and the copies'
    std::vector<std::unique_ptr<TestHost>> hosts;
    RigOnHost rig;
};

// The same once with the test network's avahi settings and once with the
// daemon's shipped ones, where answers come over IPv6 too: the parameter.
class HostTestInBothSettings : public HostTest, public ::testing::WithParamInterface<TestHost::Avahi> {
protected:
    TestHost::Avahi avahi() const override { return GetParam(); }
};

inline auto bothAvahiSettings()
{
    return ::testing::Values(TestHost::Avahi::test, TestHost::Avahi::shipped);
}

inline std::string avahiSettingName(const ::testing::TestParamInfo<TestHost::Avahi>& info)
{
    return info.param == TestHost::Avahi::test ? std::string("TestSettings") : std::string("ShippedSettings");
}

} // namespace kestrow::test
