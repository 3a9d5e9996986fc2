/*
 * Builds channel-name and hub-status datagrams by hand and compares what the delegate reports, and
 * what the session then holds, with the values put in. The name tests pin how many names one
 * datagram yields and how their bytes become text. The status tests cover a new hub, refused ids
 * and positions, substitutes for odd bytes, and which link bytes count. Reports are merged back
 * into the session, so a test feeding several datagrams has to clear the delegate, and restore the
 * session's hub where old values matter.
 */
#include "support/ReceiveFixture.h"

#include "support/ModelBuilders.h"

namespace kestrow {
namespace {

using test::DatagramBytes;

constexpr std::uint8_t namesType = 0x63;
constexpr std::uint8_t hubStatusType = 0xFF;

// Builds a names datagram whose first payload byte is the channel of the first name. Six text
// fields follow, ten bytes apart.
DatagramBytes sixNames(std::uint8_t first, std::size_t length = 65)
{
    DatagramBytes datagram(0x0000, namesType, length);
    datagram.payload(0, {first});
    const int fields[] = {1, 11, 21, 31, 41, 51};
    const char* const texts[] = {"Kick", "Snare", "HiHat", "Tom 1", "Tom 2", "Overhead"};
    for (int k = 0; k < 6; ++k) {
        // Payload offsets start after the three header bytes and a field is nine bytes long. In 48
        // bytes the fourth field ends at 3 + 31 + 9 = 43 and fits; the fifth would end at 53 and
        // is left out.
        if (static_cast<std::size_t>(3 + fields[k] + 9) <= length)
            datagram.text(fields[k], texts[k]);
    }
    return datagram;
}

class NamesDecoder : public test::ReceiveTest {};

TEST_F(NamesDecoder, ReportsSixNamesOrTheLastPairOfABlock)
{
    struct Case {
        std::uint8_t first;
        std::size_t length;
        int count;
    };
    // The count is the smaller of the fields that fit and the channels left in a block of 32. From
    // 30 only 30 and 31 remain, so two names count even where the datagram has room for four or
    // six.
    const Case cases[] = {
        {0, 65, 6},   {7, 65, 6},
        {30, 65, 2},  // the end of the first hub's block, even with text in the later fields
        {62, 65, 2},  {94, 65, 2}, {126, 65, 2}, // every hub's block ends in a pair
        {124, 65, 4}, // never past channel 127
        {0, 48, 4},   // only the fields a short datagram holds
        {30, 48, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << int(c.first) << ", " << c.length << " bytes");
        delegate.clear();
        EXPECT_TRUE(feed(sixNames(c.first, c.length)));
        const auto reports = delegate.names();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].first, c.first);
        EXPECT_EQ(reports[0].count, c.count);
        ASSERT_EQ(reports[0].names.size(), c.count);
        // The reported name still carries the field's zero padding, so it is trimmed before
        // comparing.
        EXPECT_EQ(test::MergingModelDelegate::trimmed(reports[0].names[0]), "Kick");
    }
}

TEST_F(NamesDecoder, NothingLandsBeyondTheLastChannel)
{
    // 128 is the first offset past the last channel, 127. The datagram is still taken, hence the
    // true result; only its names are dropped.
    EXPECT_TRUE(feed(sixNames(128)));
    EXPECT_TRUE(feed(sixNames(255)));
    EXPECT_TRUE(delegate.names().empty());
}

TEST_F(NamesDecoder, KeepsEveryByteOfAField)
{
    feed(DatagramBytes(0x0000, namesType, 65)
             .payload(0, {0})
             .text(1, "Bass")
             .payload(11, {0xC3, 0x28, 'x'})); // an invalid UTF-8 pair
    const auto reports = delegate.names();
    ASSERT_EQ(reports.size(), 1u);
    // Four letters and five zero characters make up the whole nine-byte field: the decoder reports
    // the padding too.
    EXPECT_EQ(reports[0].names[0], QString("Bass") + QString(5, QChar(0)));
    // 0xC3 opens a two-byte sequence that 0x28 cannot continue, so it turns into the replacement
    // character while 0x28 survives as an opening parenthesis.
    EXPECT_TRUE(reports[0].names[1].startsWith(QString(QChar::ReplacementCharacter) + "(x"));
    // The session's name has lost the padding that the report above still had.
    EXPECT_EQ(source.session().inputChannels[0].name, "Bass");
}

class HubStatusDecoder : public test::ReceiveTest {
protected:
    // A status datagram from hub 0x0101 with firmware 5.3 and 128 channels.
    static DatagramBytes status(std::size_t length = 48)
    {
        DatagramBytes datagram(0x0101, hubStatusType, length);
        datagram.payload(0, {1})                 // position in the chain
            .payload(1, {0x03})                  // 128 channels
            .payload(2, {40})                    // temperature
            .payload(19, {0x01, 0x02, 0x01})     // 48 kHz, input B, locked
            .payload(22, {5, 3})                 // firmware 5.3
            .payload(24, {1, 2, 3, 4, 5, 6, 7, 8}) // links
            .payload(32, {2, 0x05});             // meter page, clock source
        return datagram;
    }
    // Uses EXPECT because ASSERT cannot be used in a function returning a value. The default hub
    // keeps back() from being called on an empty list.
    Hub reported()
    {
        const auto hubs = delegate.hubs();
        EXPECT_EQ(hubs.size(), 1u);
        return hubs.empty() ? Hub() : hubs.back();
    }
    // Puts a hub with the same id as status() into the session, so that status comes from a known
    // hub. The position is also the array index and must lie within the chain. The 0xAA links
    // differ from the 1 to 8 that status() sends, so an untouched byte shows.
    void holdHub(std::uint8_t position)
    {
        Session session = source.session();
        session.hubs[position] = test::hubAt(position, 0x0101, Hub::ChannelCount::_32);
        session.hubs[position].channelLinks.fill(0xAA);
        source.setSession(std::move(session));
    }
};

TEST_F(HubStatusDecoder, AnUnknownHubBecomesAConnectedRecord)
{
    EXPECT_TRUE(feed(status()));
    const Hub hub = reported();
    EXPECT_EQ(hub.id, 0x0101);
    EXPECT_EQ(hub.connection(), HardwareConnection::connected);
    EXPECT_EQ(hub.positionInHubChain, 1);
    EXPECT_EQ(hub.channelCount, Hub::ChannelCount::_128);
    EXPECT_EQ(hub.temperature(), 40);
    // 40 × 9 / 5 + 32 = 104.
    EXPECT_EQ(hub.stats[0], QStringLiteral("40°C / 104°F"));
    EXPECT_EQ(hub.samplingRate(), Hub::SamplingRate::kHz48);
    EXPECT_EQ(hub.inputSelect(), Hub::InputSelect::inputB);
    EXPECT_EQ(hub.clockStatus(), Hub::ClockStatus::locked);
    // The extra parentheses keep the macro from splitting the braces at the comma.
    EXPECT_EQ(hub.firmware, (Firmware{5, 3}));
    EXPECT_EQ(hub.channelLinks, (std::array<std::uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(hub.selectedMeters, 2);
    EXPECT_EQ(hub.clockSource, (HubClockSource{2, 1}));
    EXPECT_GT(hub.lastResponseTime, 0.0);
}

// A status could otherwise invent a hub from any id, or put one in the place
// of the first hub: ids no hub can have, and positions outside the chain from a
// hub the session does not know, are refused and ask for nothing.
TEST_F(HubStatusDecoder, RefusesIdsNoHubCanHaveAndPlacesOutsideTheChain)
{
    // Gives 0x0202 to a mixer, so that a hub status from this id collides with it.
    addMixer(test::knownMixer(0x0202));
    struct Case {
        const char* name;
        std::uint16_t id;
        std::uint8_t position;
    };
    const Case refused[] = {
        {"id 0x0000", 0x0000, 1}, {"id 0xFFFF", 0xFFFF, 1}, {"a mixer's id", 0x0202, 1},
        {"position 4", 0x0303, 4}, {"position 255", 0x0303, 0xFF},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        feed(DatagramBytes(c.id, hubStatusType, 48).payload(0, {c.position}).payload(22, {5, 3}));
        EXPECT_TRUE(delegate.hubs().empty());
        EXPECT_EQ(source.session().hubs[0].id, Hub().id);
    }
    EXPECT_TRUE(hardware.packets().empty());

    // The id refused at positions 4 and 255 is accepted at 3, so the position alone was the
    // reason. No refused case left a report behind, so exactly one is found here.
    feed(DatagramBytes(0x0303, hubStatusType, 48).payload(0, {3}).payload(22, {5, 3}));
    EXPECT_EQ(reported().positionInHubChain, 3);
}

TEST_F(HubStatusDecoder, OutOfTableBytesTakeTheirSubstitutes)
{
    // The hub must be known: from an unknown one, a position outside the chain would be refused
    // outright, with no report to inspect.
    holdHub(2);
    // These calls overwrite bytes that status() has already set; the rest of the datagram stays
    // valid.
    feed(status().payload(0, {7}).payload(3, {9, 4}).payload(19, {0x09, 0x00, 0x02}));
    Hub hub = reported();
    EXPECT_EQ(hub.positionInHubChain, 2); // a position of 7 is skipped
    EXPECT_EQ(hub.meter.LED[0].state, HubMeterLedState::off);
    EXPECT_EQ(hub.meter.LED[1].state, HubMeterLedState::red);
    EXPECT_EQ(hub.samplingRate(), Hub::SamplingRate::invalid);
    EXPECT_EQ(hub.inputSelect(), Hub::InputSelect::inputA);
    EXPECT_EQ(hub.clockStatus(), Hub::ClockStatus::unlocked);

    delegate.clear();
    feed(status().payload(0, {0xFF}).payload(19, {0xFF}));
    hub = reported();
    // Unlike 7, a position of 0xFF from a known hub is passed on as it is.
    EXPECT_EQ(hub.positionInHubChain, 0xFF);
    // 0xFF has a meaning of its own here, while 0x09 above came out as invalid.
    EXPECT_EQ(hub.samplingRate(), Hub::SamplingRate::mismatch);
}

TEST_F(HubStatusDecoder, LinkBytesCountOnlyForTheHubsChannelsAndFirmware)
{
    struct Case {
        std::uint8_t countCode;
        Firmware firmware;
        std::array<std::uint8_t, 8> links; // the session's record holds 0xAA in each
    };
    // In these rows the first link byte depends on the firmware, taken at 5.0 and skipped at 4.9,
    // whatever the channel count. The others depend on the count code: 0x01 admits links up to the
    // second byte, 0x02 up to the fourth and 0x03 all eight. Bytes that do not count keep the 0xAA
    // of the session's record.
    const Case cases[] = {
        {0x03, {5, 0}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {0x03, {4, 9}, {0xAA, 2, 3, 4, 5, 6, 7, 8}},
        {0x01, {5, 0}, {1, 2, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}},
        {0x02, {5, 0}, {1, 2, 3, 4, 0xAA, 0xAA, 0xAA, 0xAA}},
        {0x00, {4, 9}, {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}},
        {0x07, {5, 0}, {1, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}}, // no channels
    };
    holdHub(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << int(c.countCode) << ", firmware " << int(c.firmware.major)
                                        << "." << int(c.firmware.minor));
        delegate.clear();
        feed(status(65).payload(1, {c.countCode}).payload(22, {c.firmware.major, c.firmware.minor}));
        EXPECT_EQ(reported().channelLinks, c.links);
        holdHub(1); // the merge wrote the report back; start each case from 0xAA again
    }
}

} // namespace
} // namespace kestrow
