#pragma once

#include "viewmodel/IndexPath.h"

#include <optional>
#include <utility>
#include <vector>

namespace kestrow {

// A list shown in sections: each section a key and its rows, in order.
template <typename Key, typename Row>
struct SectionedValues {
    struct Section {
        Key key;
        std::vector<Row> rows;

        friend bool operator==(const Section&, const Section&) = default;
    };
    std::vector<Section> sections;

    int sectionCount() const { return static_cast<int>(sections.size()); }

    // The row at `path`; none outside the sections and rows held.
    const Row* at(IndexPath path) const
    {
        if (path.section < 0 || path.section >= sectionCount())
            return nullptr;
        const std::vector<Row>& rows = sections[std::size_t(path.section)].rows;
        if (path.row < 0 || path.row >= static_cast<int>(rows.size()))
            return nullptr;
        return &rows[std::size_t(path.row)];
    }
};

} // namespace kestrow
