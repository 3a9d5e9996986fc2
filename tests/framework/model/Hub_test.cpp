/*
 * Checks the hub model from raw device bytes to display texts. Setters store a value and refresh
 * its entry in stats, while disconnecting wipes the texts and the meter but leaves stored values.
 * Free functions decode raw codes, giving nothing or a fallback for unknown ones. Equality looks
 * at the id alone, so changed readings are found with diffed(). The last tests pin the byte
 * offsets and codes of the packets.
 */
#include "model/DeviceProtocols.h"
#include "model/Hub.h"
#include "model/Session.h"


#include "support/ModelBuilders.h"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace kestrow;

static_assert(ConnectableHardware<Hub>);
static_assert(QuenvarProduct<Hub>);

namespace {

using kestrow::test::hubAt;

// The four setters after the connection each fill one entry of stats; the LED is written straight
// into the meter, so tests can see both being cleared.
Hub reportingHub()
{
    Hub hub;
    hub.setConnection(HardwareConnection::connected);
    hub.setTemperature(25);
    hub.setSamplingRate(Hub::SamplingRate::kHz48);
    hub.setInputSelect(Hub::InputSelect::KBUS);
    hub.setClockStatus(Hub::ClockStatus::locked);
    hub.meter.LED[3].state = HubMeterLedState::red;
    return hub;
}

} // namespace

TEST(Hub, FreshHubShowsNoTexts)
{
    const Hub hub;
    EXPECT_EQ(hub.stats, (std::array<QString, 4>{}));
    EXPECT_EQ(hub.temperature(), 0);
    EXPECT_EQ(hub.samplingRate(), Hub::SamplingRate::invalid);
    // inputA and unlocked are only starting values: their texts stay empty until a setter runs, as
    // does the temperature's despite its value of 0.
    EXPECT_EQ(hub.inputSelect(), Hub::InputSelect::inputA);
    EXPECT_EQ(hub.clockStatus(), Hub::ClockStatus::unlocked);
    EXPECT_EQ(hub.connection(), HardwareConnection::disconnected);
    EXPECT_EQ(hub.channelCount, Hub::ChannelCount::_0);
    EXPECT_TRUE(hub.productType.isHub());
}

TEST(Hub, WritesKeepTheDisplayTexts)
{
    const Hub hub = reportingHub();
    EXPECT_EQ(hub.stats[0], QString::fromUtf8("25°C / 77°F"));
    EXPECT_EQ(hub.stats[1], "48 kHz");
    EXPECT_EQ(hub.stats[2], "KBus Input");
    EXPECT_EQ(hub.stats[3], "Locked");

    struct Case {
        std::uint8_t celsius;
        const char* text;
    };
    // Fahrenheit is cut down to a whole number, not rounded: 37 * 1.8 + 32 = 98.6 shows as 98. The
    // top byte value 255 gives exactly 491.
    for (const Case& c : {Case{0, "0°C / 32°F"}, Case{37, "37°C / 98°F"}, Case{255, "255°C / 491°F"}}) {
        Hub probe;
        probe.setTemperature(c.celsius);
        EXPECT_EQ(probe.stats[0], QString::fromUtf8(c.text)) << int(c.celsius);
    }
}

TEST(Hub, DisconnectingClearsMeterAndTextsEveryTime)
{
    Hub hub = reportingHub();
    // Reporting connected again must not clear anything.
    hub.setConnection(HardwareConnection::connected);
    EXPECT_EQ(hub.stats[2], "KBus Input");
    EXPECT_EQ(hub.meter.LED[3].state, HubMeterLedState::red);

    hub.setConnection(HardwareConnection::disconnected);
    EXPECT_EQ(hub.stats, (std::array<QString, 4>{}));
    EXPECT_EQ(hub.meter, Hub::Meter());
    EXPECT_EQ(hub.inputSelect(), Hub::InputSelect::KBUS);   // the value itself stays

    // A setter fills its text even while disconnected, so the second disconnect has to clear again
    // although the state does not change. Returning early on an equal state would leave the 30
    // degree text standing.
    hub.setTemperature(30);
    hub.setConnection(HardwareConnection::disconnected);
    EXPECT_TRUE(hub.stats[0].isEmpty());
}

TEST(Hub, ChannelCountCodes)
{
    struct Case {
        std::uint8_t byte;
        Hub::ChannelCount count;
    };
    // Codes 0 to 3 double the count from 16 up to 128; the other bytes tried fall back to _0
    // instead of failing.
    const Case cases[] = {
        {0x00, Hub::ChannelCount::_16}, {0x01, Hub::ChannelCount::_32}, {0x02, Hub::ChannelCount::_64},
        {0x03, Hub::ChannelCount::_128}, {0x04, Hub::ChannelCount::_0}, {0x80, Hub::ChannelCount::_0},
        {0xFF, Hub::ChannelCount::_0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hubChannelCountFromByte(c.byte), c.count) << int(c.byte);
    for (const Hub::ChannelCount count : {Hub::ChannelCount::_0, Hub::ChannelCount::_16, Hub::ChannelCount::_128})
        EXPECT_EQ(hubChannelCountFromByte(byteValue(count)), count);
    // The raw form takes the channel number itself, not the byte code, and has no fallback: 48
    // gives nothing.
    EXPECT_EQ(hubChannelCountFromRaw(64), Hub::ChannelCount::_64);
    EXPECT_FALSE(hubChannelCountFromRaw(48));
}

TEST(Hub, RawValuesOutsideTheTablesGiveNothing)
{
    EXPECT_EQ(hubSamplingRateFromRaw(0xFF), Hub::SamplingRate::mismatch);
    EXPECT_EQ(hubSamplingRateFromRaw(7), Hub::SamplingRate::noClock);
    EXPECT_FALSE(hubSamplingRateFromRaw(8));
    EXPECT_FALSE(hubInputSelectFromRaw(0));
    EXPECT_FALSE(hubInputSelectFromRaw(4));
    EXPECT_FALSE(hubClockStatusFromRaw(2));
    EXPECT_EQ(hubMeterLedStateFromRaw(4), HubMeterLedState::red);
    EXPECT_FALSE(hubMeterLedStateFromRaw(5));
    EXPECT_GT(heightRatio(HubMeterLedState::off), 0.0);   // off keeps a visible bar
}

TEST(Hub, ClockSourceByte)
{
    struct Case {
        std::uint8_t byte;
        std::uint8_t inputA;
        std::uint8_t inputB;
    };
    // The lowest bit is inputB and the upper seven bits are inputA, so 0xFF splits into 127 and 1,
    // and toByte() joins them again as 127 * 2 + 1.
    for (const Case& c : {Case{0x03, 1, 1}, Case{0x02, 1, 0}, Case{0x01, 0, 1}, Case{0xFF, 127, 1}}) {
        const Hub::ClockSource source = Hub::ClockSource::fromByte(c.byte);
        EXPECT_EQ(source.inputA, c.inputA) << int(c.byte);
        EXPECT_EQ(source.inputB, c.inputB) << int(c.byte);
        EXPECT_EQ(source.toByte(), c.byte);
    }
}

TEST(Hub, ChannelRangeAcrossTheChain)
{
    // A hub's range starts after the channels of the hubs before it: the third begins at 32 + 64 =
    // 96 and ends at 96 + 16 - 1 = 111. Where no range can be given, the result is {0, 0}.
    const std::vector<Hub> hubs{hubAt(0, 1, Hub::ChannelCount::_32), hubAt(1, 2, Hub::ChannelCount::_64),
                                hubAt(2, 3, Hub::ChannelCount::_16), Hub()};
    EXPECT_EQ(hubs[0].channelRange(hubs), (Hub::ChannelRange{0, 31}));
    EXPECT_EQ(hubs[1].channelRange(hubs), (Hub::ChannelRange{32, 95}));
    EXPECT_EQ(hubs[2].channelRange(hubs), (Hub::ChannelRange{96, 111}));
    EXPECT_EQ(Hub().channelRange(hubs), (Hub::ChannelRange{0, 0}));

    EXPECT_EQ(hubAt(255, 9, Hub::ChannelCount::_16).channelRange(hubs), (Hub::ChannelRange{0, 0}));
    EXPECT_EQ(hubs[2].channelRange({hubs[0], hubs[1]}), (Hub::ChannelRange{0, 0}));   // its slot is not in the list
}

TEST(Hub, IdentityIsTheDeviceId)
{
    Hub a = reportingHub();
    a.id = 7;
    Hub b;
    b.id = 7;
    // One hub is full of readings and the other is fresh, yet they are equal. The hash must follow
    // the same rule, or the set below could keep both.
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<Hub>{}(a), std::hash<Hub>{}(b));
    const std::unordered_set<Hub> hubs{a, b};
    EXPECT_EQ(hubs.size(), 1u);
}

TEST(Hub, DiffFlags)
{
    const Hub sixteen = hubAt(0, 1, Hub::ChannelCount::_16);
    // A change from 16 to 32 channels does not raise this flag, while 0 against 16 does.
    EXPECT_FALSE(sixteen.diffed(hubAt(0, 1, Hub::ChannelCount::_32)).channelCountChanged);
    EXPECT_TRUE(hubAt(0, 1, Hub::ChannelCount::_0).diffed(sixteen).channelCountChanged);
    EXPECT_FALSE(sixteen.diffed(sixteen).hasAnyChanges());

    Hub reporting = reportingHub();
    // Id and channel count are matched to the other hub, so the flags raised below come from the
    // readings alone.
    reporting.id = 1;
    reporting.channelCount = Hub::ChannelCount::_16;
    const Hub::Diff diff = sixteen.diffed(reporting);
    EXPECT_TRUE(diff.connectionChanged);
    EXPECT_TRUE(diff.statsChanged);
    EXPECT_TRUE(diff.meterChanged);
    EXPECT_FALSE(diff.idChanged);
    EXPECT_FALSE(diff.selectedMetersChanged);
    EXPECT_TRUE(diff.hasAnyChanges());
}

TEST(Hub, StoresChannelNamesFromFirmware53)
{
    Hub hub;
    EXPECT_FALSE(hub.storesChannelNames());
    hub.firmware = Firmware(5, 2);
    EXPECT_FALSE(hub.storesChannelNames());
    hub.firmware = Firmware(5, 3);
    EXPECT_TRUE(hub.storesChannelNames());
    // Minor 0 is below 3, but the higher major decides.
    hub.firmware = Firmware(6, 0);
    EXPECT_TRUE(hub.storesChannelNames());
}

TEST(HubPacketVocabulary, ResponseLayouts)
{
    using Status = Hub::ReceivablePacket::StatusMessageResponse::PacketRange;
    EXPECT_EQ(Status::meterInputLevels.count(), 16);
    EXPECT_EQ(Status::meterInputLevels.first, Status::temperature + 1);
    EXPECT_EQ(Status::samplingRate, Status::meterInputLevels.last + 1);
    // 128 links in groups of 16 make eight consecutive bytes, so the first and last offsets differ
    // by 7.
    EXPECT_EQ(Status::links113to128 - Status::links1to16, 7);
    EXPECT_EQ(Status::clockSource, 33);

    using Names = Hub::ReceivablePacket::InputChannelNamesResponse::PacketRange;
    const ByteRange names[] = {Names::name1, Names::name2, Names::name3, Names::name4, Names::name5, Names::name6};
    const int reserved[] = {Names::name1_future, Names::name2_future, Names::name3_future,
                            Names::name4_future, Names::name5_future, Names::name6_future};
    // Each name takes nine bytes plus one reserved byte, and the next name starts right after it,
    // so a shifted offset breaks the chain here.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(names[i].count(), 9) << i;
        EXPECT_EQ(reserved[i], names[i].last + 1) << i;
        if (i > 0) {
            EXPECT_EQ(names[i].first, reserved[i - 1] + 1) << i;
        }
    }
    // The last byte has index future + 3 = 64; adding 1 turns that index into the size.
    EXPECT_EQ(Names::future + 3 + 1, 65);   // the whole datagram
}

TEST(HubPacketVocabulary, SendableCodes)
{
    using Packet = Hub::SendablePacket;
    EXPECT_EQ(Packet::parametersFromRaw(0x6F), Packet::Parameters::HUBSETTINGS);
    EXPECT_EQ(Packet::parametersFromRaw(0x63), Packet::Parameters::CHANNELNAMES);
    EXPECT_FALSE(Packet::parametersFromRaw(0x00));
    EXPECT_EQ(Packet::identifyByteTypeFromRaw(0xFF), Packet::IdentifyByteType::CHANNEL_NAMES_REQUEST);
    EXPECT_EQ(Packet::identifyByteTypeFromRaw(0x01), Packet::IdentifyByteType::IDENTIFY_ON);
    EXPECT_FALSE(Packet::identifyByteTypeFromRaw(0x02));
}
