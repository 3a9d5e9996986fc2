#include "ShadowBlur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kestrow {

namespace {

// One box pass along a line of `count` samples spaced `stride` apart, reading
// `in` and writing `out`; samples beyond the ends count as transparent.
void boxLine(const quint8* in, quint8* out, int count, int stride, int radius)
{
    const int width = 2 * radius + 1;
    int sum = 0;
    for (int i = 0; i < std::min(radius, count); ++i)
        sum += in[i * stride];
    for (int i = 0; i < count; ++i) {
        const int entering = i + radius;
        const int leaving = i - radius - 1;
        if (entering < count)
            sum += in[entering * stride];
        if (leaving >= 0)
            sum -= in[leaving * stride];
        out[i * stride] = static_cast<quint8>((sum + width / 2) / width);
    }
}

} // namespace

ShadowBlur::ShadowBlur(qreal sigma)
{
    if (sigma <= 0.01)
        return;
    // Three boxes whose combined variance matches the Gaussian's.
    constexpr int n = 3;
    const qreal ideal = std::sqrt(12.0 * sigma * sigma / n + 1.0);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const qreal m = (12.0 * sigma * sigma - n * lower * lower - 4.0 * n * lower - 3.0 * n) / (-4.0 * lower - 4.0);
    const int lowerCount = static_cast<int>(std::lround(m));
    for (int i = 0; i < n; ++i) {
        m_boxes[i] = ((i < lowerCount ? lower : upper) - 1) / 2;
        m_margin += m_boxes[i];
    }
}

QImage ShadowBlur::silhouette(const QImage& source, const QColor& color) const
{
    const QImage src = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = src.width() + 2 * m_margin;
    const int h = src.height() + 2 * m_margin;
    std::vector<quint8> a(static_cast<size_t>(w) * h, 0);
    std::vector<quint8> b(a.size(), 0);
    for (int y = 0; y < src.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        quint8* row = a.data() + static_cast<size_t>(y + m_margin) * w + m_margin;
        for (int x = 0; x < src.width(); ++x)
            row[x] = static_cast<quint8>(qAlpha(line[x]));
    }
    for (int radius : m_boxes) {
        if (radius == 0)
            continue;
        for (int y = 0; y < h; ++y)
            boxLine(a.data() + static_cast<size_t>(y) * w, b.data() + static_cast<size_t>(y) * w, w, 1, radius);
        for (int x = 0; x < w; ++x)
            boxLine(b.data() + x, a.data() + x, h, w, radius);
    }

    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    const QRgb premultiplied = qPremultiply(color.rgba());
    const int cr = qRed(premultiplied), cg = qGreen(premultiplied), cb = qBlue(premultiplied), ca = qAlpha(premultiplied);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        const quint8* row = a.data() + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            const int k = row[x];
            line[x] = qRgba((cr * k + 127) / 255, (cg * k + 127) / 255, (cb * k + 127) / 255, (ca * k + 127) / 255);
        }
    }
    return out;
}

} // namespace kestrow
