/*
 * Checks how a channel gets its display name, finds its hub and passes through JSON. The naming
 * tests share one session whose first ten channels mix unnamed, empty, blank, mono and stereo
 * cases, and they look names up by zero-based position. Hub lookup splits a system-wide number
 * into a hub and a channel on it. The JSON tests encode and decode a record, then feed in
 * hand-written objects that must decode or be refused whole.
 */
#include "model/Hub.h"
#include "model/InputChannel.h"
#include "model/Session.h"
#include "support/ModelBuilders.h"


#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kestrow;

namespace {

using kestrow::test::hubAt;

// The number stays at -1 because the naming test passes the position itself.
InputChannel channel(std::optional<QString> name, ChannelMode mode)
{
    return InputChannel{std::move(name), mode, -1};
}

Session sessionWithChannels()
{
    // Positions not overwritten below keep their defaults, so 0 serves as the unnamed mono case.
    std::vector<InputChannel> channels = Session::defaultInputChannels();
    channels[1] = channel(QStringLiteral("Vox"), ChannelMode::mono);
    channels[2] = channel(std::nullopt, ChannelMode::stereo);
    channels[3] = channel(std::nullopt, ChannelMode::stereo);
    channels[4] = channel(QStringLiteral("Keys"), ChannelMode::stereo);
    channels[5] = channel(QStringLiteral("Keys"), ChannelMode::stereo);
    // Names one half of the pair 6 and 7, to show that the right half does not borrow the left
    // half's name.
    channels[6] = channel(QStringLiteral("Gtr"), ChannelMode::stereo);
    channels[7] = channel(std::nullopt, ChannelMode::stereo);
    channels[8] = channel(QString(), ChannelMode::mono);
    channels[9] = channel(QStringLiteral(" "), ChannelMode::mono);
    return Session(Session::newIdentifier(), Session::defaultHubs(), {}, {}, channels);
}

// Keep the text well formed: malformed text gives an empty object, which would be refused for its
// missing keys and not for the reason under test.
QJsonObject parse(const char* text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

// With the suffix each half of a stereo pair has a name of its own; without it both halves share
// one. Pairs start at even positions and shown numbers are one higher, so position 2 reads CH 3
// alone and CH 3/4 as a pair.
TEST(InputChannel, DisplayNames)
{
    const Session session = sessionWithChannels();
    struct Case {
        std::int64_t index;
        const char* withSuffix;
        const char* withoutSuffix;
    };
    const Case cases[] = {
        {0, "CH 1", "CH 1"},         // unnamed mono
        {1, "Vox", "Vox"},           // named mono, odd
        {2, "CH 3", "CH 3/4"},       // unnamed stereo pair, left
        {3, "CH 4", "CH 3/4"},       // and right
        {4, "Keys L", "Keys"},
        {5, "Keys R", "Keys"},
        {6, "Gtr L", "Gtr"},         // only the left half named
        {7, "CH 8", "CH 7/8"},
        {8, "CH 9", "CH 9"},         // an empty name is no name
        {9, " ", " "},               // a blank is a name
        {-1, "CH 0", "CH 0"},        // positions the session lacks read as unnamed mono
        {128, "CH 129", "CH 129"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InputChannel::channelName(session, c.index, true), QString::fromUtf8(c.withSuffix)) << c.index;
        EXPECT_EQ(InputChannel::channelName(session, c.index, false), QString::fromUtf8(c.withoutSuffix)) << c.index;
    }
}

TEST(InputChannel, SlotNameIsTheSessionsNameNotTheCapturedOne)
{
    const Session session = sessionWithChannels();
    const InputChannel captured{QStringLiteral("Old name"), ChannelMode::mono, 1};
    EXPECT_EQ(captured.slotName(session), "Vox");
    EXPECT_EQ(captured.slotID(), 1);

    Session renamed = session;
    renamed.inputChannels[1].name = QStringLiteral("Lead");
    EXPECT_EQ(captured.slotName(renamed), "Lead");
}

TEST(InputChannel, EqualityIgnoresTheNumber)
{
    EXPECT_EQ((InputChannel{QStringLiteral("Bass"), ChannelMode::mono, 3}),
              (InputChannel{QStringLiteral("Bass"), ChannelMode::mono, 9}));
    EXPECT_NE((InputChannel{QStringLiteral("Bass"), ChannelMode::mono, 3}),
              (InputChannel{QStringLiteral("Bass"), ChannelMode::stereo, 3}));
    // An absent name and an empty one are unequal, though both display as CH and a number.
    EXPECT_NE((InputChannel{std::nullopt, ChannelMode::mono, 3}), (InputChannel{QString(), ChannelMode::mono, 3}));
}

TEST(InputChannel, HubOfASystemWideChannel)
{
    // The hubs take consecutive ranges: 0 to 31 on the first, 32 to 95 on the second. Channel 40
    // is therefore 40 - 32 = 8 on the second hub, and 96 is the first number past the end.
    std::vector<Hub> hubs{hubAt(0, 1, Hub::ChannelCount::_32), hubAt(1, 2, Hub::ChannelCount::_64), Hub(), Hub()};
    const Session session(Session::newIdentifier(), hubs);

    const auto first = InputChannel::channel(session, 5);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->first.id, 1);
    EXPECT_EQ(first->second, 5);

    const auto second = InputChannel::channel(session, 40);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->first.id, 2);
    EXPECT_EQ(second->second, 8);

    EXPECT_FALSE(InputChannel::channel(session, 96));
    EXPECT_FALSE(InputChannel::channel(session, -1));
}

TEST(InputChannel, JsonRoundTripAndOptionalName)
{
    const InputChannel named{QStringLiteral("Kick"), ChannelMode::stereo, 12};
    const auto back = InputChannel::fromJson(named.toJson());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, named);
    // Equality leaves the number out, so it needs a check of its own.
    EXPECT_EQ(back->channelNumber, 12);

    const QJsonObject unnamedJson = InputChannel{std::nullopt, ChannelMode::mono, 4}.toJson();
    EXPECT_FALSE(unnamedJson.contains("name"));
    EXPECT_EQ(unnamedJson.value("mode").toString(), "mono");

    for (const char* text : {R"({"mode": "mono", "channelNumber": 4})", R"({"name": null, "mode": "mono", "channelNumber": 4})"}) {
        const auto decoded = InputChannel::fromJson(parse(text));
        ASSERT_TRUE(decoded) << text;
        EXPECT_FALSE(decoded->name) << text;
    }
}

TEST(InputChannel, JsonDecodeFailures)
{
    const char* rejected[] = {
        R"({"mode": "Mono", "channelNumber": 1})",                // raw values are exact
        R"({"mode": "mono"})",                                    // number missing
        R"({"channelNumber": 1})",                                // mode missing
        R"({"name": 5, "mode": "mono", "channelNumber": 1})",     // name of the wrong type
        R"({"mode": "mono", "channelNumber": 1.5})",
    };
    for (const char* text : rejected)
        EXPECT_FALSE(InputChannel::fromJson(parse(text))) << text;
}
