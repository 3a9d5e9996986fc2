#include "network/ReachabilityMonitor.h"

#include "network/InterfaceChanges.h"

#include "support/WaitFor.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

using kestrow::InterfaceChanges;
using kestrow::ReachabilityMonitor;
using Connection = ReachabilityMonitor::Connection;
using kestrow::test::waitFor;
using namespace std::chrono_literals;

// The test network's veth pair is up, running, broadcast-capable and addressed.
TEST(ReachabilityMonitor, TestNetworkCountsAsLocalNetwork)
{
    EXPECT_EQ(ReachabilityMonitor::probeInterfaces(), Connection::localNetwork);

    ReachabilityMonitor monitor(ReachabilityMonitor::Backend::automatic);
    QSignalSpy announcements(&monitor, &ReachabilityMonitor::connectionChanged);
    ASSERT_TRUE(monitor.start());
    ASSERT_TRUE(waitFor([&] { return announcements.count() >= 1; }));
    EXPECT_EQ(announcements.first().first().value<Connection>(), Connection::localNetwork);
}

TEST(ReachabilityMonitor, AnnouncesOnceAtStartThenOnlyChanges)
{
    std::atomic<Connection> network{Connection::none};
    ReachabilityMonitor monitor([&] { return network.load(); }, 5ms);
    QSignalSpy announcements(&monitor, &ReachabilityMonitor::connectionChanged);

    monitor.start();
    ASSERT_TRUE(waitFor([&] { return announcements.count() == 1; }));
    EXPECT_EQ(announcements.at(0).first().value<Connection>(), Connection::none);

    network = Connection::localNetwork;
    ASSERT_TRUE(waitFor([&] { return announcements.count() == 2; }));
    EXPECT_EQ(announcements.at(1).first().value<Connection>(), Connection::localNetwork);

    network = Connection::none;
    ASSERT_TRUE(waitFor([&] { return announcements.count() == 3; }));
    EXPECT_EQ(monitor.currentConnection(), Connection::none);

    // Restarting announces the current connection again, even unchanged.
    monitor.start();
    ASSERT_TRUE(waitFor([&] { return announcements.count() == 4; }));

    monitor.stop();
    network = Connection::localNetwork;
    QTest::qWait(50);
    EXPECT_EQ(announcements.count(), 4);
}

// The interfaces are asked again when the kernel reports a change to them, and
// not on a clock in between: an address added to the loopback (which leaves
// the test network as it was) is enough. Tests beside this one add and remove
// links of their own hosts; only a poll period in which nothing changed counts.
TEST(ReachabilityMonitor, AsksAgainWhenAnInterfaceChangesAndOnlyThen)
{
    std::atomic<int> asked{0};
    ReachabilityMonitor monitor([&] {
        ++asked;
        return Connection::localNetwork;
    });
    InterfaceChanges beside;
    int changesBeside = 0;
    QObject::connect(&beside, &InterfaceChanges::changed, [&] { ++changesBeside; });
    QSignalSpy announcements(&monitor, &ReachabilityMonitor::connectionChanged);
    ASSERT_TRUE(monitor.start());
    ASSERT_TRUE(waitFor([&] { return announcements.count() == 1; }));
    bool quietPeriod = false;
    for (int attempt = 0; attempt < 20 && !quietPeriod; ++attempt) {
        QCoreApplication::processEvents();   // both have read what the kernel told so far
        const int before = asked.load();
        changesBeside = 0;
        QTest::qWait(int(ReachabilityMonitor::fallbackPollPeriod.count()) + 300);
        quietPeriod = changesBeside == 0;
        if (quietPeriod) {
            EXPECT_EQ(asked.load(), before) << "the interfaces were polled without a change";
        }
    }
    if (!quietPeriod)
        GTEST_SKIP() << "the interfaces kept changing";

    const QStringList address{QStringLiteral("127.0.0.77/8"), QStringLiteral("dev"), QStringLiteral("lo")};
    if (QProcess::execute(QStringLiteral("ip"), QStringList{QStringLiteral("addr"), QStringLiteral("add")} + address) != 0)
        GTEST_SKIP() << "cannot change an interface here (no ip, or no right to)";
    EXPECT_TRUE(waitFor([&] { return asked.load() > 1; }, 2s)) << "an interface change went unnoticed";
    QProcess::execute(QStringLiteral("ip"), QStringList{QStringLiteral("addr"), QStringLiteral("del")} + address);
}
