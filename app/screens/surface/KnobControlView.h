#pragma once

#include "drawing/KnobImageCache.h"
#include "layout/KnobLayer.h"
#include "screens/surface/KnobTurn.h"
#include "viewmodel/ContinuousChange.h"
#include "widgets/FrameTimer.h"
#include "widgets/ViewAnimations.h"


#include <functional>
#include <optional>

namespace kestrow {

class GraphicsContext;

// A knob of the control surface, played with the mouse (a drag turns it one
// level byte per pixel, up or right), the wheel and the keys of a focused
// knob. The drag's state belongs to this widget alone. The knob grows while
// pressed, inside the widget: at rest it is drawn smaller than the widget by
// the growth, so the grown knob is never clipped.
class KnobControlView : public AnimatableView {
    Q_OBJECT
public:
    // touchesOccurring: whether the user is operating a control right now (a
    // level reported meanwhile continues from the model value, not the screen).
    KnobControlView(qreal growScale, std::function<bool()> touchesOccurring, QWidget* parent = nullptr);

    [[nodiscard]] bool isDragging() const { return dragging_; }
    // The level drawn now, on the 0-255 scale.
    [[nodiscard]] qreal displayLevel() { return layer_.displayLevel(); }
    // Where the knob is drawn, grown or at rest.
    [[nodiscard]] QRectF knobFrame() const;
    // Places the knob at `frame`, rounded to whole points; knobs laid out
    // alike are drawn alike, however their edges round.
    void setFrame(const QRectF& frame);
    // The part of the widget a change of level repaints.
    [[nodiscard]] QRect levelRect() const;
    // The images the knob is drawn from; none draws it anew every time.
    void setImageCache(KnobImageCache* images) { images_ = images; }

protected:
    // The knob's level 0-1; none while the cell has no knob (it does not turn then).
    [[nodiscard]] virtual std::optional<float> currentLevel() const = 0;
    // The user turned the knob to `level`: the cell keeps it and reports it.
    virtual void turn(float level, ContinuousChange change) = 0;
    virtual void drawKnob(GraphicsContext& context, const QRectF& frame, qreal level) = 0;
    // What a change of level repaints of the knob drawn in `frame`.
    [[nodiscard]] virtual QRectF levelBounds(const QRectF& frame) const = 0;
    [[nodiscard]] KnobImageCache* imageCache() const { return images_; }
    [[nodiscard]] KnobImageCache::KnobSlot& imageSlot() { return imageSlot_; }

    // Shows a new level: at once for the user's own turn, animated for a report.
    void showLevel(float level, bool animated);

    void animateTouchesBegan() override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void endDrag();
    void stepTo(int byte);
    void animationFrame();

    qreal growScale_;
    KnobLayer layer_;
    FrameTimer frames_;
    QSizeF laidOutSize_;   // before rounding
    KnobImageCache* images_ = nullptr;
    KnobImageCache::KnobSlot imageSlot_;
    KnobTurn::WheelSteps wheel_;
    QPointF previousPoint_;
    bool dragging_ = false;
};

} // namespace kestrow
