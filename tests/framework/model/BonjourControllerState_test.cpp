/*
 * Checks equality of the controller states: a client's connection flag takes part in the
 * comparison, a server differs from both kinds of client, and only the connected client of the two
 * roles tested reports isConnectedClient().
 */
#include "model/BonjourControllerState.h"

#include <gtest/gtest.h>

using kestrow::BonjourControllerState;

TEST(BonjourControllerState, ClientsDifferByConnectionAndNeverEqualTheServer)
{
    EXPECT_NE(BonjourControllerState::client(false), BonjourControllerState::client(true));
    EXPECT_NE(BonjourControllerState::server(), BonjourControllerState::client(false));
    EXPECT_NE(BonjourControllerState::server(), BonjourControllerState::client(true));
    EXPECT_EQ(BonjourControllerState::server(), BonjourControllerState::server());
    EXPECT_TRUE(BonjourControllerState::client(true).isConnectedClient());
    EXPECT_FALSE(BonjourControllerState::server().isConnectedClient());
}
