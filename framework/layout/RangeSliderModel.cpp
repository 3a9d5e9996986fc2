/*
 * Turns width and pan, set or dragged, into two ends on a 0-1 scale, and those ends into thumb
 * rectangles. Width is the signed distance between the ends, so crossed ends stand for a width
 * below 0.5; pan is where their centre lies within the range that width leaves it. An end may lie
 * beyond the scale, and drawing and width drags both allow for that excess. begin() has to take a
 * thumb before move() can change anything.
 */
#include "layout/RangeSliderModel.h"

#include <algorithm>
#include <cmath>

namespace kestrow {

namespace {

using Orientation = RangeSliderModel::Orientation;

constexpr Orientation opposite(Orientation orientation)
{
    return orientation == Orientation::onLeft ? Orientation::onRight : Orientation::onLeft;
}

} // namespace

void RangeSliderModel::setCenter(double center)
{
    // Both ends shift by the same amount, which keeps the signed width.
    const double d = this->center() - center;
    left_ -= d;
    right_ -= d;
}

RangeSliderModel::Orientation RangeSliderModel::orientation(Thumb widthThumb) const
{
    return widthThumb == Thumb::right ? rightOrientation_ : leftOrientation_;
}

bool RangeSliderModel::isCollapsed(Thumb widthThumb) const
{
    const double value = widthThumb == Thumb::right ? right_ : left_;
    return value < 0 || value > 1;
}

double RangeSliderModel::overshoot(double value) const
{
    if (value < 0)
        return value;
    return value > 1 ? value - 1 : 0;
}

double RangeSliderModel::reportedPan() const
{
    // The centre may run from m to 1 - m, m being a quarter of the span. With a span of 1, centres
    // 0.25 to 0.75 report as 0 to 1.
    const double m = std::abs(right_ - left_) / 4;
    return (center() - m) / ((1 - m) - m);
}

void RangeSliderModel::setWidth(double width)
{
    // Maps 0-1 to a signed span of -1 to 1: a width of 0.25 gives -0.5, which puts the left end
    // right of the right one.
    const double w = (width - 0.5) * 2;
    const double c = center();
    rightOrientation_ = w < 0 ? Orientation::onLeft : Orientation::onRight;
    leftOrientation_ = opposite(rightOrientation_);
    left_ = c - w / 2;
    right_ = left_ + w;
    const double m = std::abs(w) / 4;
    if (center() < m)
        setCenter(m);
    else if (center() > 1 - m)
        setCenter(1 - m);
}

void RangeSliderModel::setPan(double pan)
{
    const double p = (pan - 0.5) * 2;
    // Half the span, so a pan of 1 gives 1 - h / 2, the upper limit reportedPan() reads as 1.
    const double h = std::abs(center() - left_);
    setCenter(0.5 + ((1 - h) / 2) * p);
}

RangeSliderModel::Frames RangeSliderModel::frames(QSizeF bounds) const
{
    const double t = thumbWidth;
    const double trackLength = bounds.width() - 2 * t;
    const auto at = [trackLength](double value) { return trackLength * value; };
    Frames f;
    f.track = QRectF(t, bounds.height() / 3, trackLength, t);
    // Taking off the overshoot draws an end at 1.2 on the scale's edge, at 1.
    const double l = at(left_ - overshoot(left_));
    f.left = QRectF(leftOrientation_ == Orientation::onLeft ? l : l + t, t, t, 2 * t);
    const double r = at(right_ - overshoot(right_));
    f.right = QRectF(rightOrientation_ == Orientation::onRight ? r + t : r, t, t, 2 * t);
    f.pan = QRectF(at(center()) + t / 2, 0, t, 2 * t);
    return f;
}

bool RangeSliderModel::begin(QPointF point, QSizeF bounds)
{
    previous_ = point;
    const Frames f = frames(bounds);
    const bool stereo = mode_ == Mode::stereo;
    // The width thumbs are tested first and win where the pan thumb overlaps them.
    if (stereo && f.left.contains(point))
        taken_ = Thumb::left;
    else if (stereo && f.right.contains(point))
        taken_ = Thumb::right;
    else if (f.pan.contains(point))
        taken_ = Thumb::pan;
    else
        taken_.reset();
    return taken_.has_value();
}

std::optional<RangeSliderModel::Change> RangeSliderModel::move(QPointF point, QSizeF bounds)
{
    const double delta = (point.x() - previous_.x()) / bounds.width();
    // Updated even when nothing moves, so each delta covers one step only.
    previous_ = point;
    if (!taken_)
        return std::nullopt;
    const bool stereo = mode_ == Mode::stereo;
    if (*taken_ == Thumb::left && stereo)
        return moveWidthThumb(true, delta);
    if (*taken_ == Thumb::right && stereo)
        return moveWidthThumb(false, delta);
    if (*taken_ != Thumb::pan)
        return std::nullopt;
    const double m = std::abs(center() - left_) / 2;
    const double moved = std::clamp(center() + delta, m, 1 - m);
    setCenter(moved);
    return Change{Change::Kind::pan, (moved - m) / ((1 - m) - m)};
}

std::optional<RangeSliderModel::Change> RangeSliderModel::moveWidthThumb(bool leftThumb, double delta)
{
    double& dragged = leftThumb ? left_ : right_;
    double& other = leftThumb ? right_ : left_;
    const double a = std::abs(overshoot(other));
    const double n = dragged + delta;
    // With the partner at 1.2, the dragged end must stay within 0.2 to 0.8; otherwise neither end
    // moves.
    if (n - a < 0 || n + a > 1)
        return std::nullopt;
    // A collapsed partner mirrors the move, so the centre stays.
    if (other < 0 || other > 1)
        other -= delta;
    dragged += delta;
    Orientation& draggedOrientation = leftThumb ? leftOrientation_ : rightOrientation_;
    Orientation& otherOrientation = leftThumb ? rightOrientation_ : leftOrientation_;
    // Judged after the move, so thumbs dragged past each other swap sides.
    const bool inOrder = left_ <= right_;
    draggedOrientation = leftThumb ? (inOrder ? Orientation::onLeft : Orientation::onRight)
                                   : (inOrder ? Orientation::onRight : Orientation::onLeft);
    otherOrientation = opposite(draggedOrientation);
    return Change{Change::Kind::width, reportedWidth()};
}

} // namespace kestrow
