/*
 * Paints each kit drawing twice, in a child widget grabbed through its window and straight onto an
 * image of its own, and compares the two pixel by pixel. DrawingView gives both the same
 * background and the same rectangle starting at zero, so a difference has to come from the
 * painter's offset. A count of changed pixels then rules out two blank pictures that agree.
 */
#include "shell/KitDrawings.h"

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace kestrow {
namespace {

using Drawing = std::function<void(QPainter&, const QRectF&)>;

const QColor kBackground(40, 44, 52);

// A widget that paints one drawing over a plain background.
class DrawingView : public QWidget {
public:
    DrawingView(Drawing drawing, QWidget* parent)
        : QWidget(parent)
        , drawing_(std::move(drawing))
    {
    }

protected:
    // The drawing is handed the widget's own rectangle, which starts at 0,0 wherever the widget
    // sits. Moving it into place is left to the painter.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), kBackground);
        drawing_(painter, QRectF(rect()));
    }

private:
    Drawing drawing_;
};

// Returns the widest gap in one colour channel over all pixels, leaving alpha out. A pixel of 40,
// 44, 52 against 43, 44, 50 counts as 3. The second image must be at least as large as the first,
// whose size sets the loops.
int largestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

int inkedPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) != kBackground.rgb() ? 1 : 0;
    return count;
}

// A child widget is painted through its window's painter, moved to where the
// child sits; its drawings (layers and shadows included) must land there.
TEST(KitDrawings, LookTheSameInAChildWidgetAsOnAnImageOfTheirOwn)
{
    // The lambdas below hold the kit by reference, so it has to outlive them.
    const ShellDrawings kit = kitDrawings();
    struct Case {
        const char* name;
        Drawing draw;
    };
    const Case cases[] = {
        {"network symbol", [&](QPainter& p, const QRectF& f) { kit.wifiUnreachableIcon(p, f, 0.8, Qt::white); }},
        {"launch logo", [&](QPainter& p, const QRectF& f) { kit.jackLogo(p, f, Qt::white); }},
        {"tick", [&](QPainter& p, const QRectF& f) { kit.checkmark(p, f); }},
    };
    // Set away from the window's corner, so a drawing that lost the offset would land outside the
    // area copied for comparison.
    const QRect childFrame(60, 40, 100, 100);
    for (const Case& c : cases) {
        QWidget window;
        window.resize(240, 200);
        auto* view = new DrawingView(c.draw, &window);
        view->setGeometry(childFrame);
        const QImage grabbed = window.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);

        QImage alone(childFrame.size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it has to be filled before anything is drawn
        // over it.
        alone.fill(kBackground);
        {
            // The inner block ends the painter before the image is read.
            QPainter painter(&alone);
            c.draw(painter, QRectF(alone.rect()));
        }
        const QImage placed = grabbed.copy(childFrame);
        // Up to 4 of 255 is allowed per channel, which leaves room for rounding but not for a
        // shifted edge.
        EXPECT_LE(largestDifference(placed, alone), 4) << c.name;
        EXPECT_GT(inkedPixels(alone), 100) << c.name; // the drawing drew at all
    }
}

} // namespace
} // namespace kestrow
