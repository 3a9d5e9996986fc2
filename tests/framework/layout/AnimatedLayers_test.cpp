/*
 * Moves a hand-driven clock under an animated value, a knob layer and a meter layer, and checks
 * what each presents at exact moments. The model value changes as soon as an animation is set,
 * while the presented value runs towards it with the clock. Reading the presentation counts as
 * showing the layer, and that decides whether the next change starts from the screen, starts from
 * the model or stands at once. The order of reads and changes in these tests therefore matters.
 */
#include "layout/AnimatedValue.h"
#include "layout/KnobLayer.h"
#include "layout/MeterLayer.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace kestrow {
namespace {

using namespace std::chrono_literals;

class FakeClock final : public AnimationClock {
public:
    std::chrono::nanoseconds now() const override { return time; }
    // Moves only when a test adds to it, so two reads without a step between them see the same
    // moment.
    std::chrono::nanoseconds time{1000s};
};

class AnimatedLayersTest : public ::testing::Test {
protected:
    // Shared with the values and layers a test creates, so one step advances them together.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    const AnimationTiming linear100{100ms, QEasingCurve::Linear};
};

TEST_F(AnimatedLayersTest, ValueRunsFromItsStartToTheModelOverTheDuration)
{
    AnimatedValue<qreal> value(0, clock);
    value.animate(0, 100, linear100);
    EXPECT_EQ(value.modelValue(), 100);
    EXPECT_EQ(value.presentedValue(), 0);
    clock->time += 25ms;
    EXPECT_DOUBLE_EQ(value.presentedValue(), 25);
    EXPECT_TRUE(value.isAnimating());
    // 25 ms + 75 ms is the full 100 ms: the animation counts as ended exactly at its duration.
    clock->time += 75ms;
    EXPECT_EQ(value.presentedValue(), 100);
    EXPECT_FALSE(value.isAnimating());

    value.animate(100, 0, {100ms, QEasingCurve::InOutQuad});
    clock->time += 25ms;
    // InOutQuad gives 2 * 0.25 * 0.25 = 0.125 at a quarter of the time, so the value stands at
    // 87.5.
    EXPECT_NEAR(value.presentedValue(), 100 - 100 * QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(0.25), 1e-9);
    value.animate(value.presentedValue(), 50, {}); // no duration: at once
    EXPECT_EQ(value.presentedValue(), 50);
}

TEST_F(AnimatedLayersTest, KnobContinuesFromTheScreenUnlessTheUserIsTouching)
{
    bool touching = false;
    // Captured by reference, so changing touching later changes what the knob is told.
    KnobLayer knob([&] { return touching; }, clock);
    EXPECT_EQ(knob.level(), KnobLayer::kDefaultLevel);
    QSignalSpy redraws(&knob, &KnobLayer::needsDisplay);

    knob.setLevel(200, linear100); // never shown: from the model value
    EXPECT_EQ(knob.displayLevel(), 0);
    EXPECT_EQ(redraws.count(), 1);
    clock->time += 50ms;
    EXPECT_DOUBLE_EQ(knob.displayLevel(), 100);

    knob.setLevel(0, linear100); // a reported change continues from the screen
    EXPECT_DOUBLE_EQ(knob.displayLevel(), 100);
    clock->time += 50ms;
    EXPECT_DOUBLE_EQ(knob.displayLevel(), 50);

    // The screen stands at 50 here but the model is already 0, so the new run starts at 0.
    touching = true;             // while touching: from the model value
    knob.setLevel(255, linear100);
    EXPECT_DOUBLE_EQ(knob.displayLevel(), 0);
    clock->time += 100ms;
    EXPECT_DOUBLE_EQ(knob.displayLevel(), 255);
}

TEST_F(AnimatedLayersTest, MeterShowsTheStateAsAFlippedBarAndAGradient)
{
    struct Case {
        HubMeterLedState state;
        qreal scale;
        QColor end;
    };
    const Case cases[] = {
        {HubMeterLedState::off, -0.025, color(HubMeterLedState::off)},
        {HubMeterLedState::green, -0.5, QColor::fromRgbF(0, 1, 0, 1)},
        {HubMeterLedState::red, -1.0, QColor::fromRgbF(1, 0, 0, 1)},
    };
    for (const Case& c : cases) {
        // A new layer for each case, since one that has been shown would animate from the previous
        // state instead of standing at once.
        MeterLayer meter(clock);
        EXPECT_EQ(meter.verticalScale(), 1);
        meter.animateMeter({c.state}, linear100);
        EXPECT_DOUBLE_EQ(meter.verticalScale(), c.scale);
        EXPECT_EQ(meter.startColor(), color(HubMeterLedState::off));
        EXPECT_EQ(meter.endColor(), c.end);
        // never shown: the bar stands at once
        EXPECT_DOUBLE_EQ(meter.presentation().verticalScale, c.scale);
    }
}

TEST_F(AnimatedLayersTest, ShownMeterAnimatesFromTheScreenWithTheCallersTiming)
{
    MeterLayer meter(clock);
    meter.animateMeter({HubMeterLedState::red});
    (void)meter.presentation();
    meter.animateMeter({HubMeterLedState::blue}, linear100);
    EXPECT_DOUBLE_EQ(meter.presentation().verticalScale, -1.0);
    clock->time += 50ms;
    // Halfway from red's -1.0 to blue's -0.25: -1.0 + 0.75 / 2 = -0.625.
    EXPECT_DOUBLE_EQ(meter.presentation().verticalScale, -0.625);
    const QColor halfway = meter.presentation().endColor;
    EXPECT_NEAR(halfway.redF(), 0.5, 0.01);
    EXPECT_NEAR(halfway.blueF(), 0.5, 0.01);
    meter.animateMeter({HubMeterLedState::blue}, {500ms}); // same state, other timing: same model
    EXPECT_DOUBLE_EQ(meter.verticalScale(), -0.25);
}

TEST_F(AnimatedLayersTest, MeterRestsOnlyWhereItStandsStillShowingTheLight)
{
    struct Case {
        const char* name;
        bool shown;
        HubMeterLedState told;
        std::chrono::milliseconds elapsed;
        HubMeterLedState asked;
        bool rests;
    };
    const Case cases[] = {
        {"still on the light", true, HubMeterLedState::red, 100ms, HubMeterLedState::red, true},
        {"still on another light", true, HubMeterLedState::red, 100ms, HubMeterLedState::blue, false},
        {"still moving to the light", true, HubMeterLedState::red, 50ms, HubMeterLedState::red, false},
        {"never shown", false, HubMeterLedState::red, 100ms, HubMeterLedState::red, false},
    };
    for (const Case& c : cases) {
        MeterLayer meter(clock);
        // This read must come before animateMeter: it marks the layer as shown, so the change
        // below runs over 100 ms. With 50 ms elapsed it is still moving, with 100 ms it has ended.
        if (c.shown)
            (void)meter.presentation();
        meter.animateMeter({c.told}, linear100);
        clock->time += c.elapsed;
        EXPECT_EQ(meter.restsAt({c.asked}), c.rests) << c.name;
    }
}

} // namespace
} // namespace kestrow
