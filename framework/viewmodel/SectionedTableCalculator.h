#pragma once

#include "viewmodel/SectionedDiff.h"

#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kestrow {

// What a sectioned table shows: give it the next sectioned values and it
// hands the table the batch of changes from what it showed before.
template <typename Key, typename Row>
class SectionedTableCalculator {
public:
    using Values = SectionedValues<Key, Row>;
    using Identity = std::function<std::size_t(const Row&)>;
    using SameValue = std::function<bool(const Row&, const Row&)>;
    using Apply = std::function<void(const SectionedDiff&)>;

    SectionedTableCalculator(Identity identity, SameValue sameValue, Apply apply)
        : identity_(std::move(identity)), sameValue_(std::move(sameValue)), apply_(std::move(apply)) {}

    const Values& sectionedValues() const { return shown_; }

    void setSectionedValues(Values values)
    {
        const SectionedDiff diff = diffSectioned(shown_, values, identity_, sameValue_);
        shown_ = std::move(values);
        places_.clear();
        for (int s = 0; s < shown_.sectionCount(); ++s) {
            const auto& rows = shown_.sections[std::size_t(s)].rows;
            for (int r = 0; r < static_cast<int>(rows.size()); ++r)
                places_.emplace(identity_(rows[std::size_t(r)]), IndexPath{s, r});
        }
        if (!diff.isEmpty() && apply_)
            apply_(diff);
    }

    // Gives rows shown (matched by identity) new values where they stand; the
    // table hears only of those that show something else, and rows it does
    // not show are left out. Costs the rows given, not the list.
    void replaceRows(const std::vector<Row>& rows)
    {
        SectionedDiff diff;
        for (const Row& row : rows) {
            const auto found = places_.find(identity_(row));
            if (found == places_.end())
                continue;
            const IndexPath place = found->second;
            Row& shown = shown_.sections[std::size_t(place.section)].rows[std::size_t(place.row)];
            if (!sameValue_(shown, row))
                diff.updatedRows.push_back({place, place});
            shown = row;
        }
        if (!diff.isEmpty() && apply_)
            apply_(diff);
    }

private:
    Identity identity_;
    SameValue sameValue_;
    Apply apply_;
    Values shown_;
    std::unordered_map<std::size_t, IndexPath> places_;   // identity -> where shown
};

} // namespace kestrow
