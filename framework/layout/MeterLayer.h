#pragma once

#include "layout/AnimatedValue.h"
#include "model/Hub.h"

#include <QObject>

namespace kestrow {

// One bar of a hub's input level meter, told the state of one meter light:
// the bar's height is the state's height ratio of the full height, flipped so
// that it grows from the bottom, and its gradient runs from the colour of
// off to the colour of the state. Both change from what is on screen.
class MeterLayer : public QObject {
    Q_OBJECT
public:
    explicit MeterLayer(std::shared_ptr<const AnimationClock> clock = steadyAnimationClock(), QObject* parent = nullptr);

    // The timing is the caller's, as for every animated value.
    void animateMeter(const HubMeterLeds& led, const AnimationTiming& timing = {});

    // Vertical scale of the bar: 1 before the first light, then minus the
    // state's height ratio.
    [[nodiscard]] qreal verticalScale() const { return verticalScale_.modelValue(); }
    [[nodiscard]] QColor startColor() const { return startColor_.modelValue(); }
    [[nodiscard]] QColor endColor() const { return endColor_.modelValue(); }
    // True while the bar stands still showing `led`: told it again, nothing on screen would move.
    [[nodiscard]] bool restsAt(const HubMeterLeds& led) const;

    struct Presentation {
        qreal verticalScale;
        QColor startColor;
        QColor endColor;
    };
    // What to draw now; from the first call on, the layer counts as shown.
    [[nodiscard]] Presentation presentation();

signals:
    void needsDisplay();

private:
    AnimatedValue<qreal> verticalScale_;
    AnimatedValue<QColor> startColor_;
    AnimatedValue<QColor> endColor_;
    bool shown_ = false;
};

} // namespace kestrow
