/*
 * Moves and fades a drop band by animating its alpha and offset properties, and turns a drop of
 * mixers into a call of `dropped`. Construction, hovering and removal each start an animation and
 * record it in alphaAnimation_, so that the next one can stop it first. The animations delete
 * themselves when stopped, and the guarded pointer then turns null, which is why it is tested
 * before each use.
 */
#include "screens/devicelist/NewGroupDropZoneView.h"

#include "drawing/StyleKit.h"
#include "screens/devicelist/DeviceListItemModel.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

namespace kestrow {

namespace {

// No start value is set, so the animation sets out from the property's value at its start; a fade
// reversed halfway goes on from there without a jump.
QPropertyAnimation* propertyAnimation(QObject* target, const char* property, double to, QObject* parent)
{
    auto* animation = new QPropertyAnimation(target, property, parent);
    animation->setDuration(NewGroupDropZoneView::animationMs);
    animation->setEndValue(to);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    return animation;
}

} // namespace

NewGroupDropZoneView::NewGroupDropZoneView(const QRect& frame, QWidget* parent) : AnimatableView(parent), resting_(frame)
{
    setAcceptDrops(true);
    QFont caption = font();
    caption.setBold(true);
    caption.setPointSize(15);
    setFont(caption);
    setGeometry(frame);
    show();
    raise();
    animateIn();
}

void NewGroupDropZoneView::animateIn()
{
    // These values are the animations' starting point and must be set before the group starts: a
    // band 60 high begins invisible and 30 pixels below its resting place.
    setAlpha(0);
    setOffset(height() / 2.0);
    auto* group = new QParallelAnimationGroup(this);
    group->addAnimation(propertyAnimation(this, "alpha", restingAlpha, group));
    group->addAnimation(propertyAnimation(this, "offset", 0.0, group));
    alphaAnimation_ = group;
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void NewGroupDropZoneView::animateAlpha(double to)
{
    if (alphaAnimation_)
        alphaAnimation_->stop();
    QPropertyAnimation* animation = propertyAnimation(this, "alpha", to, this);
    alphaAnimation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void NewGroupDropZoneView::highlight(bool inside)
{
    // A repeated call with the same state must not restart the fade.
    if (inside == alreadyInside_)
        return;
    alreadyInside_ = inside;
    animateAlpha(inside ? highlightedAlpha : restingAlpha);
}

void NewGroupDropZoneView::setRestingFrame(const QRect& frame)
{
    resting_ = frame;
    resize(frame.size());
    // Applies the current offset to the new place, so a slide under way carries on relative to it.
    setOffset(offset_);
}

void NewGroupDropZoneView::remove()
{
    if (leaving_)
        return;
    // Set before anything else, so that a second call starts no second exit.
    leaving_ = true;
    setAcceptDrops(false);
    alreadyInside_ = false;
    if (alphaAnimation_)
        alphaAnimation_->stop();
    auto* group = new QParallelAnimationGroup(this);
    group->addAnimation(propertyAnimation(this, "alpha", 0.0, group));
    // A negative offset lies above the resting place: a band 60 high ends 30 pixels up.
    group->addAnimation(propertyAnimation(this, "offset", -height() / 2.0, group));
    alphaAnimation_ = group;
    // Finished or cut short, it goes.
    connect(group, &QObject::destroyed, this, &QObject::deleteLater);
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void NewGroupDropZoneView::setOffset(double offset)
{
    offset_ = offset;
    move(resting_.topLeft() + QPoint(0, qRound(offset)));
}

void NewGroupDropZoneView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), StyleKit::linkIndicator());
    painter.setPen(Qt::black);
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("CREATE GROUP"));
}

void NewGroupDropZoneView::dragEnterEvent(QDragEnterEvent* event)
{
    // Without mixer ids the event stays unaccepted, and Qt then delivers no drop here.
    if (!DeviceListItemModel::draggedIds(event->mimeData()))
        return;
    highlight(true);
    event->acceptProposedAction();
}

void NewGroupDropZoneView::dragLeaveEvent(QDragLeaveEvent* event)
{
    highlight(false);
    AnimatableView::dragLeaveEvent(event);
}

void NewGroupDropZoneView::dropEvent(QDropEvent* event)
{
    const auto ids = DeviceListItemModel::draggedIds(event->mimeData());
    if (!ids)
        return;
    // Qt sends no leave event after a drop, so the highlight is taken back here.
    highlight(false);
    event->acceptProposedAction();
    if (dropped)
        dropped(*ids);
}

} // namespace kestrow
