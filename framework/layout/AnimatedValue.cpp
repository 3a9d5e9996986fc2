/*
 * Supplies the shared monotonic clock for animations and the blending of two colours, channel by
 * channel.
 */
#include "layout/AnimatedValue.h"

namespace kestrow {

namespace {

class SteadyAnimationClock final : public AnimationClock {
public:
    std::chrono::nanoseconds now() const override { return std::chrono::steady_clock::now().time_since_epoch(); }
};

} // namespace

std::shared_ptr<const AnimationClock> steadyAnimationClock()
{
    // Created on the first call and shared from then on; the language makes that first call
    // thread-safe.
    static const auto clock = std::make_shared<const SteadyAnimationClock>();
    return clock;
}

QColor interpolate(const QColor& from, const QColor& to, qreal progress)
{
    // Converted first so both ends are blended as red, green, blue and alpha, even if given as
    // HSV.
    const QColor a = from.toRgb(), b = to.toRgb();
    return QColor::fromRgbF(static_cast<float>(interpolate(a.redF(), b.redF(), progress)),
                            static_cast<float>(interpolate(a.greenF(), b.greenF(), progress)),
                            static_cast<float>(interpolate(a.blueF(), b.blueF(), progress)),
                            static_cast<float>(interpolate(a.alphaF(), b.alphaF(), progress)));
}

} // namespace kestrow
