#include "RenderedImage.h"
#include "drawing/SoftLightBlend.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace kestrow {
namespace {

using test::largestDifference;

// Every source value against every surface value, in channels that run
// different ways, at the given alphas (premultiplied).
QImage ramp(bool valueAlongX, int alpha)
{
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const int v = valueAlongX ? x : y;
            image.setPixel(x, y, qPremultiply(qRgba(v, 255 - v, (v * 7) % 256, alpha)));
        }
    return image;
}

// The sheen's own compositing must give what the painter's soft-light mode
// gives, opaque or not, at any constant alpha.
TEST(SoftLightBlendTest, GivesThePaintersSoftLight)
{
    struct Case {
        int sourceAlpha;
        int surfaceAlpha;
        int constAlpha;
    };
    const Case cases[] = {{255, 255, 255}, {255, 255, 102}, {255, 255, 1}, {128, 255, 102}, {255, 200, 102}, {90, 160, 255}};
    for (const Case& c : cases) {
        const QImage source = ramp(true, c.sourceAlpha);
        QImage expected = ramp(false, c.surfaceAlpha);
        QImage blended = expected;
        {
            QPainter painter(&expected);
            painter.setCompositionMode(QPainter::CompositionMode_SoftLight);
            painter.setOpacity(c.constAlpha / 255.0);
            painter.drawImage(0, 0, source);
        }
        softLightOnto(blended, blended.rect(), {0, 0}, source, c.constAlpha);
        EXPECT_LE(largestDifference(expected, blended), 1)
            << "source alpha " << c.sourceAlpha << ", surface alpha " << c.surfaceAlpha << ", constant alpha " << c.constAlpha;
    }
}

} // namespace
} // namespace kestrow
