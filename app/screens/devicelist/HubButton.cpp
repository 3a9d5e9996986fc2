#include "screens/devicelist/HubButton.h"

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

void HubButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(transform());
    const QFontMetricsF metrics(font());
    const qreal iconWidth = icon_.isNull() ? 0 : iconSize.width() + iconSpacing;
    const QString shown = metrics.elidedText(text_, Qt::ElideRight, width() - iconWidth);
    const qreal contentWidth = iconWidth + metrics.horizontalAdvance(shown);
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
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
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
