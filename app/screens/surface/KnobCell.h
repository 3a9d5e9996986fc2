#pragma once

#include "screens/surface/KnobControlView.h"

#include <optional>

namespace kestrow {

// A knob cell that keeps the knob value it shows (a channel or the master
// knob, both with a 0-1 level): the user's turn changes that value, draws it
// at once and hands it on.
template <typename Knob>
class KnobCell : public KnobControlView {
public:
    using KnobControlView::KnobControlView;

protected:
    virtual void report(const Knob& knob, ContinuousChange change) = 0;

    std::optional<float> currentLevel() const override
    {
        return knob_ ? std::optional(knob_->level) : std::nullopt;
    }

    void turn(float level, ContinuousChange change) override
    {
        if (!knob_)
            return;
        if (knob_->level != level) {
            knob_->level = level;
            showLevel(level, false);
        }
        report(*knob_, change);
    }

    std::optional<Knob> knob_;
};

} // namespace kestrow
