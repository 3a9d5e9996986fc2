#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace kestrow {

// The values and the touch tracking of the stereo range slider, apart from
// its widget. Values are fractions of the track: 0 its left end, 1 its right
// end. The left-side thumb "L" (value l) and the right-side thumb "R" (value
// r) mark the image's edges: the width is r - l (negative once they have
// crossed, a reversed image), the centre c = (l + r) / 2. Panning keeps c
// within m = |w| / 4 of the ends, so at either end the outer thumb lies past
// the track and counts as collapsed. Reported width (w + 1) / 2 and pan
// (c - m) / (1 - 2m) are the fractions setWidth and setPan take back.
class RangeSliderModel {
public:
    enum class Mode { mono, stereo };
    enum class Thumb { left, right, pan };
    // On which side of its value point a width thumb lies.
    enum class Orientation { onLeft, onRight };

    struct Change {
        enum class Kind { width, pan };
        Kind kind;
        double value;
        friend bool operator==(const Change&, const Change&) = default;
    };

    // Where the track and the thumbs stand in a control of `bounds`.
    struct Frames {
        QRectF track;
        QRectF left;
        QRectF right;
        QRectF pan;
    };

    static constexpr double thumbWidth = 22;   // every thumb is 22 wide and 44 high

    [[nodiscard]] double left() const { return left_; }
    [[nodiscard]] double right() const { return right_; }
    [[nodiscard]] double center() const { return (left_ + right_) / 2; }
    // Moves both edges by the same amount.
    void setCenter(double center);
    [[nodiscard]] Orientation orientation(Thumb widthThumb) const;
    // A width thumb whose value lies outside 0-1; it is drawn at the track's end.
    [[nodiscard]] bool isCollapsed(Thumb widthThumb) const;

    [[nodiscard]] Mode mode() const { return mode_; }
    void setMode(Mode mode) { mode_ = mode; }

    [[nodiscard]] double reportedWidth() const { return (right_ - left_ + 1) * 0.5; }
    [[nodiscard]] double reportedPan() const;
    // Set from outside; neither reports.
    void setWidth(double width);
    void setPan(double pan);

    [[nodiscard]] Frames frames(QSizeF bounds) const;

    // Touch down at `point` in a control of `bounds`: takes the left, then the
    // right width thumb (stereo only), then the pan thumb whose frame holds
    // the point. False when none does: the touch is not tracked.
    bool begin(QPointF point, QSizeF bounds);
    // A move to `point`: horizontal travel over the control's width moves the
    // taken thumb. A width step that would push the thumb past the track by
    // more than the other thumb's overshoot is dropped whole.
    std::optional<Change> move(QPointF point, QSizeF bounds);
    void end() { taken_.reset(); }
    [[nodiscard]] std::optional<Thumb> taken() const { return taken_; }

private:
    [[nodiscard]] double overshoot(double value) const;
    std::optional<Change> moveWidthThumb(bool leftThumb, double delta);

    double left_ = 0.2;
    double right_ = 0.8;
    Orientation leftOrientation_ = Orientation::onLeft;
    Orientation rightOrientation_ = Orientation::onRight;
    Mode mode_ = Mode::mono;
    std::optional<Thumb> taken_;
    QPointF previous_;
};

} // namespace kestrow
