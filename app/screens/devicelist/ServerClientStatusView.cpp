/*
 * Paints the role button by hand and pulses its dot while the role is unsettled. A role change
 * goes through setConnectionState, which stores the role, stops or restarts the animation and asks
 * for a repaint. Between role changes the running animation alters just the dot's scale, and
 * paintEvent works out title, chevron and colours from the stored role and that scale.
 */
#include "screens/devicelist/ServerClientStatusView.h"

#include "drawing/StyleKit.h"
#include "widgets/FittedText.h"

#include <QPainter>
#include <QPainterPath>

namespace kestrow {

namespace {

constexpr int dotSize = 8;

} // namespace

ServerClientStatusView::ServerClientStatusView(Coordinator& coordinator, PeerRole initial,
                                               QWidget* parent)
    : QAbstractButton(parent), PeerRoleViewContract(coordinator), state_(initial)
{
    setCursor(Qt::PointingHandCursor);
    pulse_.setStartValue(1.0);
    pulse_.setEndValue(0.5);
    // Each loop shrinks the dot slowly, then faster, and jumps back to full size. Halfway, at 1000
    // ms, InQuad gives 0.25, so the scale is 1 - 0.5 * 0.25 = 0.875 and the dot 7 pixels wide.
    pulse_.setDuration(2000);
    pulse_.setEasingCurve(QEasingCurve::InQuad);
    pulse_.setLoopCount(-1);
    connect(&pulse_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        dotScale_ = value.toDouble();
        update();
    });
    setConnectionState(initial);
    startObserving();
}

QString ServerClientStatusView::title() const
{
    if (state_.isServer())
        return QStringLiteral("Server");
    return state_.isConnectedClient() ? QStringLiteral("Client") : QStringLiteral("Connecting");
}

void ServerClientStatusView::setConnectionState(PeerRole state)
{
    state_ = state;
    const bool settled = state.isServer() || state.isConnectedClient();
    // Stopping leaves the scale wherever the loop was, so it is reset to 1 afterwards; a settled
    // dot would otherwise stay shrunken.
    pulse_.stop();
    dotScale_ = 1;
    if (!settled)
        pulse_.start();
    setText(title());
    setAccessibleName(title());
    update();
}

QRect ServerClientStatusView::chevronRect() const
{
    return QRect(10, height() / 2 - 2, 10, 5);
}

void ServerClientStatusView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = cornerRadius();
    painter.setPen(QPen(QColor::fromRgbF(0.667, 0.667, 0.667, 0.3), 0.5));
    painter.setBrush(QColor::fromRgbF(0.333, 0.333, 0.333, isDown() ? 0.6 : 0.3));
    painter.drawRoundedRect(frame, radius, radius);

    const bool settled = state_.isServer() || state_.isConnectedClient();
    if (settled) {
        const QRect chevron = chevronRect();
        QPainterPath path;
        path.moveTo(chevron.left(), chevron.top());
        path.lineTo(chevron.center().x() + 0.5, chevron.bottom());
        // QRect's right() is left + width - 1, here 19, so the added 1 ends the stroke at 20.
        path.lineTo(chevron.right() + 1, chevron.top());
        painter.setPen(QPen(QColor::fromRgbF(0.667, 0.667, 0.667, 0.8), 1.0, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }

    const qreal diameter = dotSize * dotScale_;
    // The centre uses the unscaled size, so the dot shrinks in place: 132 pixels wide puts it at x
    // = 121.
    const QPointF dotCentre(width() - 15 + dotSize / 2.0, height() / 2.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(settled ? StyleKit::panIndicator() : QColor(Qt::yellow));
    painter.drawEllipse(dotCentre, diameter / 2, diameter / 2);

    QFont font = this->font();
    font.setPointSizeF(settled ? 11 : 10);
    // Keeps the text clear of chevron and dot; a width of 132 leaves 88 for the title.
    const QRect titleFrame = rect().adjusted(24, 0, -20, 0);
    const FittedText fitted = fitText(title(), font, titleFrame.width());
    painter.setFont(fitted.font);
    painter.setPen(QColor::fromRgbF(1, 1, 1, 0.6));
    painter.drawText(titleFrame, Qt::AlignCenter, fitted.text);
}

} // namespace kestrow
