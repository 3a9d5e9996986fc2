/*
 * Checks the mixer record: its defaults, its identity, the knobs and buttons derived from its
 * state, and the submix built from its mix. State pages, mix levels and firmware are plain inputs,
 * and setControls() turns them into buttons and knob levels, so it has to run again after any of
 * them changes. The helpers build a mix whose levels differ everywhere, which lets a knob's level
 * reveal its source. createSubmixFromMix() takes the other path, joining the mixer's levels with
 * the session's channels.
 */
#include "model/DeviceProtocols.h"
#include "model/Hub.h"
#include "model/Mixer.h"
#include "model/Preset.h"
#include "model/Session.h"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace kestrow;
using Page0 = Mixer::State::Page0;
using Page1 = Mixer::State::Page1;
using Page2 = Mixer::State::Page2;

// Compile-time checks: a type that stops meeting one of these concepts breaks the build here
// instead of failing a test.
static_assert(UserNameable<Mixer> && UserNameable<Submix> && UserNameable<Preset>);
static_assert(QuenvarKestrowMixer<Mixer> && QuenvarProduct<Mixer> && Groupable<Mixer>);
static_assert(ConnectableHardware<Mixer>);
// The negated half matters: a hub is a product, but must not be accepted where a mixer is
// required.
static_assert(QuenvarProduct<Hub> && !QuenvarKestrowMixer<Hub>);

namespace {

// Sixteen channels whose volume, pan and width levels all differ, so a knob's
// level shows which of the three it took.
Mix distinctLevelMix(std::uint8_t links)
{
    std::vector<MixerChannel> channels(Mixer::knobCount);
    // Volumes run from 0.00 to 0.15, pans from 0.30 to 0.45 and widths from 0.60 to 0.75, so the
    // three ranges don't meet.
    for (std::size_t i = 0; i < channels.size(); ++i) {
        channels[i].volume.level = 0.01f * static_cast<float>(i);
        channels[i].pan.level = 0.3f + 0.01f * static_cast<float>(i);
        channels[i].width.level = 0.6f + 0.01f * static_cast<float>(i);
    }
    // The three levels are master, aux and intercom in that order; the master knob test relies on
    // them being 0.1, 0.2 and 0.3.
    return Mix(channels, 0.1f, 0.2f, 0.3f, links);
}

Mixer mixerWith(std::optional<Firmware> firmware, Mixer::State state, std::uint8_t links = 0)
{
    Mixer mixer(QStringLiteral("Stage left"), MixerType::KestrowMixer, 0x0102, distinctLevelMix(links), 3, 100.0,
                HardwareConnection::connected, state);
    // Firmware is assigned after construction, and the knob rule depends on it, so the controls
    // are derived again before the mixer is handed out.
    mixer.firmware = firmware;
    mixer.setControls();
    return mixer;
}

float levelOf(const Mix& mix, int knob, ChannelKnobControl control)
{
    const MixerChannel& channel = mix.channels[static_cast<std::size_t>(knob)];
    switch (control) {
    case ChannelKnobControl::volume:
        return channel.volume.level;
    case ChannelKnobControl::pan:
        return channel.pan.level;
    case ChannelKnobControl::width:
        return channel.width.level;
    }
    // Reached only for a value outside the enum. No channel in the test mix has a negative level,
    // so the comparison would then fail.
    return -1.0f;
}

} // namespace

TEST(Mixer, DefaultRecord)
{
    const Mixer mixer;
    EXPECT_EQ(mixer.name, "New Mixer");
    EXPECT_EQ(mixer.id, 0xFFFF);
    EXPECT_EQ(mixer.mixerType, MixerType::KestrowMixer);
    EXPECT_EQ(productType(mixer), ProductType::mixer(MixerType::KestrowMixer));
    EXPECT_EQ(mixer.group, 0);
    EXPECT_EQ(mixer.connection(), HardwareConnection::connected);
    EXPECT_EQ(mixer.state, Mixer::State());
    EXPECT_EQ(mixer.lockout, Mixer::Lockout());
    EXPECT_FALSE(mixer.firmware);
    EXPECT_FALSE(mixer.bootloaderFirmware);
    EXPECT_EQ(mixer.brightnessLevel, 255);
    EXPECT_EQ(mixer.bootedPartition, Mixer::BootedPartition::factory);
    // The constructor takes the current time, so the check allows some drift between the two clock
    // readings.
    EXPECT_NEAR(mixer.lastResponseTime, Mixer::currentEpochTime(), 60.0);
    EXPECT_FALSE(mixer.panButton.boolValue() || mixer.auxButton.boolValue() || mixer.intercomButton.boolValue()
                 || mixer.presetButton.boolValue());
    EXPECT_EQ(mixer.presetButton.buttonType, Mixer::Controls::Button::ButtonType::preset);
    ASSERT_EQ(mixer.channelKnobs.size(), 16u);
    for (const auto& knob : mixer.channelKnobs) {
        EXPECT_EQ(knob.control, ChannelKnobControl::volume);
        EXPECT_EQ(knob.level, 0.0f);
    }
    EXPECT_EQ(mixer.masterKnob, (Mixer::Controls::MasterKnob{0.0f, MasterKnobControl::masterVolume}));

    const Mixer card(QStringLiteral("Card"), MixerType::KestrowMixerCard);
    EXPECT_EQ(productType(card).mixerType(), MixerType::KestrowMixerCard);
    // The end is exclusive: a card may use groups 32 to 95.
    EXPECT_EQ(card.groupRange(), (GroupRange{32, 96}));
}

TEST(Mixer, KnobControlsFollowFirmwareAndPages)
{
    using C = ChannelKnobControl;
    const std::optional<Firmware> none;
    struct Case {
        const char* what;
        std::optional<Firmware> firmware;
        Mixer::State state;
        bool panPressed;
        C knob0, knob1, knob2; // knobs 0-1 a linked pair, knob 2 mono
    };
    // Above 5.0 the page flags apply to every knob, and width wins when both are set. Up to and
    // including 5.0, either flag turns on a combined mode: the first knob of a linked pair shows
    // pan, the second shows width, and an unlinked knob shows pan. Without a flag all knobs show
    // volume, whatever the firmware.
    const Case cases[] = {
        {"no firmware, no flags", none, {}, false, C::volume, C::volume, C::volume},
        {"6.0, no flags", Firmware(6, 0), {}, false, C::volume, C::volume, C::volume},
        {"5.0 counts as older", Firmware(5, 0), {Page0(), Page1(), Page2::widthMode}, true, C::pan, C::width, C::pan},
        {"5.1, width wins over pan", Firmware(5, 1), {Page0::panMode, Page1(), Page2::widthMode}, true, C::width,
         C::width, C::width},
        {"6.0, pan", Firmware(6, 0), {Page0::panMode}, true, C::pan, C::pan, C::pan},
        {"4.9, pan", Firmware(4, 9), {Page0::panMode}, true, C::pan, C::width, C::pan},
        {"4.9, marker bits alone", Firmware(4, 9), {Page0(), Page1(0x40), Page2(0x80)}, false, C::volume, C::volume,
         C::volume},
    };
    for (const Case& c : cases) {
        // Link bit 0 joins knobs 0 and 1. In the 5.0 row they therefore read 0.30 (pan) and 0.61
        // (width), while unlinked knob 2 reads pan 0.32.
        const Mixer mixer = mixerWith(c.firmware, c.state, 0x01);
        EXPECT_EQ(mixer.panButton.boolValue(), c.panPressed) << c.what;
        const C expected[] = {c.knob0, c.knob1, c.knob2};
        for (int knob = 0; knob < 3; ++knob) {
            EXPECT_EQ(mixer.channelKnobs[knob].control, expected[knob]) << c.what << " knob " << knob;
            // Exact float comparison works because the level is copied from the mix, not
            // recomputed.
            EXPECT_EQ(mixer.channelKnobs[knob].level, levelOf(mixer.mix, knob, expected[knob]))
                << c.what << " knob " << knob;
        }
        // The rule only writes level and control; the knob keeps its channel.
        EXPECT_EQ(mixer.channelKnobs[0].channel(), MixerChannel()) << c.what;
    }
}

TEST(Mixer, MasterKnobFollowsAuxAndIntercom)
{
    struct Case { bool aux; bool intercom; float level; MasterKnobControl control; };
    // Intercom outranks aux: with both on, the knob shows 0.3, not 0.2. Both buttons still report
    // as pressed.
    const Case cases[] = {
        {true, true, 0.3f, MasterKnobControl::intercomVolume},
        {true, false, 0.2f, MasterKnobControl::auxVolume},
        {false, true, 0.3f, MasterKnobControl::intercomVolume},
        {false, false, 0.1f, MasterKnobControl::masterVolume},
    };
    for (const Case& c : cases) {
        // The two flags live on different pages, aux on page 1 and intercom on page 0, so deriving
        // the knob needs both.
        Mixer::State state;
        if (c.aux)
            state.page1.insert(Page1::auxMode);
        if (c.intercom)
            state.page0.insert(Page0::intercomOutgoing);
        const Mixer mixer = mixerWith(Firmware(5, 24), state);
        EXPECT_EQ(mixer.auxButton.boolValue(), c.aux);
        EXPECT_EQ(mixer.intercomButton.boolValue(), c.intercom);
        EXPECT_EQ(mixer.masterKnob, (Mixer::Controls::MasterKnob{c.level, c.control})) << c.aux << c.intercom;
    }
}

TEST(Mixer, WritingFieldsDoesNotRederiveControls)
{
    Mixer mixer = mixerWith(Firmware(6, 0), {});
    mixer.state.page0.insert(Page0::panMode);
    mixer.mix.channels[0].volume.level = 0.9f;
    // Until setControls() runs, the button and knob 0 keep the values derived earlier, here volume
    // 0.0 in spite of the 0.9 just written.
    EXPECT_FALSE(mixer.panButton.boolValue());
    EXPECT_EQ(mixer.channelKnobs[0].level, 0.0f);
    mixer.setControls();
    EXPECT_TRUE(mixer.panButton.boolValue());
    EXPECT_EQ(mixer.channelKnobs[0].control, ChannelKnobControl::pan);
}

TEST(Mixer, IdentityIsTheDeviceIdAlone)
{
    Mixer a = mixerWith(Firmware(5, 0), {});
    Mixer b = a;
    b.name = QStringLiteral("Other name");
    b.group = 40;
    // Equality can't be used to detect an edited mixer: name and group differ here and the two
    // still compare equal.
    EXPECT_EQ(a, b);
    // Equal mixers must hash alike, or the unordered set below could hold the same device twice.
    EXPECT_EQ(std::hash<Mixer>{}(a), std::hash<Mixer>{}(b));
    std::unordered_set<Mixer> mixers{a, b};
    EXPECT_EQ(mixers.size(), 1u);

    b = a;
    b.id = 0x0103;
    EXPECT_NE(a, b);
}

TEST(Mixer, SubmixFromMixTakesTheSessionsChannels)
{
    Session session;
    session.inputChannels[3].name = QStringLiteral("Keys");
    session.inputChannels[3].mode = ChannelMode::stereo;

    std::vector<MixerChannel> channels(Mixer::knobCount);
    // The knob's own copy of the channel is stale; the session's entry counts.
    channels[0] = MixerChannel(MapsToKnob(InputChannel{QStringLiteral("Old"), ChannelMode::mono, 3}));
    channels[0].volume.level = 0.5f;
    channels[0].pan.level = 1.0f;
    channels[0].width.level = -2.0f;
    channels[5] = MixerChannel(MapsToKnob(session.inputChannels[7]));
    Mixer mixer(QStringLiteral("Drums"), MixerType::KestrowMixer, 0x0042, Mix(channels));

    const auto submix = mixer.createSubmixFromMix(session);
    ASSERT_TRUE(submix);
    ASSERT_EQ(submix->slotList.size(), 16u);
    // The list keeps sixteen positions and each slot sits at its knob's index, so the two mapped
    // knobs fill 0 and 5.
    EXPECT_EQ(submix->numActiveSlots(), 2);
    ASSERT_TRUE(submix->slotList[0]);
    const Submix::Slot& slot = *submix->slotList[0];
    EXPECT_EQ(slot.channel.name, QStringLiteral("Keys"));
    EXPECT_EQ(slot.channel.channelNumber, 3);
    EXPECT_TRUE(slot.isStereo);
    // Levels are scaled to 0 to 255 with the fraction dropped and the result clamped: 0.5 gives
    // 127.5 and so 127, 1.0 gives 255, and -2.0 ends at 0.
    EXPECT_EQ(slot.volume, 127);
    EXPECT_EQ(slot.pan, 255);
    EXPECT_EQ(slot.width, 0);
    ASSERT_TRUE(submix->slotList[5]);
    EXPECT_EQ(submix->slotList[5]->channel.channelNumber, 7);
    EXPECT_FALSE(submix->slotList[5]->isStereo);
    EXPECT_EQ(submix->mixerBuiltOn, 0x0042);
    ASSERT_TRUE(submix->timeBuilt);
    EXPECT_NEAR(*submix->timeBuilt, Mixer::currentEpochTime(), 60.0);
    EXPECT_FALSE(submix->builtDuringSesssion);
}

TEST(Mixer, SubmixFromMixEdgeCases)
{
    const Session session;

    const Mixer unmapped(QStringLiteral("Empty"), MixerType::KestrowMixer, 7,
                         Mix(std::vector<MixerChannel>(Mixer::knobCount)));
    // A mix with nothing mapped still gives a submix, just one without active slots; only the case
    // below returns nothing.
    const auto empty = unmapped.createSubmixFromMix(session);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->slotList.size(), 16u);
    EXPECT_EQ(empty->numActiveSlots(), 0);
    EXPECT_EQ(empty->name, "0x0");
    EXPECT_EQ(empty->mixerBuiltOn, 7);

    std::vector<MixerChannel> withSubmix(Mixer::knobCount);
    // A single knob fed by a submix refuses the whole conversion, even though the other fifteen
    // are unmapped.
    withSubmix[9] = MixerChannel(MapsToKnob(Submix()));
    EXPECT_FALSE(Mixer(QStringLiteral("S"), MixerType::KestrowMixer, 7, Mix(withSubmix)).createSubmixFromMix(session));

    // A source naming a channel the session does not hold leaves its slot empty.
    std::vector<MixerChannel> outside(Mixer::knobCount);
    outside[0] = MixerChannel(MapsToKnob(InputChannel{std::nullopt, ChannelMode::mono, 200}));
    outside[1] = MixerChannel(MapsToKnob(InputChannel{std::nullopt, ChannelMode::mono, -1}));
    outside[2] = MixerChannel(MapsToKnob(session.inputChannels[2]));
    // Numbers too high and negative are both skipped, and the good source on knob 2 still gets its
    // slot.
    const auto partial = Mixer(QStringLiteral("O"), MixerType::KestrowMixer, 7, Mix(outside)).createSubmixFromMix(session);
    ASSERT_TRUE(partial);
    EXPECT_FALSE(partial->slotList[0]);
    EXPECT_FALSE(partial->slotList[1]);
    EXPECT_TRUE(partial->slotList[2]);
}

TEST(Mixer, BootedPartitionTexts)
{
    EXPECT_EQ(mixerBootedPartitionFromRaw("user"), Mixer::BootedPartition::user);
    EXPECT_EQ(mixerBootedPartitionFromRaw("factory"), Mixer::BootedPartition::factory);
    // Matching is case-sensitive, and unknown text gives an empty optional instead of a default
    // partition.
    EXPECT_EQ(mixerBootedPartitionFromRaw("Factory"), std::nullopt);
    EXPECT_EQ(rawValue(Mixer::BootedPartition::user), "user");
}
