/*
 * Feeds diffs to a small concrete model and reads it back through the item-model interface, so the
 * checks see what a view would see. The random test keeps one model alive through thousands of
 * changes and, after each, compares its content, the log of Qt's model tester and the persistent
 * indexes taken before the change. The two smaller tests cover the extremes: a change of values
 * alone, which may not touch the structure, and a diff made for another list, which ends in a
 * reset.
 */
#include "viewmodel/SectionedItemModel.h"

#include "support/LogCapture.h"
#include "support/SectionedSamples.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

namespace kestrow::test {
namespace {

// Both levels answer to this role: a section with its key, a row with its id.
constexpr int idRole = Qt::UserRole;
constexpr int valueRole = Qt::UserRole + 1;

class SampleItemModel : public SectionedItemModel<int, SampleRow> {
protected:
    QVariant sectionData(const int& key, int role) const override
    {
        if (role == Qt::DisplayRole)
            return QStringLiteral("Section %1").arg(key);
        return role == idRole ? QVariant(key) : QVariant();
    }
    QVariant rowData(const SampleRow& row, int role) const override
    {
        switch (role) {
        case Qt::DisplayRole:
            return QStringLiteral("%1 shows %2").arg(row.id).arg(row.value);
        case idRole:
            return row.id;
        case valueRole:
            return row.value;
        default:
            return {};
        }
    }
};

// What a view sees, read through the item-model interface alone.
SampleValues seen(const QAbstractItemModel& model)
{
    SampleValues values;
    for (int s = 0; s < model.rowCount(); ++s) {
        const QModelIndex section = model.index(s, 0);
        SampleValues::Section shown{section.data(idRole).toInt(), {}};
        for (int r = 0; r < model.rowCount(section); ++r) {
            const QModelIndex row = model.index(r, 0, section);
            shown.rows.push_back({row.data(idRole).toInt(), row.data(valueRole).toInt()});
        }
        values.sections.push_back(shown);
    }
    return values;
}

// A few edits of `values`: the changes a live list sees between two reports.
SampleValues edited(SampleValues values, std::mt19937& random)
{
    // Gives 0 to count - 1, so `count` has to be at least 1; insertions pass size + 1 to allow the
    // place after the last element.
    const auto pick = [&](int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); };
    // Keys and row ids in use anywhere in the list. They are kept in step with each edit, so an
    // insertion that would repeat one is dropped.
    std::set<int> ids, keys;
    for (const auto& section : values.sections) {
        keys.insert(section.key);
        for (const SampleRow& row : section.rows)
            ids.insert(row.id);
    }
    for (int edit = pick(3) + 1; edit > 0; --edit) {
        auto& sections = values.sections;
        const int kind = pick(6);
        // With no section left, only adding one is possible; the other kinds pick from existing
        // sections.
        if (sections.empty() || kind == 0) {
            const int key = pick(8);
            if (!keys.insert(key).second)
                continue;
            sections.insert(sections.begin() + pick(int(sections.size()) + 1), {key, {}});
            continue;
        }
        auto& section = sections[std::size_t(pick(int(sections.size())))];
        if (kind == 1) {
            // The key and ids are released first, because after the erase `section` no longer
            // refers to the removed section.
            keys.erase(section.key);
            for (const SampleRow& row : section.rows)
                ids.erase(row.id);
            sections.erase(sections.begin() + (&section - sections.data()));
        } else if (kind == 2) {
            std::swap(section, sections[std::size_t(pick(int(sections.size())))]);
        } else if (kind == 3) {
            const int id = 100 + pick(30);
            if (ids.insert(id).second)
                section.rows.insert(section.rows.begin() + pick(int(section.rows.size()) + 1), {id, pick(3)});
        } else if (!section.rows.empty()) {
            const int r = pick(int(section.rows.size()));
            SampleRow row = section.rows[std::size_t(r)];
            section.rows.erase(section.rows.begin() + r);
            if (kind == 4) {
                ids.erase(row.id);
                continue;
            }
            // The row keeps its id and gets a new value and place, perhaps in the same section. It
            // is already out of the list, so a section that held it among 3 rows offers places 0
            // to 2.
            row.value = pick(3);
            auto& to = sections[std::size_t(pick(int(sections.size())))];
            to.rows.insert(to.rows.begin() + pick(int(to.rows.size()) + 1), row);
        }
    }
    return values;
}

std::set<int> keysOf(const SampleValues& values)
{
    std::set<int> keys;
    for (const auto& section : values.sections)
        keys.insert(section.key);
    return keys;
}

TEST(SectionedItemModel, ReplaysRandomChangesAsValidStepsAndEndsWithTheNewList)
{
    SampleItemModel model;
    LogCapture tester("qt.modeltest");
    // In this mode the tester logs a violation and goes on, so the captured log is what makes the
    // test fail. It has to be watching before the first change.
    QAbstractItemModelTester check(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    QSignalSpy resets(&model, &QAbstractItemModel::modelAboutToBeReset);
    std::mt19937 random(21);
    SampleValues shown;
    for (int round = 0; round < 4000; ++round) {
        // Odd rounds edit the list on show a little, even ones jump to a freshly drawn list.
        const SampleValues now = round % 2 ? edited(shown, random) : randomSampleValues(random);
        // Where each row and section stood, to see that persistent indexes follow them.
        std::map<int, QPersistentModelIndex> rows, sections;
        std::map<int, int> sectionOfRow;
        for (int s = 0; s < model.rowCount(); ++s) {
            const QModelIndex section = model.index(s, 0);
            // Stored as persistent indexes before the change, since the model can only carry along
            // indexes that exist when it moves or removes rows.
            sections[section.data(idRole).toInt()] = section;
            for (int r = 0; r < model.rowCount(section); ++r) {
                const QModelIndex row = model.index(r, 0, section);
                rows[row.data(idRole).toInt()] = row;
                sectionOfRow[row.data(idRole).toInt()] = section.data(idRole).toInt();
            }
        }

        // The diff has to start from what the model holds, which is why `shown` takes over `now`
        // at the end of each round.
        model.apply(sampleDiff(shown, now), now);

        ASSERT_EQ(seen(model).sections, now.sections) << "round " << round;
        ASSERT_EQ(model.sectionedValues().sections, now.sections) << "round " << round;
        ASSERT_EQ(tester.text(), QString()) << "round " << round;
        const std::set<int> oldKeys = keysOf(shown), newKeys = keysOf(now);
        for (const auto& [key, index] : sections) {
            // Valid exactly while the key survives: a moved section carried out as removal and
            // insertion would lose its index.
            ASSERT_EQ(index.isValid(), newKeys.count(key) == 1) << "round " << round << " section " << key;
            if (index.isValid()) {
                ASSERT_EQ(index.data(idRole).toInt(), key) << "round " << round;
            }
        }
        for (const auto& section : now.sections) {
            for (const SampleRow& row : section.rows) {
                const auto before = rows.find(row.id);
                // A row follows when both its old and its new section live on both sides.
                const bool follows = before != rows.end() && newKeys.count(sectionOfRow[row.id])
                    && oldKeys.count(section.key);
                if (follows) {
                    ASSERT_EQ(before->second.data(idRole).toInt(), row.id) << "round " << round;
                }
            }
        }
        shown = now;
    }
    EXPECT_EQ(resets.count(), 0);
}

TEST(SectionedItemModel, AChangeOfValuesOnlyIsReportedAsChangedDataAlone)
{
    SampleItemModel model;
    const SampleValues before{{{3, {{100, 0}, {101, 0}, {102, 0}, {103, 0}}}, {5, {{104, 0}}}}};
    model.apply(sampleDiff({}, before), before);
    const SampleValues levels{{{3, {{100, 1}, {101, 2}, {102, 0}, {103, 1}}}, {5, {{104, 0}}}}};

    // The spies are set up after the first list is in, so filling the model is not counted.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsAboutToBeInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsAboutToBeRemoved);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsAboutToBeMoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy layout(&model, &QAbstractItemModel::layoutAboutToBeChanged);
    model.apply(sampleDiff(before, levels), levels);

    for (const QSignalSpy* structural : {&inserted, &removed, &moved, &reset, &layout})
        EXPECT_EQ(structural->count(), 0);
    // Rows 0-1 as one run, row 3 alone; the unchanged rows are not named.
    ASSERT_EQ(changed.count(), 2);
    // A set, so the order of the two signals does not matter; their first two arguments are the
    // top-left and bottom-right indexes.
    std::set<std::pair<int, int>> runs;
    for (const QList<QVariant>& call : changed)
        runs.insert({call[0].toModelIndex().row(), call[1].toModelIndex().row()});
    EXPECT_EQ(runs, (std::set<std::pair<int, int>>{{0, 1}, {3, 3}}));
    EXPECT_EQ(seen(model).sections, levels.sections);
}

TEST(SectionedItemModel, ADiffThatDoesNotFitTheListShownIsShownAnewAndSaidSo)
{
    SampleItemModel model;
    const SampleValues shown{{{1, {{100, 0}}}}};
    model.resetTo(shown);
    const SampleValues now{{{2, {{101, 0}, {102, 0}}}}};
    LogCapture log("kestrow.viewmodel");
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // Made against a list of three sections the model never showed.
    model.apply(sampleDiff({{{7, {}}, {8, {}}, {9, {}}}}, now), now);

    // The diff deletes sections 0 to 2 while the model shows only section 0, so its steps cannot
    // be played. One reset to the list passed along replaces them.
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(seen(model).sections, now.sections);
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("did not fit")));
}

} // namespace
} // namespace kestrow::test
