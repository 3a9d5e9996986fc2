/*
 * Checks the code bytes chosen for mixer commands. Parameters::channelKnob() turns a zero-based
 * knob index, a control and the hub's firmware into one code, and the tests hold it against
 * literal bytes, against the codes reserved for other parameters and against indexes that have no
 * knob. ActionBytes does the same kind of lookup for preset numbers, which count from one. Both
 * answer with an empty optional when the number is out of range.
 */
#include "model/MixerSendablePacket.h"

#include <gtest/gtest.h>

#include <set>

using namespace kestrow;
using Parameters = MixerSendablePacket::Parameters;
using ActionBytes = MixerSendablePacket::ActionBytes;

namespace {

std::uint8_t knobParameter(int index, ChannelKnobControl control, std::optional<Firmware> hubFirmware)
{
    const auto parameter = Parameters::channelKnob(index, control, hubFirmware);
    EXPECT_TRUE(parameter) << index;
    // 0xFF stands in for a missing code so that the caller can carry on. It lies above the knob
    // codes, so the comparisons in the callers fail as well.
    return parameter ? parameter->rawValue : 0xFF;
}

} // namespace

TEST(MixerPacketParameters, KnobParametersByIndexControlAndHubFirmware)
{
    // An unknown hub firmware must give the same codes as 5.0, not the shared ones of older hubs.
    const std::optional<Firmware> noFirmware;
    const std::optional<Firmware> v4_9 = Firmware(4, 9);
    const std::optional<Firmware> v5_0 = Firmware(5, 0);
    struct Case { int index; ChannelKnobControl control; std::optional<Firmware> hub; std::uint8_t expected; };
    // Volume is the index itself and pan is 0x12 plus the index, so pan 15 gives 0x21. Width is
    // split in two runs from 5.0 on: 0x22 plus the index up to 7, then 0x30 plus the index less 8,
    // so index 15 gives 0x37. Before 5.0 it is 0x22 plus half the index, so 14 and 15 both give
    // 0x29.
    const Case cases[] = {
        // The bytes the mixers know, written out: a wrong constant must not pass.
        {0, ChannelKnobControl::volume, v5_0, 0x00},
        {15, ChannelKnobControl::volume, v4_9, 0x0F},
        {0, ChannelKnobControl::pan, v5_0, 0x12},
        {15, ChannelKnobControl::pan, v4_9, 0x21},
        {7, ChannelKnobControl::width, v5_0, 0x29},
        {8, ChannelKnobControl::width, v5_0, 0x30},   // never 0x2A, the link byte
        {15, ChannelKnobControl::width, v5_0, 0x37},
        {8, ChannelKnobControl::width, noFirmware, 0x30},
        {0, ChannelKnobControl::width, v4_9, 0x22},   // older hubs: one code per pair
        {1, ChannelKnobControl::width, v4_9, 0x22},
        {14, ChannelKnobControl::width, v4_9, 0x29},
        {15, ChannelKnobControl::width, v4_9, 0x29},
    };
    for (const Case& c : cases)
        EXPECT_EQ(knobParameter(c.index, c.control, c.hub), c.expected)
            << "index " << c.index << " control " << int(c.control);
}

TEST(MixerPacketParameters, KnobCodesStayOffTheNonKnobParameters)
{
    const ChannelKnobControl controls[] = {ChannelKnobControl::volume, ChannelKnobControl::pan,
                                           ChannelKnobControl::width};
    for (const std::optional<Firmware> hub : {std::optional<Firmware>(), std::optional(Firmware(4, 0)),
                                              std::optional(Firmware(5, 0)), std::optional(Firmware(6, 1))}) {
        for (ChannelKnobControl control : controls) {
            // A fresh set for each control and firmware: its size shows whether two knobs collided
            // on one code.
            std::set<std::uint8_t> codes;
            for (int index = 0; index < 16; ++index) {
                const std::uint8_t code = knobParameter(index, control, hub);
                codes.insert(code);
                EXPECT_FALSE(code >= 0x10 && code <= 0x11) << int(code); // master and aux volume
                EXPECT_FALSE(code >= 0x2A && code <= 0x2F) << int(code); // link to solo level
                EXPECT_LT(code, 0x38);                                    // names and texts
            }
            // Older hubs address width by pair, so sixteen knobs yield eight codes. An absent
            // firmware doesn't count as older, hence the test of hub before it is dereferenced.
            const bool sharedWidths = control == ChannelKnobControl::width && hub && *hub < Firmware(5, 0);
            EXPECT_EQ(codes.size(), sharedWidths ? 8u : 16u);
        }
    }
}

TEST(MixerPacketParameters, OutOfRangeKnobFormsNothing)
{
    // Without the range check, volume 16 would become 0x10 and pan -1 would become 0x11, which are
    // the master and aux volume codes.
    EXPECT_FALSE(Parameters::channelKnob(16, ChannelKnobControl::volume, std::nullopt));
    EXPECT_FALSE(Parameters::channelKnob(-1, ChannelKnobControl::pan, std::nullopt));
}

TEST(MixerPacketParameters, MasterKnobFollowsItsControl)
{
    EXPECT_EQ(Parameters::masterKnob(MasterKnobControl::masterVolume).rawValue, Parameters::MASTERVOL);
    EXPECT_EQ(Parameters::masterKnob(MasterKnobControl::auxVolume).rawValue, Parameters::AUXVOL);
    EXPECT_EQ(Parameters::masterKnob(MasterKnobControl::intercomVolume).rawValue, Parameters::ICOMVOL);
    // The offsets and the named codes describe the same runs.
    EXPECT_EQ(Parameters::panOffset, Parameters::CH1PAN);
    EXPECT_EQ(Parameters::widthLowerOffset, Parameters::WIDTH1);
    // The upper run begins at index 8, which is the ninth knob in the one-based names.
    EXPECT_EQ(Parameters::widthUpperOffset, Parameters::WIDTH9);
}

TEST(MixerActionBytes, PresetOperationsNamePresetsOneToFour)
{
    // The expected bytes are optionals, so valid presets and the refused 0 and 5 go through the
    // same comparison.
    struct Case { int preset; std::optional<std::uint8_t> recall, save, protect, unprotect; };
    const Case cases[] = {
        {1, ActionBytes::RECALL_PRESET_1, ActionBytes::SAVE_PRESET_1, ActionBytes::LOCK_PRESET_1,
         ActionBytes::UNLOCK_PRESET_1},
        {2, ActionBytes::RECALL_PRESET_2, ActionBytes::SAVE_PRESET_2, ActionBytes::LOCK_PRESET_2,
         ActionBytes::UNLOCK_PRESET_2},
        {4, ActionBytes::RECALL_PRESET_4, ActionBytes::SAVE_PRESET_4, ActionBytes::LOCK_PRESET_4,
         ActionBytes::UNLOCK_PRESET_4},
        {0, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {5, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ActionBytes::recallPreset(c.preset), c.recall) << c.preset;
        EXPECT_EQ(ActionBytes::savePreset(c.preset), c.save) << c.preset;
        // The flag picks between two separate codes: true asks for the lock byte, false for the
        // unlock byte.
        EXPECT_EQ(ActionBytes::presetWriteProtect(c.preset, true), c.protect) << c.preset;
        EXPECT_EQ(ActionBytes::presetWriteProtect(c.preset, false), c.unprotect) << c.preset;
    }
}
