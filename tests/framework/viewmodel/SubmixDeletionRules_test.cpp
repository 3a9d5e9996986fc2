/*
 * Checks the rules for deleting a submix that mixers still play. They cover the wording of the
 * question for a given number of mixers, the search for the mixers of one connection state that
 * play it, and the copy of a mixer with the submix taken off its channels.
 */
#include "viewmodel/SubmixDeletionRules.h"

#include "support/ModelBuilders.h"

#include <gtest/gtest.h>

namespace kestrow::test {
namespace {

TEST(SubmixDeletionRules, TheQuestionCountsTheMixers)
{
    struct Case {
        std::size_t users;
        QString title;
        QString message;
    };
    // The title changes from one to many at 2, and the number itself stands only in the message.
    const Case cases[] = {
        {1, "Submix is being used on a Mixer", "Remove from 1 Mixer and delete?"},
        {2, "Submix is being used on multiple Mixers", "Remove from 2 Mixers and delete?"},
        {3, "Submix is being used on multiple Mixers", "Remove from 3 Mixers and delete?"},
    };
    for (const Case& c : cases) {
        const SubmixDeletionQuestion question = submixDeletionQuestion(c.users);
        EXPECT_EQ(question.title, c.title) << c.users;
        EXPECT_EQ(question.message, c.message) << c.users;
    }
}

// Users are found by kind and hash: an input channel numbered like the
// submix's hash is no user, and a mixer of the other connection is left out.
TEST(SubmixDeletionRules, UsersAreTheMixersOfThatConnectionPlayingTheSubmixItself)
{
    const Submix submix = submixHashed(7);
    // Only channel 4 is set; the other channels keep what a new mixer has, and the last
    // expectation relies on channel 0 having a source.
    const auto mixerPlaying = [&](std::uint16_t id, HardwareConnection connection, std::optional<MapsToKnob> source) {
        Mixer mixer(QStringLiteral("M"), MixerType::KestrowMixer, id);
        mixer.setConnection(connection);
        mixer.mix.channels[4].source = std::move(source);
        return mixer;
    };
    Session session;
    session.mixers = {mixerPlaying(1, HardwareConnection::connected, MapsToKnob(submix)),
                      mixerPlaying(2, HardwareConnection::connected, MapsToKnob(InputChannel{std::nullopt, ChannelMode::mono, 7})),
                      mixerPlaying(3, HardwareConnection::disconnected, MapsToKnob(submix))};
    const auto ids = [](const std::vector<Mixer>& mixers) {
        std::vector<std::uint16_t> all;
        for (const Mixer& mixer : mixers)
            all.push_back(mixer.id);
        return all;
    };
    EXPECT_EQ(ids(mixersPlaying(session, submix, HardwareConnection::connected)), std::vector<std::uint16_t>{1});
    EXPECT_EQ(ids(mixersPlaying(session, submix, HardwareConnection::disconnected)), std::vector<std::uint16_t>{3});

    // An empty result means the mixer has nothing to take out.
    EXPECT_FALSE(withoutSubmix(session.mixers[1], submix)) << "the input channel stays";
    // Two channels play the submix here, so a removal that stopped at the first match would be
    // noticed. This is a copy; the session keeps its own mixer unchanged.
    Mixer twice = session.mixers[0];
    twice.mix.channels[9].source = MapsToKnob(submix);
    twice.mix.channels[9].volume.level = 0.7f;
    const std::optional<Mixer> cleared = withoutSubmix(twice, submix);
    ASSERT_TRUE(cleared);
    EXPECT_FALSE(cleared->mix.channels[4].source.has_value());
    EXPECT_FALSE(cleared->mix.channels[9].source.has_value());
    EXPECT_FLOAT_EQ(cleared->mix.channels[9].volume.level, 0.7f) << "the levels stay";
    EXPECT_TRUE(cleared->mix.channels[0].source.has_value()) << "other knobs stay";
}

} // namespace
} // namespace kestrow::test
