/*
 * Checks a pop-up that shows a tick over a text, from its layout to its end. centredFrame() works
 * out a square for a screen and a text, the constructor lays tick and text out in it, and the view
 * then fades and grows in, holds, shrinks out and deletes itself. Shortened timings keep the
 * animation test brief, while a long hold freezes the pop-up for the comparison of its pixels.
 */
#include "widgets/ConfirmationView.h"
#include "support/WaitFor.h"

#include <QLabel>
#include <QPointer>
#include <gtest/gtest.h>

namespace kestrow {
namespace {

using namespace std::chrono_literals;
using test::waitFor;

// A whole run takes 100 ms: 30 growing in, 40 held and 30 shrinking out.
const ConfirmationTiming quick{.appear = 30ms, .hold = 40ms, .disappear = 30ms};

TEST(ConfirmationView, LaysOutTheTickOverTheTextOnceAtCreation)
{
    QWidget screen;
    screen.resize(400, 300);
    const QRect frame = ConfirmationView::centredFrame(screen, QStringLiteral("Mix Sent"));
    // Half of the width 400 gives a side of 200, and centring it leaves (400 - 200) / 2 = 100 at
    // the left and (300 - 200) / 2 = 50 at the top.
    EXPECT_EQ(frame, QRect(100, 50, 200, 200));
    auto* popUp = new ConfirmationView(frame, QStringLiteral("Mix Sent"), {}, &screen);
    // The tick's square of 132 is centred in the width, (200 - 132) / 2 = 34, and the label takes
    // the 200 - 132 = 68 that remain below it.
    EXPECT_EQ(popUp->checkmarkFrame(), QRectF(34, 0, 132, 132));
    EXPECT_EQ(popUp->labelFrame(), QRectF(0, 132, 200, 68));
    // Resizing afterwards must not move the tick, as the layout is fixed when the view is created.
    popUp->resize(300, 300);
    EXPECT_EQ(popUp->checkmarkFrame(), QRectF(34, 0, 132, 132));
}

TEST(ConfirmationView, GrowsInHoldsShrinksOutAndRemovesItself)
{
    QWidget screen;
    screen.resize(400, 400);
    screen.show();
    // Guarded pointers, because the views delete themselves while the test waits; the conditions
    // below test first for null before they read from it.
    QPointer<ConfirmationView> first = new ConfirmationView({100, 100, 200, 200}, QStringLiteral("Preset Saved"),
                                                            {}, &screen, QColor(85, 85, 85), Qt::white, quick);
    QPointer<ConfirmationView> second = new ConfirmationView({0, 0, 100, 100}, QStringLiteral("Mix Reset"), {},
                                                             &screen, QColor(85, 85, 85), Qt::white, quick);
    EXPECT_EQ(first->alpha(), 0.0);
    EXPECT_DOUBLE_EQ(first->scale(), 0.85);
    // Fully shown at three quarters, never opaque.
    ASSERT_TRUE(waitFor([&] { return first && first->alpha() == 0.75 && first->scale() == 1.0; }));
    ASSERT_TRUE(waitFor([&] { return first.isNull() && second.isNull(); }));
    // Both views were the screen's only children, so an empty list shows that neither left a
    // helper widget behind.
    EXPECT_TRUE(screen.children().isEmpty());
}

// In a view too narrow for the text in half its width (a narrow column) the
// square grows round the view's centre to hold the text whole, as far as the
// view's width; in a wide one it stays half the width.
TEST(ConfirmationView, TheSquareHoldsItsTextWholeWhereTheViewHasTheRoom)
{
    for (const QString& text :
         {QStringLiteral("Mix Sent!"), QStringLiteral("MIX RESET!"), QStringLiteral("Saved to Preset 4!")}) {
        for (const int width : {200, 300, 600}) {
            SCOPED_TRACE(text.toStdString() + " in a view " + std::to_string(width) + " wide");
            QWidget screen;
            screen.resize(width, 400);
            const QRect frame = ConfirmationView::centredFrame(screen, text);
            EXPECT_EQ(frame.width(), frame.height());
            EXPECT_GE(frame.width(), width / 2);
            EXPECT_LE(frame.width(), width);
            // An odd difference between the view and the square cannot be halved in whole pixels,
            // hence the tolerance of 1.
            EXPECT_NEAR(QRectF(frame).center().x(), width / 2.0, 1);
            auto* popUp = new ConfirmationView(frame, text, {}, &screen);
            EXPECT_LE(QFontMetricsF(popUp->font()).horizontalAdvance(text), popUp->labelFrame().width());
        }
    }
    QWidget wide;
    wide.resize(1000, 400);
    // Here half the width, 500, already holds the text, so the square must not grow further.
    EXPECT_EQ(ConfirmationView::centredFrame(wide, QStringLiteral("Saved to Preset 4!")).width(), 500);
}

// The panel lets what lies behind it show, but not through its words: shown
// over white, or over white lettering, every pixel of the words reads as it
// does over a black screen.
TEST(ConfirmationView, TheWordsReadTheSameOverWhateverIsBehind)
{
    // Grabs the words of a fully shown pop-up over a given background. behind runs before the
    // pop-up is created, so a widget it adds lies below the pop-up in the stacking order; it may
    // also replace the black palette.
    const auto shownOver = [](const std::function<void(QWidget&)>& behind) {
        QWidget screen;
        screen.resize(400, 400);
        screen.setAutoFillBackground(true);
        screen.setPalette(QPalette(Qt::black));
        behind(screen);
        // The hold of 60 s keeps the pop-up from shrinking out before its picture is taken.
        const ConfirmationTiming held{.appear = 10ms, .hold = 60s, .disappear = 10ms};
        auto* popUp = new ConfirmationView(ConfirmationView::centredFrame(screen, QStringLiteral("Saved to Preset 1!")),
                                           QStringLiteral("Saved to Preset 1!"), {}, &screen, QColor(85, 85, 85),
                                           Qt::white, held);
        screen.show();
        EXPECT_TRUE(waitFor([&] { return popUp->alpha() == 0.75 && popUp->scale() == 1.0; }));
        // labelFrame() is in the pop-up's coordinates, while the grab needs the screen's, so the
        // pop-up's position is added.
        const QRect words = popUp->labelFrame().toRect().translated(popUp->pos());
        return screen.grab(words).toImage().convertToFormat(QImage::Format_RGB32);
    };
    const QImage overBlack = shownOver([](QWidget&) {});
    const std::pair<const char*, std::function<void(QWidget&)>> backgrounds[] = {
        {"white", [](QWidget& screen) { screen.setPalette(QPalette(Qt::white)); }},
        {"white lettering",
         [](QWidget& screen) {
             auto* labels = new QLabel(QStringLiteral("Vox 3 Vox 3 Vox 3\n").repeated(12), &screen);
             labels->setStyleSheet(QStringLiteral("color: white; font-size: 28px;"));
             labels->setGeometry(screen.rect());
         }},
    };
    for (const auto& [what, behind] : backgrounds) {
        const QImage over = shownOver(behind);
        ASSERT_EQ(over.size(), overBlack.size());
        int letterPixels = 0;
        int changed = 0;
        for (int y = 0; y < over.height(); ++y) {
            for (int x = 0; x < over.width(); ++x) {
                // Takes as lettering what is light over black. The dark panel between the letters
                // is skipped, since there the background is allowed to show through.
                if (qGray(overBlack.pixel(x, y)) < 128)
                    continue;
                ++letterPixels;
                changed += over.pixel(x, y) != overBlack.pixel(x, y);
            }
        }
        // Guards the check below: with no letter pixels found, zero changes would prove nothing.
        EXPECT_GT(letterPixels, 100) << what;
        EXPECT_EQ(changed, 0) << what;
    }
}

} // namespace
} // namespace kestrow
