#pragma once

#include <QColor>
#include <QImage>

namespace kestrow {

// The blurred, coloured silhouette of an image's alpha: what a shadow of that
// image looks like. sigma is the Gaussian's deviation in pixels, approximated
// by three box passes; the result is larger than the source by the blur's reach
// on every side, and margin() says by how much.
class ShadowBlur {
public:
    explicit ShadowBlur(qreal sigma);

    [[nodiscard]] int margin() const { return m_margin; }
    [[nodiscard]] QImage silhouette(const QImage& source, const QColor& color) const;

private:
    int m_boxes[3] = {0, 0, 0};
    int m_margin = 0;
};

} // namespace kestrow
