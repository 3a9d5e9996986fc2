#pragma once

#include "viewmodel/SectionedValues.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kestrow {

// The changes that turn one sectioned list into another, in the form a table
// applies them in one batch: deletions name old positions, insertions new
// positions, moves go from an old to a new position, and updates name a row
// by its old and new position. Sections are matched by key and rows by
// identity (a row may move between sections); every row and section that is
// neither deleted, inserted nor moved keeps its relative order. A moved row is
// shown with its new value; a row that stays in place and shows something
// else is updated.
struct SectionedDiff {
    struct Move {
        int from = 0;
        int to = 0;
        friend bool operator==(const Move&, const Move&) = default;
    };
    struct RowMove {
        IndexPath from;
        IndexPath to;
        friend bool operator==(const RowMove&, const RowMove&) = default;
    };

    std::vector<int> deletedSections{};
    std::vector<int> insertedSections{};
    std::vector<Move> movedSections{};
    std::vector<IndexPath> deletedRows{};
    std::vector<IndexPath> insertedRows{};
    std::vector<RowMove> movedRows{};
    std::vector<RowMove> updatedRows{};   // same place after the batch, new value

    bool isEmpty() const
    {
        return deletedSections.empty() && insertedSections.empty() && movedSections.empty() && deletedRows.empty()
            && insertedRows.empty() && movedRows.empty() && updatedRows.empty();
    }
};

namespace sectioned_diff_detail {

// Marks the longest run of `positions` that is already in ascending order;
// everything else has to move. Positions are distinct.
inline std::vector<bool> longestAscendingRun(const std::vector<int>& positions)
{
    std::vector<int> tailIndex;                // tailIndex[k]: end of the best run of length k+1
    std::vector<int> previous(positions.size(), -1);
    for (int i = 0; i < static_cast<int>(positions.size()); ++i) {
        const auto place = std::lower_bound(tailIndex.begin(), tailIndex.end(), positions[std::size_t(i)],
                                            [&](int index, int value) { return positions[std::size_t(index)] < value; });
        if (place != tailIndex.begin())
            previous[std::size_t(i)] = *(place - 1);
        if (place == tailIndex.end())
            tailIndex.push_back(i);
        else
            *place = i;
    }
    std::vector<bool> kept(positions.size(), false);
    for (int i = tailIndex.empty() ? -1 : tailIndex.back(); i >= 0; i = previous[std::size_t(i)])
        kept[std::size_t(i)] = true;
    return kept;
}

} // namespace sectioned_diff_detail

// `identity(row)` names a row (unique across the whole list) and must be
// hashable; `sameValue(a, b)` tells whether a row shown needs no update.
// Section keys must be unique and hashable.
template <typename Key, typename Row, typename Identity, typename SameValue>
SectionedDiff diffSectioned(const SectionedValues<Key, Row>& old, const SectionedValues<Key, Row>& now,
                            Identity identity, SameValue sameValue)
{
    using sectioned_diff_detail::longestAscendingRun;
    SectionedDiff diff;

    std::unordered_map<Key, int> oldSectionOf;
    for (int s = 0; s < old.sectionCount(); ++s)
        oldSectionOf.emplace(old.sections[std::size_t(s)].key, s);
    // newToOld[s]: the old section that new section s continues, or -1 for an inserted one.
    std::vector<int> newToOld(now.sections.size(), -1);
    std::vector<bool> oldSurvives(old.sections.size(), false);
    std::vector<int> survivingOldPositions;
    std::vector<int> survivingNewSections;
    for (int s = 0; s < now.sectionCount(); ++s) {
        const auto found = oldSectionOf.find(now.sections[std::size_t(s)].key);
        if (found == oldSectionOf.end()) {
            diff.insertedSections.push_back(s);
            continue;
        }
        newToOld[std::size_t(s)] = found->second;
        oldSurvives[std::size_t(found->second)] = true;
        survivingOldPositions.push_back(found->second);
        survivingNewSections.push_back(s);
    }
    for (int s = 0; s < old.sectionCount(); ++s) {
        if (!oldSurvives[std::size_t(s)])
            diff.deletedSections.push_back(s);
    }
    const std::vector<bool> sectionKept = longestAscendingRun(survivingOldPositions);
    for (std::size_t i = 0; i < sectionKept.size(); ++i) {
        if (!sectionKept[i])
            diff.movedSections.push_back({survivingOldPositions[i], survivingNewSections[i]});
    }

    // Rows: where each identity stood in the old list.
    using Id = decltype(identity(std::declval<const Row&>()));
    std::unordered_map<Id, IndexPath> oldPlace;
    for (int s = 0; s < old.sectionCount(); ++s) {
        const auto& rows = old.sections[std::size_t(s)].rows;
        for (int r = 0; r < static_cast<int>(rows.size()); ++r)
            oldPlace.emplace(identity(rows[std::size_t(r)]), IndexPath{s, r});
    }
    // An old row stays alive when its identity lands in a section that is not
    // inserted and its own section is not deleted.
    std::vector<std::vector<bool>> oldRowAlive(old.sections.size());
    for (std::size_t s = 0; s < old.sections.size(); ++s)
        oldRowAlive[s].assign(old.sections[s].rows.size(), false);

    for (int s = 0; s < now.sectionCount(); ++s) {
        const auto& rows = now.sections[std::size_t(s)].rows;
        const int fromSection = newToOld[std::size_t(s)];
        if (fromSection < 0)
            continue;   // an inserted section brings its rows
        std::vector<int> sameSectionOldRows;
        std::vector<int> sameSectionNewRows;
        for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
            const auto found = oldPlace.find(identity(rows[std::size_t(r)]));
            if (found == oldPlace.end() || !oldSurvives[std::size_t(found->second.section)]) {
                diff.insertedRows.push_back({s, r});
                continue;
            }
            const IndexPath from = found->second;
            oldRowAlive[std::size_t(from.section)][std::size_t(from.row)] = true;
            if (from.section == fromSection) {
                sameSectionOldRows.push_back(from.row);
                sameSectionNewRows.push_back(r);
            } else {
                diff.movedRows.push_back({from, {s, r}});
            }
        }
        const std::vector<bool> rowKept = longestAscendingRun(sameSectionOldRows);
        for (std::size_t i = 0; i < rowKept.size(); ++i) {
            const SectionedDiff::RowMove move{{fromSection, sameSectionOldRows[i]}, {s, sameSectionNewRows[i]}};
            if (!rowKept[i]) {
                diff.movedRows.push_back(move);
            } else if (!sameValue(old.sections[std::size_t(fromSection)].rows[std::size_t(move.from.row)],
                                  rows[std::size_t(move.to.row)])) {
                diff.updatedRows.push_back(move);
            }
        }
    }
    for (int s = 0; s < old.sectionCount(); ++s) {
        if (!oldSurvives[std::size_t(s)])
            continue;   // a deleted section takes its rows along
        for (int r = 0; r < static_cast<int>(oldRowAlive[std::size_t(s)].size()); ++r) {
            if (!oldRowAlive[std::size_t(s)][std::size_t(r)])
                diff.deletedRows.push_back({s, r});
        }
    }
    std::sort(diff.movedRows.begin(), diff.movedRows.end(),
              [](const auto& a, const auto& b) { return a.to < b.to; });
    return diff;
}

} // namespace kestrow
