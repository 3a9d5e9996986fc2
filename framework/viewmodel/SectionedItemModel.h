#pragma once

#include "viewmodel/SectionedDiff.h"
#include "viewmodel/SectionedValues.h"

#include <QAbstractItemModel>
#include <QLoggingCategory>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace kestrow {

// "kestrow.viewmodel": list changes that did not fit a list shown.
Q_DECLARE_LOGGING_CATEGORY(sectionedItemModelLog)

// A Qt item model over a sectioned list: each section is a top-level row and
// its rows are that row's children, in one column. apply() replays a sectioned
// diff as steps that are each valid when made (deletions from the last
// position down, sections into place, insertions from the first position up,
// moves by current index, then dataChanged for what shows something else), so
// views and persistent indexes follow and a level report never resets the list.
//
// A screen derives from it and says what a section and a row show, per role.
template <typename Key, typename Row>
class SectionedItemModel : public QAbstractItemModel {
public:
    using Values = SectionedValues<Key, Row>;

    explicit SectionedItemModel(QObject* parent = nullptr) : QAbstractItemModel(parent) {}

    // The list as the model shows it now.
    Values sectionedValues() const
    {
        Values values;
        for (const Node& node : nodes_) {
            typename Values::Section section{node.key, {}};
            for (const Slot& slot : node.rows)
                section.rows.push_back(slot.value);
            values.sections.push_back(std::move(section));
        }
        return values;
    }

    // Shows `values` with one reset: for a model that did not follow the list so far.
    void resetTo(const Values& values)
    {
        beginResetModel();
        nodes_.clear();
        for (const auto& section : values.sections)
            nodes_.push_back(makeNode(section));
        endResetModel();
    }

    // Replays `diff`, made from the list shown to `now`. A diff that does not
    // fit the list shown is taken as a reset, and said so.
    void apply(const SectionedDiff& diff, const Values& now)
    {
        if (updatesInPlace(diff, now))
            return;
        markOldPlaces();
        std::optional<Plan> plan = planOf(diff, now);
        if (!plan) {
            qCWarning(sectionedItemModelLog) << "A list change did not fit the list shown; shown anew";
            resetTo(now);
            return;
        }
        deleteRows(diff);
        deleteSections(diff);
        arrangeSections(*plan);
        insertSections(*plan, now);
        bringRowsAcrossSections(*plan);
        for (int s = 0; s < now.sectionCount(); ++s)
            arrangeRows(*plan, s, now);
        if (!matches(*plan, now)) {
            qCWarning(sectionedItemModelLog) << "A list change ended apart from the list; shown anew";
            resetTo(now);
            return;
        }
        takeValues(*plan, diff, now);
    }

    // The table position of a row's index; none for a section's index.
    std::optional<IndexPath> indexPath(const QModelIndex& index) const
    {
        if (!index.isValid() || index.model() != this || index.internalId() == topLevel)
            return std::nullopt;
        const int section = sectionOfToken(index.internalId());
        if (section < 0)
            return std::nullopt;
        return IndexPath{section, index.row()};
    }

    QModelIndex indexOf(IndexPath path) const
    {
        if (path.section < 0 || path.section >= sectionCount() || path.row < 0
            || path.row >= int(nodes_[std::size_t(path.section)].rows.size()))
            return {};
        return createIndex(path.row, 0, nodes_[std::size_t(path.section)].token);
    }

    QModelIndex sectionIndex(int section) const
    {
        return section >= 0 && section < sectionCount() ? createIndex(section, 0, topLevel) : QModelIndex();
    }

    const Row* rowAt(const QModelIndex& index) const
    {
        const std::optional<IndexPath> path = indexPath(index);
        if (!path || path->row < 0 || path->row >= int(nodes_[std::size_t(path->section)].rows.size()))
            return nullptr;
        return &nodes_[std::size_t(path->section)].rows[std::size_t(path->row)].value;
    }

    const Key* sectionKeyAt(const QModelIndex& index) const
    {
        if (!index.isValid() || index.model() != this || index.internalId() != topLevel || index.row() >= sectionCount())
            return nullptr;
        return &nodes_[std::size_t(index.row())].key;
    }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override
    {
        if (!hasIndex(row, column, parent))
            return {};
        if (!parent.isValid())
            return createIndex(row, column, topLevel);
        return createIndex(row, column, nodes_[std::size_t(parent.row())].token);
    }

    QModelIndex parent(const QModelIndex& child) const override
    {
        if (!child.isValid() || child.internalId() == topLevel)
            return {};
        return sectionIndex(sectionOfToken(child.internalId()));
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        if (!parent.isValid())
            return sectionCount();
        if (parent.column() != 0 || parent.internalId() != topLevel || parent.row() >= sectionCount())
            return 0;
        return int(nodes_[std::size_t(parent.row())].rows.size());
    }

    int columnCount(const QModelIndex& = {}) const override { return 1; }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid))
            return {};
        if (const Key* key = sectionKeyAt(index))
            return sectionData(*key, role);
        if (const Row* row = rowAt(index))
            return rowData(*row, role);
        return {};
    }

protected:
    virtual QVariant sectionData(const Key& key, int role) const = 0;
    virtual QVariant rowData(const Row& row, int role) const = 0;

private:
    static constexpr quintptr topLevel = 0;

    struct Slot {
        Row value;
        std::optional<IndexPath> oldPlace;   // none for a row the current change brought
    };
    struct Node {
        quintptr token;                      // a child index's internal id, for as long as the section lives
        Key key;
        int oldSection;                      // -1 for a section the current change brought
        std::vector<Slot> rows;
    };
    enum class RowKind { kept, moved, inserted };
    // Per section of the new list: where it stood, and per row where it stood and how it gets there.
    struct Plan {
        std::vector<int> oldSection;                                  // -1: inserted
        std::vector<bool> sectionMoved;
        std::vector<std::vector<std::optional<IndexPath>>> oldPlace;  // none: inserted
        std::vector<std::vector<RowKind>> kind;
    };

    int sectionCount() const { return int(nodes_.size()); }

    // Every section and row as the diff names it before the change.
    void markOldPlaces()
    {
        for (int s = 0; s < sectionCount(); ++s) {
            Node& node = nodes_[std::size_t(s)];
            node.oldSection = s;
            for (std::size_t r = 0; r < node.rows.size(); ++r)
                node.rows[r].oldPlace = IndexPath{s, int(r)};
        }
    }

    Node makeNode(const typename Values::Section& section)
    {
        Node node{nextToken_++, section.key, -1, {}};
        for (const Row& row : section.rows)
            node.rows.push_back({row, std::nullopt});
        return node;
    }

    int sectionOfToken(quintptr token) const
    {
        for (int s = 0; s < sectionCount(); ++s) {
            if (nodes_[std::size_t(s)].token == token)
                return s;
        }
        return -1;
    }

    int rowWithOldPlace(int section, IndexPath oldPlace) const
    {
        const std::vector<Slot>& rows = nodes_[std::size_t(section)].rows;
        for (int r = 0; r < int(rows.size()); ++r) {
            if (rows[std::size_t(r)].oldPlace == oldPlace)
                return r;
        }
        return -1;
    }

    // Fills the places still unknown (`unknown`), in order, with `kept` in order;
    // false when the two counts differ.
    template <typename T>
    static bool fillInOrder(std::vector<T>& places, const T& unknown, const std::vector<T>& kept)
    {
        auto next = kept.begin();
        for (T& place : places) {
            if (place != unknown)
                continue;
            if (next == kept.end())
                return false;
            place = *next++;
        }
        return next == kept.end();
    }

    std::optional<Plan> planOf(const SectionedDiff& diff, const Values& now) const
    {
        const int oldCount = sectionCount();
        const int newCount = now.sectionCount();
        const auto oldSectionOk = [&](int s) { return s >= 0 && s < oldCount; };
        const auto newSectionOk = [&](int s) { return s >= 0 && s < newCount; };
        Plan plan;
        constexpr int unknown = -2;
        plan.oldSection.assign(std::size_t(newCount), unknown);
        plan.sectionMoved.assign(std::size_t(newCount), false);
        const std::set<int> deleted(diff.deletedSections.begin(), diff.deletedSections.end());
        std::set<int> movedFrom;
        for (const int s : diff.insertedSections) {
            if (!newSectionOk(s))
                return std::nullopt;
            plan.oldSection[std::size_t(s)] = -1;
        }
        for (const SectionedDiff::Move& move : diff.movedSections) {
            if (!oldSectionOk(move.from) || !newSectionOk(move.to) || deleted.count(move.from))
                return std::nullopt;
            plan.oldSection[std::size_t(move.to)] = move.from;
            plan.sectionMoved[std::size_t(move.to)] = true;
            movedFrom.insert(move.from);
        }
        std::vector<int> keptSections;
        for (int s = 0; s < oldCount; ++s) {
            if (!deleted.count(s) && !movedFrom.count(s))
                keptSections.push_back(s);
        }
        if (!fillInOrder(plan.oldSection, unknown, keptSections))
            return std::nullopt;
        for (const int s : deleted) {
            if (!oldSectionOk(s))
                return std::nullopt;
        }

        std::vector<std::set<int>> rowsLeaving(static_cast<std::size_t>(oldCount));
        for (const IndexPath& path : diff.deletedRows) {
            if (!oldSectionOk(path.section) || deleted.count(path.section) || path.row < 0
                || path.row >= int(nodes_[std::size_t(path.section)].rows.size()))
                return std::nullopt;
            rowsLeaving[std::size_t(path.section)].insert(path.row);
        }
        plan.oldPlace.resize(std::size_t(newCount));
        plan.kind.resize(std::size_t(newCount));
        const std::optional<IndexPath> unknownPlace = IndexPath{-1, -1};
        for (int s = 0; s < newCount; ++s) {
            const std::size_t rows = now.sections[std::size_t(s)].rows.size();
            plan.oldPlace[std::size_t(s)].assign(rows, plan.oldSection[std::size_t(s)] < 0 ? std::nullopt : unknownPlace);
            plan.kind[std::size_t(s)].assign(rows, plan.oldSection[std::size_t(s)] < 0 ? RowKind::inserted : RowKind::kept);
        }
        const auto newRowOk = [&](IndexPath path) {
            return newSectionOk(path.section) && plan.oldSection[std::size_t(path.section)] >= 0 && path.row >= 0
                && path.row < int(now.sections[std::size_t(path.section)].rows.size());
        };
        for (const IndexPath& path : diff.insertedRows) {
            if (!newRowOk(path))
                return std::nullopt;
            plan.oldPlace[std::size_t(path.section)][std::size_t(path.row)] = std::nullopt;
            plan.kind[std::size_t(path.section)][std::size_t(path.row)] = RowKind::inserted;
        }
        for (const SectionedDiff::RowMove& move : diff.movedRows) {
            if (!newRowOk(move.to) || !oldSectionOk(move.from.section) || deleted.count(move.from.section)
                || move.from.row < 0 || move.from.row >= int(nodes_[std::size_t(move.from.section)].rows.size())
                || !rowsLeaving[std::size_t(move.from.section)].insert(move.from.row).second)
                return std::nullopt;
            plan.oldPlace[std::size_t(move.to.section)][std::size_t(move.to.row)] = move.from;
            plan.kind[std::size_t(move.to.section)][std::size_t(move.to.row)] = RowKind::moved;
        }
        for (const SectionedDiff::RowMove& update : diff.updatedRows) {
            if (!newRowOk(update.to))
                return std::nullopt;
        }
        for (int s = 0; s < newCount; ++s) {
            const int from = plan.oldSection[std::size_t(s)];
            if (from < 0)
                continue;
            std::vector<std::optional<IndexPath>> keptRows;
            for (int r = 0; r < int(nodes_[std::size_t(from)].rows.size()); ++r) {
                if (!rowsLeaving[std::size_t(from)].count(r))
                    keptRows.push_back(IndexPath{from, r});
            }
            if (!fillInOrder(plan.oldPlace[std::size_t(s)], unknownPlace, keptRows))
                return std::nullopt;
        }
        return plan;
    }

    // Runs of consecutive numbers, from the last run down.
    static std::vector<std::pair<int, int>> runsDescending(std::vector<int> positions)
    {
        std::sort(positions.begin(), positions.end(), std::greater<>());
        std::vector<std::pair<int, int>> runs;   // first, last
        for (const int position : positions) {
            if (!runs.empty() && runs.back().first == position + 1)
                runs.back().first = position;
            else
                runs.push_back({position, position});
        }
        return runs;
    }

    void deleteRows(const SectionedDiff& diff)
    {
        for (int s = sectionCount() - 1; s >= 0; --s) {
            std::vector<int> rows;
            for (const IndexPath& path : diff.deletedRows) {
                if (path.section == s)
                    rows.push_back(path.row);
            }
            for (const auto& [first, last] : runsDescending(rows)) {
                std::vector<Slot>& shown = nodes_[std::size_t(s)].rows;
                beginRemoveRows(sectionIndex(s), first, last);
                shown.erase(shown.begin() + first, shown.begin() + last + 1);
                endRemoveRows();
            }
        }
    }

    void deleteSections(const SectionedDiff& diff)
    {
        for (const auto& [first, last] : runsDescending(diff.deletedSections)) {
            beginRemoveRows({}, first, last);
            nodes_.erase(nodes_.begin() + first, nodes_.begin() + last + 1);
            endRemoveRows();
        }
    }

    // Moves `from` to just after position `after` (-1: to the front) under
    // `parent`; gives where it landed.
    int moveAfter(const QModelIndex& parent, int from, int after, auto&& items)
    {
        if (from == after + 1)
            return from;
        [[maybe_unused]] const bool valid = beginMoveRows(parent, from, from, parent, after + 1);
        Q_ASSERT(valid);
        auto item = std::move(items[std::size_t(from)]);
        items.erase(items.begin() + from);
        const int to = from > after ? after + 1 : after;
        items.insert(items.begin() + to, std::move(item));
        endMoveRows();
        return to;
    }

    // The surviving sections are in their old order; each moved one goes
    // right after the one before it in the new order.
    void arrangeSections(const Plan& plan)
    {
        int previous = -1;
        for (std::size_t s = 0; s < plan.oldSection.size(); ++s) {
            const int from = plan.oldSection[s];
            if (from < 0)
                continue;
            int at = 0;
            while (nodes_[std::size_t(at)].oldSection != from)
                ++at;
            previous = plan.sectionMoved[s] ? moveAfter(QModelIndex(), at, previous, nodes_) : at;
        }
    }

    // The surviving sections stand in their new order, so each run of new
    // ones goes in at its own place, from the first up; they bring their rows.
    void insertSections(const Plan& plan, const Values& now)
    {
        for (int s = 0; s < int(plan.oldSection.size());) {
            if (plan.oldSection[std::size_t(s)] >= 0) {
                ++s;
                continue;
            }
            int last = s;
            while (last + 1 < int(plan.oldSection.size()) && plan.oldSection[std::size_t(last + 1)] < 0)
                ++last;
            beginInsertRows({}, s, last);
            for (int i = s; i <= last; ++i)
                nodes_.insert(nodes_.begin() + i, makeNode(now.sections[std::size_t(i)]));
            endInsertRows();
            s = last + 1;
        }
    }

    // Rows that change section go to the end of their new section first, in
    // their new order; arrangeRows() then puts them in place.
    void bringRowsAcrossSections(const Plan& plan)
    {
        for (int s = 0; s < sectionCount(); ++s) {
            const int from = plan.oldSection[std::size_t(s)];
            for (std::size_t r = 0; from >= 0 && r < plan.kind[std::size_t(s)].size(); ++r) {
                const std::optional<IndexPath> oldPlace = plan.oldPlace[std::size_t(s)][r];
                if (plan.kind[std::size_t(s)][r] != RowKind::moved || oldPlace->section == from)
                    continue;
                int at = -1;
                int section = 0;
                for (; section < sectionCount() && at < 0; ++section)
                    at = rowWithOldPlace(section, *oldPlace);
                --section;
                std::vector<Slot>& target = nodes_[std::size_t(s)].rows;
                const int end = int(target.size());
                Q_ASSERT(at >= 0);
                [[maybe_unused]] const bool valid = beginMoveRows(sectionIndex(section), at, at, sectionIndex(s), end);
                Q_ASSERT(valid);
                Slot slot = std::move(nodes_[std::size_t(section)].rows[std::size_t(at)]);
                nodes_[std::size_t(section)].rows.erase(nodes_[std::size_t(section)].rows.begin() + at);
                target.push_back(std::move(slot));
                endMoveRows();
            }
        }
    }

    // Kept rows already stand in their new order; every moved row goes right
    // after the row before it in the new order, and new rows go in there too.
    void arrangeRows(const Plan& plan, int s, const Values& now)
    {
        if (plan.oldSection[std::size_t(s)] < 0)
            return;
        const std::vector<RowKind>& kinds = plan.kind[std::size_t(s)];
        const QModelIndex parent = sectionIndex(s);
        int previous = -1;
        for (int r = 0; r < int(kinds.size());) {
            if (kinds[std::size_t(r)] == RowKind::inserted) {
                int last = r;
                while (last + 1 < int(kinds.size()) && kinds[std::size_t(last + 1)] == RowKind::inserted)
                    ++last;
                const int at = previous + 1;
                beginInsertRows(parent, at, at + last - r);
                std::vector<Slot>& shown = nodes_[std::size_t(s)].rows;
                const std::vector<Row>& rows = now.sections[std::size_t(s)].rows;
                for (int i = r; i <= last; ++i)
                    shown.insert(shown.begin() + at + (i - r), Slot{rows[std::size_t(i)], std::nullopt});
                endInsertRows();
                previous = at + last - r;
                r = last + 1;
                continue;
            }
            const int at = rowWithOldPlace(s, *plan.oldPlace[std::size_t(s)][std::size_t(r)]);
            previous = kinds[std::size_t(r)] == RowKind::moved ? moveAfter(parent, at, previous, nodes_[std::size_t(s)].rows) : at;
            ++r;
        }
    }

    bool matches(const Plan& plan, const Values& now) const
    {
        if (sectionCount() != now.sectionCount())
            return false;
        for (int s = 0; s < sectionCount(); ++s) {
            const Node& node = nodes_[std::size_t(s)];
            if (node.oldSection != plan.oldSection[std::size_t(s)]
                || node.rows.size() != now.sections[std::size_t(s)].rows.size())
                return false;
            for (std::size_t r = 0; r < node.rows.size(); ++r) {
                if (node.rows[r].oldPlace != plan.oldPlace[std::size_t(s)][r])
                    return false;
            }
        }
        return true;
    }

    // A diff of rows that only show something new where they stand: their
    // new values and dataChanged, costing those rows alone. False, with
    // nothing done, for any other diff.
    bool updatesInPlace(const SectionedDiff& diff, const Values& now)
    {
        if (diff.updatedRows.empty() || !diff.deletedSections.empty() || !diff.insertedSections.empty()
            || !diff.movedSections.empty() || !diff.deletedRows.empty() || !diff.insertedRows.empty()
            || !diff.movedRows.empty() || now.sectionCount() != sectionCount())
            return false;
        for (const SectionedDiff::RowMove& update : diff.updatedRows) {
            const IndexPath at = update.to;
            if (update.from != at || at.row < 0 || !now.at(at) || at.row >= int(nodes_[std::size_t(at.section)].rows.size())
                || now.sections[std::size_t(at.section)].rows.size() != nodes_[std::size_t(at.section)].rows.size())
                return false;
        }
        std::vector<std::set<int>> changed(static_cast<std::size_t>(sectionCount()));
        for (const SectionedDiff::RowMove& update : diff.updatedRows) {
            const IndexPath at = update.to;
            nodes_[std::size_t(at.section)].rows[std::size_t(at.row)].value = *now.at(at);
            changed[std::size_t(at.section)].insert(at.row);
        }
        announceChanged(changed);
        return true;
    }

    // The new values everywhere; dataChanged for the rows updated or moved.
    void takeValues(const Plan& plan, const SectionedDiff& diff, const Values& now)
    {
        std::vector<std::set<int>> changed(static_cast<std::size_t>(sectionCount()));
        for (int s = 0; s < sectionCount(); ++s) {
            Node& node = nodes_[std::size_t(s)];
            node.key = now.sections[std::size_t(s)].key;
            for (std::size_t r = 0; r < node.rows.size(); ++r) {
                node.rows[r].value = now.sections[std::size_t(s)].rows[r];
                if (plan.kind[std::size_t(s)][r] == RowKind::moved)
                    changed[std::size_t(s)].insert(int(r));
            }
        }
        for (const SectionedDiff::RowMove& update : diff.updatedRows)
            changed[std::size_t(update.to.section)].insert(update.to.row);
        announceChanged(changed);
    }

    // dataChanged for each run of changed rows, per section.
    void announceChanged(const std::vector<std::set<int>>& changed)
    {
        for (int s = 0; s < sectionCount(); ++s) {
            const std::vector<int> rows(changed[std::size_t(s)].begin(), changed[std::size_t(s)].end());
            for (const auto& [first, last] : runsDescending(rows))
                emit dataChanged(indexOf({s, first}), indexOf({s, last}));
        }
    }

    std::vector<Node> nodes_;
    quintptr nextToken_ = topLevel + 1;
};

} // namespace kestrow
