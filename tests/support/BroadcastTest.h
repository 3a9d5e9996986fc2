#pragma once

#include "network/NetworkController.h"
#include "support/TestNetwork.h"

#include <gtest/gtest.h>

#include <chrono>

namespace kestrow::test {

// A test that broadcasts: skipped outside the private network of
// scripts/in-test-network.sh, and given a UDP port of its own. A fixture that
// sets up more calls this SetUp() last, or returns when it skipped or failed.
class BroadcastTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!insideTestNetwork())
            GTEST_SKIP() << "broadcasts only inside scripts/in-test-network.sh";
        port = freeUdpPort();
        ASSERT_NE(port, 0);
    }

    // The hardware link broadcasting on this port, with short periods.
    NetworkController::Settings linkSettings() const
    {
        using std::chrono::milliseconds;
        NetworkController::Settings settings;
        settings.address = QHostAddress::Broadcast;
        settings.port = port;
        settings.packetSpacing = milliseconds(10);
        settings.retryDelay = milliseconds(100);
        settings.heartbeatPeriods = {.broadcast = milliseconds(100), .subscription = milliseconds(500),
                                     .focusedCycle = milliseconds(60), .focusedMinimum = milliseconds(20)};
        return settings;
    }

    quint16 port = 0;
};

} // namespace kestrow::test
