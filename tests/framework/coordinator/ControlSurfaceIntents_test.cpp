/*
 * Calls the coordinator's control-surface intents and checks the packets sent, the mixer kept in
 * the session and the changes announced. The expected packets open with the mixer's id, high byte
 * first, followed by a command byte. Knob changes pass through the drag coalescing, while button
 * modes and presets are sent twice at once. The last test closes the link and follows the unsent
 * settings until it opens again. Logs last for a whole test, so the loops clear what they compare
 * before each case.
 */
#include "CoordinatorFixture.h"
#include "support/PacketBytes.h"

#include "model/LevelConversion.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

namespace kestrow {
namespace {

using namespace std::chrono_literals;
using test::bytes;
using Knob = Mixer::Controls::ChannelKnob;
using MasterKnob = Mixer::Controls::MasterKnob;

// The high byte 0x01 and the low byte 0x2C give 256 + 44, the two bytes that open the packets
// expected below.
constexpr std::uint16_t mixerID = 0x012C;   // 300

Mixer mixerNamed(const QString& name, std::uint16_t id = mixerID)
{
    Mixer mixer(name, MixerType::KestrowMixer, id);
    mixer.firmware = Firmware{5, 24};
    return mixer;
}

// An empty firmware stands for a hub that has not reported one. A default Session must already
// hold a hub, since front() on an empty container is undefined.
Session sessionWithFirstHub(std::optional<Firmware> firmware)
{
    Session session;
    session.hubs.front().firmware = firmware;
    return session;
}

class ControlSurfaceIntents : public test::IntentTest {};

TEST_F(ControlSurfaceIntents, ChannelKnobParameterByIndexControlAndFirstHubFirmware)
{
    struct Case {
        int index;
        ChannelKnobControl control;
        std::optional<Firmware> hubFirmware;
        float level;
        std::uint8_t parameter;
        std::uint8_t value;
    };
    // Volume parameters start at 0x00 and pan at 0x12, so index 15 gives 0x0F and 0x21. Width with
    // firmware 4.x puts two knobs on one parameter, 0x22 + index / 2: indices 4 and 5 give 0x24,
    // index 12 gives 0x28. From 5.0 each knob has its own: 0x22 + index up to index 7, then 0x30 +
    // (index - 8), so index 12 gives 0x34. Levels are clamped to 0 to 1, scaled by 255 and
    // truncated: 0.25 gives 63.75, sent as 63.
    const Case cases[] = {
        {0, ChannelKnobControl::volume, Firmware{5, 3}, 0.5f, 0x00, 127},     // CH1VOL; 0.5 truncates
        {15, ChannelKnobControl::volume, Firmware{5, 3}, 1.0f, 0x0F, 255},    // CH16VOL
        {0, ChannelKnobControl::pan, Firmware{5, 3}, 1.5f, 0x12, 255},        // CH1PAN; clamped
        {15, ChannelKnobControl::pan, std::nullopt, -0.2f, 0x21, 0},          // CH16PAN; clamped
        {5, ChannelKnobControl::width, Firmware{4, 9}, 0.25f, 0x24, 63},      // WIDTH3, shared with knob 4
        {4, ChannelKnobControl::width, Firmware{4, 9}, 0.25f, 0x24, 63},
        {5, ChannelKnobControl::width, Firmware{5, 0}, 0.25f, 0x27, 63},      // WIDTH6
        {5, ChannelKnobControl::width, std::nullopt, 0.25f, 0x27, 63},        // unreported counts as new
        {12, ChannelKnobControl::width, Firmware{5, 0}, 0.0f, 0x34, 0},       // WIDTH13
        {12, ChannelKnobControl::width, std::nullopt, 0.0f, 0x34, 0},
        {12, ChannelKnobControl::width, Firmware{4, 0}, 0.0f, 0x28, 0},       // WIDTH7
        {7, ChannelKnobControl::width, Firmware{5, 0}, 0.0f, 0x29, 0},        // WIDTH8
        {8, ChannelKnobControl::width, Firmware{5, 0}, 0.0f, 0x30, 0},        // WIDTH9, after the gap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "knob " << c.index << " control " << int(c.control));
        setSession(sessionWithFirstHub(c.hubFirmware));
        // Clearing after the session is set leaves just the knob's own packet to compare.
        clearPackets();
        // The true argument marks the last value of a gesture, which goes out at once instead of
        // waiting for a timer tick.
        coordinator->channelKnobChanged(Knob(MixerChannel(), c.level, c.control), c.index, true, mixerID);
        EXPECT_EQ(packets(), std::vector<Packet>{bytes({0x01, 0x2C,  // device id 300
                                                       0x68,        // set parameter
                                                       c.parameter, c.value},
                                                      48)});
    }
    // The announcement log is not cleared inside the loop, so an announcement from any case would
    // show here.
    EXPECT_TRUE(announced.empty());
}

TEST_F(ControlSurfaceIntents, MasterKnobParameterFollowsItsControl)
{
    struct Case {
        MasterKnobControl control;
        float level;
        std::uint8_t parameter;
        std::uint8_t value;
    };
    // Master and aux volume follow directly after the sixteen channel volumes at 0x00 to 0x0F;
    // intercom volume lies apart at 0x2B.
    const Case cases[] = {
        {MasterKnobControl::masterVolume, 0.5f, 0x10, 127},
        {MasterKnobControl::auxVolume, 0.0f, 0x11, 0},
        {MasterKnobControl::intercomVolume, 1.0f, 0x2B, 255},
    };
    for (const Case& c : cases) {
        clearPackets();
        coordinator->masterKnobChanged(MasterKnob{c.level, c.control}, true, mixerID);
        EXPECT_EQ(packets(), std::vector<Packet>{bytes({0x01, 0x2C, 0x68, c.parameter, c.value}, 48)});
    }
}

TEST_F(ControlSurfaceIntents, AKnobOutsideTheSixteenSendsNothing)
{
    // Valid indices run from 0 to 15, so these are the nearest invalid ones on either side.
    // Neither may mark a user interaction, as no control was really moved.
    coordinator->channelKnobChanged(Knob(MixerChannel(), 0.5f), 16, true, mixerID);
    coordinator->channelKnobChanged(Knob(MixerChannel(), 0.5f), -1, true, mixerID);
    EXPECT_TRUE(packets().empty());
    EXPECT_FALSE(coordinator->userInteractionDebounceActive());
}

// A drag: the first value at once, then only the newest value per period,
// the last value at once, and nothing after it.
TEST_F(ControlSurfaceIntents, ADragIsCoalesced)
{
    CoordinatorTiming timing = quietTiming();
    // The period has to be long enough for the next two drag calls to fall inside it, or a tick
    // would break the check that one packet was sent.
    timing.continuousUpdateInterval = 250ms;
    makeCoordinator(timing);
    // The value follows two id bytes, the command and the parameter, which puts it at index 4.
    const auto level = [](const Packet& packet) { return packet.at(4); };

    // The small addition guards against truncation: 10 / 255 scaled back by 255 could land just
    // under 10 and be sent as 9, while 0.001 adds only about a quarter of a step.
    coordinator->channelKnobChanged(Knob(MixerChannel(), 10 / 255.0f + 0.001f), 0, false, mixerID);
    ASSERT_EQ(packets().size(), 1u);
    EXPECT_EQ(level(packets()[0]), 10);
    EXPECT_TRUE(coordinator->userInteractionDebounceActive());

    coordinator->channelKnobChanged(Knob(MixerChannel(), 20 / 255.0f + 0.001f), 0, false, mixerID);
    coordinator->channelKnobChanged(Knob(MixerChannel(), 30 / 255.0f + 0.001f), 0, false, mixerID);
    EXPECT_EQ(packets().size(), 1u);   // replaced, not sent
    // The resting knob repeats its newest value at each tick.
    ASSERT_TRUE(test::waitFor([&] { return packets().size() >= 3; }));
    coordinator->channelKnobChanged(Knob(MixerChannel(), 40 / 255.0f + 0.001f), 0, true, mixerID);
    // The final value is sent within the call itself, so the packets can be read without waiting.
    const std::vector<Packet> sent = packets();
    ASSERT_GE(sent.size(), 4u);
    EXPECT_EQ(level(sent.back()), 40);
    // Leaves out the opening 10 and the closing 40. What lies between came from ticks and must
    // carry 30; a 20 here would mean that a replaced value was still sent.
    for (std::size_t i = 1; i + 1 < sent.size(); ++i)
        EXPECT_EQ(level(sent[i]), 30) << "tick " << i;

    // The wait spans more than two periods of 250 ms, so a timer that outlived the final call
    // would have ticked by then.
    EXPECT_FALSE(test::waitFor([&] { return packets().size() > sent.size(); }, 700ms)) << "ticks after the end";
}

TEST_F(ControlSurfaceIntents, TwoQuickCallsOfADragBothGoOutAtOnce)
{
    // The first call goes out because it opens the drag and the second because it ends it, so a
    // quick tap on a control loses neither value.
    coordinator->masterKnobChanged(MasterKnob{0.2f, MasterKnobControl::masterVolume}, false, mixerID);
    coordinator->masterKnobChanged(MasterKnob{0.8f, MasterKnobControl::masterVolume}, true, mixerID);
    const std::vector<Packet> sent = packets();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0][4], toByteValue(0.2f));
    EXPECT_EQ(sent[1][4], toByteValue(0.8f));
}

TEST_F(ControlSurfaceIntents, ButtonModesCommandTwiceStoreAndAnnounce)
{
    using Intent = void (Coordinator::*)(const Mixer&);
    // The intents share one signature, so a pointer to member lets a single loop run them all.
    struct Case {
        const char* name;
        Intent intent;
        std::uint8_t action;
    };
    const Case cases[] = {
        {"volume", &Coordinator::volumeModeSelected, 0x02},
        {"pan", &Coordinator::panModeSelected, 0x01},
        {"width", &Coordinator::widthModeSelected, 0x49},
        {"aux on", &Coordinator::auxModeSelected, 0x05},
        {"aux off", &Coordinator::auxModeDeselected, 0x06},
        {"intercom on", &Coordinator::intercomTxStarted, 0x07},
        {"intercom off", &Coordinator::intercomTxEnded, 0x08},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session stored;
        // The stored name differs from the one passed in, so the checks below can tell that the
        // session took the new mixer. A count of one shows that it replaced the old entry and was
        // not added beside it.
        stored.mixers.push_back(mixerNamed("Before"));
        setSession(stored);
        clearPackets();
        announced.clear();

        Mixer changed = mixerNamed(QString::fromLatin1(c.name));
        // The pressed pan button is set in every case, whichever mode is chosen, to show that the
        // session keeps the mixer as it was handed over.
        changed.panButton.state = Mixer::Controls::Button::State::pressed;
        (coordinator.get()->*c.intent)(changed);

        const Packet command = bytes({0x01, 0x2C, 0x68, 0x2C,   // ACTIONBYTE
                                      c.action},
                                     48);
        // The outer parentheses keep the macro from reading the comma inside the braces as the
        // start of another argument.
        EXPECT_EQ(packets(), (std::vector<Packet>{command, command}));
        ASSERT_EQ(session().mixers.size(), 1u);
        EXPECT_EQ(session().mixers[0].name, QString::fromLatin1(c.name));
        EXPECT_TRUE(session().mixers[0].panButton.boolValue());
        EXPECT_EQ(announced.events(), std::vector<std::string>{"mixer 300"});
        EXPECT_TRUE(coordinator->userInteractionDebounceActive());
    }
}

TEST_F(ControlSurfaceIntents, WithoutAHardwareControllerTheSessionStillFollows)
{
    link.withHardware = false;
    makeCoordinator();
    coordinator->intercomTxStarted(mixerNamed("Talkback"));
    EXPECT_TRUE(packets().empty());
    // The session held no mixer beforehand, so the intent has to add the one it is given. The
    // assertion also protects the dereference that follows.
    ASSERT_NE(session().mixer(mixerID), nullptr);
    EXPECT_EQ(session().mixer(mixerID)->name, "Talkback");
    EXPECT_EQ(announced.events(), std::vector<std::string>{"mixer 300"});
}

TEST_F(ControlSurfaceIntents, PresetsAreCommandedTwiceAndOnlySavingMarksAnInteraction)
{
    struct Case {
        bool save;
        int preset;
        std::optional<std::uint8_t> action;
    };
    // Saving preset n sends 0x24 + n and recalling sends 0x20 + n, so saving 4 gives 0x28 and
    // recalling 2 gives 0x22. Numbers outside 1 to 4 have no action and must send nothing.
    const Case cases[] = {
        {true, 1, 0x25}, {true, 4, 0x28}, {false, 2, 0x22}, {false, 4, 0x24},
        {true, 0, std::nullopt}, {true, 5, std::nullopt}, {false, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.save ? "save " : "recall ") << c.preset);
        makeCoordinator();   // a fresh interaction flag
        clearPackets();
        if (c.save)
            coordinator->savePreset(c.preset, mixerID);
        else
            coordinator->recallPreset(c.preset, mixerID);
        if (!c.action) {
            EXPECT_TRUE(packets().empty());
        } else {
            const Packet command = bytes({0x01, 0x2C, 0x68, 0x2C, *c.action}, 48);
            EXPECT_EQ(packets(), (std::vector<Packet>{command, command}));
        }
        // Only a save that was really sent raises the flag; a recall or a rejected number leaves
        // it down.
        EXPECT_EQ(coordinator->userInteractionDebounceActive(), c.save && c.action.has_value());
    }
    EXPECT_TRUE(announced.empty());
    EXPECT_TRUE(session().mixers.empty());
}

TEST_F(ControlSurfaceIntents, AWholeMixGoesOutAsTheNewFormTwiceThenTheMapAndStaysWithThePeers)
{
    Session stored;
    stored.mixers.push_back(mixerNamed("Stage left"));
    setSession(stored);
    // Starting from the stored mixer limits the difference to two fields: the level of knob 1 and
    // the source of knob 2.
    Mixer changed = stored.mixers.front();
    changed.mix.channels[0].volume.level = 1.0f;
    changed.mix.channels[1].source = std::nullopt;

    coordinator->wholeMixChanged(changed);

    const std::vector<Packet> sent = packets();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].size(), 65u);
    EXPECT_EQ(sent[0][2], 0x6B);
    EXPECT_EQ(sent[0][3], 255);   // knob 1's new volume
    // The 0x6B packet with the levels is repeated, while the 0x6A map that follows goes out once.
    EXPECT_EQ(sent[1], sent[0]);
    EXPECT_EQ(sent[2].size(), 48u);
    EXPECT_EQ(sent[2][2], 0x6A);
    // The source of knob n sits at byte n + 3 of the map, so knob 2 is at index 5.
    EXPECT_EQ(sent[2][5], 0xFF);   // knob 2 has no source now
    // The session and the announcement follow the change, but no message goes to the peers, unlike
    // a change of sources alone.
    EXPECT_TRUE(link.peers.messages().empty());
    EXPECT_EQ(session().mixer(mixerID)->mix.channels[0].volume.level, 1.0f);
    EXPECT_EQ(announced.events(), std::vector<std::string>{"mixer 300"});
    EXPECT_TRUE(coordinator->userInteractionDebounceActive());
}

TEST_F(ControlSurfaceIntents, NewSourcesGoOutAsTheMapAloneAndToThePeers)
{
    Session stored;
    stored.mixers.push_back(mixerNamed("Drums"));
    // A submix the session knows, newly put on knob 3.
    Submix submix({Submix::Slot{stored.inputChannels[5], 200, 127, 255, false}}, QStringLiteral("Kit"));
    submix.slotList.resize(Submix::maxNumSlots);
    stored.submixes.push_back(submix);
    setSession(stored);
    Mixer changed = stored.mixers.front();
    changed.mix.channels[2].source = MapsToKnob(submix);

    coordinator->mixerChannelSourcesChanged(changed);

    const std::vector<Packet> sent = packets();
    ASSERT_EQ(sent.size(), 3u);   // the map, then the submix's channels and levels
    EXPECT_EQ(sent[0][2], 0x6A);
    EXPECT_EQ(sent[0][3], 0x00);   // the whole map
    EXPECT_EQ(sent[0][6], 0xFE);   // knob 3 plays a submix
    EXPECT_EQ(sent[0][43], 3);     // newly assigned: knob 3
    // Byte 3 tells the two 0x6A packets apart: 0x00 marks the whole map, while a knob number, here
    // 3, marks the channels of the submix on that knob.
    EXPECT_EQ(sent[1][2], 0x6A);
    EXPECT_EQ(sent[1][3], 3);
    EXPECT_EQ(sent[2][2], 0x6D);
    // 0x6B carries the whole mix, which a change of sources alone must not send.
    for (const Packet& packet : sent)
        EXPECT_NE(packet[2], 0x6B);
    ASSERT_EQ(link.peers.messages().size(), 1u);
    EXPECT_EQ(link.peers.messages()[0].kind, "mixer");
    EXPECT_TRUE(link.peers.messages()[0].mixer->mix.channels[2].source == MapsToKnob(submix));
    EXPECT_TRUE(session().mixer(mixerID)->mix.channels[2].source == MapsToKnob(submix));
    EXPECT_EQ(announced.events(), std::vector<std::string>{"mixer 300"});
}

// What a closed link did not take of the surface's controls: the latest
// setting of each control stands over the mixer's reports and goes out once
// the link opens, once, in the order first owed; a later mode of the same
// buttons replaces an earlier one.
TEST_F(ControlSurfaceIntents, ControlsAClosedLinkDidNotTakeGoOutOnceAtTheirLatestSetting)
{
    const Mixer reported = mixerNamed(QStringLiteral("Wedge"));
    // The report puts the mixer into the session before the link starts to refuse packets.
    coordinator->receivedMixerData(reported);
    link.hardware.refusing = true;
    // Pan and width share one owed entry, aux on and aux off another. Width therefore takes the
    // place pan held and aux off the place aux on held, so width still goes out first.
    coordinator->panModeSelected(reported);
    coordinator->auxModeSelected(reported);
    coordinator->widthModeSelected(reported);
    coordinator->auxModeDeselected(reported);
    Mixer dimmed = reported;
    dimmed.brightnessLevel = 90;
    coordinator->brightnessLevelChanged(dimmed, true);
    coordinator->masterKnobChanged(MasterKnob{0.5f, MasterKnobControl::masterVolume}, true, mixerID);
    EXPECT_TRUE(coordinator->notYetOnMixer(mixerID));
    EXPECT_EQ(session().mixer(mixerID)->brightnessLevel, 90);
    EXPECT_EQ(session().mixer(mixerID)->mix.masterVolume.level, 0.5f);

    // With the interaction flag lowered, it is the settings still owed, not a recent touch, that
    // keep 90 and 0.5 over the report.
    coordinator->setUserInteractionDebounceActive(false);
    coordinator->receivedMixerData(reported);
    EXPECT_EQ(session().mixer(mixerID)->brightnessLevel, 90) << "the report does not put the old level back";
    EXPECT_EQ(session().mixer(mixerID)->mix.masterVolume.level, 0.5f);

    // The link must accept packets again before its start is signalled, since that signal is what
    // releases the owed settings.
    link.hardware.refusing = false;
    link.delegate()->hardwareCommunicationStarted();
    ASSERT_TRUE(test::waitFor([&] { return !coordinator->notYetOnMixer(mixerID); }));
    const auto set = [](std::uint8_t parameter, std::uint8_t value) {
        return bytes({0x01, 0x2C, 0x68, parameter, value}, 48);
    };
    const Packet width = set(0x2C, 0x49);
    const Packet auxOff = set(0x2C, 0x06);
    const Packet saved = set(0x2C, 0x32);
    // Button actions under 0x2C go out twice, plain values once. Brightness 90 is followed by its
    // own action 0x32, also doubled, and volume 0.5 arrives as 127.
    const std::vector<Packet> expected{width, width, auxOff, auxOff, set(0x2D, 90), saved, saved, set(0x10, 127)};
    const auto controlsSent = [&] {
        std::vector<Packet> sent = packets();
        // Without the information requests that confirm the brightness saved.
        std::erase_if(sent, [](const Packet& packet) { return packet[3] == 0x2C && packet[4] == 0x2E; });
        return sent;
    };
    EXPECT_EQ(controlsSent(), expected);
    link.delegate()->hardwareCommunicationStarted();
    // Gives anything queued by the second start a chance to run before the packets are compared
    // again.
    QCoreApplication::processEvents();
    EXPECT_EQ(controlsSent(), expected) << "nothing is owed any more";
}

} // namespace
} // namespace kestrow
