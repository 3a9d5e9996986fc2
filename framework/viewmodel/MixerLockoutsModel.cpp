/*
 * Converts between a mixer's two lockout sets and the screen's switches. One table ties each
 * switch to its flag and to the change that names it, and reading, writing and comparing all walk
 * that table. A switch is therefore wired up by its row alone: without one it would stay false
 * when read, never be written and never show up in a diff.
 */
#include "viewmodel/MixerLockoutsModel.h"

#include <array>
#include <variant>

namespace kestrow {

namespace {

using Set1 = Mixer::Lockout::Set1;
using Set2 = Mixer::Lockout::Set2;
using Change = MixerLockoutsModel::Diff::ModelChange;

// Each switch with its bit and its change, in field order.
struct Field {
    bool MixerLockoutsModel::*value;
    std::variant<Set1, Set2> bit;
    Change change;
};

// The row order is the order in which diffed() lists changes. The count is written out, so a
// surplus row does not compile, but a missing row leaves an empty entry whose null member pointer
// the loops would follow; change the count together with the rows.
const std::array<Field, 11> fields{{
    {&MixerLockoutsModel::panButtonLockout, Set1::panButton, Change::panButtonLockoutChanged},
    {&MixerLockoutsModel::auxButtonLockout, Set1::auxButton, Change::auxButtonLockoutChanged},
    {&MixerLockoutsModel::presetButtonLockout, Set1::presetButton, Change::presetButtonLockoutChanged},
    {&MixerLockoutsModel::intercomButtonLockout, Set1::intercomButton, Change::intercomButtonLockoutChanged},
    {&MixerLockoutsModel::preset1WriteProtect, Set2::preset1, Change::preset1WriteProtectChanged},
    {&MixerLockoutsModel::preset2WriteProtect, Set2::preset2, Change::preset2WriteProtectChanged},
    {&MixerLockoutsModel::preset3WriteProtect, Set2::preset3, Change::preset3WriteProtectChanged},
    {&MixerLockoutsModel::preset4WriteProtect, Set2::preset4, Change::preset4WriteProtectChanged},
    {&MixerLockoutsModel::channelKnobLockout, Set1::channelKnobs, Change::channelKnobLockoutChanged},
    {&MixerLockoutsModel::masterKnobLockout, Set1::masterKnob, Change::masterKnobLockoutChanged},
    {&MixerLockoutsModel::advancedFunctionsLockout, Set2::advancedFunctions, Change::advancedFunctionsLockoutChanged},
}};

bool holds(const Mixer::Lockout& lockout, const std::variant<Set1, Set2>& bit)
{
    // The variant's type picks the set. A null result here means the flag belongs to the second
    // set, so the std::get below cannot throw.
    if (const Set1* first = std::get_if<Set1>(&bit))
        return lockout.set1.contains(*first);
    return lockout.set2.contains(std::get<Set2>(bit));
}

} // namespace

MixerLockoutsModel MixerLockoutsModel::from(const Mixer& mixer)
{
    MixerLockoutsModel model;
    for (const Field& field : fields)
        model.*field.value = holds(mixer.lockout, field.bit);
    return model;
}

// Works on its own copy of the lockout and touches only the flags in the table. A switch that is
// off clears its flag, so a lock can be lifted as well as set.
Mixer::Lockout MixerLockoutsModel::appliedTo(Mixer::Lockout lockout) const
{
    for (const Field& field : fields) {
        if (const Set1* first = std::get_if<Set1>(&field.bit))
            lockout.set1.setFlags(*first, this->*field.value);
        else
            lockout.set2.setFlags(std::get<Set2>(field.bit), this->*field.value);
    }
    return lockout;
}

MixerLockoutsModel::Diff MixerLockoutsModel::diffed(const MixerLockoutsModel& other) const
{
    Diff diff;
    for (const Field& field : fields) {
        // With the pan button and the master knob differing, the result is
        // panButtonLockoutChanged, then masterKnobLockoutChanged.
        if (this->*field.value != other.*field.value)
            diff.modelChange.push_back(field.change);
    }
    return diff;
}

} // namespace kestrow
