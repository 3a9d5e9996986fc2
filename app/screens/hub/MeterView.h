#pragma once

#include "layout/MeterLayer.h"
#include "widgets/FrameTimer.h"

#include <QElapsedTimer>
#include <QWidget>

namespace kestrow {

// One level meter of the hub screen: a bar drawn from its MeterLayer, growing
// from the bottom edge, redrawn while the layer animates.
class MeterView final : public QWidget {
    Q_OBJECT
public:
    explicit MeterView(QWidget* parent = nullptr);

    MeterLayer& layer() { return layer_; }
    void animateMeter(const HubMeterLeds& led, const AnimationTiming& timing);

    QSize sizeHint() const override { return {18, 120}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MeterLayer layer_;
    FrameTimer frames_;
    QElapsedTimer animationClock_;
    std::chrono::milliseconds animationLength_{0};
};

} // namespace kestrow
