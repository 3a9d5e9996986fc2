#pragma once

#include <compare>

namespace kestrow {

// A row of a sectioned list: section, then row, both from 0.
struct IndexPath {
    int section = 0;
    int row = 0;

    friend constexpr auto operator<=>(const IndexPath&, const IndexPath&) = default;
};

} // namespace kestrow
