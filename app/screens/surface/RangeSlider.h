#pragma once

#include "layout/RangeSliderModel.h"

#include <QColor>
#include <QWidget>

namespace kestrow {

// Hears the widths and pans the user sets on a range slider, each 0-1.
class RangeSliderDelegate {
public:
    virtual ~RangeSliderDelegate() = default;
    virtual void widthChanged(double width) = 0;
    virtual void panChanged(double pan) = 0;
};

// The stereo image of one source: the "L" and "R" thumbs mark its edges on a
// track, the "PAN" thumb its centre; in mono only the pan thumb moves and the
// track shows a pan bar. The values live in its RangeSliderModel.
class RangeSlider final : public QWidget {
    Q_OBJECT
public:
    explicit RangeSlider(QWidget* parent = nullptr);

    void setDelegate(RangeSliderDelegate* delegate) { delegate_ = delegate; }
    [[nodiscard]] const RangeSliderModel& model() const { return model_; }
    void setMode(RangeSliderModel::Mode mode);
    // From outside: neither reports to the delegate.
    void setWidth(double width);
    void setPan(double pan);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void paintTrack(QPainter& painter, const QRectF& track) const;

    RangeSliderModel model_;
    RangeSliderDelegate* delegate_ = nullptr;
    QColor trackTint_{128, 128, 128};
};

} // namespace kestrow
