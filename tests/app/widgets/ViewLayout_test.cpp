/*
 * Checks that a layout leaf yields its own view and sets that view's geometry, alone and as one of
 * three rows in a composite. The widgets belong to a local parent, which deletes them when the
 * test ends.
 */
#include "widgets/ViewLayout.h"

#include "layout/CompositeLayouts.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace kestrow {
namespace {

TEST(ViewLayout, ContentsIsTheViewOnceWhateverItHolds)
{
    QWidget parent;
    auto* bare = new QWidget(&parent);
    auto* holder = new QWidget(&parent);
    new QLabel(QStringLiteral("inside"), holder);
    new QLabel(QStringLiteral("inside too"), holder);

    EXPECT_EQ(ViewLayout{bare}.contents(), std::vector<QWidget*>{bare});
    EXPECT_EQ(ViewLayout{holder}.contents(), std::vector<QWidget*>{holder});
}

TEST(ViewLayout, ACompositeOfThreeViewsPlacesAndYieldsThoseThree)
{
    QWidget parent;
    std::vector<ViewLayout> rows;
    for (int i = 0; i < 3; ++i)
        rows.push_back({new QWidget(&parent)});
    MixInfoLayout<ViewLayout> column{rows};

    // A height of 90 shared by three rows gives 30 each, so their tops lie at 20, 50 and 80.
    column.layout(QRectF(10, 20, 300, 90));

    const std::vector<QWidget*> views = column.contents();
    ASSERT_EQ(views.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(views[i], rows[i].view);
        EXPECT_EQ(views[i]->geometry(), QRect(10, 20 + 30 * i, 300, 30)) << "row " << i;
    }
}

TEST(ViewLayout, FramesFollowTheLastRectangleAndEmptyRectanglesStayEmpty)
{
    QWidget parent;
    auto* view = new QWidget(&parent);
    const ViewLayout leaf{view};

    struct Case {
        QRectF rect;
        QRect frame;
    };
    // Position and size are rounded one by one: 1.4 and 10.2 become 1 and 10, though the right
    // edge at 11.6 would round to 12. Negative sizes become 0, while negative positions are kept.
    const Case cases[] = {
        {{5, 6, 70, 80}, {5, 6, 70, 80}},
        {{1.4, 2.6, 10.2, 9.7}, {1, 3, 10, 10}},
        {{40, 50, 0, 0}, {40, 50, 0, 0}},
        {{40, 50, -8, -9}, {40, 50, 0, 0}},
        {{-3, -4, 12, 13}, {-3, -4, 12, 13}},
    };
    for (const Case& c : cases) {
        leaf.layout(c.rect);
        EXPECT_EQ(view->geometry(), c.frame) << c.rect.x() << "," << c.rect.y() << " " << c.rect.width();
    }
}

} // namespace
} // namespace kestrow
