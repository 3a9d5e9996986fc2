/*
 * Drives a shown range slider with synthetic mouse drags and checks which change its delegate
 * hears, first for pan, then for width in stereo mode.
 */
#include "screens/surface/RangeSlider.h"

#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace kestrow::test {
namespace {

class RecordedSlider final : public RangeSliderDelegate {
public:
    std::vector<std::pair<char, double>> changes;
    void widthChanged(double width) override { changes.emplace_back('w', width); }
    void panChanged(double pan) override { changes.emplace_back('p', pan); }
};

// The widget hands the mouse to its model and the model's changes to its delegate.
TEST(RangeSliderWidget, DragsReportWidthAndPan)
{
    // Declared before the slider, so it is destroyed after the widget that reports to it.
    RecordedSlider recorded;
    auto slider = std::make_unique<RangeSlider>();
    slider->resize(244, 66);
    slider->setDelegate(&recorded);
    slider->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(slider.get()));

    const QPoint pan = slider->model().frames(slider->size()).pan.center().toPoint();
    QTest::mousePress(slider.get(), Qt::LeftButton, {}, pan);
    QTest::mouseMove(slider.get(), pan + QPoint(300, 0));
    QTest::mouseRelease(slider.get(), Qt::LeftButton, {}, pan + QPoint(300, 0));
    // The 300-pixel move overshoots a 244-pixel widget, so pan stops at 1.0; press and release add
    // no reports.
    ASSERT_EQ(recorded.changes.size(), 1u);
    EXPECT_EQ(recorded.changes[0].first, 'p');
    EXPECT_DOUBLE_EQ(recorded.changes[0].second, 1.0);

    slider->setMode(RangeSliderModel::Mode::stereo);
    slider->setWidth(0.8);
    slider->setPan(0.5);
    recorded.changes.clear();
    // Frames are read again because the handle's place depends on the mode, width and pan just
    // set.
    const QPoint left = slider->model().frames(slider->size()).left.center().toPoint();
    QTest::mousePress(slider.get(), Qt::LeftButton, {}, left);
    QTest::mouseMove(slider.get(), left + QPoint(20, 0));
    QTest::mouseRelease(slider.get(), Qt::LeftButton, {}, left + QPoint(20, 0));
    ASSERT_EQ(recorded.changes.size(), 1u);
    EXPECT_EQ(recorded.changes[0].first, 'w');
    // Moving the left handle 20 pixels inward costs half of 20/244: 0.8 - 0.041 is about 0.759.
    EXPECT_NEAR(recorded.changes[0].second, 0.8 - 20.0 / 244 / 2, 1e-9);
}

} // namespace
} // namespace kestrow::test
