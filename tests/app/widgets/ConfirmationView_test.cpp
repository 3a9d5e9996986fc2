#include "widgets/ConfirmationView.h"
#include "support/WaitFor.h"

#include <QPointer>
#include <gtest/gtest.h>

namespace kestrow {
namespace {

using namespace std::chrono_literals;
using test::waitFor;

const ConfirmationTiming quick{.appear = 30ms, .hold = 40ms, .disappear = 30ms};

TEST(ConfirmationView, LaysOutTheTickOverTheTextOnceAtCreation)
{
    QWidget screen;
    screen.resize(400, 300);
    const QRect frame = ConfirmationView::centredFrame(screen);
    EXPECT_EQ(frame, QRect(100, 50, 200, 200));
    auto* popUp = new ConfirmationView(frame, QStringLiteral("Mix Sent"), {}, &screen);
    EXPECT_EQ(popUp->checkmarkFrame(), QRectF(34, 0, 132, 132));
    EXPECT_EQ(popUp->labelFrame(), QRectF(0, 132, 200, 68));
    popUp->resize(300, 300);
    EXPECT_EQ(popUp->checkmarkFrame(), QRectF(34, 0, 132, 132));
}

TEST(ConfirmationView, GrowsInHoldsShrinksOutAndRemovesItself)
{
    QWidget screen;
    screen.resize(400, 400);
    screen.show();
    QPointer<ConfirmationView> first = new ConfirmationView({100, 100, 200, 200}, QStringLiteral("Preset Saved"),
                                                            {}, &screen, QColor(85, 85, 85), Qt::white, quick);
    QPointer<ConfirmationView> second = new ConfirmationView({0, 0, 100, 100}, QStringLiteral("Mix Reset"), {},
                                                             &screen, QColor(85, 85, 85), Qt::white, quick);
    EXPECT_EQ(first->alpha(), 0.0);
    EXPECT_DOUBLE_EQ(first->scale(), 0.85);
    // Fully shown at three quarters, never opaque.
    ASSERT_TRUE(waitFor([&] { return first && first->alpha() == 0.75 && first->scale() == 1.0; }));
    ASSERT_TRUE(waitFor([&] { return first.isNull() && second.isNull(); }));
    EXPECT_TRUE(screen.children().isEmpty());
}

} // namespace
} // namespace kestrow
