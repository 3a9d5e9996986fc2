#include "model/MixerList.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace kestrow;

namespace {

MixerList rig(int count)
{
    MixerList mixers;
    for (int n = 1; n <= count; ++n)
        mixers.push_back(Mixer(QStringLiteral("Mixer %1").arg(n), MixerType::KestrowMixer, std::uint16_t(n)));
    return mixers;
}

} // namespace

// A copy is a value of its own, yet a change of one mixer copies that mixer
// alone: the rest stay shared with the list it was copied from.
TEST(MixerList, ACopyChangedInOneMixerSharesTheOthers)
{
    const MixerList before = rig(4);
    MixerList after = before;
    after.modify(2, [](Mixer& mixer) { mixer.name = QStringLiteral("Bass"); });

    EXPECT_EQ(before[2].name, QStringLiteral("Mixer 3"));
    EXPECT_EQ(after[2].name, QStringLiteral("Bass"));
    EXPECT_NE(&before[2], &after[2]);
    for (const std::size_t shared : {0u, 1u, 3u})
        EXPECT_EQ(&before[shared], &after[shared]) << shared;

    // A mixer no other list holds is changed where it is.
    const Mixer* own = &after[2];
    after.modify(2, [](Mixer& mixer) { mixer.group = 3; });
    EXPECT_EQ(&after[2], own);
    EXPECT_EQ(after[2].group, 3);
}

// Assigned over a list one change behind, it ends equal to the source in every
// mixer, whatever changed in between: a replacement, an edit, a new mixer, one gone.
TEST(MixerList, AssignedOverAnOlderListItHoldsTheNewerOne)
{
    struct Case {
        const char* change;
        void (*apply)(MixerList&);
    };
    const Case cases[] = {
        {"replaced", [](MixerList& l) { l.replace(1, Mixer(QStringLiteral("New"), MixerType::KestrowMixer, 9)); }},
        {"edited", [](MixerList& l) { l.modify(0, [](Mixer& m) { m.name = QStringLiteral("Edited"); }); }},
        {"added", [](MixerList& l) { l.push_back(Mixer(QStringLiteral("Added"), MixerType::KestrowMixer, 7)); }},
        {"removed", [](MixerList& l) { l.erase(l.begin()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        MixerList older = rig(3);
        MixerList newer = older;
        c.apply(newer);
        older = newer;
        ASSERT_EQ(older.size(), newer.size());
        for (std::size_t i = 0; i < newer.size(); ++i) {
            EXPECT_EQ(older[i].id, newer[i].id);
            EXPECT_EQ(older[i].name, newer[i].name);
        }
    }
}

// The list finds a mixer by the id it holds now, also after a change gave it another.
TEST(MixerList, FindsEachMixerByItsCurrentId)
{
    MixerList mixers = rig(3);
    ASSERT_NE(mixers.find(2), nullptr);
    EXPECT_EQ(mixers.find(2)->name, QStringLiteral("Mixer 2"));
    EXPECT_EQ(mixers.find(9), nullptr);

    mixers.modify(1, [](Mixer& mixer) { mixer.id = 9; });
    EXPECT_EQ(mixers.find(2), nullptr);
    ASSERT_NE(mixers.find(9), nullptr);
    EXPECT_EQ(mixers.positionOf(9), 1u);

    mixers.replace(0, Mixer(QStringLiteral("Keys"), MixerType::KestrowMixer, 5));
    EXPECT_EQ(mixers.find(1), nullptr);
    EXPECT_EQ(mixers.find(5)->name, QStringLiteral("Keys"));
}

// Through every kind of change, in a list of thousands, each id is found where
// a walk from the front finds it first, also an id held twice.
TEST(MixerList, FindsByIdWhereAWalkFromTheFrontFindsIt)
{
    constexpr int count = 3000;
    const auto mixer = [](int id) { return Mixer(QStringLiteral("Mixer"), MixerType::KestrowMixer, std::uint16_t(id)); };
    struct Step {
        const char* change;
        void (*apply)(MixerList&);
    };
    const Step steps[] = {
        {"a second mixer of a held id", [](MixerList& l) { l.push_back(Mixer(QString(), MixerType::KestrowMixer, 20)); }},
        {"one gone from the middle", [](MixerList& l) { l.erase(l.begin() + 10); }},
        {"a range gone", [](MixerList& l) { l.erase(l.begin() + 100, l.begin() + 600); }},
        {"the last gone", [](MixerList& l) { l.pop_back(); }},
        {"given another id", [](MixerList& l) { l.modify(5, [](Mixer& m) { m.id = 0x7000; }); }},
        {"replaced by another id", [](MixerList& l) { l.replace(0, Mixer(QString(), MixerType::KestrowMixer, 0x7001)); }},
        {"the first of a held-twice id gone", [](MixerList& l) { l.erase(l.begin() + *l.positionOf(20)); }},
        {"assigned from a list with one id changed", [](MixerList& l) {
             MixerList changed = l;
             changed.replace(3, Mixer(QString(), MixerType::KestrowMixer, 0x7002));
             l = changed;
         }},
        {"assigned from a shorter list", [](MixerList& l) {
             const MixerList shorter = rig(40);
             l = shorter;
         }},
        {"cleared and filled again", [](MixerList& l) {
             l.clear();
             for (int id = count; id > 0; --id)
                 l.push_back(Mixer(QString(), MixerType::KestrowMixer, std::uint16_t(id * 7)));
         }},
    };
    MixerList mixers;
    for (int id = 1; id <= count; ++id)
        mixers.push_back(mixer(id));
    for (const Step& step : steps) {
        SCOPED_TRACE(step.change);
        step.apply(mixers);
        std::vector<std::optional<std::size_t>> walked(0x10000);
        for (std::size_t at = mixers.size(); at-- > 0;)
            walked[mixers[at].id] = at;
        for (int id = 0; id <= 0xFFFF; ++id) {
            const std::optional<std::size_t> expected = walked[std::size_t(id)];
            ASSERT_EQ(mixers.positionOf(std::uint16_t(id)), expected) << id;
            ASSERT_EQ(mixers.find(std::uint16_t(id)), expected ? &mixers[*expected] : nullptr) << id;
        }
    }
}
