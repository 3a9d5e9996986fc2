#pragma once

#include "widgets/ViewAnimations.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <vector>

class QAbstractAnimation;

namespace kestrow {

// A band in the kit's link colour that says "CREATE GROUP": mixers dragged
// onto it open a new group. It slides up from half its height below and fades
// in to half strength when made, lights fully while a drag of mixers is
// inside it, and when removed slides up and fades out, then deletes itself.
class NewGroupDropZoneView final : public AnimatableView {
    Q_OBJECT
    Q_PROPERTY(double offset READ offset WRITE setOffset)
public:
    static constexpr double restingAlpha = 0.5;
    static constexpr double highlightedAlpha = 1.0;
    static constexpr int animationMs = 250;

    // Shows itself at `frame` of `parent`, on its way in.
    NewGroupDropZoneView(const QRect& frame, QWidget* parent);

    bool alreadyInside() const { return alreadyInside_; }
    // Lights fully while a dragged item is inside; back to resting when it leaves.
    void highlight(bool inside);
    // The place it rests at; it slides relative to it.
    void setRestingFrame(const QRect& frame);
    // Slides and fades out, then deletes itself.
    void remove();
    bool isLeaving() const { return leaving_; }

    double offset() const { return offset_; }
    void setOffset(double offset);

    // What a drop of these mixer ids does.
    std::function<void(const std::vector<std::uint16_t>& ids)> dropped;

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void animateIn();
    void animateAlpha(double to);

    QRect resting_;
    QPointer<QAbstractAnimation> alphaAnimation_;
    double offset_ = 0;
    bool alreadyInside_ = false;
    bool leaving_ = false;
};

} // namespace kestrow
