/*
 * Turns a submix's level bytes into bars that paintEvent merely fills. Both new values and a
 * resize go through layOutBars, which rebuilds bars_ and gradients_ together, so painting can use
 * one index for both.
 */
#include "screens/channelsource/SubmixLevelsView.h"

#include "drawing/StyleKit.h"
#include "layout/CompositeLayouts.h"

#include <QPainter>

namespace kestrow {

namespace {

// A bar as the preview layout places it.
struct BarFrame {
    using Content = QRectF;
    QRectF frame;
    // A rectangle of negative height is turned the right way up, so that topLeft is the upper
    // corner from which layOutBars starts the gradient.
    void layout(const QRectF& rect) { frame = rect.normalized(); }
    std::vector<QRectF> contents() const { return {frame}; }
};

} // namespace

SubmixLevelsView::SubmixLevelsView(QWidget* parent) : QWidget(parent)
{
    // Clicks pass to the widget beneath, so the bars do not swallow a tap meant for the row.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SubmixLevelsView::setValues(std::vector<std::uint8_t> values)
{
    if (values == values_)
        return;
    values_ = std::move(values);
    layOutBars();
    update();
}

void SubmixLevelsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOutBars();
}

void SubmixLevelsView::layOutBars()
{
    MixPreviewLayout<BarFrame> preview{std::vector<BarFrame>(values_.size()), values_};
    preview.layout(QRectF(rect()));
    bars_ = preview.contents();
    gradients_.clear();
    for (const QRectF& bar : bars_) {
        QLinearGradient gradient(bar.topLeft(), bar.bottomLeft());
        gradient.setColorAt(0, StyleKit::lightGray());
        gradient.setColorAt(1, StyleKit::volumeIndicator());
        gradients_.push_back(gradient);
    }
}

void SubmixLevelsView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    for (std::size_t i = 0; i < bars_.size(); ++i)
        painter.fillRect(bars_[i], gradients_[i]);
}

} // namespace kestrow
