/*
 * Drives a meter bar's scale and gradient as three animations started together with one timing.
 * presentation() feeds the painter and marks the layer shown, which decides whether the next
 * change is animated.
 */
#include "layout/MeterLayer.h"

namespace kestrow {

MeterLayer::MeterLayer(std::shared_ptr<const AnimationClock> clock, QObject* parent)
    : QObject(parent)
    , verticalScale_(1, clock)
    , startColor_(color(HubMeterLedState::off), clock)
    , endColor_(color(HubMeterLedState::off), clock)
{
}

void MeterLayer::animateMeter(const HubMeterLeds& led, const AnimationTiming& timing)
{
    // A layer never shown has nothing on screen to start from: it shows the new bar at once.
    const AnimationTiming applied = shown_ ? timing : AnimationTiming{};
    // The minus sign flips the bar: a height ratio of 0.5 gives a scale of -0.5.
    verticalScale_.animate(verticalScale_.presentedValue(), -heightRatio(led.state), applied);
    startColor_.animate(startColor_.presentedValue(), color(HubMeterLedState::off), applied);
    endColor_.animate(endColor_.presentedValue(), color(led.state), applied);
    emit needsDisplay();
}

bool MeterLayer::restsAt(const HubMeterLeds& led) const
{
    // The start colour's target needs no comparison, since it is the colour of off in every state.
    return shown_ && !verticalScale_.isAnimating() && !startColor_.isAnimating() && !endColor_.isAnimating()
        && verticalScale_.modelValue() == -heightRatio(led.state) && endColor_.modelValue() == color(led.state);
}

MeterLayer::Presentation MeterLayer::presentation()
{
    shown_ = true;
    return {verticalScale_.presentedValue(), startColor_.presentedValue(), endColor_.presentedValue()};
}

} // namespace kestrow
