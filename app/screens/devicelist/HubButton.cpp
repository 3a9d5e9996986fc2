/*
 * Paints the hub button by hand and turns mouse and key input into clicked. Painting goes in
 * layers: paintEvent applies the press transform, paintContent blends the old picture with the new
 * look while a fade runs, and paintLook draws icon and title. fadeNextContentChange has to be
 * called before the setters, since it keeps a picture of the current content to fade from. The
 * pressed_ flag ties a release to its press and lets a hide undo a press in progress.
 */
#include "screens/devicelist/HubButton.h"

#include "drawing/FocusOutline.h"
#include "shell/KeysFocus.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace kestrow {

namespace {

constexpr QSizeF iconSize(36, 48);
constexpr qreal iconSpacing = 6;

} // namespace

HubButton::HubButton(QWidget* parent) : AnimatableView(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    QFont title = font();
    title.setPointSize(15);
    setFont(title);
    contentFade_.setStartValue(0.0);
    contentFade_.setEndValue(1.0);
    contentFade_.setDuration(contentFadeMs);
    connect(&contentFade_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&contentFade_, &QVariantAnimation::finished, this, [this] {
        // Without the old picture, paintContent draws the look directly again.
        fadingFrom_ = QImage();
        update();
    });
}

void HubButton::setText(const QString& text)
{
    text_ = text;
    update();
}

void HubButton::setIcon(const QImage& icon)
{
    icon_ = icon;
    update();
}

void HubButton::fadeNextContentChange()
{
    // Nothing on screen to fade from.
    if (!isVisible())
        return;
    // What is on screen now, a running fade included.
    fadingFrom_ = picture([this](QPainter& painter) { paintContent(painter); });
    // The picture has to be taken before this, as a stopped fade would paint only the current
    // look. Stopping midway does not emit finished, so the picture survives the restart.
    contentFade_.stop();
    contentFade_.start();
}

QImage HubButton::picture(const std::function<void(QPainter&)>& paint) const
{
    const qreal ratio = devicePixelRatioF();
    // A 200 by 64 button at ratio 2 gets a 400 by 128 image; with the ratio set on it, paint still
    // draws in widget coordinates.
    QImage image(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    paint(painter);
    return image;
}

void HubButton::paintContent(QPainter& painter) const
{
    painter.fillRect(rect(), Qt::black);
    if (contentFade_.state() == QAbstractAnimation::Stopped || fadingFrom_.isNull()) {
        paintLook(painter);
        return;
    }
    // Whole pictures, so the old look shows through the new one's background.
    const QImage next = picture([this](QPainter& look) {
        look.fillRect(rect(), Qt::black);
        paintLook(look);
    });
    painter.drawImage(rect(), fadingFrom_);
    painter.setOpacity(contentFade_.currentValue().toDouble());
    painter.drawImage(rect(), next);
}

void HubButton::paintLook(QPainter& painter) const
{
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetricsF metrics(font());
    const qreal iconWidth = icon_.isNull() ? 0 : iconSize.width() + iconSpacing;
    const QString shown = metrics.elidedText(text_, Qt::ElideRight, width() - iconWidth);
    const qreal contentWidth = iconWidth + metrics.horizontalAdvance(shown);
    // Centres icon and title as one block: at width 300 with a title 100 wide, the block is 36 + 6
    // + 100 = 142, so the icon's box starts at 79 and the title at 121.
    qreal x = (width() - contentWidth) / 2;
    if (!icon_.isNull()) {
        QSizeF fitted = icon_.deviceIndependentSize();
        fitted.scale(iconSize, Qt::KeepAspectRatio);
        const QRectF target(x + (iconSize.width() - fitted.width()) / 2, (height() - fitted.height()) / 2,
                            fitted.width(), fitted.height());
        painter.drawImage(target, icon_);
        x += iconWidth;
    }
    painter.setPen(Qt::white);
    painter.setFont(font());
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

void HubButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Fills the whole widget before the transform, so the margin around a shrunken button is black
    // too.
    painter.fillRect(rect(), Qt::black);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(transform());
    paintContent(painter);
    // Whole, whatever the press's scale and the content's fade.
    if (KeysFocus::shows(*this)) {
        painter.resetTransform();
        painter.setOpacity(1);
        focus_outline::drawFrame(painter, rect());
    }
}

void HubButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pressed_ = true;
    animateTouchesBegan();
}

void HubButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressed_)
        return;
    pressed_ = false;
    // Back to full size at once, inside or outside the button.
    const double from = scale();
    // From a scale of 0.9, progress 0.5 gives 0.95 and progress 1 gives full size, so a release
    // during the shrinking starts from the scale it had reached.
    animateSelectedWithParameters([this, from](double progress) { setScale(from + (1.0 - from) * progress); }, this);
    if (rect().contains(event->position().toPoint()))
        emit clicked();
}

void HubButton::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit clicked();
        return;
    }
    AnimatableView::keyPressEvent(event);
}

void HubButton::hideEvent(QHideEvent* event)
{
    AnimatableView::hideEvent(event);
    // A hidden button may never get the release, so the press is ended here.
    cancelPress();
}

// A press the window took away returns to full size after a pause, with no tap.
void HubButton::cancelPress()
{
    if (!pressed_)
        return;
    pressed_ = false;
    animateToIdentity({});
}

} // namespace kestrow
