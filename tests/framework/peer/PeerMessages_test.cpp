/*
 * Checks the bytes peers exchange, from a raw stream to model values and back. A frame is built
 * from a type and its JSON, the reader cuts it out of the stream without its separator, split
 * parts the type byte from the payload, and a decoder turns the payload into a value or an error
 * text. Tests that go from a built frame straight to split must drop the four separator bytes
 * themselves. The time checks pass every clock value as an argument, so no result depends on when
 * they run.
 */
#include "peer/PeerFrameReader.h"
#include "peer/PeerMessages.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace kestrow {
namespace {

using PacketType = AppDevice::PacketType;
namespace messages = peer_messages;

// Bytes of an unfinished frame stay in the caller's reader and count towards the next call. What
// append returns is ignored here, so a caller learns of an overflow only by asking the reader
// afterwards.
std::vector<QByteArray> feed(PeerFrameReader& reader, const std::vector<QByteArray>& chunks)
{
    std::vector<QByteArray> frames;
    for (const QByteArray& chunk : chunks) {
        reader.append(chunk);
        // One chunk may complete several frames, so the reader is drained before the next chunk
        // goes in. An empty frame is still a value in the optional and does not end the loop.
        while (const auto frame = reader.takeFrame())
            frames.push_back(*frame);
    }
    return frames;
}

TEST(PeerFrameReader, CutsFramesAtTheSeparatorHoweverTheBytesArrive)
{
    struct Case {
        const char* what;
        std::vector<QByteArray> chunks;
        std::vector<QByteArray> frames;
    };
    // In these literals a hex escape runs on through every hex digit, so the byte after the type
    // must not be one: "\x01{" is two bytes, but "\x01a" would be one. The separator is four
    // bytes, so three of them complete nothing.
    const std::vector<Case> cases = {
        {"one frame", {"\x01{}\r\n\r\n"}, {"\x01{}"}},
        {"two in one read", {"\x01{}\r\n\r\n\x02\r\n\r\n"}, {"\x01{}", "\x02"}},
        {"split inside the body", {"\x03[{\"a\"", ":1}]\r\n\r\n"}, {"\x03[{\"a\":1}]"}},
        {"split inside the separator", {"\x01{}\r\n", "\r", "\n"}, {"\x01{}"}},
        {"a lone line break is body", {"\x01\r\n{}\r\n\r\n"}, {"\x01\r\n{}"}},
        {"nothing complete", {"\x01{}\r\n\r"}, {}},
        {"empty frame", {"\r\n\r\n"}, {""}},
    };
    for (const Case& c : cases) {
        // A new reader for each case keeps the unfinished bytes of one from reaching the next.
        PeerFrameReader reader;
        EXPECT_EQ(feed(reader, c.chunks), c.frames) << c.what;
        EXPECT_FALSE(reader.hasOverflowed()) << c.what;
    }
}

TEST(PeerFrameReader, AFrameBeyondTheBoundOverflowsTheReader)
{
    // The bound counts the frame without its separator: 16 bytes of body and 4 of separator make
    // 20, and the frame still comes out.
    PeerFrameReader reader(16);
    EXPECT_EQ(feed(reader, {QByteArray(16, 'x') + "\r\n\r\n"}), std::vector<QByteArray>{QByteArray(16, 'x')});

    // Endless bytes without a separator, in small pieces.
    std::vector<QByteArray> endless(10, QByteArray(3, 'y'));
    // Ten pieces of 3 bytes make 30, beyond the bound even with room for a separator. The frame
    // taken before leaves no allowance behind.
    EXPECT_TRUE(feed(reader, endless).empty());
    EXPECT_TRUE(reader.hasOverflowed());
    // An overflow is final for the reader: even a well-formed frame is refused afterwards.
    EXPECT_FALSE(reader.append("\x01{}\r\n\r\n"));
    EXPECT_FALSE(reader.takeFrame());

    // Here the separator arrives in the same chunk, yet 17 bytes of body are one too many. Finding
    // the end of a frame does not excuse its length.
    PeerFrameReader whole(16);
    EXPECT_TRUE(feed(whole, {QByteArray(17, 'z') + "\r\n\r\n"}).empty());
    EXPECT_TRUE(whole.hasOverflowed());
}

TEST(PeerMessages, FramesAreTheTypeByteTheCompactJsonAndTheSeparator)
{
    // A message without a body is the type byte and the separator alone, 1 + 4 = 5 bytes.
    EXPECT_EQ(messages::frame(PacketType::requestToBecomeServer), QByteArray("\x02\r\n\r\n", 5));
    AppDevice device;
    device.deviceName = QStringLiteral("foh");
    device.controlledMixerID = 4660;
    // QJsonObject keeps its keys sorted, so controlledMixerID comes first although it was set
    // last.
    EXPECT_EQ(messages::frame(PacketType::systemInfo, device.toJson()),
              QByteArray("\x01{\"controlledMixerID\":4660,\"deviceName\":\"foh\"}\r\n\r\n"));
    // Fields that hold no value are left out instead of written as null.
    EXPECT_EQ(messages::frame(PacketType::systemInfo, AppDevice().toJson()), QByteArray("\x01{}\r\n\r\n"));
    // A line break inside a name is escaped, so it can never end a frame.
    device.deviceName = QStringLiteral("a\r\n\r\nb");
    EXPECT_EQ(messages::frame(PacketType::systemInfo, device.toJson()).count("\r\n\r\n"), 1);
}

TEST(PeerMessages, SplitNamesTheTypeOrNothing)
{
    struct Case {
        QByteArray frame;
        std::optional<PacketType> type;
        QByteArray payload;
    };
    // The zero type needs its length spelled out, since a QByteArray made from a plain literal
    // ends at the first zero byte and would be empty.
    for (const Case& c : {Case{QByteArray("\x00", 1), PacketType::heartbeat, ""},
                          Case{"\x07[]", PacketType::mixers, "[]"}, Case{"\x08{}", PacketType::removeSubmix, "{}"},
                          Case{"\x09{}", PacketType::mixerName, "{}"}, Case{"\x0a{}", std::nullopt, ""},
                          Case{"{}", std::nullopt, ""}, Case{"", std::nullopt, ""}}) {
        const auto message = messages::split(c.frame);
        ASSERT_EQ(message.has_value(), c.type.has_value()) << c.frame.toHex().toStdString();
        if (message) {
            // The expected type may be read only because the assertion above stopped the test if
            // just one side had a value.
            EXPECT_EQ(message->type, *c.type);
            EXPECT_EQ(message->payload, c.payload);
        }
    }
}

TEST(AppDevice, DecodesTheFourKeysAndRejectsWrongTypes)
{
    const auto full = messages::decodeDevice(
        R"({"deviceName":"foh","deviceIP":"10.0.0.2","devicePort":4000,"controlledMixerID":300,"extra":1})");
    ASSERT_TRUE(full.value);
    EXPECT_EQ(full.value->deviceName, QStringLiteral("foh"));
    EXPECT_EQ(full.value->deviceIP, QStringLiteral("10.0.0.2"));
    EXPECT_EQ(full.value->devicePort, 4000);
    EXPECT_EQ(full.value->controlledMixerID, 300);
    EXPECT_EQ(full.value->connection, HardwareConnection::connected);

    // A null counts as a missing key, not as a wrong type.
    const auto empty = messages::decodeDevice(R"({"deviceName":null})");
    ASSERT_TRUE(empty.value);
    EXPECT_FALSE(empty.value->deviceName);
    EXPECT_FALSE(empty.value->controlledMixerID);

    // 70000 does not fit the 16 bits of a port. The last entry is not valid UTF-8, so it fails
    // before any key is looked at.
    for (const char* bad : {R"({"devicePort":70000})", R"({"controlledMixerID":-1})", R"({"deviceName":3})",
                            R"([])", "{", "", "\xff\xfe"}) {
        const auto decoded = messages::decodeDevice(bad);
        EXPECT_FALSE(decoded.value) << bad;
        EXPECT_FALSE(decoded.error.isEmpty()) << bad;
    }
}

TEST(PeerMessages, AnArrayWithOneBadElementIsRejectedWhole)
{
    // The first element passes alone, so the refusal below is due to the second, which the error
    // names by its index from zero.
    EXPECT_TRUE(messages::decodeChannels(R"([{"mode":"mono","channelNumber":0}])").value);
    const auto decoded =
        messages::decodeChannels(R"([{"mode":"mono","channelNumber":0},{"mode":"wide","channelNumber":1}])");
    EXPECT_FALSE(decoded.value);
    EXPECT_TRUE(decoded.error.contains(QStringLiteral("element 1")));
    EXPECT_FALSE(messages::decodeChannels(R"({"mode":"mono","channelNumber":0})").value);
    EXPECT_FALSE(messages::decodeSubmixes("[1]").value);
    EXPECT_FALSE(messages::decodeMixers("[{}]", Session()).value);
}

TEST(PeerMessages, OnlyChannelsOfTheTableAreAccepted)
{
    // The table runs from 0 to 127, and numbers outside it are dropped singly, without losing the
    // rest. The low 32 bits of 1 << 40 are all zero, so a check made after narrowing would take it
    // for channel 0.
    std::vector<InputChannel> received;
    for (const std::int64_t number : {-1LL, 0LL, 127LL, 128LL, 1LL << 40})
        received.push_back(InputChannel{QStringLiteral("N"), ChannelMode::mono, number});
    std::vector<std::int64_t> accepted;
    for (const InputChannel& channel : messages::acceptedChannels(received))
        accepted.push_back(channel.channelNumber);
    EXPECT_EQ(accepted, (std::vector<std::int64_t>{0, 127}));
}

TEST(PeerMessages, IdentifiersAreUpperCaseHexWithoutLeadingZeros)
{
    EXPECT_EQ(messages::hexIdentifier(171), QStringLiteral("0xAB"));
    EXPECT_EQ(messages::hexIdentifier(0x1234), QStringLiteral("0x1234"));
    EXPECT_EQ(messages::hexIdentifier(0x0A), QStringLiteral("0xA"));
}

TEST(PeerMessages, ModelValuesSurviveTheirTrip)
{
    const Submix submix({SubmixSlot{InputChannel{QStringLiteral("KICK"), ChannelMode::mono, 3}, 1, 2, 3, true}},
                        QStringLiteral("DRUMS"));
    const auto frame = messages::frame(PacketType::submix, submix.toJson());
    PeerFrameReader reader;
    reader.append(frame);
    const auto message = messages::split(*reader.takeFrame());
    ASSERT_TRUE(message);
    const auto decoded = messages::decodeSubmix(message->payload);
    ASSERT_TRUE(decoded.value);
    // The name is compared by itself too, so its trip is proved whatever the equality of submixes
    // covers.
    EXPECT_EQ(decoded.value->name, QStringLiteral("DRUMS"));
    EXPECT_EQ(*decoded.value, submix);
}

// What a payload's time claims, read on a copy whose clock says `now`: a
// peer's clock may be minutes off and its claims anything at all.
TEST(PeerMessages, AnEditsAgeIsBoundedWhateverItsPayloadClaims)
{
    using std::chrono::milliseconds;
    const qint64 now = 1'700'000'000'000;
    const milliseconds oldest = messages::maximumEditAge;
    struct Case {
        QByteArray payload;
        std::optional<milliseconds> age;
    };
    // A claim in the future gives age zero and one too far back gives the maximum. 9.3e18 lies
    // just above the largest qint64, about 9.22e18, so a claim has to be bounded while it is still
    // a double. An editedAgo that is no number falls back to editedAt: 1700000000000 -
    // 1699999998000 = 2000.
    for (const Case& c : {
             Case{R"({"name":"A"})", std::nullopt},
             Case{R"({"editedAgo":1500})", milliseconds(1500)},
             // How long ago, not the sender's clock, when a payload has both.
             Case{R"({"editedAt":1000,"editedAgo":1500})", milliseconds(1500)},
             Case{R"({"editedAt":1699999998000})", milliseconds(2000)},
             Case{R"({"editedAgo":"soon","editedAt":1699999998000})", milliseconds(2000)},
             Case{R"({"editedAt":32503680000000})", milliseconds(0)},   // the year 3000
             Case{R"({"editedAt":1e300})", milliseconds(0)},
             Case{R"({"editedAt":9.3e18})", milliseconds(0)},
             Case{R"({"editedAt":-1e300})", oldest},
             Case{R"({"editedAgo":-1e300})", milliseconds(0)},
             Case{R"({"editedAgo":1e300})", oldest},
             Case{R"({"editedAgo":9.3e18})", oldest},
         }) {
        EXPECT_EQ(messages::editAge(c.payload, now), c.age) << c.payload.toStdString();
    }
}

TEST(PeerMessages, AnEditSentAgainKeepsItsKeysAndTellsItsAgeBothWays)
{
    const InputChannel channel{QStringLiteral("LEAD"), ChannelMode::mono, 3};
    const QByteArray stamped = messages::stampedFrame(messages::frame(PacketType::channelName, channel.toJson()),
                                                      1'700'000'000'000, std::chrono::milliseconds(2500), 90'000);
    ASSERT_TRUE(stamped.endsWith("\r\n\r\n"));
    const auto message = messages::split(stamped.chopped(4));
    ASSERT_TRUE(message);
    const auto decoded = messages::decodeChannel(message->payload);
    ASSERT_TRUE(decoded.value);
    EXPECT_EQ(decoded.value->name, channel.name);
    // A copy that reads only the sender's clock reads it where it always was.
    EXPECT_EQ(QJsonDocument::fromJson(message->payload).object().value(QStringLiteral("editedAt")).toDouble(),
              1'700'000'000'000.0);
    // With a clock of 0 here, editedAt would lie far in the future and give age zero, so 2500 can
    // only come from editedAgo.
    EXPECT_EQ(messages::editAge(message->payload, 0), std::chrono::milliseconds(2500));
    EXPECT_EQ(messages::sentUptime(QJsonDocument::fromJson(message->payload).object()), 90'000.0);
}

TEST(PeerMessages, AMixerNameTravelsAsItsIdAndNameAlone)
{
    const messages::MixerName renamed{300, QStringLiteral("Wedge")};
    EXPECT_EQ(messages::frame(PacketType::mixerName, renamed.toJson()),
              QByteArray("\x09{\"id\":300,\"name\":\"Wedge\"}\r\n\r\n"));
    // In turn: an id beyond 16 bits, no name, a name that is a number, and a list in place of an
    // object.
    for (const QByteArray& bad : {QByteArray(R"({"id":70000,"name":"A"})"), QByteArray(R"({"id":3})"),
                                  QByteArray(R"({"id":3,"name":4})"), QByteArray("[]")})
        EXPECT_FALSE(messages::decodeMixerName(bad).value) << bad.toStdString();
    // The time key added to an edit sent again does not disturb the decoding.
    const auto decoded = messages::decodeMixerName(R"({"id":3,"name":"A","editedAgo":5})");
    ASSERT_TRUE(decoded.value);
    EXPECT_EQ(decoded.value->id, 3);
    EXPECT_EQ(decoded.value->name, QStringLiteral("A"));
}

} // namespace
} // namespace kestrow
