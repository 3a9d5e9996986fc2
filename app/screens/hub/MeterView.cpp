#include "screens/hub/MeterView.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace kestrow {

MeterView::MeterView(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(8, 40);
    // The bar and its background cover the whole meter, so its parents need not paint under it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A meter starts at the height of a light that is off.
    layer_.animateMeter(HubMeterLeds{HubMeterLedState::off});
    connect(&frames_, &FrameTimer::timeout, this, [this] {
        update();
        if (animationClock_.elapsed() > animationLength_.count())
            frames_.stop();
    });
}

void MeterView::animateMeter(const HubMeterLeds& led, const AnimationTiming& timing)
{
    // A hub's meter report names every light: those that stay as shown are not redrawn.
    if (layer_.restsAt(led))
        return;
    layer_.animateMeter(led, timing);
    animationLength_ = timing.duration;
    animationClock_.start();
    update();
    if (timing.duration.count() > 0 && !frames_.isActive())
        frames_.start();
}

void MeterView::paintEvent(QPaintEvent*)
{
    const MeterLayer::Presentation shown = layer_.presentation();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF full = rect();
    painter.fillRect(full, QColor(0x1C, 0x1C, 0x1E));
    // The scale is negative once lit: the bar is flipped to grow upwards.
    const qreal barHeight = full.height() * std::min<qreal>(1, std::abs(shown.verticalScale));
    const QRectF bar(full.left(), full.bottom() - barHeight, full.width(), barHeight);
    QLinearGradient gradient(full.bottomLeft(), full.topLeft());
    gradient.setColorAt(0, shown.startColor);
    gradient.setColorAt(1, shown.endColor);
    painter.fillRect(bar, gradient);
}

} // namespace kestrow
