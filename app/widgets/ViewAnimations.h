#pragma once

#include <QPointer>
#include <QTransform>
#include <QWidget>

#include <functional>

class QAbstractAnimation;
class QGraphicsOpacityEffect;

namespace kestrow {

// A view that gives the application's touch and selection feedback: it shrinks
// while touched, returns when released, settles with a spring when selected,
// and can be dimmed and made inert. Subclasses paint through transform() and
// may supply their own version of any routine (a cell with its own scale).
//
// Closures passed to the parameters routines receive the animation's progress,
// 0 to 1 along its curve, and set whatever they animate from it.
class AnimatableView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double scale READ scale WRITE setScale)
    Q_PROPERTY(double alpha READ alpha WRITE setAlpha)
public:
    using AnimationClosure = std::function<void(double progress)>;
    using Completion = std::function<void()>;

    explicit AnimatableView(QWidget* parent = nullptr);

    // Timing only, for whatever the closure changes: a 1 s spring, and a 0.5 s ease.
    static void animateSelectedWithParameters(AnimationClosure animations, QObject* context = nullptr);
    static void animateDeselectedWithParameters(AnimationClosure animations, QObject* context = nullptr);

    // To a pure scale of 0.9 in 0.075 s.
    virtual void animateTouchesBegan();
    // After 0.25 s, back to identity in 0.075 s; `completion` only when not cut
    // short by a newer change of the transform.
    virtual void animateToIdentity(Completion completion);
    // The same timing for the caller's closure; the transform is left alone.
    virtual void animateToIdentityWithParameters(AnimationClosure animations, Completion completion);
    // A spring to a pure scale of 1.3.
    virtual void animateDropItemIsHovering();
    virtual void animateDropItemIsHoveringWithParameters(AnimationClosure animations);
    virtual void animateToInactiveState();
    virtual void animateToActiveState();
    // Takes or gives back the mouse at once, then springs alpha to 1 or 0.3.
    virtual void animateInteractivity(bool active);

    double scale() const { return scale_; }
    void setScale(double scale);
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    // The scale about the view's centre, for painting.
    QTransform transform() const;

protected:
    // The touch-down growth or shrink of a cell with its own scale, in 0.075 s.
    void animateTouchesBeganToScale(double scale);

private:
    void animateScale(double to, int delayMs, int durationMs, bool spring, Completion completion);

    QPointer<QAbstractAnimation> transformAnimation_;
    QPointer<QAbstractAnimation> alphaAnimation_;
    QGraphicsOpacityEffect* opacity_ = nullptr;
    double scale_ = 1.0;
    double alpha_ = 1.0;
};

} // namespace kestrow
