#include "GallerySheet.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestrow {

namespace {

constexpr qreal kSheetWidth = 1500;
constexpr qreal kMargin = 16;
constexpr qreal kGap = 14;
constexpr qreal kCaptionHeight = 42;
constexpr qreal kTitleHeight = 28;

struct Placed {
    const GalleryItem* item;
    QRectF frame;
};

} // namespace

QImage renderGallerySheet(const std::vector<GallerySection>& sections, qreal devicePixelRatio)
{
    // First pass: place every item left to right, wrapping rows.
    std::vector<Placed> placed;
    std::vector<std::pair<QString, qreal>> titles;
    qreal y = kMargin;
    for (const GallerySection& section : sections) {
        titles.emplace_back(section.title, y);
        y += kTitleHeight;
        qreal x = kMargin;
        qreal rowHeight = 0;
        for (const GalleryItem& item : section.items) {
            const qreal cellWidth = std::max<qreal>(item.size.width(), 90);
            if (x + cellWidth > kSheetWidth - kMargin && x > kMargin) {
                x = kMargin;
                y += rowHeight + kCaptionHeight + kGap;
                rowHeight = 0;
            }
            placed.push_back({&item, QRectF(QPointF(x, y), item.size)});
            x += cellWidth + kGap;
            rowHeight = std::max(rowHeight, item.size.height());
        }
        y += rowHeight + kCaptionHeight + kGap * 2;
    }

    QImage sheet(QSize(static_cast<int>(std::ceil(kSheetWidth * devicePixelRatio)),
                       static_cast<int>(std::ceil((y + kMargin) * devicePixelRatio))),
                 QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(devicePixelRatio);
    sheet.fill(QColor(38, 38, 42));
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::Antialiasing);

    QFont titleFont;
    titleFont.setPixelSize(16);
    titleFont.setBold(true);
    QFont captionFont;
    captionFont.setPixelSize(10);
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
        const QRectF captionBox(p.frame.left(), p.frame.bottom() + 2, std::max<qreal>(p.frame.width(), 90), kCaptionHeight);
        painter.drawText(captionBox, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, p.item->caption);
    }
    painter.end();
    return sheet;
}

} // namespace kestrow
