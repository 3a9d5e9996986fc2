#include "screens/hub/MeterView.h"
#include "support/WaitFor.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace kestrow::test {
namespace {

// Counts the paints a widget gets.
class PaintCount final : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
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

// Which meters each pass over a window paints.
class PassLog final : public QObject {
public:
    PassLog(QWidget& window, QWidget& first, QWidget& second) : first_(&first), second_(&second)
    {
        window.installEventFilter(this);
        first.installEventFilter(this);
        second.installEventFilter(this);
    }
    enum Painted { firstMeter = 1, secondMeter = 2 };
    std::vector<int> passes;   // per pass, the meters it painted

    int paintsOf(Painted meter) const
    {
        return int(std::count_if(passes.begin(), passes.end(), [meter](int painted) { return painted & meter; }));
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest)
            passes.push_back(0);
        else if (event->type() == QEvent::Paint && !passes.empty())
            passes.back() |= watched == first_ ? firstMeter : watched == second_ ? secondMeter : 0;
        return false;
    }

private:
    QObject* first_;
    QObject* second_;
};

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
    PassLog log(screen, *first, *second);

    // Long enough that both move together for many frames however slowly the machine runs.
    const AnimationTiming timing{std::chrono::milliseconds(1000), QEasingCurve::InOutQuad};
    first->animateMeter({HubMeterLedState::red}, timing);
    QTest::qSleep(8);
    second->animateMeter({HubMeterLedState::red}, timing);
    ASSERT_TRUE(waitFor([&] { return log.paintsOf(PassLog::secondMeter) > 5; }));

    // The first frame of each meter is its own; from the second's first frame
    // to the first's last, every pass paints both.
    const auto secondStarts = std::find_if(log.passes.begin(), log.passes.end(),
                                           [](int painted) { return painted & PassLog::secondMeter; });
    const auto firstEnds = std::find_if(log.passes.rbegin(), log.passes.rend(), [](int painted) {
                               return painted & PassLog::firstMeter;
                           }).base();
    ASSERT_LT(secondStarts, firstEnds);
    std::vector<int> together;
    std::copy_if(secondStarts + 1, firstEnds, std::back_inserter(together), [](int painted) { return painted != 0; });
    ASSERT_GE(together.size(), 3u);
    const auto alone = std::count_if(together.begin(), together.end(), [](int painted) {
        return painted != (PassLog::firstMeter | PassLog::secondMeter);
    });
    EXPECT_EQ(alone, 0) << "passes painting one meter, of " << together.size();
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
