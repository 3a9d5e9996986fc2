/*
 * Draws the slider and turns left-button drags into width or pan changes, while RangeSliderModel
 * holds the values and decides what a drag does. A press offers its position to the model, each
 * move asks the model for a change, and the release ends the drag. Frames are worked out from the
 * current widget size at each paint, so no geometry is stored here.
 */
#include "screens/surface/RangeSlider.h"

#include "drawing/GraphicsContext.h"
#include "drawing/StyleKit.h"

#include <QMouseEvent>
#include <QPainter>

namespace kestrow {

namespace {

using Model = RangeSliderModel;

} // namespace

RangeSlider::RangeSlider(QWidget* parent) : QWidget(parent)
{
    setMinimumHeight(int(2 * Model::thumbWidth + Model::thumbWidth));
}

void RangeSlider::setMode(RangeSliderModel::Mode mode)
{
    model_.setMode(mode);
    update();
}

void RangeSlider::setWidth(double width)
{
    model_.setWidth(width);
    update();
}

void RangeSlider::setPan(double pan)
{
    model_.setPan(pan);
    update();
}

void RangeSlider::paintTrack(QPainter& painter, const QRectF& track) const
{
    painter.fillRect(track, trackTint_);
    painter.save();
    // The 6 pixel outline below is centred on the range's edge, so half of it would spill over the
    // track without the clip.
    painter.setClipRect(track);
    const qreal length = track.width();
    // The model's edges are fractions of the track: at x 10 and length 200, a left of 0.25 lands
    // on 60. In mono the bar then runs from 60 to the middle at 110.
    const qreal lp = track.x() + length * model_.left();
    if (model_.mode() == Model::Mode::mono) {
        // The pan bar from the middle to the left edge's value.
        const qreal cp = track.x() + length * 0.5;
        painter.fillRect(QRectF(QPointF(std::min(cp, lp), track.y()), QPointF(std::max(cp, lp), track.bottom())),
                         StyleKit::panIndicator());
    } else {
        const qreal rp = track.x() + length * model_.right();
        // Sorted, because crossed thumbs put the left value beyond the right one and would give a
        // negative width.
        const QRectF range(QPointF(std::min(lp, rp), track.y()), QPointF(std::max(lp, rp), track.bottom()));
        if (model_.orientation(Model::Thumb::left) == Model::Orientation::onLeft) {
            painter.fillRect(range, StyleKit::linkIndicator());
        } else {
            // Crossed thumbs, a reversed image: an outline and a dotted middle line.
            painter.setPen(QPen(StyleKit::linkIndicator(), 6));
            painter.drawRect(range);
            QPen dots(StyleKit::linkIndicator(), 2, Qt::CustomDashLine, Qt::RoundCap);
            // Dash lengths count in pen widths, here 2 pixels: a mark of almost no length, which
            // the round caps swell to a dot, then a gap of 3 pixels.
            dots.setDashPattern({0.0005, 1.5});
            painter.setPen(dots);
            painter.drawLine(QPointF(range.left(), range.center().y()), QPointF(range.right(), range.center().y()));
        }
    }
    // Drops the clip and the pens, so the handles can reach beyond the track.
    painter.restore();
}

void RangeSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Model::Frames frames = model_.frames(size());
    paintTrack(painter, frames.track);
    GraphicsContext context(painter);
    if (model_.mode() == Model::Mode::stereo) {
        const auto handle = [&](const QRectF& frame, Model::Thumb thumb, const QColor& color, const QString& text) {
            StyleKit::drawRangeSliderWidthHandle(
                context, {.frame = frame,
                          .rangeSliderWidthHandleTextColor = color,
                          .rangeSliderOrientationIsOnLeft = model_.orientation(thumb) == Model::Orientation::onLeft,
                          .rangeSliderWidthHandleText = text});
        };
        handle(frames.left, Model::Thumb::left, StyleKit::linkIndicator(), QStringLiteral("L"));
        handle(frames.right, Model::Thumb::right, StyleKit::auxIndicator(), QStringLiteral("R"));
    }
    // Painted last, so the pan handle lies on top where it meets the others.
    StyleKit::drawRangeSliderPanHandle(context, frames.pan);
}

void RangeSlider::mousePressEvent(QMouseEvent* event)
{
    // An ignored press goes on to the parent widget, so a press the model turns down can still
    // serve what lies behind.
    if (event->button() != Qt::LeftButton || !model_.begin(event->position(), size()))
        event->ignore();
}

void RangeSlider::mouseMoveEvent(QMouseEvent* event)
{
    const std::optional<Model::Change> change = model_.move(event->position(), size());
    if (!change)
        return;
    // Repainted before the delegate is looked at, so the slider follows the drag even with no one
    // listening.
    update();
    if (!delegate_)
        return;
    if (change->kind == Model::Change::Kind::width)
        delegate_->widthChanged(change->value);
    else
        delegate_->panChanged(change->value);
}

void RangeSlider::mouseReleaseEvent(QMouseEvent*)
{
    model_.end();
}

} // namespace kestrow
