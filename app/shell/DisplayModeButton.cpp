/*
 * Draws a window-with-side-column picture by hand over the style's button panel, and shows the
 * button only while it is both wanted and available. Those two flags are set separately, so either
 * can change first without losing the other.
 */
#include "shell/DisplayModeButton.h"

#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace kestrow {

DisplayModeButton::DisplayModeButton(QWidget* parent) : QToolButton(parent)
{
    setAutoRaise(true);
    setFocusPolicy(Qt::TabFocus);
    setPrimaryColumnShown(true);
}

void DisplayModeButton::setPrimaryColumnShown(bool shown)
{
    shown_ = shown;
    const QString tip = shown ? tr("Hide Device List") : tr("Show Device List");
    setToolTip(tip);
    setAccessibleName(tip);
    update();
}

void DisplayModeButton::setVisible(bool visible)
{
    wanted_ = visible;
    QToolButton::setVisible(wanted_ && available_);
}

void DisplayModeButton::setAvailable(bool available)
{
    available_ = available;
    // Goes to the base class because this class's own setVisible would overwrite wanted_, and a
    // button hidden here would then stay hidden once available again.
    QToolButton::setVisible(wanted_ && available_);
}

void DisplayModeButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = {};
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    // At the hinted 32 by 32 size the frame is 19 wide and 13 high, which puts the divider near x
    // = 12.8.
    const QRectF frame = QRectF(rect()).adjusted(6.5, 9.5, -6.5, -9.5);
    const qreal divider = frame.left() + frame.width() / 3;
    if (shown_)
        painter.fillRect(QRectF(frame.topLeft(), QPointF(divider, frame.bottom())), ink);
    painter.setPen(QPen(ink, 1.5));
    painter.drawRoundedRect(frame, 2, 2);
    painter.drawLine(QPointF(divider, frame.top()), QPointF(divider, frame.bottom()));
}

} // namespace kestrow
