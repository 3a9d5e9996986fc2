/*
 * Drives the view animations through real waits and checks scale, alpha, mouse transparency and
 * the completion callbacks. The last test replaces two of the animations in a subclass and calls
 * them through the base class.
 */
#include "widgets/ViewAnimations.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

namespace kestrow {
namespace {

using test::waitFor;

TEST(ViewAnimations, TouchShrinksAndReleaseReturnsAfterItsPause)
{
    AnimatableView view;
    bool returned = false;
    view.animateTouchesBegan();
    ASSERT_TRUE(waitFor([&] { return view.scale() == 0.9; }));
    view.animateToIdentity([&] { returned = true; });
    // Still small during the pause before the return.
    EXPECT_EQ(view.scale(), 0.9);
    ASSERT_TRUE(waitFor([&] { return returned; }));
    EXPECT_EQ(view.scale(), 1.0);
}

TEST(ViewAnimations, AReturnCutShortByANewerChangeDoesNotComplete)
{
    AnimatableView view;
    bool returned = false;
    view.animateTouchesBegan();
    // No wait separates this return from the hover change after it, so the return is superseded
    // before it can finish and its callback must stay silent.
    view.animateToIdentity([&] { returned = true; });
    view.animateDropItemIsHovering();
    ASSERT_TRUE(waitFor([&] { return view.scale() == 1.3; }));
    EXPECT_FALSE(returned);
}

TEST(ViewAnimations, InteractivitySwitchesAtOnceAndAlphaSprings)
{
    AnimatableView view;
    view.animateToInactiveState();
    EXPECT_TRUE(view.testAttribute(Qt::WA_TransparentForMouseEvents));
    ASSERT_TRUE(waitFor([&] { return qFuzzyCompare(view.alpha(), 0.3); }));
    view.animateToActiveState();
    EXPECT_FALSE(view.testAttribute(Qt::WA_TransparentForMouseEvents));
    ASSERT_TRUE(waitFor([&] { return view.alpha() == 1.0; }));
}

TEST(ViewAnimations, ParametersRoutinesRunTheClosureToTheEndAndLeaveTheTransform)
{
    AnimatableView view;
    // A scale other than 1.0 shows whether a parameters routine touches the transform: a plain
    // return to identity would end at 1.0.
    view.setScale(0.9);
    double selected = 0, identity = 0;
    bool completed = false;
    AnimatableView::animateSelectedWithParameters([&](double progress) { selected = progress; }, &view);
    view.animateToIdentityWithParameters([&](double progress) { identity = progress; }, [&] { completed = true; });
    // An empty closure is a legal argument; the routine must run without calling it.
    AnimatableView::animateDeselectedWithParameters({}, &view);
    ASSERT_TRUE(waitFor([&] { return selected == 1.0 && completed; }));
    EXPECT_EQ(identity, 1.0);
    EXPECT_EQ(view.scale(), 0.9);
}

// A cell with its own touch feedback, as the control surface's buttons have.
class FirmCell final : public AnimatableView {
public:
    void animateTouchesBegan() override { setScale(0.95); }
    void animateInteractivity(bool active) override { inactiveCalls += active ? 0 : 1; }
    int inactiveCalls = 0;
};

TEST(ViewAnimations, AViewsOwnVersionIsTheOneThatRuns)
{
    FirmCell cell;
    // The calls go through the base reference. FirmCell does not override
    // animateToInactiveState(), which reaches it through animateInteractivity(false).
    AnimatableView& view = cell;
    view.animateTouchesBegan();
    EXPECT_EQ(cell.scale(), 0.95);
    view.animateToInactiveState();
    EXPECT_EQ(cell.inactiveCalls, 1);
}

} // namespace
} // namespace kestrow
