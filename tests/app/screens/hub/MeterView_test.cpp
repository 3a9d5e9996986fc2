#include "screens/hub/MeterView.h"
#include "support/WaitFor.h"

#include <QTest>

#include <gtest/gtest.h>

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

} // namespace
} // namespace kestrow::test
