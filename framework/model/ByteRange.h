#pragma once

namespace kestrow {

// A closed run of byte positions in a packet payload, both ends included.
struct ByteRange {
    int first = 0;
    int last = 0;

    constexpr bool contains(int position) const { return position >= first && position <= last; }
    constexpr int count() const { return last - first + 1; }

    friend constexpr bool operator==(const ByteRange&, const ByteRange&) = default;
};

} // namespace kestrow
