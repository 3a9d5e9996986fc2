/*
 * Checks the bytes that sendChannelMap produces for a mixer, by comparing the packets a
 * RecordingHandler collects with packets built by hand. The result depends on two inputs: the
 * mixer passed in, and the session behind the InMemorySessionSource, whose stored mixer decides
 * which submix knobs count as newly assigned. The map goes out first, with a marker in byte 43,
 * and each newly assigned submix known to the session then adds a channels packet (0x6A) and a
 * levels packet (0x6D). The builders at the top fix one mixer id, 0x0203, so that the sent mixer
 * and the stored one can be matched.
 */
#include "support/PacketBytes.h"
#include "support/RecordingHandler.h"

#include "support/InMemorySessionSource.h"

#include <gtest/gtest.h>

namespace kestrow {
namespace {

using test::bytes;
using test::RecordingHandler;

// Three filled slots at the 2nd, 5th and 10th entries, channels 10, 11, 12.
Submix threeSlotSubmix(const QString& name = QStringLiteral("Drums"))
{
    // The gaps between the filled entries matter: they show that the packets pack the slots
    // together instead of keeping their positions. In each level the high digit tells the range
    // and the low digit the slot, so 0x21 can only be the pan of the second filled slot.
    std::vector<std::optional<Submix::Slot>> entries(Submix::maxNumSlots);
    entries[1] = Submix::Slot{InputChannel{std::nullopt, ChannelMode::mono, 10}, 0x10, 0x20, 0x30, false};
    entries[4] = Submix::Slot{InputChannel{std::nullopt, ChannelMode::mono, 11}, 0x11, 0x21, 0x31, false};
    entries[9] = Submix::Slot{InputChannel{std::nullopt, ChannelMode::mono, 12}, 0x12, 0x22, 0x32, false};
    return Submix(entries, name);
}

Submix otherSubmix()
{
    std::vector<std::optional<Submix::Slot>> entries(Submix::maxNumSlots);
    entries[0] = Submix::Slot{InputChannel{std::nullopt, ChannelMode::mono, 3}, 0x40, 0x7F, 0xFF, false};
    return Submix(entries, QStringLiteral("Keys"));
}

MixerChannel input(std::int64_t number)
{
    return MixerChannel(MapsToKnob(InputChannel{std::nullopt, ChannelMode::mono, number}));
}

MixerChannel submixSource(const Submix& submix)
{
    return MixerChannel(MapsToKnob(submix));
}

// Knobs 1-3 on input channels 0-2, knob 4 on the submix, knobs 5-16 empty.
Mixer mixerWithSubmixOnKnob4(const Submix& submix, bool submixOnKnob4 = true)
{
    // Entries left untouched stand for empty knobs. With submixOnKnob4 false the result serves as
    // the stored state from before the submix was assigned.
    std::vector<MixerChannel> channels(16);
    channels[0] = input(0);
    channels[1] = input(1);
    channels[2] = input(2);
    if (submixOnKnob4)
        channels[3] = submixSource(submix);
    return Mixer(QStringLiteral("Mixer"), MixerType::KestrowMixer, 0x0203, Mix(channels));
}

Session sessionWith(std::vector<Mixer> mixers, std::vector<Submix> submixes)
{
    return Session(Session::newIdentifier(), Session::defaultHubs(), std::move(mixers), std::move(submixes));
}

// The marker is the one byte that varies between the expected maps: 0xFF when no submix is new,
// the knob's number counted from 1 when one is, and 0x00 when two are.
Packet assignmentPacket(std::uint8_t marker)
{
    Packet packet = bytes({0x02, 0x03, // mixer 0x0203
                           0x6A,       // channel map
                           0x00,       // the whole map
                           0x00, 0x01, 0x02, 0xFE}, // knobs 1-3 inputs 0-2, knob 4 a submix
                          48);
    // Knob n sits at byte 3 + n, so knob 5 is byte 8 and knob 16 is byte 19.
    std::fill(packet.begin() + 8, packet.begin() + 20, 0xFF); // knobs 5-16 empty
    packet[43] = marker;
    return packet;
}

TEST(ChannelMapPacket, UnchangedSubmixSendsTheMapAlone)
{
    const Submix submix = threeSlotSubmix();
    const Mixer mixer = mixerWithSubmixOnKnob4(submix);
    // The session already stores this very mixer, so knob 4 holds nothing new.
    test::InMemorySessionSource source(sessionWith({mixer}, {submix}));
    RecordingHandler handler(&source);
    handler.sendChannelMap(mixer);
    ASSERT_EQ(handler.packets().size(), 1u); // the default count
    EXPECT_EQ(handler.packets()[0], assignmentPacket(0xFF));
}

TEST(ChannelMapPacket, NewSubmixIsFollowedByItsChannelsAndLevels)
{
    const Submix submix = threeSlotSubmix();
    const Mixer mixer = mixerWithSubmixOnKnob4(submix);
    // The stored mixer has the same id but an empty knob 4, which makes the submix new there.
    test::InMemorySessionSource source(sessionWith({mixerWithSubmixOnKnob4(submix, false)}, {submix}));
    RecordingHandler handler(&source);
    handler.sendChannelMap(mixer, 2);
    // The count repeats the map alone: two maps, then one channels packet and one levels packet.
    ASSERT_EQ(handler.packets().size(), 4u);
    EXPECT_EQ(handler.packets()[0], assignmentPacket(0x04));
    EXPECT_EQ(handler.packets()[1], assignmentPacket(0x04));

    Packet channels = bytes({0x02, 0x03, 0x6A,
                             0x04,              // knob 4
                             0x0A, 0x0B, 0x0C}, // the filled slots' channels, packed
                            48);
    // Three packed channels fill bytes 4-6; the other 13 of the 16 places, bytes 7-19, read 0xFF.
    std::fill(channels.begin() + 7, channels.begin() + 20, 0xFF);
    EXPECT_EQ(handler.packets()[2], channels);

    const std::uint16_t hash = submix.hashValue();
    // The hash travels high byte first. Three ranges of 16 bytes from byte 6 end at byte 53, and
    // the name takes the last 11, which gives 65. Unused level places get no 0xFF fill, unlike
    // those of the channels packet.
    Packet levels = bytes({0x02, 0x03, 0x6D, 0x04, std::uint8_t(hash >> 8), std::uint8_t(hash)}, 65);
    const std::uint8_t filled[3][3] = {{0x10, 0x11, 0x12}, {0x20, 0x21, 0x22}, {0x30, 0x31, 0x32}};
    for (int range = 0; range < 3; ++range) // volumes at 6, pans at 22, widths at 38
        std::copy(filled[range], filled[range] + 3, levels.begin() + 6 + 16 * range);
    const QByteArray name = "Drums";
    std::copy(name.begin(), name.end(), levels.begin() + 54);
    EXPECT_EQ(handler.packets()[3], levels);
}

TEST(ChannelMapPacket, MarkerAndPairsForSeveralNewKnobs)
{
    const Submix drums = threeSlotSubmix();
    const Submix keys = otherSubmix();
    std::vector<MixerChannel> channels(16);
    channels[1] = submixSource(drums);
    channels[8] = submixSource(keys);
    const Mixer mixer(QStringLiteral("Mixer"), MixerType::KestrowMixer, 0x0203, Mix(channels));

    test::InMemorySessionSource source(sessionWith({}, {drums, keys})); // a mixer the session does not know
    RecordingHandler handler(&source);
    handler.sendChannelMap(mixer);
    ASSERT_EQ(handler.packets().size(), 5u);
    EXPECT_EQ(handler.packets()[0][43], 0x00);
    // Pairs follow knob order, each channels packet directly before its levels packet. Indexes 1
    // and 8 appear as knobs 2 and 9.
    const std::uint8_t pairs[4][2] = {{0x6A, 2}, {0x6D, 2}, {0x6A, 9}, {0x6D, 9}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(handler.packets()[std::size_t(i) + 1][2], pairs[i][0]);
        EXPECT_EQ(handler.packets()[std::size_t(i) + 1][3], pairs[i][1]);
    }
}

TEST(ChannelMapPacket, WhatCountsAsNewlyAssigned)
{
    const Submix drums = threeSlotSubmix();
    const Mixer mixer = mixerWithSubmixOnKnob4(drums);

    std::vector<MixerChannel> storedChannels = mixer.mix.channels;
    // Only the hash is compared, so renaming a submix does not by itself cause its levels packet,
    // which carries the name, to be sent.
    storedChannels[3] = submixSource(threeSlotSubmix(QStringLiteral("Other name"))); // same hash
    const Mixer sameHashRenamed(QStringLiteral("Mixer"), MixerType::KestrowMixer, 0x0203, Mix(storedChannels));

    // An input channel whose number equals the hash is another source.
    storedChannels[3] = input(drums.hashValue());
    const Mixer inputWithTheHashsNumber(QStringLiteral("Mixer"), MixerType::KestrowMixer, 0x0203,
                                        Mix(storedChannels));

    struct Case {
        const char* what;
        Mixer stored;
        std::size_t packets;
        std::uint8_t marker;
    };
    const Case cases[] = {
        {"same hash under another name", sameHashRenamed, 1, 0xFF},
        {"input channel numbered like the hash", inputWithTheHashsNumber, 3, 0x04},
    };
    for (const Case& c : cases) {
        // The session lists the submix in both cases, so the differing packet counts come from the
        // stored mixer alone.
        test::InMemorySessionSource source(sessionWith({c.stored}, {drums}));
        RecordingHandler handler(&source);
        handler.sendChannelMap(mixer);
        ASSERT_EQ(handler.packets().size(), c.packets) << c.what;
        EXPECT_EQ(handler.packets()[0][43], c.marker) << c.what;
    }
}

TEST(ChannelMapPacket, CountZeroSendsOnlyThePairsAndAnUnknownSubmixNoPair)
{
    const Submix drums = threeSlotSubmix();
    const Mixer mixer = mixerWithSubmixOnKnob4(drums);
    {
        test::InMemorySessionSource source(sessionWith({}, {drums}));
        RecordingHandler handler(&source);
        handler.sendChannelMap(mixer, 0);
        ASSERT_EQ(handler.packets().size(), 2u);
        // The map and the channels packet share type 0x6A; byte 3 tells them apart, 0x00 for the
        // whole map and the knob number for a submix.
        EXPECT_EQ(handler.packets()[0][2], 0x6A);
        EXPECT_EQ(handler.packets()[0][3], 0x04);
    }
    {
        test::InMemorySessionSource source(sessionWith({}, {})); // the session lacks the submix
        RecordingHandler handler(&source);
        handler.sendChannelMap(mixer);
        ASSERT_EQ(handler.packets().size(), 1u);
        // The marker still names knob 4 although no pair follows, since it comes from the
        // assignment and not from finding the submix in the session.
        EXPECT_EQ(handler.packets()[0][43], 0x04);
    }
}

TEST(SubmixLevelsPacket, NameIsCutToElevenBytesOnACharacterBoundary)
{
    struct Case {
        QString name;
        QByteArray expected;
    };
    const Case cases[] = {
        {"ABCDEFGHIJK", "ABCDEFGHIJK"},                                                 // exactly 11, no zero
        {"ABCDEFGHIJKL", "ABCDEFGHIJK"},
        {QString::fromUtf8("ABCDEFGHIJ\xc3\xa9"), "ABCDEFGHIJ"},                       // é would straddle byte 64
    };
    for (const Case& c : cases) {
        const Submix submix = threeSlotSubmix(c.name);
        const Mixer mixer = mixerWithSubmixOnKnob4(submix);
        test::InMemorySessionSource source(sessionWith({}, {submix}));
        RecordingHandler handler(&source);
        // A count of zero leaves out the map, so the levels packet is at index 1.
        handler.sendChannelMap(mixer, 0);
        ASSERT_EQ(handler.packets().size(), 2u);
        const Packet levels = handler.packets()[1];
        ASSERT_EQ(levels.size(), 65u);
        // Shorter names are filled up with zeros. In the last case the two-byte character is
        // dropped whole, leaving ten letters and a zero in byte 64.
        Packet expectedName(11, 0);
        std::copy(c.expected.begin(), c.expected.end(), expectedName.begin());
        EXPECT_EQ(Packet(levels.begin() + 54, levels.end()), expectedName) << c.name.toStdString();
    }
}

TEST(ChannelMapPacket, ChannelNumbersThatDoNotFitAByteSendNothing)
{
    std::vector<MixerChannel> channels(16);
    // Cut to one byte, 300 would become 44, a different channel. The whole map is withheld, not
    // just this knob.
    channels[0] = input(300);
    const Mixer mixer(QStringLiteral("Mixer"), MixerType::KestrowMixer, 0x0203, Mix(channels));
    RecordingHandler handler;
    handler.sendChannelMap(mixer);
    EXPECT_TRUE(handler.packets().empty());
}

} // namespace
} // namespace kestrow
