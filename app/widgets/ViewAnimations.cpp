/*
 * Builds short Qt animations that change a view's scale or opacity, or that hand their progress to
 * a caller's closure. Scale changes go through animateScale() and opacity changes through
 * animateInteractivity(). Each keeps a pointer to its running animation and stops it before
 * starting the next, so the two effects run side by side but neither competes with itself. The
 * animated values come back through setScale() and setAlpha(), and painting picks up the scale
 * from transform().
 */
#include "widgets/ViewAnimations.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QPauseAnimation>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QVariantAnimation>

#include <cmath>

namespace kestrow {

namespace {

// The spring's constants are per unit of curve time, so at 1000 ms that unit is one second;
// another duration would stretch or squeeze the whole motion.
constexpr int springDurationMs = 1000;
constexpr int feedbackDurationMs = 75;
constexpr int identityDelayMs = 250;

// An under-damped spring (damping ratio 0.7, initial velocity 6) that has
// settled at the end of its time.
qreal spring(qreal t)
{
    // The formula gives about 0.9993 at 1, so this makes the animation end exactly on its target.
    if (t >= 1.0)
        return 1.0;
    constexpr double damping = 0.7;
    constexpr double natural = 10.0;
    constexpr double initialVelocity = 6.0;
    const double damped = natural * std::sqrt(1 - damping * damping);
    const double decay = damping * natural;
    // Starts at 0 with slope 7 - 1 = 6, the initial velocity, and overshoots on the way: at t =
    // 0.5 it gives about 1.029, so a scale going from 1 to 1.3 passes through about 1.309.
    // Closures on this curve must accept progress above 1.
    return 1.0 - std::exp(-decay * t) *
                     (std::cos(damped * t) + ((decay - initialVelocity) / damped) * std::sin(damped * t));
}

QEasingCurve springCurve()
{
    QEasingCurve curve;
    curve.setCustomType(&spring);
    return curve;
}

QVariantAnimation* closureAnimation(const AnimatableView::AnimationClosure& animations, int durationMs,
                                    const QEasingCurve& curve, QObject* parent)
{
    // The parent owns the animation, so destroying it ends the calls into the closure; without a
    // context the application object is the owner.
    auto* animation = new QVariantAnimation(parent ? parent : QCoreApplication::instance());
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(durationMs);
    animation->setEasingCurve(curve);
    // An empty closure still yields an animation of full length, so a completion that waits for it
    // keeps its timing.
    if (animations)
        QObject::connect(animation, &QVariantAnimation::valueChanged, animation,
                         [animations](const QVariant& value) { animations(value.toDouble()); });
    return animation;
}

} // namespace

AnimatableView::AnimatableView(QWidget* parent) : QWidget(parent) {}

void AnimatableView::animateSelectedWithParameters(AnimationClosure animations, QObject* context)
{
    closureAnimation(animations, springDurationMs, springCurve(), context)
        ->start(QAbstractAnimation::DeleteWhenStopped);
}

void AnimatableView::animateDeselectedWithParameters(AnimationClosure animations, QObject* context)
{
    closureAnimation(animations, 500, QEasingCurve::InOutQuad, context)->start(QAbstractAnimation::DeleteWhenStopped);
}

void AnimatableView::animateTouchesBegan()
{
    animateTouchesBeganToScale(0.9);
}

void AnimatableView::animateTouchesBeganToScale(double scale)
{
    animateScale(scale, 0, feedbackDurationMs, false, {});
}

void AnimatableView::animateToIdentity(Completion completion)
{
    animateScale(1.0, identityDelayMs, feedbackDurationMs, false, std::move(completion));
}

void AnimatableView::animateToIdentityWithParameters(AnimationClosure animations, Completion completion)
{
    // Not kept in transformAnimation_, so a later scale change does not cut this group short.
    auto* group = new QSequentialAnimationGroup(this);
    group->addPause(identityDelayMs);
    group->addAnimation(closureAnimation(animations, feedbackDurationMs, QEasingCurve::InQuad, group));
    if (completion)
        connect(group, &QAbstractAnimation::finished, this, std::move(completion));
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void AnimatableView::animateDropItemIsHovering()
{
    animateScale(1.3, 0, springDurationMs, true, {});
}

void AnimatableView::animateDropItemIsHoveringWithParameters(AnimationClosure animations)
{
    closureAnimation(animations, springDurationMs, springCurve(), this)->start(QAbstractAnimation::DeleteWhenStopped);
}

void AnimatableView::animateToInactiveState()
{
    animateInteractivity(false);
}

void AnimatableView::animateToActiveState()
{
    animateInteractivity(true);
}

void AnimatableView::animateInteractivity(bool active)
{
    // Also covers child widgets, and takes effect before the fade begins.
    setAttribute(Qt::WA_TransparentForMouseEvents, !active);
    if (alphaAnimation_)
        alphaAnimation_->stop();
    // With no start value set, the property animation begins at the current alpha, so reversing a
    // half-done fade causes no jump.
    auto* animation = new QPropertyAnimation(this, "alpha", this);
    animation->setDuration(springDurationMs);
    animation->setEndValue(active ? 1.0 : 0.3);
    animation->setEasingCurve(springCurve());
    alphaAnimation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void AnimatableView::setScale(double scale)
{
    scale_ = scale;
    update();
}

void AnimatableView::setAlpha(double alpha)
{
    alpha_ = alpha;
    // The effect is created on the first change of alpha, so a view that was never dimmed is
    // painted without one. The widget takes ownership of it.
    if (!opacity_) {
        opacity_ = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(opacity_);
    }
    // The effect clamps to 0..1, while alpha_ keeps the spring's overshoot.
    opacity_->setOpacity(alpha);
}

QTransform AnimatableView::transform() const
{
    // QRectF gives the exact middle, where QRect would round it. For a 100 x 40 view at scale 0.9
    // the centre (50, 20) stays put and the corner (0, 0) moves to (5, 2).
    const QPointF centre = QRectF(rect()).center();
    return QTransform::fromTranslate(centre.x(), centre.y()).scale(scale_, scale_).translate(-centre.x(), -centre.y());
}

void AnimatableView::animateScale(double to, int delayMs, int durationMs, bool spring, Completion completion)
{
    // A newer change of the transform cuts the running one short, from the value on screen.
    if (transformAnimation_)
        transformAnimation_->stop();
    auto* group = new QSequentialAnimationGroup(this);
    // The old animation has already stopped, so the view holds its scale during the pause. A press
    // cut off halfway through its 75 ms stays at 0.975, then returns to 1.
    if (delayMs > 0)
        group->addPause(delayMs);
    auto* animation = new QPropertyAnimation(this, "scale", group);
    animation->setDuration(durationMs);
    animation->setEndValue(to);
    animation->setEasingCurve(spring ? springCurve() : QEasingCurve(QEasingCurve::InQuad));
    group->addAnimation(animation);
    // Stopping a group before its end does not emit finished, which is why an interrupted change
    // drops its completion.
    if (completion)
        connect(group, &QAbstractAnimation::finished, this, std::move(completion));
    transformAnimation_ = group;
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace kestrow
