#include "screens/hub/MeterView.h"
#include "support/WaitFor.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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

// The bar of each light is as tall as its ratio of the meter, and its whole
// gradient lies in it: the off colour in its bottom row, the light's colour in
// its top row, the dark background above.
TEST(MeterView, EachBarRunsFromTheOffColourAtItsFootToItsLightsColourAtItsTop)
{
    const QColor background(0x1C, 0x1C, 0x1E);
    const auto near = [](QColor shown, QColor wanted) {
        return std::abs(shown.red() - wanted.red()) <= 1 && std::abs(shown.green() - wanted.green()) <= 1
               && std::abs(shown.blue() - wanted.blue()) <= 1;
    };
    // Heights whose every ratio is a whole number of rows.
    for (const QSize size : {QSize(18, 120), QSize(8, 40), QSize(13, 200)}) {
        for (const HubMeterLedState state : {HubMeterLedState::off, HubMeterLedState::blue, HubMeterLedState::green,
                                             HubMeterLedState::yellow, HubMeterLedState::red}) {
            SCOPED_TRACE(std::to_string(size.height()) + " rows, state " + std::to_string(int(state)));
            MeterView meter;
            meter.resize(size);
            meter.animateMeter({state}, {});
            const QImage shown = meter.grab().toImage().convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(shown.size(), size);
            const int barRows = qRound(size.height() * heightRatio(state));
            const int top = size.height() - barRows;
            const int column = size.width() / 2;
            EXPECT_TRUE(near(shown.pixelColor(column, top), color(state)))
                << shown.pixelColor(column, top).name().toStdString();
            EXPECT_TRUE(near(shown.pixelColor(column, size.height() - 1), color(HubMeterLedState::off)))
                << shown.pixelColor(column, size.height() - 1).name().toStdString();
            if (top > 0) {
                EXPECT_TRUE(near(shown.pixelColor(column, top - 1), background))
                    << shown.pixelColor(column, top - 1).name().toStdString();
            }
        }
    }
}

} // namespace
} // namespace kestrow::test
