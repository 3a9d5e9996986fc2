#include "screens/surface/KnobControlView.h"

#include "drawing/FocusOutline.h"
#include "drawing/GraphicsContext.h"
#include "drawing/StyleKit.h"
#include "model/LevelConversion.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include <chrono>

namespace kestrow {

namespace {

using namespace std::chrono_literals;

// A level the mixer reports glides there, as the hardware's own knob ring does.
const AnimationTiming reportedLevelTiming{250ms, QEasingCurve::InOutQuad};

// Both knob drawings put the pot, a disc of radius 100, at (171, 189.78) of
// their 340-unit canvas. The focus ring circles it just outside its rim,
// inside the brackets and the tracks, clear of the label over the knob.
QRectF focusRing(const QRectF& knob)
{
    const qreal unit = knob.width() / 340;
    const qreal radius = 103 * unit;
    const QPointF pot = knob.topLeft() + QPointF(171, 189.78) * unit;
    return {pot.x() - radius, pot.y() - radius, 2 * radius, 2 * radius};
}

} // namespace

KnobControlView::KnobControlView(qreal growScale, std::function<bool()> touchesOccurring, QWidget* parent)
    : AnimatableView(parent)
    , growScale_(growScale)
    , layer_(std::move(touchesOccurring))
    , wheel_(QApplication::wheelScrollLines())
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    connect(&frames_, &FrameTimer::timeout, this, &KnobControlView::animationFrame);
    connect(&layer_, &KnobLayer::needsDisplay, this, [this] {
        update(levelRect());
        if (layer_.isAnimating() && !frames_.isActive())
            frames_.start();
    });
}

void KnobControlView::setFrame(const QRectF& frame)
{
    laidOutSize_ = frame.size();
    setGeometry(frame.toRect());
}

// In whole points, so that knobs of one size look alike pixel for pixel and
// share their images.
QRectF KnobControlView::knobFrame() const
{
    const QSizeF laidOut = laidOutSize_.isEmpty() ? QSizeF(size()) : laidOutSize_;
    const qreal side = std::floor(std::min(laidOut.width(), laidOut.height()) / growScale_ * scale());
    return {std::floor((laidOut.width() - side) / 2), std::floor((laidOut.height() - side) / 2), side, side};
}

void KnobControlView::showLevel(float level, bool animated)
{
    layer_.setLevel(qreal(level * 255.0f), animated ? reportedLevelTiming : AnimationTiming{});
}

void KnobControlView::animateTouchesBegan()
{
    animateTouchesBeganToScale(growScale_);
}

void KnobControlView::animationFrame()
{
    update(levelRect());
    // A knob shown in motion with stand-ins is drawn again at rest, exactly
    // (a hidden one when it is shown).
    if (!layer_.isAnimating() && (!imageSlot_.showsStandIn() || !isVisible()))
        frames_.stop();
}

// A new level changes the grip and the track only.
QRect KnobControlView::levelRect() const
{
    return levelBounds(knobFrame()).toAlignedRect() & rect();
}

void KnobControlView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    {
        GraphicsContext context(painter);
        // A knob growing or shrinking passes through sizes it never stands
        // at: not worth keeping images of.
        context.setCachingEnabled(scale() == 1.0 || scale() == growScale_);
        imageSlot_.setMoving(layer_.isAnimating() || dragging_);
        drawKnob(context, knobFrame(), layer_.displayLevel());
    }
    if (imageSlot_.showsStandIn() && !frames_.isActive())
        frames_.start();
    if (hasFocus())
        focus_outline::drawRing(painter, focusRing(knobFrame()));
}

void KnobControlView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !currentLevel()) {
        event->ignore();
        return;
    }
    dragging_ = true;
    previousPoint_ = event->position();
    if (scale() == 1.0)
        animateTouchesBegan();
}

void KnobControlView::mouseMoveEvent(QMouseEvent* event)
{
    const std::optional<float> level = currentLevel();
    if (!dragging_ || !level)
        return;
    const QPointF point = event->position();
    const int byte = KnobTurn::draggedByte(toByteValue(*level), point - previousPoint_);
    previousPoint_ = point;
    turn(toChannelValue(static_cast<std::uint8_t>(byte)), ContinuousChange::dragStep);
}

void KnobControlView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        endDrag();
}

// The end of a drag, also one the window took away: the last level goes out as final.
void KnobControlView::endDrag()
{
    if (!dragging_)
        return;
    dragging_ = false;
    animateToIdentity({});
    if (const std::optional<float> level = currentLevel())
        turn(*level, ContinuousChange::dragEnd);
}

void KnobControlView::stepTo(int byte)
{
    const std::optional<float> level = currentLevel();
    if (!level || byte == toByteValue(*level))
        return;
    turn(toChannelValue(static_cast<std::uint8_t>(byte)), ContinuousChange::singleStep);
}

void KnobControlView::wheelEvent(QWheelEvent* event)
{
    const std::optional<float> level = currentLevel();
    if (!level || dragging_) {
        event->ignore();
        return;
    }
    const QPoint angle = event->angleDelta();
    const int steps = wheel_.take(angle.y() != 0 ? angle.y() : angle.x());
    if (steps != 0)
        stepTo(KnobTurn::clampByte(toByteValue(*level) + steps));
}

void KnobControlView::keyPressEvent(QKeyEvent* event)
{
    const std::optional<float> level = currentLevel();
    const KnobTurn::KeyStep step = level ? KnobTurn::keyStep(toByteValue(*level), event->key()) : KnobTurn::KeyStep{};
    if (!step.turns || dragging_) {
        AnimatableView::keyPressEvent(event);
        return;
    }
    stepTo(step.byte);
}

void KnobControlView::hideEvent(QHideEvent* event)
{
    endDrag();
    AnimatableView::hideEvent(event);
}

void KnobControlView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        endDrag();
    AnimatableView::changeEvent(event);
}

} // namespace kestrow
