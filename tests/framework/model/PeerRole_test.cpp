/*
 * Checks that a peer role compares by kind and, for clients, by connection state too, so no client
 * equals the server, connected or not.
 */
#include "model/PeerRole.h"

#include <gtest/gtest.h>

using kestrow::PeerRole;

TEST(PeerRole, ClientsDifferByConnectionAndNeverEqualTheServer)
{
    EXPECT_NE(PeerRole::client(false), PeerRole::client(true));
    EXPECT_NE(PeerRole::server(), PeerRole::client(false));
    EXPECT_NE(PeerRole::server(), PeerRole::client(true));
    EXPECT_EQ(PeerRole::server(), PeerRole::server());
    EXPECT_TRUE(PeerRole::client(true).isConnectedClient());
    EXPECT_FALSE(PeerRole::server().isConnectedClient());
}
