/*
 * Checks, byte for byte, the packets that carry a hub's settings and its input channel names. A
 * test hands a Session and a Hub to a RecordingHandler, then reads back the packets it kept in
 * sending order. Settings packets are 48 bytes with 0x6F after the hub id; name packets are 65
 * bytes with 0x63 and up to six names. Both count channels from the hub's own first channel, so
 * the hub's place in the chain decides which session channels they describe.
 */
#include "support/PacketBytes.h"
#include "support/RecordingHandler.h"

#include "support/ModelBuilders.h"

#include <gtest/gtest.h>

namespace kestrow {
namespace {

using test::bytes;
using test::RecordingHandler;
using Identify = Hub::SendablePacket::IdentifyByteType;
using Parameters = Hub::SendablePacket::Parameters;

// A hub first in the chain unless told otherwise.
Hub hub(std::uint16_t id, Hub::ChannelCount count, std::uint8_t position = 0)
{
    return test::hubAt(position, id, count);
}

Session withStereo(std::initializer_list<int> channels)
{
    Session session;
    for (int channel : channels)
        session.inputChannels[std::size_t(channel)].mode = ChannelMode::stereo;
    return session;
}

TEST(HubSettingsPacket, GoldenBytes)
{
    Hub first = hub(5, Hub::ChannelCount::_16);
    first.clockSource = {1, 0};
    first.selectedMeters = 2;
    RecordingHandler handler;
    // The count of 2 asks for two copies. The link byte comes from the session, not the hub:
    // channels 0 and 1 form pair 0, which is bit 0 of byte 4.
    handler.sendToHub(withStereo({0, 1}), first, Parameters::HUBSETTINGS, Identify::IDENTIFY_ON, 2);
    ASSERT_EQ(handler.packets().size(), 2u);
    EXPECT_EQ(handler.packets()[0], bytes({0x00, 0x05, // hub id 5
                                         0x6F,       // hub settings
                                         0x02,       // clock source: input A 1, input B 0
                                         0x01, 0, 0, 0, 0, 0, 0, 0, // links: channels 0 and 1
                                         0x02,       // meter page
                                         0x01},      // identify on
                                        48));
    EXPECT_EQ(handler.packets()[1], handler.packets()[0]);
}

// Bytes 4 to 11 hold one bit per channel pair, lowest bit first. With channels starting at 0, pair
// 14/15 is pair 7, bit 7 of byte 4; 16/17 is pair 8, bit 0 of byte 5; 126/127 is pair 63, bit 7 of
// byte 11. A pair past the hub's channel count leaves its bit clear.
TEST(HubSettingsPacket, LinkBytesFollowTheHubsChannelCount)
{
    struct Case {
        const char* what;
        Session session;
        Hub::ChannelCount count;
        std::uint8_t byte4;
        std::uint8_t byte5;
        std::uint8_t byte11;
    };
    const Case cases[] = {
        {"pair 14/15", withStereo({14, 15}), Hub::ChannelCount::_16, 0x80, 0, 0},
        {"pair 16/17 on 32 channels", withStereo({16, 17}), Hub::ChannelCount::_32, 0, 0x01, 0},
        {"pair 16/17 beyond 16 channels", withStereo({16, 17}), Hub::ChannelCount::_16, 0, 0, 0},
        {"pair 126/127 on 128 channels", withStereo({126, 127}), Hub::ChannelCount::_128, 0, 0, 0x80},
        {"pair 126/127 on 64 channels", withStereo({126, 127}), Hub::ChannelCount::_64, 0, 0, 0},
    };
    for (const Case& c : cases) {
        RecordingHandler handler;
        handler.sendToHub(c.session, hub(5, c.count));
        ASSERT_EQ(handler.packets().size(), 2u) << c.what;
        EXPECT_EQ(handler.packets()[0][4], c.byte4) << c.what;
        EXPECT_EQ(handler.packets()[0][5], c.byte5) << c.what;
        EXPECT_EQ(handler.packets()[0][11], c.byte11) << c.what;
    }
}

// A hub's channels follow those of the hubs ahead of it, as its status places them.
TEST(HubSettingsPacket, AHubLaterInTheChainLinksItsOwnChannels)
{
    // The hubs start at channels 0, 32 and 48, so both later hubs have their own pair 1 linked:
    // (34 - 32) / 2 = 1 and (50 - 48) / 2 = 1, giving 0x02. If the offset were left out, the
    // stereo pair 0/1 would show as 0x01.
    Session session = withStereo({0, 1, 34, 35, 50, 51});
    session.hubs[0] = hub(1, Hub::ChannelCount::_32, 0);
    session.hubs[1] = hub(2, Hub::ChannelCount::_16, 1);
    session.hubs[2] = hub(3, Hub::ChannelCount::_32, 2);
    RecordingHandler handler;
    handler.sendToHub(session, session.hubs[1]);
    handler.sendToHub(session, session.hubs[2]);
    ASSERT_EQ(handler.packets().size(), 4u);
    EXPECT_EQ(handler.packets()[0][4], 0x02);   // channels 32-47: pair 34/35
    EXPECT_EQ(handler.packets()[0][5], 0x00);
    EXPECT_EQ(handler.packets()[2][4], 0x02);   // channels 48-79: pair 50/51
    EXPECT_EQ(handler.packets()[2][5], 0x00);
}

TEST(HubSettingsPacket, IdentifyByteIsByteThirteen)
{
    std::vector<Packet> packets;
    for (Identify identify : {Identify::IDENTIFY_OFF, Identify::IDENTIFY_ON, Identify::CHANNEL_NAMES_REQUEST}) {
        RecordingHandler handler;
        handler.sendToHub(Session(), hub(5, Hub::ChannelCount::_32), Parameters::HUBSETTINGS, identify, 1);
        ASSERT_EQ(handler.packets().size(), 1u);
        packets.push_back(handler.packets()[0]);
    }
    EXPECT_EQ(packets[0][13], 0x00);
    EXPECT_EQ(packets[1][13], 0x01);
    EXPECT_EQ(packets[2][13], 0xFF);
    // Once byte 13 is levelled out the packets must be equal, which shows that the identify value
    // touches no other byte.
    packets[1][13] = packets[2][13] = 0x00;
    EXPECT_EQ(packets[1], packets[0]);
    EXPECT_EQ(packets[2], packets[0]);
}

TEST(HubSettingsPacket, NoPacketWithoutChannelsOrForTheNamesParameter)
{
    RecordingHandler handler;
    for (Identify identify : {Identify::IDENTIFY_OFF, Identify::IDENTIFY_ON, Identify::CHANNEL_NAMES_REQUEST})
        handler.sendToHub(Session(), hub(5, Hub::ChannelCount::_0), Parameters::HUBSETTINGS, identify, 2);
    handler.sendToHub(Session(), hub(5, Hub::ChannelCount::_16), Parameters::CHANNELNAMES, Identify::IDENTIFY_OFF, 2);
    // The handler is shared by all four calls, so this one check catches a packet from any of
    // them.
    EXPECT_TRUE(handler.packets().empty());
}

// Builds an expected name packet: id high byte first, the block's first channel counted within the
// hub, then a ten-byte slot per name. Six slots end at byte 63. The copy has no bounds check, so a
// longer name would run into the next slot.
Packet nameBlock(std::uint16_t id, std::uint8_t start, std::initializer_list<QByteArray> names)
{
    Packet packet = bytes({std::uint8_t(id >> 8), std::uint8_t(id), 0x63, start}, 65);
    auto slot = packet.begin() + 4;
    for (const QByteArray& name : names) {
        std::copy(name.begin(), name.end(), slot);
        slot += 10;
    }
    return packet;
}

// Names travel in blocks of six, so channel 7 goes in the block starting at 7 / 6 * 6 = 6. DRUMS
// comes from the InputChannel argument, as the session still holds default names. A default name
// carries the index plus one: channel 8 is CHANNEL9.
TEST(HubNamePacket, StereoPartnerSharesTheName)
{
    Session session = withStereo({6, 7});
    RecordingHandler handler;
    handler.sendToHubInputChannelName(session, hub(9, Hub::ChannelCount::_32),
                                      InputChannel{QStringLiteral("DRUMS"), ChannelMode::stereo, 7}, 1);
    ASSERT_EQ(handler.packets().size(), 1u);
    EXPECT_EQ(handler.packets()[0], nameBlock(9, 6, {"DRUMS", "DRUMS", "CHANNEL9", "CHANNEL10", "CHANNEL11", "CHANNEL12"}));
}

TEST(HubNamePacket, LastBlockHoldsTwoNames)
{
    Session session;
    // Channel 30 takes its name from the session and channel 31 from the argument; the hub's 32
    // channels end there, so four slots stay empty.
    session.inputChannels[30].name = QStringLiteral("VOX");
    RecordingHandler handler;
    handler.sendToHubInputChannelName(session, hub(9, Hub::ChannelCount::_32),
                                      InputChannel{QStringLiteral("BASS"), ChannelMode::mono, 31}, 1);
    ASSERT_EQ(handler.packets().size(), 1u);
    EXPECT_EQ(handler.packets()[0], nameBlock(9, 30, {"VOX", "BASS"})); // bytes 24-64 zero
}

TEST(HubNamePacket, ChannelsBelongToTheirHub)
{
    RecordingHandler handler;
    const InputChannel channel32{QStringLiteral("KEYS"), ChannelMode::mono, 32};
    handler.sendToHubInputChannelName(Session(), hub(9, Hub::ChannelCount::_32, 0), channel32, 1);
    EXPECT_TRUE(handler.packets().empty()); // not the first hub's

    // This hub starts at channel 32, so that channel is its number 0. Default names still count
    // over the whole chain, which makes the next one CHANNEL34.
    handler.sendToHubInputChannelName(Session(), hub(10, Hub::ChannelCount::_32, 1), channel32, 1);
    ASSERT_EQ(handler.packets().size(), 1u);
    EXPECT_EQ(handler.packets()[0],
              nameBlock(10, 0, {"KEYS", "CHANNEL34", "CHANNEL35", "CHANNEL36", "CHANNEL37", "CHANNEL38"}));
}

TEST(HubNamePacket, NamesFitTheirSlotWithAZeroAfter)
{
    Session session;
    session.inputChannels[101].name = QString::fromUtf8("PERCUSS\xc3\xa9\xc3\xa9"); // 11 bytes
    RecordingHandler handler;
    // Position 3 puts the hub's first channel at 96, so channel 101 is the sixth name of block 0.
    // CHANNEL100 and CHANNEL101 both shorten to CHANNEL10.
    handler.sendToHubInputChannelName(session, hub(9, Hub::ChannelCount::_32, 3),
                                      InputChannel{QStringLiteral("ABCDEFGHI"), ChannelMode::mono, 96}, 1);
    ASSERT_EQ(handler.packets().size(), 1u);
    // Nine ASCII bytes keep one zero; CHANNEL100 loses its last digit; the é
    // that would straddle byte 9 goes whole.
    EXPECT_EQ(handler.packets()[0], nameBlock(9, 0, {"ABCDEFGHI", "CHANNEL98", "CHANNEL99", "CHANNEL10", "CHANNEL10",
                                                   "PERCUSS\xc3\xa9"}));
}

TEST(HubNamePacket, AllThirtyTwoNamesOfASecondHub)
{
    Session session;
    RecordingHandler handler;
    // The hub has 64 channels, but this call covers the first 32, one packet per block. The
    // leading names run from CHANNEL33 (32 + 0 + 1) to CHANNEL63 (32 + 30 + 1).
    handler.sendToHub32ChannelNames(session, hub(10, Hub::ChannelCount::_64, 1));
    ASSERT_EQ(handler.packets().size(), 6u);
    const std::uint8_t starts[] = {0, 6, 12, 18, 24, 30};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(handler.packets()[i].size(), 65u);
        EXPECT_EQ(handler.packets()[i][3], starts[i]);
        const QByteArray first(reinterpret_cast<const char*>(&handler.packets()[i][4]), 9);
        EXPECT_TRUE(first.startsWith(QStringLiteral("CHANNEL%1").arg(32 + starts[i] + 1).toLatin1())) << i;
    }
}

} // namespace
} // namespace kestrow
