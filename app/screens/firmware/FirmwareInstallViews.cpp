/*
 * Paints the firmware install's progress badge and face buttons from state the widgets hold
 * themselves: a fraction that may change and a face fixed at construction. Each paintEvent wraps
 * its QPainter in a GraphicsContext and leaves the artwork to StyleKit. A new fraction merely
 * schedules a repaint, so the drawing follows later from the event loop.
 */
#include "screens/firmware/FirmwareInstallViews.h"

#include "drawing/FocusOutline.h"
#include "drawing/GraphicsContext.h"
#include "drawing/StyleKit.h"
#include "shell/KeysFocus.h"

#include <QPainter>

namespace kestrow {

ProgressIndicatorView::ProgressIndicatorView(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(160, 160);
}

void ProgressIndicatorView::setFractionComplete(double fraction)
{
    if (fraction == fractionComplete_)
        return;
    fractionComplete_ = fraction;
    update();
}

void ProgressIndicatorView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.setRenderHint(QPainter::Antialiasing);
    // The badge keeps its square shape in the middle of the view.
    const qreal side = std::min(width(), height());
    // The shorter side decides: a view of 200 by 160 gets a 160 square at x 20, y 0, with black
    // left on both sides.
    const QRectF square((width() - side) / 2, (height() - side) / 2, side, side);
    GraphicsContext context(painter);
    StyleKit::drawFirmwareUpdate(context, {square, fractionComplete_});
}

FirmwareFaceButton::FirmwareFaceButton(Face face, QWidget* parent) : QAbstractButton(parent), face_(face)
{
    setCursor(Qt::PointingHandCursor);
}

void FirmwareFaceButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The face keeps its size; the margin round it holds the focus ring.
    const QRectF frame = QRectF(rect()).adjusted(focusMargin, focusMargin, -focusMargin, -focusMargin);
    {
        // Its drawing is composited when it ends, so the ring comes after.
        GraphicsContext context(painter);
        // There is no default, so a Face value added without a case here would paint no face.
        switch (face_) {
        case Face::stop:
            StyleKit::drawFirmwareUpdateStopButton(context, frame);
            break;
        case Face::install:
            StyleKit::drawFirmwareUpdateInstallButton(context, frame);
            break;
        case Face::exit:
            StyleKit::drawFirmwareUpdateExitButton(context, frame);
            break;
        case Face::reboot:
            StyleKit::drawFirmwareUpdateRebootButton(context, frame);
            break;
        }
    }
    // This rectangle lies one pixel inside the edge, within the four-pixel margin and so outside
    // the face.
    if (KeysFocus::shows(*this))
        focus_outline::drawRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1));
}

} // namespace kestrow
