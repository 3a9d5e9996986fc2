/*
 * Draws the back button by hand and works out its size from the same measures. setTitle stores the
 * title as the button's text; the size hints, shownTitle and paintEvent all start from that text
 * and from titleLeft, so what is measured and what is drawn agree. A change to the chevron's size
 * or the paddings has to be made in titleLeft and paintEvent together.
 */
#include "shell/BackButton.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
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
    // Down to its minimum where the bar is short of room.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setTitle(QString());
}

void BackButton::setTitle(const QString& title)
{
    setText(title);
    // A title of spaces alone counts as none, here as in shownTitle and sizeHint.
    const QString tip = title.trimmed().isEmpty() ? tr("Back") : tr("Back to %1").arg(title);
    setToolTip(tip);
    setAccessibleName(tip);
    updateGeometry();
    update();
}

QString BackButton::shownTitle() const
{
    const QString title = text().trimmed().isEmpty() ? tr("Back") : text();
    // With titleLeft at 20, a button 90 wide leaves 90 - 20 - 8 = 62 for the title. Below the
    // minimum width the room stays at 48.
    const int room = std::max(minimumTitleWidth, int(width() - titleLeft() - horizontalPadding));
    return fontMetrics().elidedText(title, Qt::ElideRight, room);
}

qreal BackButton::titleLeft() const
{
    // Half the capital height is the chevron's width, and the 2 covers half the pen's width on
    // either side. Capitals 10 high give 8 + 5 + 2 + 5 = 20.
    return horizontalPadding + fontMetrics().capHeight() / 2.0 + 2 + chevronGap;
}

int BackButton::widthFor(int textWidth) const
{
    return int(std::ceil(titleLeft() + textWidth + horizontalPadding));
}

// The chevron is as tall as the title's capitals, as wide as half that. The
// whole title is asked for; the bar may give less.
QSize BackButton::sizeHint() const
{
    const QString title = text().trimmed().isEmpty() ? tr("Back") : text();
    return {widthFor(fontMetrics().horizontalAdvance(title)), fontMetrics().height() + 2 * verticalPadding};
}

QSize BackButton::minimumSizeHint() const
{
    // A short title never asks for more than it needs. With titleLeft at 20, a title 100 wide
    // gives a hint of 128 and a minimum of 76; one 30 wide gives 58 for both.
    return {std::min(sizeHint().width(), widthFor(minimumTitleWidth)), sizeHint().height()};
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
    // The colour group follows the enabled state alone, so the ink does not change when the window
    // loses focus.
    QColor ink = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    if (pressed)
        ink.setAlphaF(0.6f);

    const QFontMetrics metrics = fontMetrics();
    const qreal cap = metrics.capHeight();
    const qreal middle = height() / 2.0;
    // One pixel in from the padding, so that the round pen, 2 wide, does not reach into it. With
    // capitals 10 high and a height of 30 the chevron runs (14, 10), (9, 15), (14, 20).
    const qreal left = horizontalPadding + 1;
    QPainterPath chevron(QPointF(left + cap / 2, middle - cap / 2));
    chevron.lineTo(left, middle);
    chevron.lineTo(left + cap / 2, middle + cap / 2);
    painter.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(chevron);

    const qreal textLeft = titleLeft();
    painter.setPen(ink);
    painter.drawText(QRectF(textLeft, 0, width() - textLeft, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     shownTitle());
}

} // namespace kestrow
