/*
 * Checks a single knob: its three levels, the input channel or submix it is mapped to, and how
 * both pass through JSON. A source is sent only as a kind and an identifier, and the receiver
 * looks it up in its own session, so the fixture prepares a session with one named input and one
 * submix to be found. A source that cannot be found leaves the knob unmapped, while a malformed
 * record is refused. The last test covers identity when an input and a submix share the same
 * identifier.
 */
#include "model/Crc.h"
#include "model/Mix.h"
#include "model/MixerChannel.h"
#include "model/Session.h"

#include "support/InMemorySessionSource.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <array>

using namespace kestrow;

namespace {

// Fills the first slot and leaves the others empty; the entry list has the full length of
// maxNumSlots.
Submix oneSlotSubmix(std::int64_t channelNumber)
{
    std::vector<std::optional<Submix::Slot>> entries(Submix::maxNumSlots);
    entries[0] = Submix::Slot{InputChannel{std::nullopt, ChannelMode::mono, channelNumber}};
    return Submix(entries, QStringLiteral("Drums"));
}

QJsonObject parsedObject(const char* text)
{
    return QJsonDocument::fromJson(text).object();
}

class MixerChannelTest : public ::testing::Test {
protected:
    // The submix member is initialised before this body runs, although it is declared further
    // down, so it can be stored in the session here.
    MixerChannelTest()
    {
        Session session;
        session.inputChannels[12].name = QStringLiteral("Snare");
        session.submixes.push_back(drums);
        source.setSession(session);
    }

    const Submix drums = oneSlotSubmix(1);
    test::InMemorySessionSource source;
};

} // namespace

TEST_F(MixerChannelTest, UnmappedChannelCodesOnlyItsLevels)
{
    MixerChannel channel;
    channel.volume.level = 0.3f;
    const QJsonObject json = channel.toJson();
    EXPECT_EQ(json.keys(), (QStringList{"pan", "volume", "width"}));
    // Simply widening 0.3f to a double would give about 0.300000012, which does not equal 0.3.
    EXPECT_EQ(json.value("volume").toObject().value("level").toDouble(), 0.3);   // written as the float reads

    const auto back = MixerChannel::fromJson(json, source.session());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, channel);
    EXPECT_FALSE(back->source);
}

TEST_F(MixerChannelTest, SourceTravelsAsKindAndIdAndIsLookedUpOnArrival)
{
    // The name given here must not arrive: the record holds just kind 0 and number 12, and the
    // receiving session calls that channel Snare.
    MixerChannel sent(MapsToKnob(InputChannel{QStringLiteral("Sender's name"), ChannelMode::mono, 12}));
    const QJsonObject json = sent.toJson();
    EXPECT_EQ(json.value("sourceType").toInt(), 0);
    EXPECT_EQ(json.value("sourceID").toInt(), 12);

    const auto input = MixerChannel::fromJson(json, source.session());
    ASSERT_TRUE(input && input->source && input->source->inputChannel());
    EXPECT_EQ(input->source->inputChannel()->name, QStringLiteral("Snare"));   // the receiver's record

    const auto submix = MixerChannel::fromJson(MixerChannel(MapsToKnob(drums)).toJson(), source.session());
    ASSERT_TRUE(submix && submix->source && submix->source->submix());
    EXPECT_EQ(submix->source->slotName(source.session()), "Drums");
    EXPECT_EQ(submix->source->contentType(), MapsToKnobContentType::submix);
}

TEST_F(MixerChannelTest, SourcesThatAreNotFoundArriveUnmapped)
{
    // In turn: a submix the session lacks, a number one past the last channel, a negative number,
    // an identifier without a kind, and a null identifier. The levels must still arrive in each
    // case.
    const char* unmapped[] = {
        R"({"volume": {"level": 0.5}, "pan": {"level": 0.5}, "width": {"level": 1}, "sourceType": 1, "sourceID": 7})",
        R"({"volume": {"level": 0.5}, "pan": {"level": 0.5}, "width": {"level": 1}, "sourceType": 0, "sourceID": 128})",
        R"({"volume": {"level": 0.5}, "pan": {"level": 0.5}, "width": {"level": 1}, "sourceType": 0, "sourceID": -1})",
        R"({"volume": {"level": 0.5}, "pan": {"level": 0.5}, "width": {"level": 1}, "sourceID": 3})",
        R"({"volume": {"level": 0.5}, "pan": {"level": 0.5}, "width": {"level": 1}, "sourceType": 0, "sourceID": null})",
    };
    for (const char* text : unmapped) {
        const auto decoded = MixerChannel::fromJson(parsedObject(text), source.session());
        ASSERT_TRUE(decoded) << text;
        EXPECT_FALSE(decoded->source) << text;
        EXPECT_EQ(decoded->volume.level, 0.5f) << text;
    }
}

TEST_F(MixerChannelTest, DecodeFailures)
{
    // An unknown kind or an identifier of the wrong type fails the whole record, unlike a
    // well-formed source that is merely not found. All three levels are required, and 1e300 lies
    // far beyond the float maximum of about 3.4e38.
    const char* rejected[] = {
        R"({"volume": {"level": 0.5}, "pan": {"level": 0.5}, "width": {"level": 1}, "sourceType": 2, "sourceID": 3})",
        R"({"volume": {"level": 0.5}, "pan": {"level": 0.5}, "width": {"level": 1}, "sourceType": 0, "sourceID": "3"})",
        R"({"volume": {"level": 0.5}, "pan": {"level": 0.5}})",
        R"({"volume": {"level": "loud"}, "pan": {"level": 0.5}, "width": {"level": 1}})",
        R"({"volume": {}, "pan": {"level": 0.5}, "width": {"level": 1}})",
        R"({"volume": {"level": 1e300}, "pan": {"level": 0.5}, "width": {"level": 1}})",   // no float holds it
    };
    for (const char* text : rejected)
        EXPECT_FALSE(MixerChannel::fromJson(parsedObject(text), source.session())) << text;
}

TEST_F(MixerChannelTest, EqualityComparesLevelsAndSourceIdentity)
{
    EXPECT_EQ(MixerChannel(), MixerChannel(std::nullopt));

    MixerChannel onInput3(MapsToKnob(InputChannel{std::nullopt, ChannelMode::mono, 3}));
    // Name and mode differ on purpose; the kind and the number 3 alone make the sources equal.
    MixerChannel renamedInput3(MapsToKnob(InputChannel{QStringLiteral("Other"), ChannelMode::stereo, 3}));
    EXPECT_EQ(onInput3, renamedInput3);
    EXPECT_NE(onInput3, MixerChannel());

    MixerChannel louder = onInput3;
    // Levels compare exactly, not as the bytes they turn into: 0.5 and 0.50001 would both truncate
    // to 127.
    louder.volume.level = 0.50001f;
    onInput3.volume.level = 0.5f;
    EXPECT_NE(onInput3, louder);
}

TEST(MapsToKnob, IdentityIsKindAndIdentifier)
{
    // A one-slot submix whose hash is also a valid channel number.
    std::optional<Submix> colliding;
    // Varies pan and volume until the checksum falls below 128. Of the 65536 values a 16-bit
    // checksum can take, 128 qualify, or one in 512, so a full search has ample chances. The inner
    // break leaves one loop only; the check on colliding ends the outer one.
    for (int pan = 0; pan < 256 && !colliding; ++pan) {
        for (int volume = 0; volume < 256; ++volume) {
            std::uint16_t crc = 0;
            const std::array<std::uint8_t, 4> bytes{0, static_cast<std::uint8_t>(volume),
                                                    static_cast<std::uint8_t>(pan), 255};
            if (calculateCRCCCITT(crc, bytes) < 128) {
                std::vector<std::optional<Submix::Slot>> entries(Submix::maxNumSlots);
                // The slot repeats the bytes just tried: channel 0 with the same volume and pan.
                entries[0] = Submix::Slot{InputChannel{std::nullopt, ChannelMode::mono, 0}, bytes[1], bytes[2]};
                colliding = Submix(entries, QString());
                break;
            }
        }
    }
    ASSERT_TRUE(colliding);
    const std::int64_t id = colliding->slotID();
    // Takes its number from the submix, so the two sources differ in kind alone.
    const MapsToKnob input(InputChannel{std::nullopt, ChannelMode::mono, id});
    const MapsToKnob submix(*colliding);
    EXPECT_EQ(input.slotID(), submix.slotID());
    EXPECT_NE(input, submix);
    EXPECT_NE(MixerChannel(input), MixerChannel(submix));

    // A knob on the input channel numbered like the hash does not play the submix.
    EXPECT_FALSE(MixerChannel(input).plays(*colliding));
    EXPECT_TRUE(MixerChannel(submix).plays(*colliding));
    EXPECT_FALSE(MixerChannel().plays(*colliding));
    Mix mix;
    mix.channels[5].source = input;
    EXPECT_FALSE(mix.plays(*colliding));
    // One knob mapped to the submix is enough for the mix to play it.
    mix.channels[9].source = submix;
    EXPECT_TRUE(mix.plays(*colliding));

    // An input has no contents at all, which differs from an empty list; the submix reports its
    // one filled slot.
    EXPECT_FALSE(input.contents());
    ASSERT_TRUE(submix.contents());
    EXPECT_EQ(submix.contents()->size(), 1u);
}
