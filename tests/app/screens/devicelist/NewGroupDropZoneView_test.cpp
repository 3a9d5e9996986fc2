#include "screens/devicelist/NewGroupDropZoneView.h"

#include "drawing/StyleKit.h"
#include "support/WaitFor.h"

#include <QPointer>
#include <QAbstractAnimation>
#include <QTest>
#include <gtest/gtest.h>

namespace kestrow::test {
namespace {

constexpr QRect frame(0, 100, 300, 60);

// The zone slides up into place and fades in to half strength; lit while a
// drag is inside, each way animated once; removed, it slides up by half its
// height and fades out, unlit, and only then goes.
TEST(NewGroupDropZoneView, SlidesInLightsOnceAndSlidesOutBeforeItGoes)
{
    QWidget parent;
    parent.resize(300, 300);
    parent.setStyleSheet(QStringLiteral("background: black;"));
    parent.show();
    auto* zone = new NewGroupDropZoneView(frame, &parent);
    EXPECT_EQ(zone->alpha(), 0.0);
    EXPECT_EQ(zone->y(), frame.y() + frame.height() / 2);
    ASSERT_TRUE(waitFor([&] { return zone->alpha() == NewGroupDropZoneView::restingAlpha; }));
    EXPECT_EQ(zone->geometry(), frame);
    // The link colour at half strength.
    const QColor shown = parent.grab().toImage().pixelColor(frame.topLeft() + QPoint(2, 2));
    EXPECT_EQ(shown.red(), 0);
    EXPECT_NEAR(shown.green(), StyleKit::linkIndicator().green() / 2, 3);
    EXPECT_NEAR(shown.blue(), StyleKit::linkIndicator().blue() / 2, 3);

    zone->highlight(true);
    const auto animations = zone->findChildren<QAbstractAnimation*>().size();
    zone->highlight(true);
    EXPECT_EQ(zone->findChildren<QAbstractAnimation*>().size(), animations);
    EXPECT_TRUE(zone->alreadyInside());
    ASSERT_TRUE(waitFor([&] { return zone->alpha() == NewGroupDropZoneView::highlightedAlpha; }));

    QPointer<NewGroupDropZoneView> leaving(zone);
    zone->remove();
    EXPECT_FALSE(zone->alreadyInside());
    QTest::qWait(NewGroupDropZoneView::animationMs / 2);
    ASSERT_TRUE(leaving);
    EXPECT_GT(zone->alpha(), 0.0);
    EXPECT_LT(zone->y(), frame.y());
    ASSERT_TRUE(waitFor([&] { return !leaving; }));
}

} // namespace
} // namespace kestrow::test
