/*
 * Builds one session full of edge cases for tests that save it and compare what comes back. The
 * channels are filled in first, because the knobs take their sources from them. Bob starts from
 * the same mix as Alice and then differs from it in two knob sources alone.
 */
#pragma once

#include "model/Session.h"

#include <QString>

namespace kestrow::test {

inline SubmixSlot slotOn(std::int64_t channelNumber, std::optional<QString> name, std::uint8_t volume,
                         bool stereo = false)
{
    // The value after `volume` is half of it, rounded down: 200 gives 100 and 255 gives 127, so
    // the two cannot be swapped unnoticed.
    return SubmixSlot{InputChannel{std::move(name), channelModeFromFlag(stereo), channelNumber}, volume,
                      static_cast<std::uint8_t>(volume / 2), 255, stereo};
}

// A session that uses everything the store keeps: named, stereo and unnamed
// channels, submixes with and without their build record, and two mixers
// whose mixes have equal levels but different knob sources of both kinds.
inline Session sampleSession()
{
    Session session;
    // The quotes, the semicolon and the comment mark would break a statement that pasted the name
    // into its SQL text.
    session.inputChannels[0].name = QStringLiteral("Kick 'In' \"A\"; --");
    session.inputChannels[5].name = QStringLiteral("Vox \u2602");
    session.inputChannels[6].mode = ChannelMode::stereo;
    session.inputChannels[7].mode = ChannelMode::stereo;
    session.inputChannels[9].name = QString(); // null, yet present
    session.inputChannels[127].name = QStringLiteral("Last");
    session.selectedMixerID = 7;
    session.hubs[0].id = 4;
    session.hubs[0].setConnection(HardwareConnection::connected);

    // The empty middle slot has to keep its place between the two filled ones.
    Submix drums({slotOn(3, QStringLiteral("Snare"), 200), std::nullopt, slotOn(4, std::nullopt, 90)},
                 QStringLiteral("Drums"));
    drums.builtDuringSesssion = QStringLiteral("S-1");
    drums.timeBuilt = 1'700'000'000.5;
    drums.mixerBuiltOn = 7;
    Submix pads({slotOn(10, QStringLiteral("Pad L"), 255, true), slotOn(11, QStringLiteral("Pad R"), 255, true)});
    session.submixes = {drums, pads};

    Mix mix;
    for (std::size_t knob = 0; knob < mix.channels.size(); ++knob) {
        MixerChannel& channel = mix.channels[knob];
        channel.source = session.inputChannels[knob];
        channel.volume.level = 0.5f; // equal levels on every knob
        // Odd knobs get 0.25 and even ones 0.75, and the width climbs from 0 to 0.9 over ten
        // knobs, so knobs stored in a wrong order tend to show up.
        channel.pan.level = knob % 2 ? 0.25f : 0.75f;
        channel.width.level = 0.1f * static_cast<float>(knob % 10);
    }
    mix.channels[1].source = MapsToKnob(drums);
    mix.channels[2].source.reset();
    mix.channels[3].volume.level = 0.75f;
    mix.masterVolume.level = 0.8f;
    mix.auxVolume.level = 0.3f;
    mix.intercomVolume.level = 0.6f;
    mix.links = 0x81;

    Mixer alice(QStringLiteral("Alice"));
    alice.id = 7;
    alice.group = 40;
    alice.mixerType = MixerType::KestrowMixerCard;
    alice.setConnection(HardwareConnection::disconnected);
    alice.brightnessLevel = 90;
    alice.lockout.set1 = Mixer::Lockout::Set1::panButton | Mixer::Lockout::Set1::channelKnobs;
    alice.lockout.set2 = Mixer::Lockout::Set2(0x88); // preset4 and a bit without a flag
    alice.firmware = Firmware(5, 24);
    alice.lastResponseTime = 1'700'000'123.25;
    alice.mix = mix;

    Mixer bob(QStringLiteral("Bob"));
    bob.id = 8;
    bob.group = 3;
    bob.bootloaderFirmware = Firmware(1, 2);
    bob.mix = mix;
    // Knob 0 differs from Alice's in its channel and knob 1 in its submix, with the levels left
    // equal: a store that told mixes apart by levels would give both mixers the same sources.
    bob.mix.channels[0].source = session.inputChannels[6];
    bob.mix.channels[1].source = MapsToKnob(pads);
    session.mixers = {alice, bob};
    return session;
}

} // namespace kestrow::test
