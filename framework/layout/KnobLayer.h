#pragma once

#include "layout/AnimatedValue.h"

#include <QObject>

#include <functional>

namespace kestrow {

// The position of a knob on the 0-255 scale, animated. A change animates from
// the value on screen, so a level reported by the mixer continues from where
// the knob is shown; while the user is operating a control it animates from
// the model value instead. A knob that has never been shown animates from
// its model value. The widget that owns it paints displayLevel() on
// needsDisplay().
class KnobLayer : public QObject {
    Q_OBJECT
public:
    static constexpr qreal kDefaultLevel = 0;

    // touchesOccurring: whether the user is operating a control right now (the
    // coordinator's user-interaction flag in the program).
    explicit KnobLayer(std::function<bool()> touchesOccurring,
                       std::shared_ptr<const AnimationClock> clock = steadyAnimationClock(), QObject* parent = nullptr);

    [[nodiscard]] qreal level() const { return level_.modelValue(); }
    void setLevel(qreal level, const AnimationTiming& timing = {});

    // The level to draw now; from the first call on, the layer counts as shown.
    [[nodiscard]] qreal displayLevel();
    [[nodiscard]] bool isAnimating() const { return level_.isAnimating(); }

signals:
    void needsDisplay();

private:
    AnimatedValue<qreal> level_;
    std::function<bool()> touchesOccurring_;
    bool shown_ = false;
};

} // namespace kestrow
