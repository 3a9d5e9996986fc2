#pragma once

#include <QLinearGradient>
#include <QRectF>
#include <QWidget>

#include <cstdint>
#include <vector>

namespace kestrow {

// The miniature of a submix's levels: one bar per filled slot, growing from
// the bottom, grey at its top and blue at its bottom. The bars and their
// gradients are worked out when the values or the size change, not per paint.
class SubmixLevelsView final : public QWidget {
    Q_OBJECT
public:
    explicit SubmixLevelsView(QWidget* parent = nullptr);

    void setValues(std::vector<std::uint8_t> values);
    const std::vector<std::uint8_t>& values() const { return values_; }
    // Each bar's rectangle, from its top; the last worked out.
    const std::vector<QRectF>& bars() const { return bars_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layOutBars();

    std::vector<std::uint8_t> values_;
    std::vector<QRectF> bars_;
    std::vector<QLinearGradient> gradients_;   // one per bar, over the bar's own height
};

} // namespace kestrow
