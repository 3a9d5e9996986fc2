#pragma once

#include <QImage>
#include <QRectF>

#include <gtest/gtest.h>

#include <tuple>

namespace kestrow::test {

// The smallest rectangle, in points, holding every pixel whose alpha exceeds
// `minAlpha`: where a drawing left ink. Empty when it left none.
inline QRectF inkBounds(const QImage& image, int minAlpha = 40)
{
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) > minAlpha) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0)
        return {};
    const qreal r = image.devicePixelRatio();
    return {QPointF(left / r, top / r), QPointF((right + 1) / r, (bottom + 1) / r)};
}

// Edges of `actual` within `tolerance` points of `expected`.
inline bool sameBox(const QRectF& actual, const QRectF& expected, qreal tolerance)
{
    return std::abs(actual.left() - expected.left()) <= tolerance
        && std::abs(actual.right() - expected.right()) <= tolerance
        && std::abs(actual.top() - expected.top()) <= tolerance
        && std::abs(actual.bottom() - expected.bottom()) <= tolerance;
}

// A drawing test run at each combination of a size factor and a device-pixel ratio.
class SizeAndRatioTest : public ::testing::TestWithParam<std::tuple<qreal, qreal>> {
protected:
    qreal scale() const { return std::get<0>(GetParam()); }
    qreal ratio() const { return std::get<1>(GetParam()); }
};

} // namespace kestrow::test
