/*
 * Renders a symbol from the desktop's icon theme and reduces it to a shape in one colour.
 */
#include "widgets/SystemItemImage.h"

#include <QIcon>
#include <QPainter>

namespace kestrow {

std::optional<QImage> systemItemImage(SystemItem item, int side)
{
    QIcon icon;
    switch (item) {
    case SystemItem::search:
        // The second name is used only when the theme lacks the first.
        icon = QIcon::fromTheme(QStringLiteral("edit-find"), QIcon::fromTheme(QStringLiteral("system-search")));
        break;
    }
    if (icon.isNull())
        return std::nullopt;
    const QImage image = icon.pixmap(side, side).toImage();
    if (image.isNull())
        return std::nullopt;
    return tinted(image, Qt::black);
}

QImage tinted(const QImage& templateImage, const QColor& color)
{
    QImage result = templateImage.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&result);
    // SourceIn takes the fill's colour but scales its alpha by the alpha already there, so clear
    // pixels stay clear and soft edges stay soft.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(result.rect(), color);
    return result;
}

} // namespace kestrow
