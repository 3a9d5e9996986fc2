#include "shell/BackButton.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kestrow {

namespace {

// As the bars' text buttons: 13 points, padded 4 by 8.
constexpr qreal pointSize = 13;
constexpr int verticalPadding = 4;
constexpr int horizontalPadding = 8;
constexpr qreal chevronGap = 5;

} // namespace

BackButton::BackButton(QWidget* parent) : QAbstractButton(parent)
{
    QFont bigger = font();
    bigger.setPointSizeF(pointSize);
    setFont(bigger);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setTitle(QString());
}

void BackButton::setTitle(const QString& title)
{
    setText(title);
    const QString tip = title.trimmed().isEmpty() ? tr("Back") : tr("Back to %1").arg(title);
    setToolTip(tip);
    setAccessibleName(tip);
    updateGeometry();
    update();
}

QString BackButton::shownTitle() const
{
    const QString title = text().trimmed().isEmpty() ? tr("Back") : text();
    return fontMetrics().elidedText(title, Qt::ElideRight, maximumTitleWidth);
}

// The chevron is as tall as the title's capitals, as wide as half that.
QSize BackButton::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    const qreal chevronWidth = metrics.capHeight() / 2.0 + 2;
    const int textWidth = metrics.horizontalAdvance(shownTitle());
    return {int(std::ceil(2 * horizontalPadding + chevronWidth + chevronGap + textWidth)),
            metrics.height() + 2 * verticalPadding};
}

void BackButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool pressed = isDown();
    const bool hovered = underMouse() && isEnabled();
    if (pressed || hovered) {
        QColor face = palette().color(QPalette::WindowText);
        face.setAlphaF(pressed ? 0.25f : 0.12f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(face);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), faceRadius, faceRadius);
    }
    QColor ink = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    if (pressed)
        ink.setAlphaF(0.6f);

    const QFontMetrics metrics = fontMetrics();
    const qreal cap = metrics.capHeight();
    const qreal middle = height() / 2.0;
    const qreal left = horizontalPadding + 1;
    QPainterPath chevron(QPointF(left + cap / 2, middle - cap / 2));
    chevron.lineTo(left, middle);
    chevron.lineTo(left + cap / 2, middle + cap / 2);
    painter.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(chevron);

    const qreal textLeft = horizontalPadding + cap / 2 + 2 + chevronGap;
    painter.setPen(ink);
    painter.drawText(QRectF(textLeft, 0, width() - textLeft, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     shownTitle());
}

} // namespace kestrow
