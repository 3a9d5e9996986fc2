/*
 * Checks how a simulated set of hubs and mixers behaves on the wire. Datagrams go in through
 * receive(), which hands back the immediate answers, while advance() hands back what has fallen
 * due by a given time, such as hub status and subscribed levels. Both take the time as an
 * argument, so the tests step a clock by hand. Within a test the calls build on each other,
 * because the hardware keeps settings, status page turn, subscriptions and due times between them.
 */
#include "SimulatedHardware.h"

#include "Bytes.h"
#include "ResponseEncoder.h"

#include "model/MixerSendablePacket.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kestrow {
namespace {

using namespace std::chrono_literals;
using test::padded;
using test::repeat;
using Clock = SimulatedHardware::Clock;
using Parameters = MixerSendablePacket::Parameters;
using Actions = MixerSendablePacket::ActionBytes;

constexpr std::uint16_t current = 0x0101;   // firmware 5.24
constexpr std::uint16_t older = 0x0102;     // firmware 4.9
constexpr std::uint16_t unplugged = 0x0103;
constexpr std::uint16_t simulatedHubId = 0x0001;

std::vector<std::uint8_t> idBytes(std::uint16_t id)
{
    return {static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id & 0xFF)};
}

// Bytes 0-1 address a mixer (0xFFFF for all), byte 2 is the type 0x70, byte 3 tells whether the
// hub is a new one and byte 4 asks for one answer or a subscription.
Packet levelsRequest(std::uint16_t id, std::uint8_t newHub, LevelsRequestResponseType response, std::uint8_t selector)
{
    Packet request = padded(48, {idBytes(id), {0x70, newHub, static_cast<std::uint8_t>(response)}});
    request[47] = selector;   // the selector is the last byte
    return request;
}

Packet setParameter(std::uint16_t id, std::uint8_t parameter, std::uint8_t value)
{
    return padded(48, {idBytes(id), {0x68, parameter, value}});
}

// Rebuilds each id with the high byte first: 0x01, 0x02 gives 0x0102. Every datagram must hold at
// least two bytes, as the indexing is unchecked. Order is kept, so comparisons also check who
// answered first.
std::vector<std::uint16_t> senders(const std::vector<Packet>& datagrams)
{
    std::vector<std::uint16_t> ids;
    for (const Packet& datagram : datagrams)
        ids.push_back(static_cast<std::uint16_t>((datagram[0] << 8) | datagram[1]));
    return ids;
}

class SimulatedHardwareTest : public ::testing::Test {
protected:
    SimulatedHardwareTest() : hardware(hubs(), mixers(), timing(), t0) {}

    static std::vector<SimulatedHub> hubs()
    {
        SimulatedHub hub;
        hub.id = simulatedHubId;
        hub.inputNames = {QStringLiteral("Kick"), QStringLiteral("Snare")};
        return {hub};
    }

    static std::vector<SimulatedMixer> mixers()
    {
        SimulatedMixer a;
        a.id = current;
        // Index 3 is knob 4. Its submix has one slot: channel 10, volume 0xC0, pan 0x7F, width
        // 0xFF. The selector test asks for this knob.
        a.mix.knobs[3].source = SimulatedKnobSource::submixOf({QStringLiteral("Drums"), {{10, 0xC0, 0x7F, 0xFF}}});
        SimulatedMixer b;
        b.id = older;
        b.firmware = Firmware{4, 9};
        SimulatedMixer c;
        c.id = unplugged;
        c.silent = true;
        return {a, b, c};
    }

    // The times in the tests are worked out from these values, for example 500 ms for a slow
    // report. Changing one means reworking those times.
    static SimulatorTiming timing()
    {
        SimulatorTiming timing;
        timing.hubStatusInterval = 1000ms;
        timing.slowSubscriptionInterval = 500ms;
        timing.fastSubscriptionInterval = 100ms;
        timing.subscriptionLifetime = 30s;
        return timing;
    }

    SimulatedMixer& mixer(std::uint16_t id) { return *hardware.findMixer(id); }

    // Must stay declared before hardware: members are initialised in declaration order, and the
    // hardware's constructor is given t0.
    const Clock::time_point t0 = Clock::now();
    SimulatedHardware hardware;
};

TEST_F(SimulatedHardwareTest, LevelsAnswerInTheFormatOfHubAndFirmware)
{
    const auto answers =
        hardware.receive(levelsRequest(0xFFFF, 1, LevelsRequestResponseType::immediate, 0x00), t0);
    ASSERT_EQ(senders(answers), (std::vector<std::uint16_t>{current, older})) << "the unplugged mixer stays silent";
    EXPECT_EQ(answers[0], ResponseEncoder::newLevels(mixer(current), mixer(current).statusByte(0)));
    EXPECT_EQ(answers[1], ResponseEncoder::oldLevels(mixer(older), mixer(older).statusByte(0)))
        << "firmware below 5.0 answers in the old form";

    // The mixer runs 5.24 and would answer in the new form; byte 3 set to 0 for an old hub is
    // enough to change that.
    const auto behindOldHub = hardware.receive(levelsRequest(current, 0, LevelsRequestResponseType::immediate, 0x00), t0);
    ASSERT_EQ(behindOldHub.size(), 1u);
    EXPECT_EQ(behindOldHub[0][2], 0x71) << "a request marked for an old hub gets the old form";
}

TEST_F(SimulatedHardwareTest, LevelsRequestSelectorsChooseTheAnswer)
{
    struct Case {
        std::uint8_t selector;
        Packet expected;
    };
    // Selectors count from one. 0x04 minus 0x01 gives knob index 3 for the submix channels and
    // 0x10 gives 15; the levels follow from 0x11, so 0x14 gives 3 and 0x20 gives 15.
    const std::vector<Case> cases{
        {0xFF, ResponseEncoder::knobMap(mixer(current))},
        {0x04, ResponseEncoder::submixChannels(mixer(current), 3)},
        {0x14, ResponseEncoder::submixLevels(mixer(current), 3)},
        {0x10, ResponseEncoder::submixChannels(mixer(current), 15)},
        {0x20, ResponseEncoder::submixLevels(mixer(current), 15)},
    };
    for (const Case& c : cases) {
        const auto answers = hardware.receive(levelsRequest(current, 1, LevelsRequestResponseType::immediate, c.selector), t0);
        ASSERT_EQ(answers.size(), 1u) << int(c.selector);
        EXPECT_EQ(answers[0], c.expected) << int(c.selector);
    }
    EXPECT_TRUE(hardware.receive(levelsRequest(current, 1, LevelsRequestResponseType::immediate, 0x21), t0).empty());
}

TEST_F(SimulatedHardwareTest, SubscribedMixersReportChangesAtTheirPaceUntilTheSubscriptionEnds)
{
    hardware.receive(levelsRequest(0xFFFF, 1, LevelsRequestResponseType::slowSubscription, 0x00), t0);
    EXPECT_EQ(hardware.subscription(current, t0), LevelsRequestResponseType::slowSubscription);
    EXPECT_EQ(hardware.subscription(older, t0), std::nullopt) << "firmware below 5.24 cannot subscribe";

    EXPECT_TRUE(hardware.advance(t0 + 1ms).size() == 1) << "only the hub status is due";
    hardware.updateMixer(current, [](SimulatedMixer& m) { m.mix.master = 0x12; });
    hardware.updateMixer(older, [](SimulatedMixer& m) { m.mix.master = 0x12; });
    EXPECT_TRUE(hardware.advance(t0 + 400ms).empty()) << "not before the slow interval";
    const auto pushed = hardware.advance(t0 + 500ms);
    ASSERT_EQ(senders(pushed), std::vector<std::uint16_t>{current});
    EXPECT_EQ(pushed[0][2], 0x73);
    // Three header bytes and sixteen volumes come before the master, which puts it at byte 19.
    EXPECT_EQ(pushed[0][3 + 16], 0x12) << "master volume";
    EXPECT_TRUE(hardware.advance(t0 + 900ms).empty()) << "nothing changed since";

    // By 1100 ms another slow interval has passed, so a report would have gone out had the name
    // counted as a change.
    hardware.updateMixer(current, [](SimulatedMixer& m) { m.name = QStringLiteral("Renamed"); });
    EXPECT_TRUE(hardware.advance(t0 + 1100ms).size() == 1) << "a name is not in the levels: only the hub status";

    // A second request replaces the slow subscription with a fast one and starts the 30 s lifetime
    // again from 1900 ms.
    hardware.receive(levelsRequest(current, 1, LevelsRequestResponseType::fastSubscription, 0x00), t0 + 1900ms);
    hardware.updateMixer(current, [](SimulatedMixer& m) { m.mix.aux = 0x34; });
    EXPECT_EQ(senders(hardware.advance(t0 + 2000ms)), std::vector<std::uint16_t>{current}) << "at the fast pace";

    hardware.updateMixer(current, [](SimulatedMixer& m) { m.mix.aux = 0x56; });
    // Already over at exactly 1900 ms + 30 s. The aux change above is still unreported, so a push
    // would show in the next check.
    EXPECT_EQ(hardware.subscription(current, t0 + 1900ms + 30s), std::nullopt);
    // About thirty hub intervals have passed since the last advance(), yet a single status comes
    // out: missed ones are not caught up.
    EXPECT_EQ(senders(hardware.advance(t0 + 32s)), std::vector<std::uint16_t>{simulatedHubId}) << "an ended subscription pushes nothing";
}

TEST_F(SimulatedHardwareTest, SetParameterChangesTheMixerAndAnswersInformationRequests)
{
    EXPECT_TRUE(hardware.receive(setParameter(current, Parameters::CH3VOL, 0x55), t0).empty());
    EXPECT_EQ(mixer(current).mix.knobs[2].volume, 0x55);
    EXPECT_NE(mixer(older).mix.knobs[2].volume, 0x55);

    hardware.receive(setParameter(0xFFFF, Parameters::ACTIONBYTE, Actions::IDENTIFY_MODE_ON), t0);
    EXPECT_TRUE(mixer(current).identifying);
    EXPECT_TRUE(mixer(older).identifying);
    EXPECT_FALSE(mixer(unplugged).identifying) << "an unplugged mixer hears nothing";

    const auto info = hardware.receive(setParameter(0xFFFF, Parameters::ACTIONBYTE, Actions::MIXER_FIRMWARE_VERSION_REQUEST), t0);
    EXPECT_EQ(info, (std::vector<Packet>{ResponseEncoder::info(mixer(current)), ResponseEncoder::info(mixer(older))}));
}

TEST_F(SimulatedHardwareTest, StatusPagesTakeTurnsAndAChangedPageComesNext)
{
    // Each call takes one turn of the status pages, so the order and number of calls matter. Byte
    // 64 holds the status; at() throws if no answer came.
    const auto statusOfNextLevels = [this] {
        return hardware.receive(levelsRequest(current, 1, LevelsRequestResponseType::immediate, 0x00), t0)
            .at(0)
            .at(64);
    };
    // The top two bits name the page: 0x00, 0x40, 0x80 and 0xC0 are pages 0 to 3 with no flag set,
    // and then the turn starts over.
    EXPECT_EQ(statusOfNextLevels(), 0x00);
    EXPECT_EQ(statusOfNextLevels(), 0x40);
    EXPECT_EQ(statusOfNextLevels(), 0x80);
    EXPECT_EQ(statusOfNextLevels(), 0xC0);
    EXPECT_EQ(statusOfNextLevels(), 0x00);
    hardware.receive(setParameter(current, Parameters::ACTIONBYTE, Actions::AUX_MODE_ON), t0);
    // 0x60 is the marker 0x40 of page 1 plus 0x20 for the aux flag.
    EXPECT_EQ(statusOfNextLevels(), 0x60) << "page 1 with the aux flag";
    EXPECT_EQ(statusOfNextLevels(), 0x80);
}

TEST_F(SimulatedHardwareTest, HubsReportStatusTakeSettingsAndAnswerNameRequests)
{
    const std::vector<Packet> first = hardware.advance(t0);
    EXPECT_EQ(first, std::vector<Packet>{ResponseEncoder::hubStatus(*hardware.findHub(simulatedHubId))});
    EXPECT_TRUE(hardware.advance(t0 + 500ms).empty());
    EXPECT_EQ(hardware.advance(t0 + 1000ms).size(), 1u);
    hardware.hubStatusNow();
    EXPECT_EQ(hardware.advance(t0 + 1001ms).size(), 1u);

    // Byte 3 sets the clock source, bytes 4-11 the channel links and byte 12 the selected meters.
    // Byte 13 is a command: 0xFF asks for the names, and 0x01 further down starts identifying.
    const auto names = hardware.receive(padded(48, {idBytes(simulatedHubId), {0x6F, 0x03}, {1, 2, 3, 4, 5, 6, 7, 8}, {0x02, 0xFF}}), t0);
    const SimulatedHub& hub = *hardware.findHub(simulatedHubId);
    EXPECT_EQ(hub.clockSource, 0x03);
    EXPECT_EQ(hub.channelLinks, (std::array<std::uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(hub.selectedMeters, 0x02);
    ASSERT_EQ(names.size(), 6u) << "32 channels: blocks at 0, 6, 12, 18, 24 and 30";
    EXPECT_EQ(names[5][3], 30);

    hardware.receive(padded(48, {idBytes(simulatedHubId), {0x6F}, repeat(0, 10), {0x01}}), t0);
    EXPECT_TRUE(hardware.findHub(simulatedHubId)->identifying);
}

TEST_F(SimulatedHardwareTest, HubMetersMoveFromOneStatusToTheNext)
{
    std::vector<Packet> statuses;
    for (int report = 0; report < 4; ++report) {
        hardware.hubStatusNow();
        const std::vector<Packet> sent = hardware.advance(t0 + report * 1ms);
        ASSERT_EQ(sent.size(), 1u);
        statuses.push_back(sent.front());
        const auto& meters = hardware.findHub(simulatedHubId)->meters;
        EXPECT_TRUE(std::all_of(meters.begin(), meters.end(), [](std::uint8_t state) { return state <= 4; }));
        EXPECT_TRUE(std::any_of(meters.begin(), meters.end(), [](std::uint8_t state) { return state > 0; }));
    }
    for (std::size_t report = 1; report < statuses.size(); ++report)
        EXPECT_NE(statuses[report], statuses[report - 1]) << "report " << report;
}

TEST_F(SimulatedHardwareTest, NamePacketsAreStoredByHubsThatKeepNames)
{
    // Block start 6: channels 6-11 of the hub at position 0.
    const Packet names = padded(65, {idBytes(simulatedHubId), {0x63, 0x06}, {'V', 'o', 'x'}, test::zeros(7), {'G', 't', 'r'}});
    // A name takes ten bytes from byte 4 on, so three letters and seven zeros bring the next name
    // to byte 14, which is channel 7.
    hardware.receive(names, t0);
    const SimulatedHub& hub = *hardware.findHub(simulatedHubId);
    // The hub began with two names, so storing one for channel 7 has to lengthen the list. ASSERT
    // keeps the indexing below within it.
    ASSERT_GE(hub.inputNames.size(), 8u);
    EXPECT_EQ(hub.inputNames[6], QStringLiteral("Vox"));
    EXPECT_EQ(hub.inputNames[7], QStringLiteral("Gtr"));
    EXPECT_EQ(hub.inputNames[0], QStringLiteral("Kick"));

    hardware.updateHub(simulatedHubId, [](SimulatedHub& h) {
        h.firmware = Firmware{5, 2};
        // Emptied so that names stored before the change of firmware can't pass for newly stored
        // ones.
        h.inputNames.clear();
    });
    hardware.receive(names, t0);
    EXPECT_TRUE(hardware.findHub(simulatedHubId)->inputNames.empty());
    EXPECT_TRUE(hardware.inputChannelNames(simulatedHubId).empty()) << "a hub on 5.2 keeps no names to report";
}

TEST(SimulatedHardwareChainTest, NamesBlocksFollowAbsoluteChannels)
{
    SimulatedHub first;
    first.id = 0x0001;
    first.channelCount = HubChannelCount::_16;
    SimulatedHub second;
    second.id = 0x0002;
    second.positionInHubChain = 1;
    second.channelCount = HubChannelCount::_32;
    second.inputNames = {QStringLiteral("B1")};
    SimulatedHardware hardware({first, second}, {}, SimulatorTiming{});

    std::vector<int> offsets;
    for (const Packet& datagram : hardware.inputChannelNames(0x0002))
        offsets.push_back(datagram[3]);
    // Channels 16-47: every block of six (two at 30 within 32) that holds one of them.
    EXPECT_EQ(offsets, (std::vector<int>{12, 18, 24, 30, 32, 38, 44}));
    // Four header bytes, then ten for each name: channel 16 is index 4 in the block at 12, hence
    // byte 44.
    const Packet block = hardware.inputChannelNames(0x0002).front();
    EXPECT_EQ(block[4 + 4 * 10], 'B') << "channel 16, fifth name of the block at 12";
}

TEST(SimulatedHardwareStaticTest, TellsTheApplicationsPacketsByTypeAndLength)
{
    struct Case {
        std::uint8_t type;
        std::size_t length;
        bool fromApplication;
    };
    // Neither type nor length is enough alone: 0x68 is accepted at 48 bytes and refused at 65,
    // while 0x6B is the other way round.
    const std::vector<Case> cases{
        {0x68, 48, true},  {0x69, 48, true},  {0x6A, 48, true},  {0x70, 48, true},  {0x6F, 48, true},
        {0x6B, 65, true},  {0x6D, 65, true},  {0x63, 65, true},  {0x68, 65, false}, {0x6B, 48, false},
        {0x70, 47, false}, {0x71, 48, false}, {0x73, 65, false}, {0x75, 65, false}, {0x77, 65, false},
        {0x72, 48, false}, {0xFF, 48, false}, {0x76, 5, false},  {0x65, 48, true},  {0x67, 48, true},
        {0x67, 65, false},
    };
    for (const Case& c : cases) {
        Packet datagram(c.length, 0);
        datagram[2] = c.type;
        EXPECT_EQ(SimulatedHardware::isApplicationPacket(datagram), c.fromApplication)
            << std::hex << int(c.type) << " of " << std::dec << c.length;
    }
    // Too short to hold a type byte, so the length has to be checked before index 2 is read.
    EXPECT_FALSE(SimulatedHardware::isApplicationPacket(Packet{0xFF, 0xFF}));
    EXPECT_FALSE(SimulatedHardware::isApplicationPacket(Packet{}));
}

} // namespace
} // namespace kestrow
