/*
 * Puts badges on a button in a small black bar and checks them in two ways: by the box the badge
 * reports in the button's coordinates, and by the colours found in a grabbed picture of the bar. A
 * second test follows one button through replacing, hiding and removing its badge.
 */
#include "widgets/BarButtonBadge.h"

#include <QPushButton>

#include <cmath>
#include <QTest>
#include <gtest/gtest.h>

namespace kestrow {
namespace {

// A bar with one button, shown, and the picture of it.
struct Bar {
    Bar()
    {
        bar.resize(300, 80);
        button.setGeometry(100, 20, 90, 40);
        bar.setStyleSheet(QStringLiteral("background: black;"));
        bar.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&bar));
    }
    QImage picture() { return bar.grab().toImage(); }

    // Has to stay declared before the button: the button is built with it as parent, and members
    // go in reverse order, so the button leaves its parent before the bar is destroyed.
    QWidget bar;
    QPushButton button{QStringLiteral("Settings"), &bar};
};

// Allows each channel to be off by up to 39, so a slightly blended pixel still counts, while red
// and white, 255 apart in green, do not.
bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
}

// The border, drawn on the box's edge, leans to its colour.
bool isTintedBy(const QColor& pixel, const QColor& border)
{
    return border == Qt::blue ? pixel.blue() > pixel.red() + 60 : pixel.red() > pixel.blue() + 60;
}

TEST(BarButtonBadge, DrawsItsTextInABoxAtTheButtonsTopRightCorner)
{
    struct Case {
        const char* name;
        QString text;
        BadgeStyle style;
        QColor box;
        QColor border;
    };
    const Case cases[] = {
        {"the defaults", QStringLiteral("!"), {}, Qt::red, Qt::red},
        {"unfilled blue", QStringLiteral("!"), {.color = Qt::blue, .filled = false}, Qt::white, Qt::blue},
        {"two digits", QStringLiteral("12"), {}, Qt::red, Qt::red},
        {"moved right and up", QStringLiteral("!"), {.offset = QPointF(6, -5)}, Qt::red, Qt::red},
    };
    for (const Case& c : cases) {
        Bar bar;
        updateBadge(bar.button, c.text, c.style);
        const BarButtonBadge* shown = badge(bar.button);
        ASSERT_NE(shown, nullptr) << c.name;
        const QRectF box = shown->boxInButton();
        // Moved by (6, -5) on a button 90 wide, the box ends at 96 and starts at -5, outside the
        // button on both sides.
        EXPECT_DOUBLE_EQ(box.right(), bar.button.width() + c.style.offset.x()) << c.name;
        EXPECT_DOUBLE_EQ(box.top(), c.style.offset.y()) << c.name;
        if (c.text.size() == 1)
            EXPECT_DOUBLE_EQ(box.width(), box.height()) << c.name;
        else
            EXPECT_GT(box.width(), box.height()) << c.name;
        // Its picture, in the bar: the box's colour beside its text, its border at its edge.
        const QPointF inBar = box.topLeft() + QPointF(bar.button.pos());
        const QImage picture = bar.picture();
        // Three pixels in from the left side at half height, where the box's own colour is
        // expected rather than the text.
        const QPoint side = (inBar + QPointF(3, box.height() / 2)).toPoint();
        EXPECT_TRUE(near(picture.pixelColor(side), c.box)) << c.name << " " << picture.pixelColor(side).name().toStdString();
        // Rounds down to the pixel row that holds the box's top: with the button at y 20 and an
        // offset of -5 that is row 15.
        const QPoint edge(int(inBar.x() + box.width() / 2), int(std::floor(inBar.y())));
        EXPECT_TRUE(isTintedBy(picture.pixelColor(edge), c.border)) << c.name << " " << picture.pixelColor(edge).name().toStdString();
    }
}

TEST(BarButtonBadge, ANewBadgeReplacesTheOldAndAnEmptyTextTakesItOff)
{
    Bar bar;
    updateBadge(bar.button, QStringLiteral("!"));
    updateBadge(bar.button, QStringLiteral("!"));
    // A replaced badge may still be waiting for its deferred delete and would then be counted as a
    // second child.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(bar.bar.findChildren<BarButtonBadge*>().size(), 1);
    // It follows the button's visibility.
    bar.button.hide();
    EXPECT_FALSE(badge(bar.button)->isVisible());
    bar.button.show();
    EXPECT_TRUE(badge(bar.button)->isVisible());
    updateBadge(bar.button, QString());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(badge(bar.button), nullptr);
    // Looks through the bar's children as well, because badge() returning null would not show a
    // widget left behind.
    EXPECT_TRUE(bar.bar.findChildren<BarButtonBadge*>().empty());
}

} // namespace
} // namespace kestrow
