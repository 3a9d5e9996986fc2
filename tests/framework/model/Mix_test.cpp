/*
 * Checks a mix of sixteen knobs plus master, aux and intercom levels: its defaults, the byte lists
 * built from it, its comparison and hashing, and its JSON form. The link bits run through most of
 * this: each bit joins two neighbouring knobs and decides whether the second sends its width or
 * its pan. Equality, diffs and the stable hash leave the links out, so tests that care about them
 * compare the field directly. Decoding takes a session along with the JSON object.
 */
#include "model/LevelConversion.h"
#include "model/Mix.h"
#include "model/Session.h"

#include "support/InMemorySessionSource.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kestrow;

namespace {

class MixTest : public ::testing::Test {
protected:
    test::InMemorySessionSource source;
};

// Makes every output byte tell where it came from: a pan byte equals its knob's index, 0 to 15,
// while a width byte is 255, which no pan here reaches.
Mix mixWithLinks(std::uint8_t links)
{
    Mix mix;
    mix.links = links;
    for (std::size_t i = 0; i < mix.channels.size(); ++i) {
        mix.channels[i].pan.level = toChannelValue(static_cast<std::uint8_t>(i));   // pan byte = knob index
        mix.channels[i].width.level = 1.0f;                                         // width byte 255
    }
    return mix;
}

} // namespace

TEST_F(MixTest, DefaultsPlayTheSessionsFirstSixteenChannels)
{
    Session session = source.session();
    session.inputChannels[15].name = QStringLiteral("Click");

    // The name set above can only come from the session handed to the constructor, so a mix built
    // without one must not show it.
    EXPECT_FALSE(Mix().channels[15].source->inputChannel()->name);   // without a session: unnamed
    const Mix mix(session);
    ASSERT_EQ(mix.channels.size(), 16u);
    for (std::size_t i = 0; i < 16; ++i) {
        ASSERT_TRUE(mix.channels[i].source) << i;
        EXPECT_EQ(mix.channels[i].source->slotID(), static_cast<std::int64_t>(i));
        EXPECT_EQ(mix.channels[i].volume.level, 0.0f);
        EXPECT_EQ(mix.channels[i].pan.level, 0.5f);
        EXPECT_EQ(mix.channels[i].width.level, 1.0f);
    }
    EXPECT_EQ(mix.channels[15].source->inputChannel()->name, QStringLiteral("Click"));
    EXPECT_EQ(mix.intercomVolume.level, 0.75f);
    EXPECT_EQ(mix.links, 0);

    // Eighteen bytes are the sixteen knobs followed by master and aux. The default pan of 0.5
    // truncates to 127.
    EXPECT_EQ(mix.volumes(), std::vector<std::uint8_t>(18, 0));
    EXPECT_EQ(mix.pansOrWidths(), std::vector<std::uint8_t>(16, 127));
}

TEST_F(MixTest, VolumesEndWithMasterAndAuxButNoIntercom)
{
    // The levels are given as master, aux and intercom. The size of 18 shows that the intercom's
    // 0.3 is not sent.
    const Mix mix(Mix::defaultMixerChannelMapInit(), 1.0f, 0.5f, 0.3f);
    const std::vector<std::uint8_t> bytes = mix.volumes();
    ASSERT_EQ(bytes.size(), 18u);
    EXPECT_EQ(bytes[MASTER], 255);
    EXPECT_EQ(bytes[AUX], 127);
}

TEST_F(MixTest, OddKnobOfEachLinkedPairSendsItsWidth)
{
    struct Case {
        std::uint8_t links;
        std::vector<int> widthKnobs;
    };
    // Bit n joins knobs 2n and 2n + 1, and the second of them sends its width. In 0x81, bit 0
    // gives knob 1 and bit 7 gives knob 15.
    const Case cases[] = {
        {0x00, {}},
        {0x01, {1}},
        {0x81, {1, 15}},      // knobs 15-16 linked too: still per pair
        {0xFF, {1, 3, 5, 7, 9, 11, 13, 15}},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> bytes = mixWithLinks(c.links).pansOrWidths();
        ASSERT_EQ(bytes.size(), 16u);
        for (int knob = 0; knob < 16; ++knob) {
            const bool width = std::find(c.widthKnobs.begin(), c.widthKnobs.end(), knob) != c.widthKnobs.end();
            EXPECT_EQ(bytes[knob], width ? 255 : knob) << "links " << int(c.links) << " knob " << knob;
        }
    }
}

TEST_F(MixTest, StereoStatusOfKnobs)
{
    // Bits 0 and 7 link knobs 0 and 1 and knobs 14 and 15, so knob 2 is the first one outside a
    // pair.
    const Mix mix = mixWithLinks(BIT0 | BIT7);
    EXPECT_TRUE(mix.checkStereoStatus(0));
    EXPECT_TRUE(mix.checkStereoStatus(1));
    EXPECT_FALSE(mix.checkStereoStatus(2));
    EXPECT_TRUE(mix.checkStereoStatus(15));
    EXPECT_FALSE(mix.checkStereoStatus(16));   // outside the knobs: refused, not a crash
    EXPECT_FALSE(mix.checkStereoStatus(-1));
}

TEST_F(MixTest, DiffAndEqualityIgnoreLinks)
{
    const Mix a;
    Mix b = a;
    b.links = 0x01;
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a.diffed(b).hasChanges());
    EXPECT_NE(a.hashValue(), b.hashValue());   // the traditional hash mixes links in
    // The stable hash agrees with equality: mixes that differ only in links hash alike.
    EXPECT_EQ(a.stableHash(), b.stableHash());

    Mix louder = a;
    louder.masterVolume.level = 0.2f;
    Mix loudest = a;
    loudest.masterVolume.level = 0.3f;
    // The mix that diffed is called on supplies from, its argument supplies to.
    const Mix::Diff diff = louder.diffed(loudest);
    ASSERT_TRUE(diff.masterVolumeChange);
    EXPECT_EQ(diff.masterVolumeChange->from.level, 0.2f);
    EXPECT_EQ(diff.masterVolumeChange->to.level, 0.3f);
    EXPECT_FALSE(diff.channelChange || diff.auxVolumeChange || diff.intercomVolumeChange);
    EXPECT_TRUE(diff.hasChanges());
    EXPECT_NE(louder, loudest);
    EXPECT_NE(louder.stableHash(), loudest.stableHash());

    Mix otherKnob = a;
    otherKnob.channels[2].width.level = 0.4f;
    const Mix::Diff channelDiff = a.diffed(otherKnob);
    ASSERT_TRUE(channelDiff.channelChange);
    // One changed knob puts the whole channel list on both sides of the change, not just that
    // knob.
    EXPECT_EQ(channelDiff.channelChange->from, a.channels);
    EXPECT_EQ(channelDiff.channelChange->to, otherKnob.channels);
}

TEST_F(MixTest, StableHashSeesWhatTheTraditionalHashCancels)
{
    // Two knobs with equal levels cancel in the XOR of the traditional hash.
    Mix a;
    Mix b;
    for (int knob : {4, 5}) {
        b.channels[knob].volume.level = 0.6f;
    }
    // Both knobs get 0.6, and a value XORed with itself is zero, so the change leaves no trace in
    // this hash. The stable hash has to tell the two mixes apart.
    EXPECT_EQ(a.hashValue(), b.hashValue());
    EXPECT_NE(a, b);
    EXPECT_NE(a.stableHash(), b.stableHash());

    // Negative and positive zero compare equal but differ in their bits. Hashing the raw bits
    // would give two equal mixes different hashes.
    Mix negativeZero;
    negativeZero.masterVolume.level = -0.0f;
    EXPECT_EQ(negativeZero, a);
    EXPECT_EQ(negativeZero.stableHash(), a.stableHash());
}

// A field set in just one of the diffs is passed over, so a diff equals an empty one. This
// equality is not transitive: changes to 0.3 and to 0.4 both match the empty diff but not each
// other.
TEST(MixDiff, EqualityComparesOnlyFieldsPresentInBoth)
{
    const auto master = [](float from, float to) {
        Mix::Diff diff;
        diff.masterVolumeChange = MixChange<MixerChannelVolume>{{from}, {to}};
        return diff;
    };
    Mix::Diff auxOnly;
    auxOnly.auxVolumeChange = MixChange<MixerChannelVolume>{{0.1f}, {0.9f}};

    EXPECT_EQ(master(0.2f, 0.3f), Mix::Diff());
    EXPECT_EQ(master(0.2f, 0.3f), auxOnly);
    EXPECT_FALSE(master(0.2f, 0.3f) == master(0.2f, 0.4f));
}

TEST_F(MixTest, JsonRoundTrip)
{
    Mix mix(Mix::defaultMixerChannelMapInit(), 0.25f, 0.5f, 0.3f, 0x81);
    // An unmapped knob must stay unmapped on the way back, not fall back to the default source for
    // its position.
    mix.channels[3].source.reset();
    mix.channels[4].pan.level = 0.1f;
    const QJsonObject json = mix.toJson();
    EXPECT_EQ(json.keys(), (QStringList{"auxVolume", "channels", "intercomVolume", "links", "masterVolume"}));

    const auto back = Mix::fromJson(json, source.session());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, mix);
    // Compared apart from the mix, since equality would not notice lost links.
    EXPECT_EQ(back->links, 0x81);
    EXPECT_EQ(back->stableHash(), mix.stableHash());
    EXPECT_FALSE(back->channels[3].source);
}

TEST_F(MixTest, JsonDecodeFailures)
{
    const QJsonObject valid = Mix().toJson();
    // Changes one key of a valid mix, so a refusal can only come from that key. An undefined value
    // stands for removing the key, which lets one table hold both missing and wrong values.
    const auto with = [&valid](const QString& key, const QJsonValue& value) {
        QJsonObject changed = valid;
        if (value.isUndefined())
            changed.remove(key);
        else
            changed.insert(key, value);
        return changed;
    };
    QJsonArray fifteen = valid.value("channels").toArray();
    fifteen.removeLast();
    QJsonArray badChannel = valid.value("channels").toArray();
    // This channel has no pan and no width; one bad channel is enough to refuse the whole mix.
    badChannel[0] = QJsonObject{{"volume", QJsonObject{{"level", 0.5}}}};

    const QJsonObject rejected[] = {
        with("links", QJsonValue::Undefined),
        with("links", 256),
        with("links", -1),
        with("masterVolume", QJsonValue::Undefined),
        with("intercomVolume", 0.5),
        with("channels", fifteen),   // a mix pairs with sixteen knobs
        with("channels", badChannel),
    };
    for (const QJsonObject& json : rejected)
        EXPECT_FALSE(Mix::fromJson(json, source.session()))
            << QJsonDocument(json).toJson(QJsonDocument::Compact).constData();
}
