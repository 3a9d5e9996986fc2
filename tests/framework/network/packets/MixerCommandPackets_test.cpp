/*
 * Checks the 48-byte command packets sent to mixers: single parameters, level requests, names and
 * text messages. Each starts with the mixer id, high byte first, and a command byte, 0x70 for
 * level requests and 0x68 for the rest; names and messages are parameters 0x38 and 0x39. A
 * RecordingHandler collects what the builders queue, and clear() between steps makes index 0 the
 * newest packet again. The last test covers utf8Prefix, which shortens text without splitting a
 * character.
 */
#include "support/PacketBytes.h"
#include "support/RecordingHandler.h"

#include "network/packets/Utf8Field.h"

#include "support/InMemorySessionSource.h"

#include <gtest/gtest.h>

namespace kestrow {
namespace {

using test::bytes;
using test::RecordingHandler;

Session sessionWithFirstHub(std::optional<Firmware> firmware)
{
    Session session;
    // Needs a default Session to come with at least one hub, as front() on an empty list is
    // undefined.
    session.hubs.front().firmware = firmware;
    return session;
}

TEST(SetParameterPacket, GoldenBytesAndCounts)
{
    RecordingHandler handler;
    handler.send(std::uint8_t{0x10}, std::uint8_t{0x80}, std::uint16_t{0xFFFF}, 1);
    ASSERT_EQ(handler.packets().size(), 1u);
    EXPECT_EQ(handler.packets()[0], bytes({0xFF, 0xFF, // every mixer
                                         0x68,       // set parameter
                                         0x10, 0x80}, // parameter, value
                                        48));

    handler.clear();
    handler.send(std::uint8_t{0x2C}, std::uint8_t{0x02}, std::uint16_t{0x012C}, 2);
    ASSERT_EQ(handler.packets().size(), 2u);
    EXPECT_EQ(handler.packets()[0], handler.packets()[1]);
    EXPECT_EQ(handler.packets()[0], bytes({0x01, 0x2C, 0x68, 0x2C, 0x02}, 48));

    handler.clear();
    // A count of zero or below queues nothing; it does not fall back to the default of two.
    handler.send(std::uint8_t{0x10}, std::uint8_t{0x80}, std::uint16_t{1}, 0);
    handler.send(std::uint8_t{0x10}, std::uint8_t{0x80}, std::uint16_t{1}, -1);
    EXPECT_TRUE(handler.packets().empty());
}

TEST(SetParameterPacket, AHandlerWithoutAQueueSendsNothing)
{
    // Calling an empty queue would throw: the builders must look and send nothing.
    struct Popup : HardwareControlHandlerProtocol {
        AddToQueue addToQueue() override
        {
            ++asked;
            return {};
        }
        int asked = 0;
    } popup;
    EXPECT_NO_THROW(popup.send(std::uint8_t{0x10}, std::uint8_t{0x80}, std::uint16_t{1}, 2));
    EXPECT_FALSE(popup.sendTextMessage("hello", 1)) << "nothing took the message";
    EXPECT_NO_THROW(popup.sendMixerName(Mixer("M", MixerType::KestrowMixer, 1), 1));
    // Counting the lookups shows that the builders got as far as asking for the queue, rather than
    // staying silent for some other reason. A builder may ask more than once, hence at least
    // three.
    EXPECT_GE(popup.asked, 3) << "each builder asked for the queue";
}

// Byte 47 says what is wanted: 0x00 for the mix levels, 0xFF for the knob assignments, 0x01 plus
// the knob for a submix's channels and 0x11 plus the knob for its levels. Knob 15 gives 0x11 + 15
// = 0x20, the top of that range.
TEST(LevelsRequestPacket, SelectorIsTheLastByte)
{
    test::InMemorySessionSource source(sessionWithFirstHub(Firmware{5, 24}));
    struct Case {
        LevelsRequestType type;
        std::uint8_t selector;
    };
    const Case cases[] = {
        {LevelsRequestType::mixChannelLevels(), 0x00},
        {LevelsRequestType::submixChannelLevels(15), 0x20},
        {LevelsRequestType::submixChannelAssignments(0), 0x01},
        {LevelsRequestType::mixChannelAssignments(), 0xFF},
    };
    for (const Case& c : cases) {
        RecordingHandler handler(&source);
        handler.sendLevelsRequest(c.type, LevelsRequestResponseType::slowSubscription, 0xFFFF, 1);
        ASSERT_EQ(handler.packets().size(), 1u);
        Packet expected = bytes({0xFF, 0xFF, // every mixer
                                 0x70,       // levels request
                                 0x01,       // first hub is 5.0 or newer
                                 0x01},      // slow subscription
                                48);
        expected[47] = c.selector;
        EXPECT_EQ(handler.packets()[0], expected) << int(c.selector);
    }
}

// The flag turns on at firmware 5.0 exactly. Unknown firmware and a session without hubs both
// count as old, so the builder must cope with an empty hub list.
TEST(LevelsRequestPacket, NewHubFlagFollowsTheFirstHubsFirmware)
{
    struct Case {
        Session session;
        std::uint8_t flag;
    };
    Session noHubs;
    noHubs.hubs.clear();
    const Case cases[] = {
        {sessionWithFirstHub(std::nullopt), 0},
        {sessionWithFirstHub(Firmware{4, 9}), 0},
        {sessionWithFirstHub(Firmware{5, 0}), 1},
        {noHubs, 0},
    };
    for (const Case& c : cases) {
        test::InMemorySessionSource source(c.session);
        RecordingHandler handler(&source);
        handler.sendLevelsRequest(LevelsRequestType::mixChannelLevels(), LevelsRequestResponseType::immediate, 0x0102);
        ASSERT_EQ(handler.packets().size(), 2u); // the default count
        EXPECT_EQ(handler.packets()[0], bytes({0x01, 0x02, 0x70, c.flag, 0x00}, 48));
    }
}

// The range check keeps selectors from running into each other: assignments for knob -1 would
// compute to 0x00, which asks for the mix levels, and levels for knob 16 to 0x21, past the last
// submix.
TEST(LevelsRequestPacket, KnobOutsideTheMixerSendsNothing)
{
    RecordingHandler handler;
    handler.sendLevelsRequest(LevelsRequestType::submixChannelLevels(16), LevelsRequestResponseType::immediate, 1);
    handler.sendLevelsRequest(LevelsRequestType::submixChannelAssignments(-1), LevelsRequestResponseType::immediate, 1);
    EXPECT_TRUE(handler.packets().empty());
}

// Builds the expected name packet, with the slot in byte 5 and the name from byte 6 on. Names must
// be at most 42 bytes, because the copy does not check for the end of the packet.
Packet namePacket(std::uint16_t id, std::uint8_t slot, const QByteArray& name)
{
    Packet packet = bytes({std::uint8_t(id >> 8), std::uint8_t(id), 0x68, 0x38, 0x00, slot}, 48);
    std::copy(name.begin(), name.end(), packet.begin() + 6);
    return packet;
}

TEST(NamePackets, ChannelNamesAreCutToNineBytesOnCharacterBoundaries)
{
    struct Case {
        QString name;
        QByteArray expected;
    };
    const Case cases[] = {
        {"DRUMS", "DRUMS"},
        {"ABCDEFGHI", "ABCDEFGHI"},   // exactly 9: bytes 6-14
        {"ABCDEFGHIJ", "ABCDEFGHI"},  // the tenth is dropped
        {QString::fromUtf8("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"), "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"}, // never half an é
        {" ", " "}, // a blank is a name
    };
    for (const Case& c : cases) {
        RecordingHandler handler;
        InputChannel channel{c.name, ChannelMode::mono, 12};
        handler.sendChannelName(channel, 0xFFFF, 1);
        ASSERT_EQ(handler.packets().size(), 1u);
        EXPECT_EQ(handler.packets()[0], namePacket(0xFFFF, 12, c.expected)) << c.name.toStdString();
    }
}

// A channel needs both a name and an index that fits the one-byte slot. Cut down to a byte, 256
// would become 0 and rename the first channel.
TEST(NamePackets, ChannelsWithoutANameSlotSendNothing)
{
    RecordingHandler handler;
    handler.sendChannelName(InputChannel{std::nullopt, ChannelMode::mono, 3}, 0xFFFF, 1); // unnamed
    handler.sendChannelName(InputChannel{QString(""), ChannelMode::mono, 3}, 0xFFFF, 1);  // empty is unnamed too
    handler.sendChannelName(InputChannel{"KICK", ChannelMode::mono, -1}, 0xFFFF, 1);
    handler.sendChannelName(InputChannel{"KICK", ChannelMode::mono, 256}, 0xFFFF, 1);
    EXPECT_TRUE(handler.packets().empty());
}

TEST(NamePackets, MixerAndSubmixNames)
{
    RecordingHandler handler;
    Mixer mixer("MONITORLEFT1", MixerType::KestrowMixer, 0x0203);
    handler.sendMixerName(mixer, 1);
    ASSERT_EQ(handler.packets().size(), 1u);
    EXPECT_EQ(handler.packets()[0], namePacket(0x0203, 0x90, "MONITORLEFT1")); // 12 bytes, then 30 zeros

    handler.clear();
    // Eleven letters and a three-byte sign make 14 bytes. The limit of 12 falls inside the sign,
    // so the whole sign is dropped.
    mixer.name = QString::fromUtf8("ABCDEFGHIJK\xe2\x82\xac"); // a euro sign would straddle byte 12
    handler.sendMixerName(mixer, 1);
    EXPECT_EQ(handler.packets()[0], namePacket(0x0203, 0x90, "ABCDEFGHIJK"));

    handler.clear();
    const Submix submix({}, QStringLiteral("Drums"));
    handler.sendSubmixName(submix, 15, 0x0203);
    ASSERT_EQ(handler.packets().size(), 2u); // the default count
    EXPECT_EQ(handler.packets()[0], namePacket(0x0203, 0x8F, "Drums"));

    handler.clear();
    // Submix slots are 0x80 plus the index, so 15 is 0x8F. Index 16 would give 0x90, the slot of
    // the mixer's own name, and must be refused.
    handler.sendSubmixName(submix, 16, 0x0203);
    EXPECT_TRUE(handler.packets().empty());
}

// Five leading bytes leave 48 - 5 = 43 for the text. Unlike names, a longer message is refused and
// reported with false instead of being shortened. An empty one is still sent, with zeros for its
// text.
TEST(TextMessagePacket, FitsFortyThreeBytesAndIsAlwaysSentTwice)
{
    RecordingHandler handler;
    const QByteArray full(43, 'A');
    EXPECT_TRUE(handler.sendTextMessage(QString::fromLatin1(full), 0x0102));
    ASSERT_EQ(handler.packets().size(), 2u);
    Packet expected = bytes({0x01, 0x02, 0x68, 0x39, 0x00}, 48);
    std::fill(expected.begin() + 5, expected.end(), 'A'); // no padding left
    EXPECT_EQ(handler.packets()[0], expected);
    EXPECT_EQ(handler.packets()[1], expected);

    handler.clear();
    handler.sendTextMessage("", 0x0102);
    ASSERT_EQ(handler.packets().size(), 2u);
    EXPECT_EQ(handler.packets()[0], bytes({0x01, 0x02, 0x68, 0x39, 0x00}, 48));

    handler.clear();
    EXPECT_FALSE(handler.sendTextMessage(QString::fromLatin1(full + "B"), 0x0102));   // 44 bytes
    // The limit counts UTF-8 bytes, not characters.
    EXPECT_FALSE(handler.sendTextMessage(QString(22, QChar(0x00E9)), 0x0102));        // 22 characters, 44 bytes
    EXPECT_TRUE(handler.packets().empty());
}

// The result may be shorter than the limit: seven letters and a three-byte character are 10 bytes,
// so a limit of 9 gives 7 and a limit of 10 gives them all. When even the first character does not
// fit, the result is empty.
TEST(Utf8Prefix, CutsOnlyBetweenCharacters)
{
    struct Case {
        const char* text;
        qsizetype maxBytes;
        QByteArray expected;
    };
    const Case cases[] = {
        {"abc", 9, "abc"},
        {"abcdefghijk", 9, "abcdefghi"},
        {"abcdefgh\xc3\xa9", 9, "abcdefgh"},                 // two-byte character at the cut
        {"abcdefg\xe2\x82\xac", 9, "abcdefg"},               // three-byte
        {"abcdefg\xe2\x82\xac", 10, "abcdefg\xe2\x82\xac"},
        {"abcdef\xf0\x9f\x8e\xb8", 9, "abcdef"},             // four-byte (a guitar)
        {"\xf0\x9f\x8e\xb8", 3, ""},
        {"abc", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8Prefix(QString::fromUtf8(c.text), c.maxBytes), c.expected) << c.text << " " << c.maxBytes;
}

} // namespace
} // namespace kestrow
