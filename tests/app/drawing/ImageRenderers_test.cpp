/*
 * Checks the StyleKit functions that return finished images. The preset light strips are kept and
 * handed out again for each ratio, while button images are drawn anew on each call. Cache keys
 * tell the two apart, since they identify the image data and not its looks.
 */
#include "RenderedImage.h"

#include "drawing/StyleKit.h"

#include <gtest/gtest.h>

namespace kestrow {
namespace {

using test::near;

// QImage is addressed in pixels, so points are scaled first: (14.5, 14.5) is pixel (29, 29) at
// ratio 2.
QColor pointColor(const QImage& image, qreal x, qreal y)
{
    const qreal r = image.devicePixelRatio();
    return image.pixelColor(int(x * r), int(y * r));
}

TEST(PresetLightImages, AreKeptPerRatioWithTheirLightLit)
{
    struct Case {
        QImage (*image)(qreal);
        int lit; // 0 for none
    };
    const Case cases[] = {{&StyleKit::imageOfPresetLightOFF, 0}, {&StyleKit::imageOfPresetLight1, 1},
                          {&StyleKit::imageOfPresetLight2, 2},   {&StyleKit::imageOfPresetLight3, 3},
                          {&StyleKit::imageOfPresetLight4, 4}};
    // Left edges of the four lights. Adding 14.5, half the strip's height, gives the sample point:
    // 87.5 for the second light.
    const qreal lightX[] = {0, 73, 146, 216};
    const QColor unlit = QColor::fromRgbF(1, 0.979f, 0.899f);
    for (const Case& c : cases) {
        for (qreal ratio : {1.0, 2.0}) {
            const QImage image = c.image(ratio);
            // An equal key means that the second call returned the same data, not a redrawn copy.
            EXPECT_EQ(image.cacheKey(), c.image(ratio).cacheKey()) << c.lit;
            EXPECT_EQ(image.size(), QSize(int(245 * ratio), int(29 * ratio)));
            EXPECT_EQ(image.devicePixelRatio(), ratio);
            for (int light = 1; light <= 4; ++light) {
                const QColor expected = light == c.lit ? StyleKit::volumeIndicator() : unlit;
                EXPECT_TRUE(near(pointColor(image, lightX[light - 1] + 14.5, 14.5), expected))
                    << "strip " << c.lit << " light " << light << " ratio " << ratio;
            }
            EXPECT_EQ(pointColor(image, 50, 14.5).alpha(), 0); // between the lights
        }
        // Each ratio needs its own image; sharing one would give the wrong pixel size.
        EXPECT_NE(c.image(1).cacheKey(), c.image(2).cacheKey());
    }
}

TEST(ButtonImages, AreDrawnAnewAtTheRatioAskedWithTheFlagsGiven)
{
    for (qreal ratio : {1.0, 2.0}) {
        const QImage released = StyleKit::imageOfPANButton(false, ratio);
        const QImage pressed = StyleKit::imageOfPANButton(true, ratio);
        EXPECT_EQ(released.size(), QSize(int(200 * ratio), int(200 * ratio)));
        EXPECT_EQ(released.devicePixelRatio(), ratio);
        EXPECT_NE(released, pressed);
        // The keys differ although the next line finds the pixels equal: a new image with the same
        // content.
        EXPECT_NE(released.cacheKey(), StyleKit::imageOfPANButton(false, ratio).cacheKey());
        EXPECT_EQ(released, StyleKit::imageOfPANButton(false, ratio));
    }
    // The flags reach the drawing in their order: the button's own flag first.
    EXPECT_NE(StyleKit::imageOfAUXButton(true, false, 1), StyleKit::imageOfAUXButton(false, true, 1));
    // Swapping the two flags must change the picture, which would fail if either drawing treated
    // them alike.
    EXPECT_NE(StyleKit::imageOfINTERCOMButton(true, false, 1), StyleKit::imageOfINTERCOMButton(false, true, 1));
    EXPECT_EQ(StyleKit::imageOfPRESETButton(false, 1).size(), QSize(200, 200));
}

} // namespace
} // namespace kestrow
