#pragma once

#include "layout/MeterLayer.h"
#include "widgets/FrameTimer.h"

#include <QElapsedTimer>
#include <QImage>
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
    // Every row of the meter is one colour: a frame fills the rows of a
    // picture kept at the meter's device size and puts it on screen in one
    // copy, instead of running a gradient fill over the meter each frame.
    void drawFrame(const MeterLayer::Presentation& shown);

    MeterLayer layer_;
    FrameTimer frames_;
    QElapsedTimer animationClock_;
    std::chrono::milliseconds animationLength_{0};
    QImage frame_;
};

} // namespace kestrow
