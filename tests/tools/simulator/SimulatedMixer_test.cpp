/*
 * Checks how one simulated mixer turns commands and packet bytes into state. The tests call its
 * apply methods directly, without hardware, network or clock, and then read the public fields.
 * Levels, links and knob sources live in mix and mode flags in state, while name, group,
 * brightness, lockouts and presets stand beside them. Some packets build on earlier ones: a submix
 * takes a channel map before its levels, and a whole mix leaves alone what its form doesn't carry.
 */
#include "SimulatedMixer.h"

#include "Bytes.h"

#include "model/MixerSendablePacket.h"

#include <gtest/gtest.h>

#include <functional>

namespace kestrow {
namespace {

using test::padded;
using test::repeat;
using test::zeros;
using Parameters = MixerSendablePacket::Parameters;
using Actions = MixerSendablePacket::ActionBytes;
using Page0 = MixerState::Page0;
using Page1 = MixerState::Page1;
using Page2 = MixerState::Page2;
using Page3 = MixerState::Page3;

// Gives each knob its own volume, 0x40 for index 0 up to 0x4F for index 15, so a value on the
// wrong knob shows up. Tests also call it again for untouched reference values.
SimulatedMixer mixerWithLevels()
{
    SimulatedMixer mixer;
    mixer.id = 0x0203;
    for (int k = 0; k < SimulatedMix::knobCount; ++k)
        mixer.mix.knobs[static_cast<std::size_t>(k)].volume = static_cast<std::uint8_t>(0x40 + k);
    return mixer;
}

std::vector<std::uint8_t> ascii(const char* text)
{
    return std::vector<std::uint8_t>(text, text + std::char_traits<char>::length(text));
}

TEST(SimulatedMixerTest, SetParameterChangesOneLevel)
{
    struct Case {
        const char* what;
        std::uint8_t parameter;
        bool hubSharesWidths;
        std::function<void(SimulatedMixer&)> expected;
    };
    // Has to stay const with a constant initialiser: the lambdas below use it without capturing
    // it, which the language allows only for such a value.
    const std::uint8_t v = 0x55;
    // An old hub has one width for two knobs: WIDTH8 covers index 2 * (8 - 1) = 14 and the one
    // after it. With a new hub the same number means index 7 alone.
    const std::vector<Case> cases{
        {"CH3VOL", Parameters::CH3VOL, false, [](SimulatedMixer& m) { m.mix.knobs[2].volume = v; }},
        {"MASTERVOL", Parameters::MASTERVOL, false, [](SimulatedMixer& m) { m.mix.master = v; }},
        {"AUXVOL", Parameters::AUXVOL, false, [](SimulatedMixer& m) { m.mix.aux = v; }},
        {"CH16PAN", Parameters::CH16PAN, false, [](SimulatedMixer& m) { m.mix.knobs[15].pan = v; }},
        {"WIDTH8, new hub", Parameters::WIDTH8, false, [](SimulatedMixer& m) { m.mix.knobs[7].width = v; }},
        {"WIDTH8, old hub: knobs 15 and 16", Parameters::WIDTH8, true,
         [](SimulatedMixer& m) { m.mix.knobs[14].width = m.mix.knobs[15].width = v; }},
        {"WIDTH9", Parameters::WIDTH9, false, [](SimulatedMixer& m) { m.mix.knobs[8].width = v; }},
        {"LINK", Parameters::LINK, false, [](SimulatedMixer& m) { m.mix.links = v; }},
        {"ICOMVOL", Parameters::ICOMVOL, false, [](SimulatedMixer& m) { m.mix.intercom = v; }},
        {"GROUP", Parameters::GROUP, false, [](SimulatedMixer& m) { m.group = v; }},
        {"BRIGHTNESSBYTE", Parameters::BRIGHTNESSBYTE, false, [](SimulatedMixer& m) { m.brightness = v; }},
        {"SOLO_LEVEL is not kept", Parameters::SOLO_LEVEL, false, [](SimulatedMixer&) {}},
        {"no parameter above 0x39", 0x3A, false, [](SimulatedMixer&) {}},
    };
    for (const Case& c : cases) {
        SimulatedMixer mixer = mixerWithLevels();
        SimulatedMixer expected = mixer;
        c.expected(expected);
        mixer.applyParameter(c.parameter, v, c.hubSharesWidths);
        EXPECT_EQ(mixer.mix, expected.mix) << c.what;
        EXPECT_EQ(mixer.group, expected.group) << c.what;
        EXPECT_EQ(mixer.brightness, expected.brightness) << c.what;
    }
}

TEST(SimulatedMixerTest, ActionsSwitchModesSettingsAndLockouts)
{
    struct Case {
        std::uint8_t action;
        // Sets the opposite of the expected outcome where the action has something to undo;
        // otherwise a mode that was never on would pass as switched off.
        std::function<void(SimulatedMixer&)> before;
        std::function<bool(const SimulatedMixer&)> holds;
    };
    const auto nothing = [](SimulatedMixer&) {};
    // Pan and width mode exclude each other although their flags sit on different pages, so
    // entering one has to clear the other. Volume mode is the state with neither flag.
    const std::vector<Case> cases{
        {Actions::PAN_MODE, [](SimulatedMixer& m) { m.state.page2.insert(Page2::widthMode); },
         [](const SimulatedMixer& m) { return m.state.page0.contains(Page0::panMode) && !m.state.page2.contains(Page2::widthMode); }},
        {Actions::WIDTH_MODE, [](SimulatedMixer& m) { m.state.page0.insert(Page0::panMode); },
         [](const SimulatedMixer& m) { return m.state.page2.contains(Page2::widthMode) && !m.state.page0.contains(Page0::panMode); }},
        {Actions::VOLUME_MODE, [](SimulatedMixer& m) { m.state.page0.insert(Page0::panMode); },
         [](const SimulatedMixer& m) { return !m.state.page0.contains(Page0::panMode) && !m.state.page2.contains(Page2::widthMode); }},
        {Actions::AUX_MODE_ON, nothing, [](const SimulatedMixer& m) { return m.state.page1.contains(Page1::auxMode); }},
        {Actions::AUX_MODE_OFF, [](SimulatedMixer& m) { m.state.page1.insert(Page1::auxMode); },
         [](const SimulatedMixer& m) { return !m.state.page1.contains(Page1::auxMode); }},
        {Actions::ICOM_MODE_ON, nothing,
         [](const SimulatedMixer& m) { return m.state.page0.contains(Page0::intercomOutgoing); }},
        {Actions::IDENTIFY_MODE_ON, nothing, [](const SimulatedMixer& m) { return m.identifying; }},
        {Actions::ENABLE_FOOTSWITCH_SETTING, nothing,
         [](const SimulatedMixer& m) { return m.state.page2.contains(Page2::footswitchFunctionEnabled); }},
        {Actions::DISABLE_ICOM_SETTING, [](SimulatedMixer& m) { m.state.page2.insert(Page2::intercomFunctionEnabled); },
         [](const SimulatedMixer& m) { return !m.state.page2.contains(Page2::intercomFunctionEnabled); }},
        {Actions::ENABLE_AUX_VOL_GROUP_SYNC, nothing,
         [](const SimulatedMixer& m) { return m.state.page3.contains(Page3::auxVolumeGroupSync); }},
        {Actions::ENTER_SUBMIX_EDIT_MODE, nothing,
         [](const SimulatedMixer& m) { return m.state.page2.contains(Page2::submixEditMode); }},
        {Actions::SOLO_CH5_ON, nothing,
         [](const SimulatedMixer& m) { return m.state.page0.contains(Page0::soloMode) && m.soloKnob == 4; }},
        {Actions::LOCK_MASTER_KNOB, nothing,
         [](const SimulatedMixer& m) { return m.lockout.set1 == MixerLockout::Set1::masterKnob; }},
        {Actions::LOCK_PRESET_3, nothing,
         [](const SimulatedMixer& m) { return m.lockout.set2 == MixerLockout::Set2::preset3; }},
        {Actions::UNLOCK_PRESET_3, [](SimulatedMixer& m) { m.lockout.set2.insert(MixerLockout::Set2::preset3); },
         [](const SimulatedMixer& m) { return m.lockout.set2.isEmpty(); }},
        {Actions::LOCK_ADVANCED_FUNCTIONS, nothing,
         [](const SimulatedMixer& m) { return m.lockout.set2 == MixerLockout::Set2::advancedFunctions; }},
        {Actions::MIXER_REBOOT, nothing, [](const SimulatedMixer& m) { return m.rebootCount == 1; }},
        {Actions::SAVE_BRIGHTNESS_LEVEL, [](SimulatedMixer& m) { m.brightness = 0x12; },
         [](const SimulatedMixer& m) { return m.savedBrightness == 0x12; }},
        {Actions::BLANK_PRESET, nothing,
         [](const SimulatedMixer& m) {
             // Means something only because mixerWithLevels() starts with no volume at zero.
             return std::all_of(m.mix.knobs.begin(), m.mix.knobs.end(), [](const SimulatedKnob& k) { return k.volume == 0; });
         }},
        {0x0D, nothing, [](const SimulatedMixer& m) { return m.state == MixerState() && m.mix == mixerWithLevels().mix; }},
    };
    // Each case gets a new mixer. The lockout cases compare a whole set, so one extra flag would
    // fail them. The last case, 0x0D, must leave state and mix as they were.
    for (const Case& c : cases) {
        SimulatedMixer mixer = mixerWithLevels();
        c.before(mixer);
        mixer.applyParameter(Parameters::ACTIONBYTE, c.action, false);
        EXPECT_TRUE(c.holds(mixer)) << "action 0x" << std::hex << int(c.action);
    }
}

TEST(SimulatedMixerTest, PresetsAreSavedRecalledAndWriteProtected)
{
    SimulatedMixer mixer = mixerWithLevels();
    const SimulatedMix saved = mixer.mix;
    mixer.state.page2.insert(Page2::dirtyPreset);
    mixer.applyAction(Actions::SAVE_PRESET_2);
    EXPECT_EQ(mixer.presets[1], saved);
    EXPECT_TRUE(mixer.state.page1.contains(Page1::preset2));
    EXPECT_FALSE(mixer.state.page2.contains(Page2::dirtyPreset));

    // Moves the mix away from the saved one, otherwise the recall below could do nothing and still
    // pass.
    mixer.mix.knobs[0].volume = 0xEE;
    mixer.applyAction(Actions::RECALL_PRESET_1);   // nothing stored: only the light moves
    EXPECT_EQ(mixer.mix.knobs[0].volume, 0xEE);
    EXPECT_TRUE(mixer.state.page1.contains(Page1::preset1));
    EXPECT_FALSE(mixer.state.page1.contains(Page1::preset2));
    mixer.applyAction(Actions::RECALL_PRESET_2);
    EXPECT_EQ(mixer.mix, saved);

    mixer.applyAction(Actions::LOCK_PRESET_3);
    // Saving to a locked preset is ignored, so the slot stays empty rather than taking the present
    // mix.
    mixer.applyAction(Actions::SAVE_PRESET_3);
    EXPECT_FALSE(mixer.presets[2].has_value());
}

TEST(SimulatedMixerTest, WholeMixPacketsInBothForms)
{
    SimulatedMixer mixer = mixerWithLevels();
    mixer.group = 3;
    // Every level 0.5, master 1, aux 0, intercom 0.75; knobs 1 and 2 linked.
    mixer.applyOldWholeMix(test::bytes({{0x02, 0x03, 0x69},
                                        repeat(0x7F, 16),        // volumes
                                        {0xFF, 0x00},            // master, aux
                                        {0x7F, 0xEE},            // knob 1 pan, knob 2 the pair's width
                                        repeat(0x7F, 14),        // pans
                                        {0x01},                  // links
                                        {0xBF},                  // intercom
                                        {0x00, 0x00},            // signal level, group: constants
                                        repeat(0xFF, 6), {0x02}}));
    // Bit 0 of the links joins knobs 1 and 2, so the second pan byte, 0xEE, becomes the width at
    // index 1 and must not end up as that knob's pan.
    EXPECT_EQ(mixer.mix.knobs[1].width, 0xEE);
    EXPECT_EQ(mixer.mix.knobs[1].pan, 0x7F);
    EXPECT_EQ(mixer.mix.knobs[1].volume, 0x7F);
    EXPECT_EQ(mixer.mix.knobs[2].pan, 0x7F);
    EXPECT_EQ(mixer.mix.master, 0xFF);
    EXPECT_EQ(mixer.mix.links, 0x01);
    EXPECT_EQ(mixer.mix.intercom, 0xBF);
    EXPECT_EQ(mixer.group, 3) << "the old form's group byte is a constant";

    // The fields of this 65-byte form follow without gaps: volumes from byte 3, master 19, aux 20,
    // pans 21, widths 37, bank 53, intercom 54, signal level 55, group 56. Each field checked
    // below has a value of its own, so a reading at the wrong offset is caught.
    mixer.applyNewWholeMix(test::bytes({{0x02, 0x03, 0x6B},
                                        repeat(0x10, 16),        // volumes
                                        {0x20, 0x30},            // master, aux
                                        repeat(0x40, 16),        // pans
                                        repeat(0x50, 16),        // widths
                                        {0x00, 0x60, 0x00},      // bank, intercom, signal level
                                        {0x21},                  // group 33
                                        {0xFF, 0xFF, 0xFC, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}}));
    EXPECT_EQ(mixer.mix.knobs[15].volume, 0x10);
    EXPECT_EQ(mixer.mix.knobs[15].pan, 0x40);
    EXPECT_EQ(mixer.mix.knobs[15].width, 0x50);
    EXPECT_EQ(mixer.mix.master, 0x20);
    EXPECT_EQ(mixer.mix.aux, 0x30);
    EXPECT_EQ(mixer.mix.intercom, 0x60);
    EXPECT_EQ(mixer.group, 0x21);
    EXPECT_EQ(mixer.mix.links, 0x01) << "the new form carries no links";
}

// Bit 7 links the last pair like any other bit, and takes no widths from the others.
TEST(SimulatedMixerTest, OldWholeMixWithTheLastPairLinkedKeepsEveryPairsWidth)
{
    SimulatedMixer mixer = mixerWithLevels();
    std::vector<std::uint8_t> pansAndWidths = repeat(0x7F, 16);
    pansAndWidths[1] = 0xEE;  // the first pair's width
    pansAndWidths[15] = 0xDD; // the last pair's width
    // 0x81 sets bits 0 and 7. Bit n joins index 2n and 2n + 1 and makes byte 2n + 1 of the list a
    // width, so bit 0 points to 1 and bit 7 to 15.
    mixer.applyOldWholeMix(test::bytes({{0x02, 0x03, 0x69}, repeat(0x7F, 16), {0xFF, 0x00}, pansAndWidths,
                                        {0x81}, {0xBF}, {0x00, 0x00}, repeat(0xFF, 6), {0x02}}));
    EXPECT_EQ(mixer.mix.knobs[1].width, 0xEE);
    EXPECT_EQ(mixer.mix.knobs[15].width, 0xDD);
    EXPECT_EQ(mixer.mix.knobs[1].pan, mixerWithLevels().mix.knobs[1].pan) << "a width is no pan";
    EXPECT_EQ(mixer.mix.knobs[15].pan, mixerWithLevels().mix.knobs[15].pan);
}

TEST(SimulatedMixerTest, ChannelMapAndSubmixPacketsPutASubmixOnAKnob)
{
    // Three packets build a submix: the knob map marks the knob with 0xFE, a second map lists the
    // submix's channels, and the levels packet brings the rest. Levels are matched by position to
    // the channels listed before them.
    SimulatedMixer mixer = mixerWithLevels();
    // Knobs 1-3 on inputs 0-2, knob 4 newly given a submix, the rest empty.
    mixer.applyChannelMap(padded(48, {{0x02, 0x03, 0x6A, 0x00},
                                      {0x00, 0x01, 0x02, 0xFE},
                                      repeat(0xFF, 12),
                                      zeros(23), {0x04}}));
    // Byte 3 chooses what a channel map means: 0 is the mixer's own knob map, a number from 1 up
    // is the submix on that knob. Here 0x04 is index 3, and 0xFF marks an unused slot.
    mixer.applyChannelMap(padded(48, {{0x02, 0x03, 0x6A, 0x04},   // the submix on knob 4
                                      {0x0A, 0x0B, 0x0C}, repeat(0xFF, 13)}));
    // After the hash in bytes 4-5 come three runs of sixteen at 6, 22 and 38, and the name from 54
    // on, which leaves it eleven bytes of the 65.
    mixer.applySubmixLevels(padded(65, {{0x02, 0x03, 0x6D, 0x04},
                                        {0x32, 0x21},                                  // its hash
                                        {0xC0, 0x80, 0x40}, zeros(13),                 // volumes
                                        {0x7F, 0x00, 0xFF}, zeros(13),                 // pans
                                        {0xFF, 0xFF, 0x80}, zeros(13),                 // widths
                                        ascii("Drums")}));
    EXPECT_EQ(mixer.mix.knobs[0].source, SimulatedKnobSource::input(0));
    EXPECT_EQ(mixer.mix.knobs[2].source, SimulatedKnobSource::input(2));
    EXPECT_EQ(mixer.mix.knobs[15].source, SimulatedKnobSource::none());
    const SimulatedKnobSource& knob4 = mixer.mix.knobs[3].source;
    ASSERT_EQ(knob4.kind, SimulatedKnobSource::Kind::submix);
    EXPECT_EQ(knob4.submix.name, QStringLiteral("Drums"));
    EXPECT_EQ(knob4.submix.hash(), 0x3221);
    EXPECT_EQ(knob4.replacedSubmixHash, 0x0000);

    // Replacing it with a one-channel submix remembers the old hash.
    mixer.applyChannelMap(padded(48, {{0x02, 0x03, 0x6A, 0x04}, {0x05}, repeat(0xFF, 15)}));
    mixer.applySubmixLevels(padded(65, {{0x02, 0x03, 0x6D, 0x04}, {0xC2, 0xEB}, {0x90}, zeros(15), {0x7F},
                                        zeros(15), {0xFF}, zeros(15), ascii("Solo")}));
    // Sixteen levels arrive, but only the channel that isn't 0xFF gets a slot: channel 0x05,
    // volume 0x90, pan 0x7F, width 0xFF.
    EXPECT_EQ(mixer.mix.knobs[3].source.submix.slotList,
              (std::vector<SimulatedSubmixSlot>{{0x05, 0x90, 0x7F, 0xFF}}));
    EXPECT_EQ(mixer.mix.knobs[3].source.replacedSubmixHash, 0x3221);
}

TEST(SimulatedMixerTest, NamePacketsAndTextMessages)
{
    SimulatedMixer mixer = mixerWithLevels();
    // Needed first: the second name packet renames the submix on this knob, so there has to be
    // one.
    mixer.mix.knobs[3].source = SimulatedKnobSource::submixOf({QStringLiteral("Old"), {{1, 2, 3, 4}}});
    // Byte 5 says what is named: 0x05 is input channel 5, 0x83 is 0x80 plus knob index 3 for the
    // submix there, and 0x90 is the mixer itself. The first packet carries the broadcast id and is
    // taken like the two sent to 0x0203.
    mixer.applyName(padded(48, {{0xFF, 0xFF, 0x68, 0x38, 0x00, 0x05}, ascii("Kick")}));
    mixer.applyName(padded(48, {{0x02, 0x03, 0x68, 0x38, 0x00, 0x83}, ascii("Drum Sub")}));
    mixer.applyName(padded(48, {{0x02, 0x03, 0x68, 0x38, 0x00, 0x90}, ascii("Side Fill 12")}));
    // A text message has no target byte, so its text starts at byte 5, one earlier than a name.
    mixer.applyTextMessage(padded(48, {{0x02, 0x03, 0x68, 0x39, 0x00}, ascii("Line check")}));
    EXPECT_EQ(mixer.inputChannelNames.at(5), QStringLiteral("Kick"));
    EXPECT_EQ(mixer.mix.knobs[3].source.submix.name, QStringLiteral("Drum Sub"));
    EXPECT_EQ(mixer.name, QStringLiteral("Side Fill 12"));
    EXPECT_EQ(mixer.textMessage, QStringLiteral("Line check"));
}

TEST(SimulatedMixerTest, StatusBytesCarryTheirPageMarkers)
{
    SimulatedMixer mixer;
    mixer.state = MixerState(Page0(0xFF), Page1(0x08), Page2(0x02), Page3(0x10));
    // The page number fills the top two bits, so only the low six of each page fit: 0xFF on page 0
    // comes out as 0x3F.
    EXPECT_EQ(mixer.statusByte(0), 0x3F);
    // Marker and flags are joined: 0x40 with 0x08 gives 0x48, 0x80 with 0x02 gives 0x82, 0xC0 with
    // 0x10 gives 0xD0.
    EXPECT_EQ(mixer.statusByte(1), 0x48);
    EXPECT_EQ(mixer.statusByte(2), 0x82);
    EXPECT_EQ(mixer.statusByte(3), 0xD0);
    mixer.model = MixerType::KestrowMixerCard;
    // The card flag, 0x04, comes from the model and not from state: 0x82 with 0x04 gives 0x86.
    EXPECT_EQ(mixer.statusByte(2), 0x86) << "a card reports the card flag";
}

} // namespace
} // namespace kestrow
