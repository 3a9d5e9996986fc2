/*
 * Checks the rules for saving a mix as a submix, for expanding a submix back into a mix, and for
 * deciding whether a new submix stays on this copy. The helpers build sparse submixes and mixes
 * from index and value pairs, so each case names only the knobs it cares about. The rules are
 * called directly on those values, with no screen or peer link behind them.
 */
#include "viewmodel/SaveMixRules.h"

#include "model/LevelConversion.h"

#include <gtest/gtest.h>

namespace kestrow::test {
namespace {

InputChannel input(std::int64_t number)
{
    return InputChannel{std::nullopt, ChannelMode::mono, number};
}

// Slots not listed stay empty, and a position listed twice keeps its last slot. Positions are
// zero-based and must be below Submix::maxNumSlots, because the index is not checked. The name is
// fixed, so submixes built here differ only by their slots.
Submix submixOn(std::vector<std::pair<std::size_t, SubmixSlot>> filled)
{
    std::vector<std::optional<SubmixSlot>> entries(Submix::maxNumSlots);
    for (auto& [at, slot] : filled)
        entries[at] = slot;
    return Submix(entries, QStringLiteral("Horns"));
}

Mix withSources(std::vector<std::pair<std::size_t, MapsToKnob>> sources)
{
    // Clearing every channel first makes the listed sources the only ones, whatever a default Mix
    // starts with.
    Mix mix;
    for (MixerChannel& channel : mix.channels)
        channel.source.reset();
    for (auto& [knob, source] : sources)
        mix.channels[knob].source = source;
    return mix;
}

TEST(SaveMixRules, ThePopUpAndTheTintAgreeOnWhatCanBeSaved)
{
    const Submix horns = submixOn({{0, SubmixSlot{input(7)}}});
    struct Case {
        const char* what;
        Mix mix;
        SubmixState state;
        SaveMixTint tint;
    };
    // A submix decides the state even beside a valid input; it sits at index 15 in one row, so a
    // scan that stops at the first source would miss it. Both refusals share the dark gray tint,
    // and only the explanation tells them apart.
    const Case cases[] = {
        {"no source", withSources({}), SubmixState::empty, SaveMixTint::darkGray},
        {"one input", withSources({{3, MapsToKnob(input(3))}}), SubmixState::enabled, SaveMixTint::panIndicator},
        {"an input and a submix", withSources({{0, MapsToKnob(input(0))}, {15, MapsToKnob(horns)}}),
         SubmixState::containsSubmix, SaveMixTint::darkGray},
        {"a submix alone", withSources({{1, MapsToKnob(horns)}}), SubmixState::containsSubmix, SaveMixTint::darkGray},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(saveSubmixButtonState(c.mix), c.state) << c.what;
        EXPECT_EQ(saveMixButtonTint(c.mix), c.tint) << c.what;
    }
    EXPECT_EQ(saveSubmixExplanation(SubmixState::enabled),
              QStringLiteral("\nAllows the current mix to be placed on a single knob"));
    EXPECT_EQ(saveSubmixExplanation(SubmixState::empty), QStringLiteral("\nMix must contain at least one source"));
    EXPECT_EQ(saveSubmixExplanation(SubmixState::containsSubmix),
              QStringLiteral("\nSubmixes cannot contain other submixes\n(only input channels)"));
}

TEST(SaveMixRules, ExpandingPutsEachSlotOnItsKnobAndKeepsTheMixsOwnLevels)
{
    // The numbers after the input are volume, pan and width as bytes: the first slot has volume
    // 200, pan 10 and width 30. Slot 1 is left out on purpose, to leave a gap between filled
    // knobs.
    const Submix horns = submixOn({{0, SubmixSlot{input(12), 200, 10, 30, true}}, {2, SubmixSlot{input(40), 51, 127, 255}}});
    // Every knob starts with a source, so one that expanding fails to clear will show. Knob index
    // 1 also gets a volume of 0.9, which must not survive, as the submix has nothing there.
    Mix current(std::vector<MixerChannel>(16, MixerChannel(MapsToKnob(input(1)))), 0.3f, 0.4f, 0.6f, 0x05);
    current.channels[1].volume.level = 0.9f;

    const Mix expanded = expandedMix(current, horns);

    ASSERT_EQ(expanded.channels.size(), 16u);
    EXPECT_EQ(expanded.channels[0].source, MapsToKnob(input(12)));
    // The expected value goes through the same conversion, so this checks which byte lands in
    // which level, not the conversion formula.
    EXPECT_FLOAT_EQ(expanded.channels[0].volume.level, toChannelValue(200));
    EXPECT_FLOAT_EQ(expanded.channels[0].pan.level, toChannelValue(10));
    EXPECT_FLOAT_EQ(expanded.channels[0].width.level, toChannelValue(30));
    EXPECT_EQ(expanded.channels[2].source, MapsToKnob(input(40)));
    EXPECT_FLOAT_EQ(expanded.channels[2].volume.level, toChannelValue(51));
    for (const std::size_t empty : {1u, 3u, 15u}) {
        EXPECT_FALSE(expanded.channels[empty].source.has_value()) << "knob " << empty + 1;
        EXPECT_EQ(expanded.channels[empty], MixerChannel()) << "volume 0, centred, full width";
    }
    // A submix brings only its channels; the master, aux and intercom volumes and the links come
    // from the current mix.
    EXPECT_FLOAT_EQ(expanded.masterVolume.level, 0.3f);
    EXPECT_FLOAT_EQ(expanded.auxVolume.level, 0.4f);
    EXPECT_FLOAT_EQ(expanded.intercomVolume.level, 0.6f);
    EXPECT_EQ(expanded.links, 0x05);
}

// A server takes no new submix from a client once the session holds 2048:
// a copy that is not the server is told its new one stays, and only then.
TEST(SaveMixRules, ANewSubmixStaysHereOnlyOnACopyThatIsNotTheServerOfAFullSession)
{
    Session full;
    // Each n gives its own pair of input n % 32 and volume n / 32: n = 2047 gives input 31 and
    // volume 63, well within a byte. A submix whose hash is already held is skipped, so the loop
    // runs until 2048 different ones are in.
    for (std::int64_t n = 0; full.submixes.size() < 2048; ++n) {
        const Submix submix = submixOn({{0, SubmixSlot{input(n % 32), std::uint8_t(n / 32), 127, 255, false}}});
        if (!full.submix(submix.hashValue()))
            full.submixes.push_back(submix);
    }
    Session oneShort = full;
    oneShort.submixes.pop_back();
    const Submix held = full.submixes.front();
    // Two filled slots set this apart from the one-slot submixes above. The assertion after it
    // makes sure its hash is not held, since a held submix would take the other path.
    const Submix added = submixOn({{0, SubmixSlot{input(0), 0, 0, 0, true}}, {1, SubmixSlot{input(1), 1, 1, 1, true}}});
    ASSERT_FALSE(full.submix(added.hashValue()));

    // Sessions and submixes are held by reference, which spares copying 2048 entries per row; the
    // locals they refer to outlive the table.
    const struct {
        const char* what;
        const Session& session;
        std::optional<PeerRole> role;
        const Submix& submix;
        bool staysHere;
    } cases[] = {
        {"a connected client", full, PeerRole::client(true), added, true},
        {"a searching copy", full, PeerRole::client(false), added, true},
        {"the server", full, PeerRole::server(), added, false},
        {"no peer link", full, std::nullopt, added, false},
        {"one short of the bound", oneShort, PeerRole::client(true), added, false},
        {"a submix held already", full, PeerRole::client(true), held, false},
    };
    for (const auto& save : cases) {
        SCOPED_TRACE(save.what);
        EXPECT_EQ(newSubmixStaysHere(save.session, save.role, save.submix), save.staysHere);
    }
    // The bound is said as it is, apart from what the session holds.
    EXPECT_EQ(submixStaysHereExplanation(2102),
              QStringLiteral("The other copies of Kestrow take at most 2,048 submixes, and this session already "
                             "holds 2,102. The new submix is saved on this copy only."));
}

} // namespace
} // namespace kestrow::test
