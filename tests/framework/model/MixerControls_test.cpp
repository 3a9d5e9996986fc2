/*
 * Checks the small value types behind a mixer's buttons and knobs: the pressed flag, the choice of
 * control from a raw number, and equality. The same raw number means a different control on a
 * channel knob than on a master knob, so each has its own conversion.
 */
#include "model/MixerControls.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kestrow;
using Button = MixerControls::Button;
using ChannelKnob = MixerControls::ChannelKnob;
using MasterKnob = MixerControls::MasterKnob;

TEST(MixerControls, ButtonPressedFlag)
{
    // A button made without a state counts as not pressed.
    EXPECT_FALSE(Button(Button::ButtonType::preset).boolValue());
    EXPECT_FALSE(Button(Button::ButtonType::preset, Button::State::notPressed).boolValue());
    EXPECT_TRUE(Button(Button::ButtonType::preset, Button::State::pressed).boolValue());
    EXPECT_NE(Button(Button::ButtonType::pan), Button(Button::ButtonType::aux));
}

TEST(MixerControls, ControlsFromRawValues)
{
    struct Case { std::int64_t raw; std::optional<ChannelKnobControl> knob; std::optional<MasterKnobControl> master; };
    // Raw 0 to 2 are valid for both kinds of knob; 3 and -1 are the nearest values outside and
    // give nothing.
    const Case cases[] = {
        {0, ChannelKnobControl::volume, MasterKnobControl::masterVolume},
        {1, ChannelKnobControl::pan, MasterKnobControl::auxVolume},
        {2, ChannelKnobControl::width, MasterKnobControl::intercomVolume},
        {3, std::nullopt, std::nullopt},
        {-1, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(channelKnobControlFromRaw(c.raw), c.knob) << c.raw;
        EXPECT_EQ(masterKnobControlFromRaw(c.raw), c.master) << c.raw;
    }
}

TEST(MixerControls, KnobEqualityIsExactOnLevels)
{
    EXPECT_EQ(ChannelKnob(), ChannelKnob(MixerChannel(), 0.0f, ChannelKnobControl::volume));
    EXPECT_NE(ChannelKnob(MixerChannel(), 0.5f), ChannelKnob(MixerChannel(), 0.50001f));
    EXPECT_NE(ChannelKnob(MixerChannel(), 0.5f, ChannelKnobControl::pan),
              ChannelKnob(MixerChannel(), 0.5f, ChannelKnobControl::width));

    // The knob's own level is 0.5 on both sides, so the difference must come from the mixer
    // channel it carries.
    MixerChannel louder;
    louder.volume.level = 0.7f;
    EXPECT_NE(ChannelKnob(louder, 0.5f), ChannelKnob(MixerChannel(), 0.5f));

    // Not-a-number never equals itself, so a knob holding it is unequal even to itself.
    const MasterKnob notANumber{std::nanf(""), MasterKnobControl::masterVolume};
    EXPECT_NE(notANumber, notANumber);
    EXPECT_NE((MasterKnob{0.5f, MasterKnobControl::auxVolume}), (MasterKnob{0.5f, MasterKnobControl::masterVolume}));
}
