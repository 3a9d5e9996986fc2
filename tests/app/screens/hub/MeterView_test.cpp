#include "app/drawing/RenderedImage.h"
#include "screens/hub/MeterView.h"
#include "support/WaitFor.h"

#include <QLinearGradient>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace kestrow::test {
namespace {

// Counts the paints a widget gets (its window: the passes over it).
class PaintCount final : public QObject {
public:
    explicit PaintCount(QEvent::Type type = QEvent::Paint) : type_(type) {}
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == type_)
            ++paints;
        return false;
    }

private:
    QEvent::Type type_;
};

// A hub reports every meter light at once; only those that change cost a paint,
// and a meter's paint never repaints the screen under it.
TEST(MeterView, RedrawsOnlyALightThatChangesAndNothingUnderIt)
{
    QWidget screen;
    screen.setAutoFillBackground(true);
    screen.resize(60, 200);
    auto* meter = new MeterView(&screen);
    meter->setGeometry(10, 10, 18, 120);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    PaintCount underneath;
    PaintCount meterPaints;
    screen.installEventFilter(&underneath);
    meter->installEventFilter(&meterPaints);

    meter->animateMeter({HubMeterLedState::red}, {});
    ASSERT_TRUE(waitFor([&] { return meterPaints.paints == 1; }));
    EXPECT_EQ(underneath.paints, 0);

    meter->animateMeter({HubMeterLedState::red}, {});
    waitFor([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(meterPaints.paints, 1);
}

// Meters set moving half a frame apart are drawn in the same passes over the
// window: one per frame, not one per meter.
TEST(MeterView, MetersMovingTogetherShareTheirFrames)
{
    QWidget screen;
    screen.resize(60, 200);
    auto* first = new MeterView(&screen);
    first->setGeometry(10, 10, 18, 120);
    auto* second = new MeterView(&screen);
    second->setGeometry(32, 10, 18, 120);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    waitFor([] { return false; }, std::chrono::milliseconds(50));
    PaintCount passes(QEvent::UpdateRequest);
    PaintCount firstPaints;
    screen.installEventFilter(&passes);
    first->installEventFilter(&firstPaints);

    const AnimationTiming timing{std::chrono::milliseconds(300), QEasingCurve::InOutQuad};
    first->animateMeter({HubMeterLedState::red}, timing);
    QTest::qSleep(8);
    second->animateMeter({HubMeterLedState::red}, timing);
    waitFor([] { return false; }, std::chrono::milliseconds(500));
    ASSERT_GT(firstPaints.paints, 5);
    // The first frame of each meter is its own.
    EXPECT_LE(passes.paints, firstPaints.paints + 2);
}

// The meter as a gradient fill over the whole meter draws it: the bar from
// the off colour at the bottom to the light's colour at the top, its top edge
// antialiased, the dark background above it.
QImage gradientMeter(QSize size, HubMeterLedState state)
{
    QImage picture(size, QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF full(QPointF(0, 0), size);
    painter.fillRect(full, QColor(0x1C, 0x1C, 0x1E));
    const qreal barHeight = full.height() * heightRatio(state);
    QLinearGradient gradient(full.bottomLeft(), full.topLeft());
    gradient.setColorAt(0, color(HubMeterLedState::off));
    gradient.setColorAt(1, color(state));
    painter.fillRect(QRectF(0, full.bottom() - barHeight, full.width(), barHeight), gradient);
    return picture;
}

// A meter at rest looks as the gradient fill of its bar, whatever its size
// (a bar whose top edge falls inside a pixel row included).
TEST(MeterView, ShowsItsBarAsAGradientFillWould)
{
    for (const QSize size : {QSize(18, 120), QSize(13, 171), QSize(8, 40)}) {
        for (const HubMeterLedState state : {HubMeterLedState::off, HubMeterLedState::blue, HubMeterLedState::green,
                                             HubMeterLedState::yellow, HubMeterLedState::red}) {
            MeterView meter;
            meter.resize(size);
            meter.animateMeter({state}, {});
            const QImage shown = meter.grab().toImage().convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(shown.size(), size);
            EXPECT_LE(largestDifference(shown, gradientMeter(size, state)), 2)
                << size.width() << "x" << size.height() << " state " << int(state);
        }
    }
}

} // namespace
} // namespace kestrow::test
