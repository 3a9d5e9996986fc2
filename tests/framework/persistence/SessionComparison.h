/*
 * Compares a session read back from the store with the one that was saved, field by field, so that
 * a failure points to the field, mixer or knob that differs. The session check pairs submixes by
 * hash value and mixers by id and hands each pair to its own check, so the order in which they
 * come back is free, while channels and knobs are compared by position. Sizes are asserted before
 * elements are indexed.
 */
#pragma once

#include "model/Session.h"

#include <gtest/gtest.h>

namespace kestrow::test {

inline void expectSameSubmix(const Submix& loaded, const Submix& saved)
{
    EXPECT_EQ(loaded.hashValue(), saved.hashValue());
    EXPECT_EQ(loaded.slotList, saved.slotList);
    EXPECT_EQ(loaded.name, saved.name);
    EXPECT_EQ(loaded.builtDuringSesssion, saved.builtDuringSesssion);
    EXPECT_EQ(loaded.mixerBuiltOn, saved.mixerBuiltOn);
    // The two fallbacks differ: with no time saved the right side is 0, so the loaded value must
    // be a real 0, as a missing one would read as -1. A saved 1.5 must come back as 1.5.
    EXPECT_EQ(loaded.timeBuilt.value_or(-1), saved.timeBuilt.value_or(0)) << "a missing build time comes back as 0";
}

inline void expectSameMixer(const Mixer& loaded, const Mixer& saved)
{
    SCOPED_TRACE(saved.name.toStdString());
    EXPECT_EQ(loaded.name, saved.name);
    EXPECT_EQ(loaded.id, saved.id);
    EXPECT_EQ(loaded.connection(), saved.connection());
    EXPECT_EQ(loaded.group, saved.group);
    EXPECT_EQ(loaded.mixerType, saved.mixerType);
    EXPECT_EQ(loaded.lastResponseTime, saved.lastResponseTime);
    EXPECT_EQ(loaded.brightnessLevel, saved.brightnessLevel);
    EXPECT_EQ(loaded.lockout, saved.lockout);
    EXPECT_EQ(loaded.firmware, saved.firmware);
    EXPECT_EQ(loaded.bootloaderFirmware, saved.bootloaderFirmware);
    EXPECT_EQ(loaded.touched, saved.touched);
    // Every knob in order, levels and sources (kind and identifier) alike.
    ASSERT_EQ(loaded.mix.channels.size(), saved.mix.channels.size());
    for (std::size_t knob = 0; knob < saved.mix.channels.size(); ++knob)
        EXPECT_EQ(loaded.mix.channels[knob], saved.mix.channels[knob]) << "knob " << knob;
    EXPECT_EQ(loaded.mix, saved.mix);
    EXPECT_EQ(loaded.mix.links, saved.mix.links);
    // Intended loss: the status pages, booted partition and controls are a new mixer's.
    const Mixer fresh;
    // Compared with a newly made mixer instead of `saved`, which may hold live values that a load
    // does not bring back.
    EXPECT_EQ(loaded.state, fresh.state);
    EXPECT_EQ(loaded.bootedPartition, fresh.bootedPartition);
}

inline const Mixer& mixerWithID(const Session& session, std::uint16_t id)
{
    const Mixer* mixer = session.mixer(id);
    EXPECT_NE(mixer, nullptr);
    // Returned when the id is missing, so the caller still has a mixer to compare; static because
    // a reference to it leaves the function.
    static const Mixer none;
    return mixer ? *mixer : none;
}

// Everything a save keeps of a session: its id, channels, submixes, mixers and
// the stamps of its shared values.
inline void expectSameSession(const Session& loaded, const Session& saved)
{
    EXPECT_EQ(loaded.id, saved.id);
    ASSERT_EQ(loaded.inputChannels.size(), saved.inputChannels.size());
    for (std::size_t i = 0; i < saved.inputChannels.size(); ++i) {
        EXPECT_EQ(loaded.inputChannels[i].channelNumber, saved.inputChannels[i].channelNumber);
        EXPECT_EQ(loaded.inputChannels[i].name, saved.inputChannels[i].name) << "channel " << i;
        EXPECT_EQ(loaded.inputChannels[i].mode, saved.inputChannels[i].mode);
    }
    ASSERT_EQ(loaded.submixes.size(), saved.submixes.size());
    for (const Submix& submix : saved.submixes) {
        const Submix* found = loaded.submix(submix.hashValue());
        ASSERT_NE(found, nullptr) << submix.name.toStdString();
        expectSameSubmix(*found, submix);
    }
    ASSERT_EQ(loaded.mixers.size(), saved.mixers.size());
    for (const Mixer& mixer : saved.mixers)
        expectSameMixer(mixerWithID(loaded, mixer.id), mixer);
    EXPECT_EQ(loaded.stamps, saved.stamps);
}

} // namespace kestrow::test
