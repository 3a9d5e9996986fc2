/*
 * Checks how the guard tells a program's own packets coming back from identical bytes sent by the
 * hub. sent() records a packet with its number of copies and a time, and each isEcho() that
 * answers true uses up one copy, so the order of calls matters.
 */
#include "network/OwnEchoGuard.h"

#include <gtest/gtest.h>

namespace kestrow {
namespace {

using namespace std::chrono_literals;

QByteArray bytesOf(const Packet& packet)
{
    return QByteArray(reinterpret_cast<const char*>(packet.data()), qsizetype(packet.size()));
}

Packet namesBlock(std::uint8_t firstChannel)
{
    Packet packet(48, 0);
    packet[2] = 0x63; // input-channel names
    // Blocks for two first channels differ in this byte alone, so a match must look past the type
    // byte.
    packet[3] = firstChannel;
    packet[5] = 'K';
    return packet;
}

TEST(OwnEchoGuard, RecognisesEachNamesEchoOnceWithinTheWindow)
{
    OwnEchoGuard guard;
    const auto start = OwnEchoGuard::Clock::now();
    guard.sent(namesBlock(0), 1, start);
    guard.sent(namesBlock(32), 1, start);

    EXPECT_FALSE(guard.isEcho(bytesOf(namesBlock(64)), start)) << "never sent";
    EXPECT_TRUE(guard.isEcho(bytesOf(namesBlock(32)), start + 10ms));
    EXPECT_FALSE(guard.isEcho(bytesOf(namesBlock(32)), start + 20ms)) << "the hub's own identical answer still counts";
    // Block 0 has not been asked about before, so its one copy is unused and age alone makes this
    // false.
    EXPECT_FALSE(guard.isEcho(bytesOf(namesBlock(0)), start + OwnEchoGuard::echoWindow + 1ms)) << "too late to be ours";
}

// A broadcast sent through two networks comes back twice.
TEST(OwnEchoGuard, RecognisesAnEchoForEachCopyThatLeft)
{
    OwnEchoGuard guard;
    const auto start = OwnEchoGuard::Clock::now();
    guard.sent(namesBlock(0), 2, start);
    EXPECT_TRUE(guard.isEcho(bytesOf(namesBlock(0)), start));
    EXPECT_TRUE(guard.isEcho(bytesOf(namesBlock(0)), start));
    EXPECT_FALSE(guard.isEcho(bytesOf(namesBlock(0)), start)) << "the hub's own identical answer still counts";
}

TEST(OwnEchoGuard, IgnoresTypesThatAreNeverDecoded)
{
    OwnEchoGuard guard;
    Packet setParameter(48, 0);
    setParameter[2] = 0x68;
    guard.sent(setParameter, 1);
    EXPECT_FALSE(guard.isEcho(bytesOf(setParameter)));
}

} // namespace
} // namespace kestrow
