/*
 * Replays a two-level diff by hand: random pairs of lists are diffed, the diff is applied to the
 * old list, and the outcome must equal the new one. The same rounds hold the number of section
 * moves to the fewest possible, worked out from the longest common subsequence of the shared keys.
 * A second test compares whole batches for small written-out changes. Starting positions in a diff
 * index the old list and target positions the finished new one, so nothing is shifted between
 * steps.
 */
#include "support/SectionedSamples.h"
#include "viewmodel/SectionedDiff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <set>

namespace kestrow::test {
namespace {

using Row = SampleRow;
using Values = SampleValues;

// What a table does with the batch: positions and order come from the old
// list and the diff; only inserted, moved and updated rows read the new list.
Values applied(const Values& old, const SectionedDiff& diff, const Values& now)
{
    const std::size_t count = now.sections.size();
    // An empty place is one that no inserted or moved section has claimed. Kept sections fill
    // these places afterwards, so insertions and moves have to be entered first.
    std::vector<std::optional<Values::Section>> sections(count);
    // Old index of the section now at each place; -1 marks an inserted one, whose rows came whole
    // from the new list and need no row changes.
    std::vector<int> origin(count, -1);
    for (const int s : diff.insertedSections)
        sections[std::size_t(s)] = now.sections[std::size_t(s)];
    // Old sections that are not simply kept in order. With the single move {1, 0} of two swapped
    // sections, place 0 gets old section 1, `gone` is {1}, and old section 0 falls into the free
    // place 1.
    std::set<int> gone(diff.deletedSections.begin(), diff.deletedSections.end());
    for (const SectionedDiff::Move& move : diff.movedSections) {
        sections[std::size_t(move.to)] = old.sections[std::size_t(move.from)];
        origin[std::size_t(move.to)] = move.from;
        gone.insert(move.from);
    }
    std::size_t slot = 0;
    for (int s = 0; s < old.sectionCount(); ++s) {
        if (gone.count(s))
            continue;
        while (slot < count && sections[slot])
            ++slot;
        // A fatal ASSERT cannot be used in a function that returns a value, so an explicit return
        // follows to avoid indexing past the end.
        EXPECT_LT(slot, count) << "more kept sections than places";
        if (slot >= count)
            return {};
        sections[slot] = old.sections[std::size_t(s)];
        origin[slot] = s;
    }
    const std::set<int> deletedSections(diff.deletedSections.begin(), diff.deletedSections.end());
    for (std::size_t j = 0; j < count; ++j) {
        const int from = origin[j];
        if (from < 0)
            continue;
        std::vector<Row> kept;
        const auto& oldRows = old.sections[std::size_t(from)].rows;
        for (int r = 0; r < static_cast<int>(oldRows.size()); ++r) {
            const IndexPath path{from, r};
            const bool deleted = std::count(diff.deletedRows.begin(), diff.deletedRows.end(), path) > 0;
            const bool movedAway = std::any_of(diff.movedRows.begin(), diff.movedRows.end(),
                                               [&](const auto& move) { return move.from == path; });
            if (!deleted && !movedAway)
                kept.push_back(oldRows[std::size_t(r)]);
        }
        std::vector<std::optional<Row>> rows;
        const auto place = [&](int row, Row value) {
            if (rows.size() <= std::size_t(row))
                rows.resize(std::size_t(row) + 1);
            rows[std::size_t(row)] = value;
        };
        for (const IndexPath& path : diff.insertedRows) {
            if (path.section == int(j))
                place(path.row, now.sections[j].rows[std::size_t(path.row)]);
        }
        // A moved row brings its value from the new list, so a value that changed on the way is
        // already right.
        for (const auto& move : diff.movedRows) {
            if (move.to.section == int(j))
                place(move.to.row, now.sections[j].rows[std::size_t(move.to.row)]);
        }
        // Room for placed and kept rows together: one row placed at 1 and two kept give a size of
        // 3, filled as kept, placed, kept. The larger size wins, so a row placed too far out
        // leaves a gap that is reported below.
        rows.resize(std::max(rows.size(), kept.size() + std::size_t(std::count_if(rows.begin(), rows.end(),
                                                                                   [](const auto& r) { return r.has_value(); }))));
        auto next = kept.begin();
        for (auto& row : rows) {
            if (!row && next != kept.end())
                row = *next++;
        }
        sections[j]->rows.clear();
        for (const auto& row : rows) {
            EXPECT_TRUE(row.has_value()) << "a gap in section " << j;
            sections[j]->rows.push_back(row.value_or(Row{}));
        }
        // Updates come last because `to.row` is a position in the finished row list.
        for (const auto& update : diff.updatedRows) {
            if (update.to.section != int(j))
                continue;
            EXPECT_EQ(update.from.section, from) << "an update stays in its section";
            sections[j]->rows[std::size_t(update.to.row)] = now.sections[j].rows[std::size_t(update.to.row)];
        }
    }
    Values result;
    for (auto& section : sections)
        result.sections.push_back(section.value_or(Values::Section{}));
    return result;
}

// The longest common subsequence, the brute-force way.
int commonRun(const std::vector<int>& a, const std::vector<int>& b)
{
    // best[i][j] is the length for the first i keys of `a` and the first j of `b`; the extra row
    // and column of zeros stand for an empty prefix.
    std::vector<std::vector<int>> best(a.size() + 1, std::vector<int>(b.size() + 1, 0));
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j)
            best[i][j] = a[i - 1] == b[j - 1] ? best[i - 1][j - 1] + 1 : std::max(best[i - 1][j], best[i][j - 1]);
    return best[a.size()][b.size()];
}

TEST(SectionedDiff, AppliedToTheOldListGivesTheNewOneWithNoNeedlessMoves)
{
    std::mt19937 random(12);
    for (int round = 0; round < 3000; ++round) {
        const Values old = randomSampleValues(random);
        const Values now = randomSampleValues(random);
        const SectionedDiff diff = sampleDiff(old, now);
        ASSERT_EQ(applied(old, diff, now).sections, now.sections) << "round " << round;

        std::vector<int> oldKeys, newKeys;
        for (const auto& section : old.sections)
            oldKeys.push_back(section.key);
        for (const auto& section : now.sections)
            newKeys.push_back(section.key);
        // Shared keys in the new order, and below in the old order. Their longest common run can
        // stay put and each other shared section needs one move: from 1, 2, 3 to 3, 1, 2 the run
        // is 1, 2, so exactly one move is expected.
        std::vector<int> common;
        for (const int key : newKeys) {
            if (std::count(oldKeys.begin(), oldKeys.end(), key))
                common.push_back(key);
        }
        std::vector<int> commonInOldOrder;
        for (const int key : oldKeys) {
            if (std::count(newKeys.begin(), newKeys.end(), key))
                commonInOldOrder.push_back(key);
        }
        EXPECT_EQ(diff.movedSections.size(), common.size() - std::size_t(commonRun(commonInOldOrder, common)));
        EXPECT_EQ(diff.deletedSections.size() + common.size(), oldKeys.size());
        EXPECT_EQ(diff.insertedSections.size() + common.size(), newKeys.size());
    }
}

TEST(SectionedDiff, NamedChangesOfSmallLists)
{
    const Values old{{{1, {{10, 0}, {11, 0}, {12, 0}}}, {2, {{20, 0}}}}};
    struct Case {
        const char* what;
        Values now;
        SectionedDiff expected;
    };
    // Paths are {section, row}. Row 12 sliding up when row 11 leaves is not a change of its own,
    // and row 20 in the replaced section is covered by the section's deletion and insertion, so
    // neither is listed.
    const Case cases[] = {
        {"identical", old, {}},
        {"value of a row", {{{1, {{10, 0}, {11, 5}, {12, 0}}}, {2, {{20, 0}}}}},
         {.updatedRows = {{{0, 1}, {0, 1}}}}},
        {"row to the other section", {{{1, {{10, 0}, {12, 0}}}, {2, {{20, 0}, {11, 0}}}}},
         {.movedRows = {{{0, 1}, {1, 1}}}}},
        {"sections swapped", {{{2, {{20, 0}}}, {1, {{10, 0}, {11, 0}, {12, 0}}}}},
         {.movedSections = {{1, 0}}}},
        {"section gone, one new", {{{1, {{10, 0}, {11, 0}, {12, 0}}}, {3, {{20, 0}}}}},
         {.deletedSections = {1}, .insertedSections = {1}}},
        {"row gone and one new", {{{1, {{10, 0}, {13, 0}, {12, 0}}}, {2, {{20, 0}}}}},
         {.deletedRows = {{0, 1}}, .insertedRows = {{0, 1}}}},
    };
    for (const Case& c : cases) {
        const SectionedDiff diff = sampleDiff(old, c.now);
        EXPECT_EQ(diff.deletedSections, c.expected.deletedSections) << c.what;
        EXPECT_EQ(diff.insertedSections, c.expected.insertedSections) << c.what;
        EXPECT_EQ(diff.movedSections, c.expected.movedSections) << c.what;
        EXPECT_EQ(diff.deletedRows, c.expected.deletedRows) << c.what;
        EXPECT_EQ(diff.insertedRows, c.expected.insertedRows) << c.what;
        EXPECT_EQ(diff.movedRows, c.expected.movedRows) << c.what;
        EXPECT_EQ(diff.updatedRows, c.expected.updatedRows) << c.what;
    }
}

} // namespace
} // namespace kestrow::test
