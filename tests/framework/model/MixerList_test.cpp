#include "model/MixerList.h"

#include <gtest/gtest.h>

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
