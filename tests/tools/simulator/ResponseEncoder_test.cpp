#include "ResponseEncoder.h"

#include "Bytes.h"

#include "model/InputChannel.h"
#include "model/Submix.h"

#include <gtest/gtest.h>

namespace kestrow {
namespace {

using test::bytes;
using test::repeat;
using test::run;
using test::zeros;

std::vector<std::uint8_t> text(const char* ascii, int width)
{
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width), 0);
    for (int i = 0; ascii[i] != '\0' && i < width; ++i)
        out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(ascii[i]);
    return out;
}

// Channels 10, 11 and 12; its CRC-16/XMODEM over the twelve slot bytes is 0x3221.
SimulatedSubmix drums()
{
    SimulatedSubmix submix;
    submix.name = QStringLiteral("Drums");
    submix.slotList = {{10, 0xC0, 0x7F, 0xFF}, {11, 0x80, 0x00, 0xFF}, {12, 0x40, 0xFF, 0x80}};
    return submix;
}

// Knob k: volume 0x10 + k, pan 0x20 + k, width 0x30 + k; knobs 1 and 2 linked.
SimulatedMixer sampleMixer()
{
    SimulatedMixer mixer;
    mixer.id = 0x0102;
    mixer.name = QStringLiteral("Stage Left");
    mixer.group = 0x85;   // bit 7 is not part of the group
    for (int k = 0; k < SimulatedMix::knobCount; ++k) {
        SimulatedKnob& knob = mixer.mix.knobs[static_cast<std::size_t>(k)];
        knob.source = SimulatedKnobSource::input(static_cast<std::uint8_t>(k));
        knob.volume = static_cast<std::uint8_t>(0x10 + k);
        knob.pan = static_cast<std::uint8_t>(0x20 + k);
        knob.width = static_cast<std::uint8_t>(0x30 + k);
    }
    mixer.mix.master = 0xC0;
    mixer.mix.aux = 0x11;
    mixer.mix.intercom = 0xBF;
    mixer.mix.links = 0x01;
    return mixer;
}

TEST(ResponseEncoderTest, LevelsInBothFormats)
{
    const SimulatedMixer mixer = sampleMixer();
    EXPECT_EQ(ResponseEncoder::newLevels(mixer, 0x48),
              bytes({{0x01, 0x02, 0x73},   // mixer 0x0102, new levels
                     run(0x10, 16),        // volumes
                     {0xC0, 0x11},         // master, aux
                     run(0x20, 16),        // pans
                     run(0x30, 16),        // widths
                     {0x00},               // bank: the mix itself
                     {0xBF},               // intercom
                     {0x00},               // signal level
                     {0x05},               // group 0x85 without bit 7
                     zeros(7),             // spare
                     {0x48}}));            // status byte as given
    EXPECT_EQ(ResponseEncoder::oldLevels(mixer, 0x48),
              bytes({{0x01, 0x02, 0x71},   // mixer 0x0102, old levels
                     run(0x10, 16),        // volumes
                     {0xC0, 0x11},         // master, aux
                     {0x20, 0x31},         // knob 1 pan, knob 2 (linked) the pair's width
                     run(0x22, 14),        // pans of knobs 3-16
                     {0x01},               // links
                     {0xBF},               // intercom
                     {0x00},               // signal level
                     {0x05},               // group
                     zeros(6),             // spare
                     {0x48}}));            // status byte
}

TEST(ResponseEncoderTest, KnobMapNamesChannelsSubmixesAndEmptyKnobs)
{
    SimulatedMixer mixer = sampleMixer();
    mixer.mix.knobs[0].source = SimulatedKnobSource::input(5);
    mixer.mix.knobs[1].source = SimulatedKnobSource::none();
    mixer.mix.knobs[2].source = SimulatedKnobSource::submixOf(drums());
    EXPECT_EQ(ResponseEncoder::knobMap(mixer),
              bytes({{0x01, 0x02, 0x75},        // channel map
                     {0x00},                    // associated slot 0: the knob map
                     {0x05, 0xFF, 0xFE},        // input 5, nothing, a submix
                     run(0x03, 13),             // knobs 4-16 on inputs 3-15
                     zeros(4), {0x32, 0x21},    // knob 3's hash at payload 21-22
                     zeros(26),                 // other knobs' hash bytes
                     zeros(9),                  // name
                     zeros(4)}));               // spare
}

TEST(ResponseEncoderTest, SubmixChannelsAndLevelsOfAKnob)
{
    SimulatedMixer mixer = sampleMixer();
    mixer.mix.knobs[3].source = SimulatedKnobSource::submixOf(drums(), 0x1234);
    EXPECT_EQ(ResponseEncoder::submixChannels(mixer, 3),
              bytes({{0x01, 0x02, 0x75},           // channel map
                     {0x04},                       // knob 4
                     {0x0A, 0x0B, 0x0C},           // the slots' channels
                     repeat(0xFF, 13),             // empty slots
                     zeros(32),                    // hash bytes
                     text("Drums", 9),             // name
                     zeros(4)}));                  // spare
    EXPECT_EQ(ResponseEncoder::submixLevels(mixer, 3),
              bytes({{0x01, 0x02, 0x77},           // submix levels
                     {0x04},                       // knob 4
                     {0x32, 0x21},                 // hash
                     {0xC0, 0x80, 0x40}, zeros(13),   // volumes
                     {0x7F, 0x00, 0xFF}, zeros(13),   // pans
                     {0xFF, 0xFF, 0x80}, zeros(13),   // widths
                     zeros(7),                     // spare
                     {0x12, 0x34},                 // the hash it replaced
                     {0x00, 0x00}}));              // reserved, status
    // A knob without a submix answers with empty slots.
    const Packet empty = ResponseEncoder::submixChannels(mixer, 0);
    EXPECT_EQ(empty[3], 0x01);
    EXPECT_EQ(Packet(empty.begin() + 4, empty.begin() + 20), repeat(0xFF, 16));
}

TEST(ResponseEncoderTest, SubmixHashMatchesTheModel)
{
    // Two independent routes to the same CRC: the application rebuilds a
    // submix only when its own hash equals the one the mixer reports.
    std::vector<std::optional<Submix::Slot>> slotList(Submix::maxNumSlots);
    const SimulatedSubmix simulated = drums();
    for (std::size_t i = 0; i < simulated.slotList.size(); ++i) {
        const SimulatedSubmixSlot& slot = simulated.slotList[i];
        InputChannel channel;
        channel.channelNumber = slot.channel;
        slotList[2 * i + 1] = Submix::Slot{channel, slot.volume, slot.pan, slot.width, false};
    }
    EXPECT_EQ(drums().hash(), 0x3221);
    EXPECT_EQ(Submix(slotList, QStringLiteral("Drums")).hashValue(), simulated.hash());
    EXPECT_EQ(SimulatedSubmix{}.hash(), 0x0000);
}

TEST(ResponseEncoderTest, InfoCarriesVersionsBrightnessInvertedLockoutsAndName)
{
    SimulatedMixer mixer = sampleMixer();
    mixer.firmware = Firmware{5, 24};
    mixer.bootloaderFirmware.reset();
    mixer.bootedPartition = 1;
    mixer.brightness = 0x40;
    mixer.lockout = MixerLockout{MixerLockout::Set1::panButton | MixerLockout::Set1::masterKnob,
                                 MixerLockout::Set2::preset4 | MixerLockout::Set2::advancedFunctions};
    mixer.audioSourceHub = 0x0001;
    EXPECT_EQ(ResponseEncoder::info(mixer),
              bytes({{0x01, 0x02, 0x72},     // info
                     {0x05, 0x18},           // firmware 5.24
                     {0x00, 0x00},           // no bootloader version
                     {0x01},                 // booted partition
                     {0x40},                 // brightness
                     {0xDE, 0xE7},           // lockouts: a clear bit is locked
                     {0x00, 0x01},           // audio source hub
                     text("Stage Left", 12), // name
                     zeros(23)}));
}

TEST(ResponseEncoderTest, HubStatus)
{
    SimulatedHub hub;
    hub.id = 0x0A0B;
    hub.positionInHubChain = 1;
    hub.channelCount = HubChannelCount::_64;
    hub.temperature = 40;
    for (int k = 0; k < 16; ++k)
        hub.meters[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(k % 5);
    hub.samplingRate = static_cast<std::uint8_t>(HubSamplingRate::kHz96);
    hub.inputSelect = static_cast<std::uint8_t>(HubInputSelect::KBUS);
    hub.clockStatus = static_cast<std::uint8_t>(HubClockStatus::locked);
    hub.firmware = Firmware{5, 3};
    hub.channelLinks = {1, 2, 3, 4, 5, 6, 7, 8};
    hub.selectedMeters = 2;
    hub.clockSource = 0x03;
    EXPECT_EQ(ResponseEncoder::hubStatus(hub),
              bytes({{0x0A, 0x0B, 0xFF},                 // hub 0x0A0B, status
                     {0x01, 0x02, 0x28},                 // position 1, 64 channels, 40 degrees
                     {0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0},   // meter lights
                     {0x03, 0x03, 0x01},                 // 96 kHz, KBus, clock locked
                     {0x05, 0x03},                       // firmware 5.3
                     run(0x01, 8),                       // link bytes
                     {0x02, 0x03},                       // meter page, clock source
                     zeros(11)}));
}

TEST(ResponseEncoderTest, InputNamesComeInBlocksEndingInTwoNames)
{
    std::array<QString, 128> names;
    for (int channel = 0; channel < 128; ++channel)
        names[static_cast<std::size_t>(channel)] = QStringLiteral("N%1").arg(channel);
    names[1] = QStringLiteral("Overheads L");   // eleven bytes: cut to nine

    EXPECT_EQ(ResponseEncoder::inputChannelNames(0x0001, 0, names),
              bytes({{0x00, 0x01, 0x63},                       // hub 1, names
                     {0x00},                                   // first channel 0
                     text("N0", 9), {0x00},                    // each name and its reserved byte
                     text("Overheads", 9), {0x00},
                     text("N2", 9), {0x00},
                     text("N3", 9), {0x00},
                     text("N4", 9), {0x00},
                     text("N5", 9), {0x00},
                     {0x00}}));
    struct Case {
        int offset;
        int names;
    };
    for (const Case c : {Case{30, 2}, Case{62, 2}, Case{94, 2}, Case{126, 2}, Case{32, 6}, Case{120, 6}}) {
        const Packet datagram = ResponseEncoder::inputChannelNames(0x0001, c.offset, names);
        ASSERT_EQ(datagram.size(), 65u);
        EXPECT_EQ(datagram[3], c.offset);
        for (int slot = 0; slot < 6; ++slot) {
            const auto field = datagram.begin() + 4 + 10 * slot;
            const bool filled = std::any_of(field, field + 9, [](std::uint8_t b) { return b != 0; });
            EXPECT_EQ(filled, slot < c.names) << "offset " << c.offset << ", slot " << slot;
        }
    }
}

} // namespace
} // namespace kestrow
