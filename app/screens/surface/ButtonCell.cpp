#include "screens/surface/ButtonCell.h"

#include "drawing/FocusOutline.h"
#include "drawing/GraphicsContext.h"
#include "drawing/StyleKit.h"
#include "shell/KeysFocus.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace kestrow {

namespace {

// A held button grows by a quarter.
constexpr qreal growScale = 1.25;

} // namespace

ButtonCell::ButtonCell(MixerButton::ButtonType type, QWidget* parent) : AnimatableView(parent), type_(type)
{
    setFocusPolicy(Qt::StrongFocus);
}

void ButtonCell::setButton(std::optional<MixerButton> button)
{
    if (!button)
        return;
    button_ = button;
    if (pressedFace_ != button->boolValue()) {
        pressedFace_ = button->boolValue();
        update();
    }
}

void ButtonCell::animateTouchesBegan()
{
    animateTouchesBeganToScale(growScale);
}

void ButtonCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const qreal side = std::min(width(), height()) / growScale * scale();
    const QRectF frame((width() - side) / 2, (height() - side) / 2, side, side);
    {
        // Its drawing is composited when it ends, so the outline comes after.
        GraphicsContext context(painter);
        // The PRESET face looks the same pressed or not.
        switch (type_) {
        case MixerButton::ButtonType::pan:
            StyleKit::drawPANButton(context, {.frame = frame, .panButtonPressed = pressedFace_});
            break;
        case MixerButton::ButtonType::aux:
            StyleKit::drawAUXButton(context, {.frame = frame, .auxButtonPressed = pressedFace_});
            break;
        case MixerButton::ButtonType::preset:
            StyleKit::drawPRESETButton(context, {.frame = frame});
            break;
        case MixerButton::ButtonType::intercom:
            StyleKit::drawINTERCOMButton(context, {.frame = frame, .intercomButtonPressed = pressedFace_});
            break;
        }
    }
    if (KeysFocus::shows(*this))
        focus_outline::drawRing(painter, focusRing());
}

// The face draws its collar, its widest part, to 67.5 of its 200 units from
// the centre. The ring circles it just outside, well inside the face's square:
// the caption under the button and the lights over PRESET reach into the cell.
QRectF ButtonCell::focusRing() const
{
    const qreal rest = std::min(width(), height()) / growScale;
    const qreal radius = 71.0 / 200 * rest;
    return {width() / 2.0 - radius, height() / 2.0 - radius, 2 * radius, 2 * radius};
}

void ButtonCell::press()
{
    held_ = true;
    if (scale() == 1.0)
        animateTouchesBegan();
    if (delegate_)
        delegate_->buttonCellPressed(*this);
}

void ButtonCell::release()
{
    if (!held_)
        return;
    held_ = heldByKey_ = false;
    if (delegate_)
        delegate_->buttonCellReleased(*this);
    animateToIdentity({});
}

// A hold the window took away ends without a release.
void ButtonCell::cancel()
{
    if (!held_)
        return;
    held_ = heldByKey_ = false;
    animateToIdentity({});
    if (delegate_)
        delegate_->buttonCellCancelled(*this);
}

void ButtonCell::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || held_) {
        event->ignore();
        return;
    }
    press();
}

void ButtonCell::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && !heldByKey_)
        release();
}

void ButtonCell::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Space) {
        AnimatableView::keyPressEvent(event);
        return;
    }
    if (!event->isAutoRepeat() && !held_) {
        heldByKey_ = true;
        press();
    }
}

void ButtonCell::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && heldByKey_)
        release();
    else
        AnimatableView::keyReleaseEvent(event);
}

void ButtonCell::focusOutEvent(QFocusEvent* event)
{
    if (heldByKey_)
        cancel();
    AnimatableView::focusOutEvent(event);
}

void ButtonCell::hideEvent(QHideEvent* event)
{
    cancel();
    AnimatableView::hideEvent(event);
}

void ButtonCell::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        cancel();
    AnimatableView::changeEvent(event);
}

} // namespace kestrow
