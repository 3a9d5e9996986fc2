#pragma once

#include "model/MixerList.h"

#include <algorithm>
#include <vector>

// The session keeps its mixers and submixes as sets: members are told apart by
// their equality (a mixer's id, a submix's hash), and the order means nothing.
namespace kestrow::session_sets {

// Replaces the member equal to `value`, or adds `value`.
template <typename T>
void updateWith(std::vector<T>& set, const T& value)
{
    const auto found = std::find(set.begin(), set.end(), value);
    if (found != set.end())
        *found = value;
    else
        set.push_back(value);
}

// Adds `value` unless an equal member is held, which is kept as it is.
template <typename T>
bool insert(std::vector<T>& set, const T& value)
{
    if (std::find(set.begin(), set.end(), value) != set.end())
        return false;
    set.push_back(value);
    return true;
}

// Removes the member equal to `value`, if any.
template <typename T>
bool remove(std::vector<T>& set, const T& value)
{
    const auto found = std::find(set.begin(), set.end(), value);
    if (found == set.end())
        return false;
    set.erase(found);
    return true;
}

// The session's mixers, found by id.
inline void updateWith(MixerList& set, const Mixer& value)
{
    if (const std::optional<std::size_t> at = set.positionOf(value.id))
        set.replace(*at, value);
    else
        set.push_back(value);
}

} // namespace kestrow::session_sets
