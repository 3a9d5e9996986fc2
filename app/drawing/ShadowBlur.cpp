#include "ShadowBlur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kestrow {

namespace {

// Division by the box width as a multiplication: a division per pixel would
// cost more than the rest of the blur.
struct Divider {
    explicit Divider(int width)
        : factor((1u << 24) / static_cast<unsigned>(width) + 1)
    {
    }
    [[nodiscard]] quint8 operator()(int sum) const
    {
        return static_cast<quint8>(std::min<unsigned>(255, (static_cast<unsigned>(sum) * factor) >> 24));
    }
    unsigned factor;
};

// One horizontal box pass over a row; samples beyond the ends are transparent.
void boxRow(const quint8* in, quint8* out, int count, int radius)
{
    const Divider divide(2 * radius + 1);
    int sum = 0;
    for (int i = 0; i < std::min(radius, count); ++i)
        sum += in[i];
    for (int i = 0; i < count; ++i) {
        if (i + radius < count)
            sum += in[i + radius];
        if (i - radius - 1 >= 0)
            sum -= in[i - radius - 1];
        out[i] = divide(sum);
    }
}

// One vertical box pass over the whole plane, row by row so that memory is
// read in order.
void boxColumns(const quint8* in, quint8* out, int w, int h, int radius)
{
    const Divider divide(2 * radius + 1);
    std::vector<int> sums(static_cast<size_t>(w), 0);
    auto row = [&](int y) { return in + static_cast<size_t>(y) * w; };
    for (int y = 0; y < std::min(radius, h); ++y)
        for (int x = 0; x < w; ++x)
            sums[x] += row(y)[x];
    for (int y = 0; y < h; ++y) {
        if (y + radius < h) {
            const quint8* entering = row(y + radius);
            for (int x = 0; x < w; ++x)
                sums[x] += entering[x];
        }
        if (y - radius - 1 >= 0) {
            const quint8* leaving = row(y - radius - 1);
            for (int x = 0; x < w; ++x)
                sums[x] -= leaving[x];
        }
        quint8* target = out + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x)
            target[x] = divide(sums[x]);
    }
}

} // namespace

ShadowBlur::ShadowBlur(qreal sigma)
{
    if (sigma <= 0.01)
        return;
    // Wide blurs at a quarter or half of the resolution.
    downscale_ = sigma >= 8 ? 4 : sigma >= 4 ? 2 : 1;
    sigma /= downscale_;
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
        boxes_[i] = ((i < lowerCount ? lower : upper) - 1) / 2;
        margin_ += boxes_[i];
    }
}

ShadowBlur::Silhouette ShadowBlur::silhouette(const QImage& reduced, const QColor& color) const
{
    const int f = downscale_;
    const int w = reduced.width() + 2 * margin_;
    const int h = reduced.height() + 2 * margin_;
    std::vector<quint8> a(static_cast<size_t>(w) * h, 0);
    std::vector<quint8> b(a.size(), 0);
    const int sourceWidth = reduced.width();
    for (int y = 0; y < reduced.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(reduced.constScanLine(y));
        quint8* row = a.data() + static_cast<size_t>(y + margin_) * w + margin_;
        for (int x = 0; x < sourceWidth; ++x)
            row[x] = static_cast<quint8>(qAlpha(line[x]));
    }
    for (int radius : boxes_) {
        if (radius == 0)
            continue;
        for (int y = 0; y < h; ++y)
            boxRow(a.data() + static_cast<size_t>(y) * w, b.data() + static_cast<size_t>(y) * w, w, radius);
        boxColumns(b.data(), a.data(), w, h, radius);
    }

    // The colour at every strength, premultiplied: (c * k) / 255, rounded.
    QRgb shades[256];
    const QRgb premultiplied = qPremultiply(color.rgba());
    for (int k = 0; k < 256; ++k) {
        auto scale = [k](int c) { const int t = c * k + 128; return (t + (t >> 8)) >> 8; };
        shades[k] = qRgba(scale(qRed(premultiplied)), scale(qGreen(premultiplied)), scale(qBlue(premultiplied)),
                          scale(qAlpha(premultiplied)));
    }

    // Kept at the reduced resolution: the painter scales it back up
    // bilinearly while it composites it, in one pass.
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        const quint8* strengths = a.data() + static_cast<size_t>(y) * w;
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = shades[strengths[x]];
    }
    return {out, QRectF(-margin_ * f, -margin_ * f, w * f, h * f)};
}

} // namespace kestrow
