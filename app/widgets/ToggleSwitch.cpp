/*
 * Draws a checkable button as a sliding switch. The checked state changes at once, by a click
 * through nextCheckState or from code through setOn, and the knob follows. knobPosition_ runs from
 * 0 (off) to 1 (on), and painting takes both the knob's place and the track's colour from it.
 */
#include "widgets/ToggleSwitch.h"

#include <QPainter>
#include <QPainterPath>

namespace kestrow {

namespace {

constexpr int slideMilliseconds = 150;
const QColor onColor(0x34, 0xC7, 0x59);
const QColor offColor(0x48, 0x48, 0x4A);

} // namespace

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    slide_.setDuration(slideMilliseconds);
    slide_.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        knobPosition_ = value.toReal();
        update();
    });
}

void ToggleSwitch::setOn(bool on, bool animated)
{
    if (on == isChecked())
        return;
    setChecked(on);
    // setChecked does not pass through nextCheckState, so the slide is started here.
    slideKnob(animated);
}

void ToggleSwitch::nextCheckState()
{
    // The base class flips the state first, since slideKnob reads its target from isChecked().
    QAbstractButton::nextCheckState();
    slideKnob(true);
}

void ToggleSwitch::slideKnob(bool animated)
{
    const qreal target = isChecked() ? 1 : 0;
    slide_.stop();
    if (!animated) {
        knobPosition_ = target;
        update();
        return;
    }
    // Starting from where the knob stands avoids a jump: switched back at 0.4, it returns from
    // 0.4.
    slide_.setStartValue(knobPosition_);
    slide_.setEndValue(target);
    slide_.start();
}

QRectF ToggleSwitch::trackRect() const
{
    const QRectF room = QRectF(rect()).adjusted(focusMargin, focusMargin, -focusMargin, -focusMargin);
    // The track keeps its shape and is centred vertically: one twice as wide as high, in a room of
    // 60 by 40, becomes 60 by 30 with 5 above.
    const QSizeF track = QSizeF(trackSize).scaled(room.size(), Qt::KeepAspectRatio);
    return {QPointF(room.left(), room.top() + (room.height() - track.height()) / 2), track};
}

std::optional<FocusMark::Frame> ToggleSwitch::focusFrame() const
{
    const QRectF track = trackRect();
    const QRectF around = track.adjusted(-focusMargin, -focusMargin, focusMargin, focusMargin);
    return Frame{around, around.height() / 2 - 1};
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF trackRect = this->trackRect();
    const qreal radius = trackRect.height() / 2;
    if (!isEnabled())
        painter.setOpacity(0.4);

    QColor fill = offColor;
    // Each channel is blended by itself: red goes from 72 to 52, so it is 62 half way.
    fill.setRedF(offColor.redF() + (onColor.redF() - offColor.redF()) * knobPosition_);
    fill.setGreenF(offColor.greenF() + (onColor.greenF() - offColor.greenF()) * knobPosition_);
    fill.setBlueF(offColor.blueF() + (onColor.blueF() - offColor.blueF()) * knobPosition_);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(trackRect, radius, radius);

    const qreal inset = 2;
    const qreal knob = trackRect.height() - 2 * inset;
    // In a track of 50 by 30 the knob is 26 wide and travels 20, from 2 to 22, which leaves the
    // same inset of 2 at the right end.
    const qreal x = trackRect.left() + inset + (trackRect.width() - knob - 2 * inset) * knobPosition_;
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, trackRect.top() + inset, knob, knob));
}

} // namespace kestrow
