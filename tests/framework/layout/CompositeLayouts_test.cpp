/*
 * Checks layouts that hold their children by value, so each frame is read back from the layout
 * itself and not from the probe passed in. Rows split the height evenly, a preview puts a
 * thumbnail beside such rows, and the mix preview turns byte values into bars. The image test
 * draws through the contents to show that they keep the frame they were made with.
 */
#include "LayoutProbe.h"
#include "layout/CompositeLayouts.h"
#include "layout/ImageDrawable.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace kestrow {
namespace {

using test::ValueProbe;

// IDs start at 1, so contents() reads 1, 2, 3 and so on.
std::vector<ValueProbe> probes(int count)
{
    std::vector<ValueProbe> all;
    for (int i = 0; i < count; ++i)
        all.push_back({i + 1});
    return all;
}

TEST(MixInfoLayout, StacksEqualRowsFromTheTop)
{
    MixInfoLayout<ValueProbe> rows{probes(4)};
    rows.layout({10, 20, 300, 100});
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rows.children[static_cast<size_t>(i)].frame, QRectF(10, 20 + 25 * i, 300, 25));
    EXPECT_EQ(rows.contents(), (std::vector<int>{1, 2, 3, 4}));

    MixInfoLayout<ValueProbe> empty{{}};
    empty.layout({0, 0, 100, 100});
    EXPECT_TRUE(empty.contents().empty());
}

TEST(PreviewLayout, ThumbnailTakesASixthMeasuredFromZero)
{
    PreviewLayout<ValueProbe, ValueProbe> preview(ValueProbe{7}, probes(2));
    preview.layout({0, 0, 300, 60});
    EXPECT_EQ(preview.thumbnail.frame, QRectF(0, 0, 50, 60));
    EXPECT_EQ(preview.content.children[0].frame, QRectF(50, 0, 250, 30));
    EXPECT_EQ(preview.content.children[1].frame, QRectF(50, 30, 250, 30));
    EXPECT_EQ(preview.contents(), (std::vector<int>{7, 1, 2}));

    PreviewLayout<ValueProbe, ValueProbe> offset(ValueProbe{7}, {});
    offset.layout({60, 0, 360, 60});
    // A plain sixth of the width would be 60.
    EXPECT_EQ(offset.thumbnail.frame, QRectF(60, 0, 50, 60)); // (360 - 60) / 6
}

TEST(MixPreviewLayout, BarsGrowUpFromTheBottomCentredAndCapped)
{
    struct Case {
        QRectF rect;
        int count;
        std::vector<std::uint8_t> values;
        std::vector<QRectF> expected; // standardized
    };
    // Four bars: 200 / 4 - 2 = 48 is capped at 25; with three gaps of 2 they span 106 and start at
    // (200 - 106) / 2 = 47. The value 51 is a fifth of 255, hence 20 high. Sixteen bars: 200 / 16
    // - 2 = 10.5 stays under the cap, spans 198 and starts at 1.
    const Case cases[] = {
        {{0, 0, 200, 100}, 4, {255, 0, 51, 255, 9}, // the extra value is ignored
         {{47, 0, 25, 100}, {74, 100, 25, 0}, {101, 80, 25, 20}, {128, 0, 25, 100}}},
        {{0, 0, 200, 100}, 16, std::vector<std::uint8_t>(16, 255), {{1, 0, 10.5, 100}, {13.5, 0, 10.5, 100}}},
    };
    for (const Case& c : cases) {
        MixPreviewLayout<ValueProbe> bars{probes(c.count), c.values};
        bars.layout(c.rect);
        // Runs over the expected rectangles, so of the sixteen bars only the first two are
        // compared.
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const QRectF frame = bars.children[i].frame;
            EXPECT_LE(frame.height(), 0); // origin on the bottom edge
            const QRectF standard = frame.normalized();
            EXPECT_NEAR(standard.x(), c.expected[i].x(), 1e-9) << i;
            EXPECT_NEAR(standard.y(), c.expected[i].y(), 1e-4) << i;
            EXPECT_NEAR(standard.width(), c.expected[i].width(), 1e-9) << i;
            EXPECT_NEAR(standard.height(), c.expected[i].height(), 1e-4) << i;
        }
    }
}

TEST(MixPreviewLayout, TooNarrowGivesNegativeWidthsAndMissingValuesEmptyBars)
{
    MixPreviewLayout<ValueProbe> bars{probes(10), {255}};
    bars.layout({0, 0, 10, 50});
    // 10 / 10 - 2 = -1: its magnitude is compared, spans and advances
    EXPECT_DOUBLE_EQ(bars.children[0].frame.width(), -1);
    // The step is the magnitude 1 plus the gap of 2.
    EXPECT_DOUBLE_EQ(bars.children[1].frame.x() - bars.children[0].frame.x(), 3);
    EXPECT_DOUBLE_EQ(bars.children[1].frame.height(), 0);
}

TEST(ImageDrawable, KeepsItsFrameAndDrawsTheImageIntoIt)
{
    QImage red(2, 2, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    ImageDrawable drawable{red, {1, 1, 2, 2}};
    const auto before = drawable.contents();
    // Covers pixels 4 to 11 each way, so (10, 10) is painted and (14, 14) is not.
    drawable.layout({4, 4, 8, 8});
    QImage canvas(16, 16, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    before.front()(painter);            // the copy made before layout draws at (1, 1)
    drawable.contents().front()(painter); // this one at the laid-out frame
    // Painting has to be finished before the canvas is read.
    painter.end();
    EXPECT_EQ(canvas.pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(canvas.pixelColor(10, 10), QColor(Qt::red));
    EXPECT_EQ(canvas.pixelColor(14, 14).alpha(), 0);
}

} // namespace
} // namespace kestrow
