/*
 * Checks labels that draw their text from a kept picture. One test counts how often the style is
 * asked to draw text while a caption is repainted, the other puts such a label beside a plain
 * QLabel and compares their pictures after a series of changes.
 */
#include "widgets/FittedCaption.h"
#include "widgets/PictureLabel.h"

#include <QProxyStyle>
#include <QTest>

#include <gtest/gtest.h>

namespace kestrow::test {
namespace {

// Counts the texts a style lays out and draws.
class CountingStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette, bool enabled,
                      const QString& text, QPalette::ColorRole role) const override
    {
        ++drawn;
        QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, role);
    }
    // Mutable because drawItemText() is const in QStyle and still has to count.
    mutable int drawn = 0;
};

// A caption over a moving knob is repainted at every frame; its text is laid
// out again only when it changes.
TEST(PictureLabel, RepaintsItsTextFromThePictureUntilTheTextChanges)
{
    QWidget surface;
    surface.resize(200, 60);
    CountingStyle style;
    auto* caption = new FittedCaption(QStringLiteral("MASTER"), QFont(), &surface);
    caption->setStyle(&style);
    caption->setGeometry(10, 10, 120, 30);
    surface.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&surface));
    caption->repaint();
    const int first = style.drawn;
    // At least one drawing must have gone through the counting style, or the equal counts below
    // would hold for a style that was not used.
    ASSERT_GE(first, 1);
    for (int frame = 0; frame < 5; ++frame)
        caption->repaint();
    EXPECT_EQ(style.drawn, first);
    caption->setCaption(QStringLiteral("AUX VOL"));
    caption->repaint();
    // One more than before, not merely more: the new caption is drawn once and then kept as well.
    EXPECT_EQ(style.drawn, first + 1);
}

// What the picture shows is what the label draws, through every change of its look.
TEST(PictureLabel, ShowsWhatAPlainLabelShows)
{
    struct Change {
        const char* name;
        std::function<void(QLabel&)> apply;
    };
    // The changes add up, as the labels are not reset between them: the font, for instance, is
    // changed on a label that already shows 16 at the bottom right.
    const Change changes[] = {
        {"first look", [](QLabel&) {}},
        {"text", [](QLabel& label) { label.setText(QStringLiteral("16")); }},
        {"alignment", [](QLabel& label) { label.setAlignment(Qt::AlignRight | Qt::AlignBottom); }},
        {"font", [](QLabel& label) { label.setFont(QFont(label.font().family(), 15, QFont::Bold)); }},
        {"colour",
         [](QLabel& label) {
             QPalette palette = label.palette();
             palette.setColor(QPalette::WindowText, QColor(85, 85, 85));
             label.setPalette(palette);
         }},
        {"size", [](QLabel& label) { label.resize(70, 40); }},
        {"disabled", [](QLabel& label) { label.setEnabled(false); }},
        {"contents margins", [](QLabel& label) { label.setContentsMargins(12, 0, 4, 0); }},
    };
    QWidget surface;
    surface.resize(200, 60);
    QLabel plain(QStringLiteral("9"), &surface);
    PictureLabel kept(QStringLiteral("9"), &surface);
    // Both labels get the same place and size; they may overlap because each is grabbed by itself.
    for (QLabel* label : {&plain, static_cast<QLabel*>(&kept)})
        label->setGeometry(0, 0, 40, 20);
    surface.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&surface));
    for (const Change& change : changes) {
        change.apply(plain);
        change.apply(kept);
        // Paints the new look once beforehand, so the grab that follows is a repeated drawing, the
        // case in which a stale picture would show.
        kept.repaint();
        EXPECT_EQ(kept.grab().toImage(), plain.grab().toImage()) << change.name;
    }
}

} // namespace
} // namespace kestrow::test
