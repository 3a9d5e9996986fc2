#include "screens/hub/MeterView.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestrow {

namespace {

constexpr QRgb background = qRgb(0x1C, 0x1C, 0x1E);

// The colour `fraction` of the way from `from` to `to`, as a gradient or an
// antialiased edge blends them; meant for a frame's every row, so no QColor.
QRgb mixed(QRgb from, QRgb to, qreal fraction)
{
    const auto channel = [fraction](int a, int b) { return qRound(a + (b - a) * fraction); };
    return qRgb(channel(qRed(from), qRed(to)), channel(qGreen(from), qGreen(to)), channel(qBlue(from), qBlue(to)));
}

} // namespace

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

void MeterView::drawFrame(const MeterLayer::Presentation& shown)
{
    const qreal ratio = devicePixelRatioF();
    const QSize pixels(qMax(1, qCeil(width() * ratio)), qMax(1, qCeil(height() * ratio)));
    if (frame_.size() != pixels) {
        frame_ = QImage(pixels, QImage::Format_RGB32);
        frame_.setDevicePixelRatio(ratio);
    }
    const int rows = pixels.height();
    // The scale is negative once lit: the bar is flipped to grow upwards.
    const qreal barRows = rows * std::min<qreal>(1, std::abs(shown.verticalScale));
    const qreal barTop = rows - barRows;
    const QRgb start = shown.startColor.rgb();
    const QRgb end = shown.endColor.rgb();
    // The whole gradient lies in the bar: its bottom row shows the start
    // colour and the row its top edge crosses the end colour.
    const int bottomRow = rows - 1;
    const qreal gradientRows = std::max<qreal>(1, bottomRow - std::floor(barTop));
    // Rows found through scanLine() would each check the picture for sharing first.
    uchar* const pictureBits = frame_.bits();
    for (int row = 0; row < rows; ++row) {
        const QRgb bar = mixed(start, end, std::min<qreal>(1, (bottomRow - row) / gradientRows));
        // The row the bar's top edge crosses shows the bar as much as it covers it.
        const qreal covered = std::clamp<qreal>(row + 1 - barTop, 0, 1);
        const QRgb shownColor = covered >= 1 ? bar : covered <= 0 ? background : mixed(background, bar, covered);
        auto* line = reinterpret_cast<QRgb*>(pictureBits + qsizetype(row) * frame_.bytesPerLine());
        std::fill(line, line + pixels.width(), shownColor);
    }
}

void MeterView::paintEvent(QPaintEvent*)
{
    drawFrame(layer_.presentation());
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), frame_);
}

} // namespace kestrow
