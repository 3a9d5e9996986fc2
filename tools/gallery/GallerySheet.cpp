/*
 * Lays the items out in wrapped rows and paints them into one image. A first pass only computes
 * positions, because the image's height is not known until the last row is placed; a second paints
 * the titles, then each item's dashed frame, drawing and caption. Both must use the same cell
 * width, caption font and wrapping, or the reserved space would not fit the text.
 */
#include "GallerySheet.h"

#include <QFont>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace kestrow {

namespace {

constexpr qreal kSheetWidth = 1500;
constexpr qreal kMargin = 16;
constexpr qreal kGap = 14;
constexpr qreal kCaptionHeight = 42; // at least; more where a caption wraps further
constexpr qreal kNarrowestCell = 90;
constexpr qreal kTitleHeight = 28;

struct Placed {
    // Points into the caller's sections, which must stay unchanged until the sheet is painted.
    const GalleryItem* item;
    QRectF frame;
};

// How tall `text` runs when wrapped to `width`.
qreal wrappedHeight(const QString& text, const QFont& font, qreal width, const QTextOption& option)
{
    QTextLayout layout(text, font);
    layout.setTextOption(option);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before the next line is created, since it decides where that
        // line's text starts.
        line.setLineWidth(width);
        height += line.height();
    }
    layout.endLayout();
    return height;
}

} // namespace

QImage renderGallerySheet(const std::vector<GallerySection>& sections, qreal devicePixelRatio)
{
    QFont titleFont;
    titleFont.setPixelSize(16);
    titleFont.setBold(true);
    QFont captionFont;
    captionFont.setPixelSize(10);
    // A name longer than the cell breaks where it must instead of being cut off.
    QTextOption captionLayout(Qt::AlignLeft | Qt::AlignTop);
    captionLayout.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);

    // First pass: place every item left to right, wrapping rows; a row's
    // captions get the height the longest of them needs.
    std::vector<Placed> placed;
    std::vector<std::pair<QString, qreal>> titles;
    qreal y = kMargin;
    for (const GallerySection& section : sections) {
        titles.emplace_back(section.title, y);
        y += kTitleHeight;
        qreal x = kMargin;
        qreal rowHeight = 0;
        qreal captionHeight = kCaptionHeight;
        for (const GalleryItem& item : section.items) {
            const qreal cellWidth = std::max<qreal>(item.size.width(), kNarrowestCell);
            // Cells must end by 1484. With 120 point cells, the eleventh starts at 1356 and fits;
            // a twelfth would start at 1490 and wraps. The second test keeps an overwide item from
            // leaving an empty row above it.
            if (x + cellWidth > kSheetWidth - kMargin && x > kMargin) {
                x = kMargin;
                y += rowHeight + captionHeight + kGap;
                rowHeight = 0;
                captionHeight = kCaptionHeight;
            }
            placed.push_back({&item, QRectF(QPointF(x, y), item.size)});
            x += cellWidth + kGap;
            rowHeight = std::max(rowHeight, item.size.height());
            // The extra 4 covers the 2 point gap above the caption and leaves 2 below.
            captionHeight = std::max(captionHeight, wrappedHeight(item.caption, captionFont, cellWidth, captionLayout) + 4);
        }
        y += rowHeight + captionHeight + kGap * 2;
    }

    QImage sheet(QSize(static_cast<int>(std::ceil(kSheetWidth * devicePixelRatio)),
                       static_cast<int>(std::ceil((y + kMargin) * devicePixelRatio))),
                 QImage::Format_ARGB32_Premultiplied);
    // Set before the painter is created, so that all painting is in points: at ratio 2 the image
    // is 3000 pixels wide but still 1500 points.
    sheet.setDevicePixelRatio(devicePixelRatio);
    sheet.fill(QColor(38, 38, 42));
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::Antialiasing);

    for (const auto& [title, top] : titles) {
        painter.setFont(titleFont);
        painter.setPen(QColor(235, 235, 235));
        painter.drawText(QPointF(kMargin, top + 18), title);
    }
    for (const Placed& p : placed) {
        painter.setPen(QPen(QColor(255, 255, 255, 40), 0.5, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(p.frame);
        {
            GraphicsContext context(painter);
            p.item->draw(context, p.frame);
        }
        painter.setFont(captionFont);
        painter.setPen(QColor(200, 200, 200));
        // The text is aligned to the top, so the generous height only gives long captions room and
        // does not move them.
        const QRectF captionBox(p.frame.left(), p.frame.bottom() + 2, std::max<qreal>(p.frame.width(), kNarrowestCell),
                                kSheetWidth);
        painter.drawText(captionBox, p.item->caption, captionLayout);
    }
    painter.end();
    return sheet;
}

} // namespace kestrow
