/*
 * Picks where a knob's animation starts at each level change, depending on whether displayLevel()
 * has run yet.
 */
#include "layout/KnobLayer.h"

namespace kestrow {

KnobLayer::KnobLayer(std::function<bool()> touchesOccurring, std::shared_ptr<const AnimationClock> clock, QObject* parent)
    : QObject(parent)
    , level_(kDefaultLevel, std::move(clock))
    , touchesOccurring_(std::move(touchesOccurring))
{
}

void KnobLayer::setLevel(qreal level, const AnimationTiming& timing)
{
    // Once the layer is shown, touchesOccurring_ must hold a target: calling an empty
    // std::function throws.
    const qreal from = (!shown_ || touchesOccurring_()) ? level_.modelValue() : level_.presentedValue();
    level_.animate(from, level, timing);
    emit needsDisplay();
}

qreal KnobLayer::displayLevel()
{
    shown_ = true;
    return level_.presentedValue();
}

} // namespace kestrow
