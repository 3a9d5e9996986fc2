#pragma once

#include "viewmodel/SectionedDiff.h"

#include <functional>
#include <utility>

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
        if (!diff.isEmpty() && apply_)
            apply_(diff);
    }

private:
    Identity identity_;
    SameValue sameValue_;
    Apply apply_;
    Values shown_;
};

} // namespace kestrow
