#include "layout/KnobLayer.h"

namespace kestrow {

KnobLayer::KnobLayer(std::function<bool()> touchesOccurring, std::shared_ptr<const AnimationClock> clock, QObject* parent)
    : QObject(parent)
    , m_level(kDefaultLevel, std::move(clock))
    , m_touchesOccurring(std::move(touchesOccurring))
{
}

void KnobLayer::setLevel(qreal level, const AnimationTiming& timing)
{
    const qreal from = (!m_shown || m_touchesOccurring()) ? m_level.modelValue() : m_level.presentedValue();
    m_level.animate(from, level, timing);
    emit needsDisplay();
}

qreal KnobLayer::displayLevel()
{
    m_shown = true;
    return m_level.presentedValue();
}

} // namespace kestrow
