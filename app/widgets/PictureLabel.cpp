/*
 * Keeps a rendering of the label in an image and paints from it. Each paint gathers the current
 * text and look settings and compares them with those the image was made for. Only a difference,
 * or having no image yet, makes the inner label take over the settings and render again.
 */
#include "widgets/PictureLabel.h"

#include <QPainter>

namespace kestrow {

PictureLabel::Look PictureLabel::currentLook() const
{
    // A setting that should cause a redraw must be listed here and also copied to the inner label
    // in paintEvent.
    return {text(),
            size(),
            devicePixelRatioF(),
            font(),
            palette().cacheKey(),
            alignment(),
            isEnabled(),
            foregroundRole(),
            margin(),
            contentsMargins(),
            indent(),
            frameStyle(),
            layoutDirection(),
            style()};
}

PictureLabel::~PictureLabel() = default;

void PictureLabel::paintEvent(QPaintEvent*)
{
    const Look look = currentLook();
    if (picture_.isNull() || !(look == drawnFor_)) {
        if (!painter_)
            painter_ = std::make_unique<QLabel>();
        QLabel& drawn = *painter_;
        drawn.setStyle(style());
        drawn.setText(look.text);
        drawn.setFont(look.font);
        drawn.setPalette(palette());
        drawn.setAlignment(look.alignment);
        drawn.setEnabled(look.enabled);
        drawn.setForegroundRole(look.role);
        drawn.setMargin(look.margin);
        drawn.setContentsMargins(look.contents);
        drawn.setIndent(look.indent);
        drawn.setFrameStyle(look.frameStyle);
        drawn.setLayoutDirection(look.direction);
        drawn.resize(look.size);
        // The image is sized in device pixels: a 100 by 20 label at ratio 2 gets 200 by 40.
        picture_ = QImage(look.size * look.ratio, QImage::Format_ARGB32_Premultiplied);
        picture_.setDevicePixelRatio(look.ratio);
        // A new QImage holds undefined pixels, so it is cleared before drawing.
        picture_.fill(Qt::transparent);
        drawn.render(&picture_, QPoint(), QRegion(), QWidget::RenderFlags());
        drawnFor_ = look;
    }
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), picture_);
}

} // namespace kestrow
