#pragma once

#include "viewmodel/SectionedDiff.h"

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

namespace kestrow::test {

// A sectioned list of small rows: sections keyed 0-7, rows named 100-123,
// each row showing 0, 1 or 2. Two random lists share many rows, often in
// other sections, and either may be empty.
struct SampleRow {
    int id = 0;
    int value = 0;
    friend bool operator==(const SampleRow&, const SampleRow&) = default;
};
using SampleValues = SectionedValues<int, SampleRow>;

inline SectionedDiff sampleDiff(const SampleValues& old, const SampleValues& now)
{
    return diffSectioned(old, now, [](const SampleRow& row) { return row.id; },
                         [](const SampleRow& a, const SampleRow& b) { return a.value == b.value; });
}

inline SampleValues randomSampleValues(std::mt19937& random)
{
    std::vector<int> keys(8);
    std::iota(keys.begin(), keys.end(), 0);
    std::shuffle(keys.begin(), keys.end(), random);
    keys.resize(std::uniform_int_distribution<std::size_t>(0, 5)(random));
    std::vector<int> ids(24);
    std::iota(ids.begin(), ids.end(), 100);
    std::shuffle(ids.begin(), ids.end(), random);
    SampleValues values;
    auto id = ids.begin();
    for (const int key : keys) {
        SampleValues::Section section{key, {}};
        const int rows = std::uniform_int_distribution<int>(0, 4)(random);
        for (int r = 0; r < rows; ++r)
            section.rows.push_back({*id++, std::uniform_int_distribution<int>(0, 2)(random)});
        values.sections.push_back(section);
    }
    return values;
}

} // namespace kestrow::test
