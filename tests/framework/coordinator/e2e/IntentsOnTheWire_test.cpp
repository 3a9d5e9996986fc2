/*
 * Drives the whole system through the coordinator, as a user's actions would, and checks three
 * places in turn: the packets the simulated devices received, the state those devices then hold,
 * and the session once their reports come back. Each test calls start() first, which picks the
 * hub's firmware, waits for the rig to settle and empties the packet log, so that the counts and
 * positions checked later cover the test's own traffic. Expected packets are written out by hand
 * or by setParameter, while waits cover whatever arrives later.
 */
#include "support/SystemFixture.h"

#include "support/PacketBytes.h"
#include "support/RecordingHandler.h"
#include "model/LevelConversion.h"
#include "network/UDPPacket.h"

#include <gtest/gtest.h>

#include <chrono>

namespace kestrow::test {
namespace {

using namespace std::chrono_literals;
using Knob = Mixer::Controls::ChannelKnob;
using MasterKnob = Mixer::Controls::MasterKnob;

// Ids go on the wire high byte first, so mixerB, 0x0102, opens its packets with 0x01, 0x02.
constexpr std::uint16_t wireHubID = 0x0001;
constexpr std::uint16_t mixerA = 0x0101;
constexpr std::uint16_t mixerB = 0x0102;

// The whole system against a hub (firmware as the test says) of 32 channels
// and three mixers, settled: every mixer heard with its firmware, the hub's
// names pulled. What the intents send is then read at the simulated devices.
class IntentsOnTheWire : public SystemTest {
protected:
    void start(Firmware hubFirmware = Firmware{5, 3})
    {
        SimulatorConfig config = rigWithAnOldMixer();
        // The firmware has to be in the config before the simulator is started from it; it decides
        // whether names and links go to the hub or to the mixers.
        config.hubs.front().firmware = hubFirmware;
        startSimulator(config);
        startSystem();
        ASSERT_TRUE(waitFor([&] { return allMixersHeard() && allMixerVersionsHeard(); }));
        // Index 31 is the last of the hub's 32 channels, so its name stands for the whole pull. A
        // hub below this firmware is not waited on, as it keeps no names to give.
        if (hubFirmware >= SimulatedHub::storesNamesMinimumFirmware) {
            ASSERT_TRUE(
                waitFor([&] { return workspace->session().inputChannels[31].name == QStringLiteral("Input 32"); }));
        }
        // Let the start-up traffic drain before reading what the intents send.
        waitFor([] { return false; }, 300ms);
        // Cleared only after the pause: a start-up packet left in the log would shift the
        // positions and break the exact lists the tests compare.
        simulator->clearReceivedPackets();
    }

    // Both helpers return copies and need an id that exists, since they dereference the lookup. A
    // test may edit the session's copy freely and hand it to the coordinator as the user's change;
    // a wait must call the helper again to see anything new.
    Mixer sessionMixer(std::uint16_t id) const { return *workspace->session().mixer(id); }
    SimulatedMixer simulated(std::uint16_t id) const { return *simulator->mixer(id); }

    // With id 0x0102, parameter 0x2E and value 5 the packet starts 01 02 68 2E 05.
    static Packet setParameter(std::uint16_t id, std::uint8_t parameter, std::uint8_t value)
    {
        return bytes({std::uint8_t(id >> 8), std::uint8_t(id), 0x68, parameter, value}, 48);
    }
};

TEST_F(IntentsOnTheWire, KnobTurnsSetTheMixersLevelsAndTheSessionFollowsBack)
{
    start();
    // Knobs count from 0, so index 2 is the third. Levels are cut, not rounded, to a byte: 0.5 *
    // 255 = 127.5 goes out as 127, and the aux level 0.25 * 255 = 63.75 as 63.
    coordinator->channelKnobChanged(Knob(MixerChannel(), 0.5f, ChannelKnobControl::volume), 2, true, mixerA);
    coordinator->channelKnobChanged(Knob(MixerChannel(), 1.0f, ChannelKnobControl::pan), 0, true, mixerA);
    coordinator->channelKnobChanged(Knob(MixerChannel(), 0.0f, ChannelKnobControl::width), 5, true, mixerA);
    coordinator->masterKnobChanged(MasterKnob{0.25f, MasterKnobControl::auxVolume}, true, mixerA);
    // A drag: the first and the last value at once.
    coordinator->channelKnobChanged(Knob(MixerChannel(), 0.1f), 7, false, mixerA);
    // The last value of the drag carries true, as the single turns above do. Both values must go
    // out, in order; a Knob built without a control counts as volume, hence parameter 0x07.
    coordinator->channelKnobChanged(Knob(MixerChannel(), 0.9f), 7, true, mixerA);

    const std::vector<Packet> expected = {
        setParameter(mixerA, 0x02, 127),   // CH3VOL
        setParameter(mixerA, 0x12, 255),   // CH1PAN
        setParameter(mixerA, 0x27, 0),     // WIDTH6: a new hub numbers every knob
        setParameter(mixerA, 0x11, 63),    // AUXVOL
        setParameter(mixerA, 0x07, toByteValue(0.1f)),
        setParameter(mixerA, 0x07, toByteValue(0.9f)),
    };
    // Comparing whole lists pins the order and the number of packets: each knob value goes out
    // once, unlike the mode commands of the next test. The mixer is read only after this, when the
    // commands have arrived.
    EXPECT_EQ(awaitCommands(expected.size()), expected);
    const SimulatedMixer mixer = simulated(mixerA);
    EXPECT_EQ(mixer.mix.knobs[2].volume, 127);
    EXPECT_EQ(mixer.mix.knobs[0].pan, 255);
    EXPECT_EQ(mixer.mix.knobs[5].width, 0);
    // The neighbouring knob keeps its full width, which shows that 0x27 reached knob index 5 and
    // was not off by one.
    EXPECT_EQ(mixer.mix.knobs[4].width, 0xFF);
    EXPECT_EQ(mixer.mix.aux, 63);
    EXPECT_EQ(mixer.mix.knobs[7].volume, toByteValue(0.9f));

    // Once the interaction is over the mixer's own reports bring the levels in.
    EXPECT_TRUE(waitFor([&] {
        // Compared as bytes because the wire carries nothing finer: a level of 0.5 comes back as
        // step 127 of 255, not as exactly 0.5.
        const Mix mix = sessionMixer(mixerA).mix;
        return toByteValue(mix.channels[2].volume.level) == 127 && toByteValue(mix.channels[0].pan.level) == 255
            && toByteValue(mix.channels[7].volume.level) == toByteValue(0.9f);
    }));
}

TEST_F(IntentsOnTheWire, ModesAndPresetsSwitchTheMixer)
{
    start();
    Mixer mixer = sessionMixer(mixerA);
    coordinator->panModeSelected(mixer);
    coordinator->auxModeSelected(mixer);
    coordinator->intercomTxStarted(mixer);
    // Presets count from 1 here and from 0 in the simulator, so preset 2 is presets[1] below.
    coordinator->savePreset(2, mixerA);
    const std::vector<Packet> expected = {
        setParameter(mixerA, 0x2C, 0x01), setParameter(mixerA, 0x2C, 0x01),   // PAN_MODE
        setParameter(mixerA, 0x2C, 0x05), setParameter(mixerA, 0x2C, 0x05),   // AUX_MODE_ON
        setParameter(mixerA, 0x2C, 0x07), setParameter(mixerA, 0x2C, 0x07),   // ICOM_MODE_ON
        setParameter(mixerA, 0x2C, 0x26), setParameter(mixerA, 0x2C, 0x26),   // SAVE_PRESET_2
    };
    EXPECT_EQ(awaitCommands(expected.size()), expected);
    SimulatedMixer simulatedMixer = simulated(mixerA);
    EXPECT_TRUE(simulatedMixer.state.page0.contains(MixerState::Page0::panMode));
    EXPECT_TRUE(simulatedMixer.state.page1.contains(MixerState::Page1::auxMode));
    EXPECT_TRUE(simulatedMixer.state.page0.contains(MixerState::Page0::intercomOutgoing));
    ASSERT_TRUE(simulatedMixer.presets[1].has_value());
    // Holds because nothing in the test has touched the mix since the save; a knob turn placed
    // before this line would make the two differ.
    EXPECT_EQ(*simulatedMixer.presets[1], simulatedMixer.mix);
    // Kept to recognise the recall: the volume is turned to 0 next, and its return to this value
    // can then only come from the preset.
    const std::uint8_t savedVolume = simulatedMixer.mix.knobs[0].volume;

    coordinator->widthModeSelected(mixer);
    coordinator->auxModeDeselected(mixer);
    coordinator->channelKnobChanged(Knob(MixerChannel(), 0.0f), 0, true, mixerA);
    // The zero must have landed before the recall is asked for. Otherwise the wait after the
    // recall could be met by the old volume, with no preset recalled at all.
    ASSERT_TRUE(waitFor([&] { return simulated(mixerA).mix.knobs[0].volume == 0; }));
    coordinator->recallPreset(2, mixerA);
    ASSERT_TRUE(waitFor([&] { return simulated(mixerA).mix.knobs[0].volume == savedVolume; }));
    simulatedMixer = simulated(mixerA);
    EXPECT_TRUE(simulatedMixer.state.page2.contains(MixerState::Page2::widthMode));
    // Pan was never deselected by the test: choosing width switches it off. Aux is independent of
    // the two and needed its own deselect.
    EXPECT_FALSE(simulatedMixer.state.page0.contains(MixerState::Page0::panMode));
    EXPECT_FALSE(simulatedMixer.state.page1.contains(MixerState::Page1::auxMode));

    // The session takes the mixer's modes back from its reports.
    EXPECT_TRUE(waitFor([&] {
        const Mixer::State state = sessionMixer(mixerA).state;
        return state.page2.contains(MixerState::Page2::widthMode) && !state.page1.contains(MixerState::Page1::auxMode);
    }));
}

TEST_F(IntentsOnTheWire, GroupsNamesIdentifyAndZeroingOutReachTheMixer)
{
    start();
    Mixer mixer = sessionMixer(mixerB);
    mixer.group = 5;
    ASSERT_TRUE(coordinator->mixerGroupChanged(mixer));
    mixer.name = QStringLiteral("Drummer in-ear left");
    coordinator->mixerNameChanged(mixer);
    coordinator->identifyMixer(mixer, true);
    coordinator->zeroOutMix(mixer);

    // The name starts at byte 6 and is cut to 12 characters, so "Drummer in-ear left" travels as
    // "Drummer in-e". It is sent once, while the group, identify and blank commands around it go
    // twice, which makes seven packets.
    Packet name = bytes({0x01, 0x02, 0x68, 0x38, 0x00, 0x90}, 48);
    const QByteArray cut = QByteArrayLiteral("Drummer in-e");
    std::copy(cut.begin(), cut.end(), name.begin() + 6);
    const std::vector<Packet> expected = {
        setParameter(mixerB, 0x2E, 5), setParameter(mixerB, 0x2E, 5),          // GROUP
        name,
        setParameter(mixerB, 0x2C, 0x03), setParameter(mixerB, 0x2C, 0x03),   // IDENTIFY_MODE_ON
        setParameter(mixerB, 0x2C, 0x29), setParameter(mixerB, 0x2C, 0x29),   // BLANK_PRESET
    };
    EXPECT_EQ(awaitCommands(expected.size()), expected);
    const SimulatedMixer simulatedMixer = simulated(mixerB);
    EXPECT_EQ(simulatedMixer.group, 5);
    EXPECT_EQ(simulatedMixer.name, QStringLiteral("Drummer in-e"));
    EXPECT_TRUE(simulatedMixer.identifying);
    for (const SimulatedKnob& knob : simulatedMixer.mix.knobs)
        EXPECT_EQ(knob.volume, 0);
    EXPECT_EQ(sessionMixer(mixerB).group, 5);
}

TEST_F(IntentsOnTheWire, WholeMixesTakeTheFormTheMixersFirmwareReads)
{
    start();
    Mixer changed = sessionMixer(mixerA);
    // Each knob gets its own value, so a level landing on the wrong knob shows. The added half
    // puts the level in the middle of a byte step, out of reach of float rounding: knob 3 is 19.5
    // / 255 and arrives as 19.
    for (std::size_t knob = 0; knob < changed.mix.channels.size(); ++knob)
        changed.mix.channels[knob].volume.level = (0x10 + float(knob) + 0.5f) / 255.0f;
    // A knob without a source has to arrive as such; the simulator shows it as Kind::none below.
    changed.mix.channels[1].source = std::nullopt;
    coordinator->wholeMixChanged(changed);

    std::vector<Packet> sent = awaitCommands(3);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0][2], UDPPacket::NEW_SET_ALL_PARAMETERS_PACKET_TYPE);
    EXPECT_EQ(sent[1], sent[0]);
    EXPECT_EQ(sent[2][2], UDPPacket::CHANNEL_MAP_ASSIGNMENT_PACKET_TYPE);
    SimulatedMixer simulatedMixer = simulated(mixerA);
    for (int knob = 0; knob < 16; ++knob)
        EXPECT_EQ(simulatedMixer.mix.knobs[std::size_t(knob)].volume, 0x10 + knob) << knob;
    EXPECT_EQ(simulatedMixer.mix.knobs[1].source.kind, SimulatedKnobSource::Kind::none);

    // Sent from the list: the new form to a mixer of 5.0 or newer, with a
    // light refresh a second later; the old form to an older one.
    simulator->clearReceivedPackets();
    Mix mix = sessionMixer(mixerB).mix;
    for (MixerChannel& channel : mix.channels)
        channel.volume.level = (0x55 + 0.5f) / 255.0f;
    // The packets are expected in the order of these calls, so swapping them would break the
    // positions checked below. The count of six includes the delayed light refresh.
    coordinator->sendMix(mix, oldMixer);
    coordinator->sendMix(mix, mixerB);
    sent = awaitCommands(6);
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_EQ(sent[0][2], UDPPacket::OLD_SET_ALL_PARAMETERS_PACKET_TYPE);
    EXPECT_EQ(sent[1], sent[0]);
    EXPECT_EQ(sent[2][2], UDPPacket::CHANNEL_MAP_ASSIGNMENT_PACKET_TYPE);
    EXPECT_EQ(sent[3][2], UDPPacket::NEW_SET_ALL_PARAMETERS_PACKET_TYPE);
    EXPECT_EQ(sent[4], sent[3]);
    EXPECT_EQ(sent[5], setParameter(mixerB, 0x2C, 0x00));   // REFRESH_LEDS
    // Whichever form was sent, both mixers must end with the same levels: 0x55 on each knob.
    for (const std::uint16_t id : {oldMixer, mixerB}) {
        for (const SimulatedKnob& knob : simulated(id).mix.knobs)
            EXPECT_EQ(knob.volume, 0x55) << id;
    }
}

TEST_F(IntentsOnTheWire, ASubmixOnAKnobAndItsNewNameReachTheMixer)
{
    start();
    // Two slots are filled and the rest stay empty; the mixer is expected to list only the filled
    // ones.
    std::vector<std::optional<Submix::Slot>> filled(Submix::maxNumSlots);
    const Session session = workspace->session();
    filled[0] = Submix::Slot{session.inputChannels[0], 0xC0, 0x40, 0xFF, false};
    filled[1] = Submix::Slot{session.inputChannels[1], 0xA0, 0xC0, 0xFF, false};
    const Submix drums(filled, QStringLiteral("Drums"));
    // The submix goes into the session before a knob uses it, and the last check of the test looks
    // it up there.
    workspace->modifySession([&](Session& changing) { changing.submixes.push_back(drums); });
    Mixer changed = sessionMixer(mixerA);
    changed.mix.channels[3].source = MapsToKnob(drums);

    coordinator->mixerChannelSourcesChanged(changed);
    ASSERT_TRUE(waitFor([&] {
        return simulated(mixerA).mix.knobs[3].source.kind == SimulatedKnobSource::Kind::submix
            && simulated(mixerA).mix.knobs[3].source.submix.slotList.size() == 2;
    }));
    const SimulatedSubmix onKnob = simulated(mixerA).mix.knobs[3].source.submix;
    // The simulated mixer's hash of what it received matches the session's, so the slots' contents
    // came across and not just their number.
    EXPECT_EQ(onKnob.hash(), drums.hashValue());
    EXPECT_EQ(onKnob.name, QStringLiteral("Drums"));
    // Assigning sources must not resend the whole mix, which carries the levels too.
    for (const Packet& packet : commands())
        EXPECT_NE(packet[2], UDPPacket::NEW_SET_ALL_PARAMETERS_PACKET_TYPE);

    simulator->clearReceivedPackets();
    Submix renamed = drums;
    renamed.name = QStringLiteral("Drum kit and room");
    coordinator->submixNameChanged(renamed);
    // The mixer takes nine characters of the name, the trailing space included; the session keeps
    // it in full.
    ASSERT_TRUE(waitFor([&] { return simulated(mixerA).mix.knobs[3].source.submix.name == QStringLiteral("Drum kit "); }));
    const std::vector<Packet> sent = awaitCommands(3);
    ASSERT_EQ(sent.size(), 3u);
    // Knob index 3 shows in the low digit of 0x83.
    EXPECT_EQ(sent[0][5], 0x83);   // the name of the submix on knob 4
    EXPECT_EQ(sent[1], sent[0]);
    EXPECT_EQ(sent[2][2], UDPPacket::CHANNEL_MAP_ASSIGNMENT_PACKET_TYPE);
    // Found under the hash from before the rename: the name is no part of the hash, so renaming
    // does not change which submix this is.
    EXPECT_EQ(workspace->session().submix(drums.hashValue())->name, QStringLiteral("Drum kit and room"));
}

TEST_F(IntentsOnTheWire, AHubThatKeepsNamesTakesNamesLinksIdentifyAndTheMeterPage)
{
    start(Firmware{5, 3});
    coordinator->inputChannelUpdated(InputChannel{QStringLiteral("Lead Vox"), ChannelMode::mono, 12});
    coordinator->inputChannelUpdated(InputChannel{QStringLiteral("Keys"), ChannelMode::stereo, 10});
    coordinator->identifyingHub(workspace->session().hubs[0], true);
    coordinator->metersPageChanged(1);

    const std::vector<Packet> sent = awaitCommands(10);
    ASSERT_EQ(sent.size(), 10u);
    // Ten packets from four intents: each channel update gives two 0x6F and one 0x63 (0 to 2, then
    // 3 to 5), identify gives 6 and 7, the meter page 8 and 9.
    const std::uint8_t types[] = {0x6F, 0x6F, 0x63, 0x6F, 0x6F, 0x63, 0x6F, 0x6F, 0x6F, 0x6F};
    for (std::size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(sent[i][2], types[i]) << i;
    const SimulatedHub hub = *simulator->hub(wireHubID);
    EXPECT_EQ(hub.inputNames[12], QStringLiteral("Lead Vox"));
    EXPECT_EQ(hub.inputNames[10], QStringLiteral("Keys"));
    EXPECT_EQ(hub.inputNames[11], QStringLiteral("Keys"));   // a stereo pair shows one name
    // One bit stands for each pair of channels: channel 10 is in pair 10 / 2 = 5, and 1 << 5 =
    // 0x20.
    EXPECT_EQ(hub.channelLinks[0], 0x20);                     // channels 10 and 11 linked
    EXPECT_EQ(hub.selectedMeters, 1);
    EXPECT_EQ(sent[6][13], 1);   // identify on
    EXPECT_EQ(sent[7][13], 1);
    EXPECT_EQ(sent[8][12], 1);   // meter page 1, sent twice without identify
    EXPECT_EQ(sent[9], sent[8]);
    // The page change uses the same packet type as identify and carries the identify setting
    // along, so sending it without identify ended the identifying begun just before.
    EXPECT_FALSE(hub.identifying);

    // The hub's status brings the link back into the session.
    EXPECT_TRUE(waitFor([&] { return workspace->session().inputChannels[11].mode == ChannelMode::stereo; }));
    EXPECT_EQ(workspace->session().inputChannels[12].name, QStringLiteral("Lead Vox"));
}

TEST_F(IntentsOnTheWire, AHubWithoutNamesLeavesTheNameToEveryMixer)
{
    start(Firmware{5, 0});
    coordinator->inputChannelUpdated(InputChannel{QStringLiteral("Talkback"), ChannelMode::mono, 15});
    // Both a newer mixer and the old one must get the name, since this hub will not hold it for
    // them.
    ASSERT_TRUE(waitFor([&] {
        return simulated(mixerA).inputChannelNames[15] == QStringLiteral("Talkback")
            && simulated(oldMixer).inputChannelNames[15] == QStringLiteral("Talkback");
    }));
    EXPECT_EQ(simulator->hub(wireHubID)->inputNames[15], QStringLiteral("Click"));   // as configured
}

TEST_F(IntentsOnTheWire, AnOldHubsStereoLinkGoesToEveryMixer)
{
    start(Firmware{4, 2});
    coordinator->inputChannelUpdated(InputChannel{QStringLiteral("Gtr"), ChannelMode::stereo, 2});
    // The id 0xFFFF addresses the mixers together instead of one by one. The value is a pair bit:
    // channel 2 is in pair 2 / 2 = 1, and 1 << 1 = 0x02. The link goes twice, the refresh once.
    const std::vector<Packet> expected = {
        setParameter(0xFFFF, 0x2A, 0x02), setParameter(0xFFFF, 0x2A, 0x02),   // LINK: channels 2 and 3
        setParameter(0xFFFF, 0x2C, 0x00),                                     // REFRESH_LEDS
    };
    EXPECT_EQ(awaitCommands(expected.size()), expected);
    ASSERT_TRUE(waitFor([&] { return simulated(mixerB).mix.links == 0x02; }));
    EXPECT_EQ(simulated(oldMixer).mix.links, 0x02);
}

} // namespace
} // namespace kestrow::test
