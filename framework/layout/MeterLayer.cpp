#include "layout/MeterLayer.h"

namespace kestrow {

MeterLayer::MeterLayer(std::shared_ptr<const AnimationClock> clock, QObject* parent)
    : QObject(parent)
    , m_verticalScale(1, clock)
    , m_startColor(color(HubMeterLedState::off), clock)
    , m_endColor(color(HubMeterLedState::off), clock)
{
}

void MeterLayer::animateMeter(const HubMeterLeds& led, const AnimationTiming& timing)
{
    // A layer never shown has nothing on screen to start from: it shows the new bar at once.
    const AnimationTiming applied = m_shown ? timing : AnimationTiming{};
    m_verticalScale.animate(m_verticalScale.presentedValue(), -heightRatio(led.state), applied);
    m_startColor.animate(m_startColor.presentedValue(), color(HubMeterLedState::off), applied);
    m_endColor.animate(m_endColor.presentedValue(), color(led.state), applied);
    emit needsDisplay();
}

bool MeterLayer::restsAt(const HubMeterLeds& led) const
{
    return m_shown && !m_verticalScale.isAnimating() && !m_startColor.isAnimating() && !m_endColor.isAnimating()
        && m_verticalScale.modelValue() == -heightRatio(led.state) && m_endColor.modelValue() == color(led.state);
}

MeterLayer::Presentation MeterLayer::presentation()
{
    m_shown = true;
    return {m_verticalScale.presentedValue(), m_startColor.presentedValue(), m_endColor.presentedValue()};
}

} // namespace kestrow
