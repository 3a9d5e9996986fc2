/*
 * Shows the peer role as two buttons in a box with an arrow on top, and passes clicks on to the
 * request callbacks. The rows' look is set in setConnectionState(), which the constructor,
 * present() and the role announcements go through. present() settles the position and tipX_ before
 * it shows the window, because outline() builds both the window's mask and the painted shape from
 * tipX_.
 */
#include "screens/devicelist/ServerClientSelectionPopup.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrow {

namespace {

constexpr QSize boxSize(400, 160);
constexpr int arrowHeight = 10;
constexpr int arrowWidth = 20;
constexpr qreal cornerRadius = 8;
const QColor fill = QColor::fromRgbF(0.1f, 0.1f, 0.1f);
const QColor edge(0x55, 0x55, 0x55);

} // namespace

ServerClientSelectionPopup::ServerClientSelectionPopup(Coordinator& coordinator, PeerRequests requests,
                                                       QWidget* parent)
    : QFrame(parent, Qt::Popup), PeerRoleViewContract(coordinator), requests_(std::move(requests)),
      server_(new QPushButton(this)), client_(new QPushButton(this)), tipX_(boxSize.width() / 2)
{
    setFixedSize(boxSize + QSize(0, arrowHeight));
    auto* layout = new QVBoxLayout(this);
    // The arrow takes the top 10 pixels of the widget, so the rows start 18 down to lie 8 inside
    // the box.
    layout->setContentsMargins(8, 8 + arrowHeight, 8, 8);
    layout->addWidget(server_);
    layout->addWidget(client_);
    server_->installEventFilter(this);
    client_->installEventFilter(this);
    connect(server_, &QPushButton::clicked, this, [this] {
        if (requests_.becomeServer)
            requests_.becomeServer();
    });
    connect(client_, &QPushButton::clicked, this, [this] {
        if (requests_.resignServer)
            requests_.resignServer();
    });
    // The rows get their starting look, that of a client still searching, before observing begins.
    setConnectionState(state_);
    startObserving();
}

void ServerClientSelectionPopup::present(QWidget* anchorOwner, const QRect& anchor, PeerRole state)
{
    const QPoint tip = anchorOwner->mapToGlobal(QPoint(anchor.center().x(), anchor.top() + anchor.height()));
    const QRect screen = anchorOwner->screen()->availableGeometry();
    // Centres the pop-up on the tip, then keeps it on the screen. On a screen from 0 to 1919 a tip
    // at 1850 asks for x = 1650 and gets 1520. The inner max() keeps the upper bound from dropping
    // below the lower one, which std::clamp does not allow, when the screen is narrower than the
    // box.
    const int x = std::clamp(tip.x() - width() / 2, screen.left(), std::max(screen.left(), screen.right() + 1 - width()));
    // The arrow stays off the box's rounded corners.
    const int inset = int(cornerRadius) + arrowWidth / 2;
    // The arrow makes up for the shift: with the tip at 1850 and the box at 1520 it sits at 330,
    // within the permitted 18 to 382.
    tipX_ = std::clamp(tip.x() - x, inset, width() - inset);
    // Placed by its inside: a window frame, where there is one, goes around it.
    setGeometry(QRect(QPoint(x, tip.y()), size()));
    // Nothing of the window shows beside the arrow.
    setMask(QRegion(outline().toFillPolygon().toPolygon()));
    show();
    setConnectionState(state);
    (state.isConnectedClient() ? client_ : server_)->setFocus(Qt::PopupFocusReason);
}

// The rows as a list: the arrows move between them and Return picks one, as Space does.
bool ServerClientSelectionPopup::eventFilter(QObject* watched, QEvent* event)
{
    // The cast gives null for anything but a button, and null matches neither row, so such events
    // go to the base class.
    auto* row = qobject_cast<QPushButton*>(watched);
    if (event->type() != QEvent::KeyPress || (row != server_ && row != client_))
        return QFrame::eventFilter(watched, event);
    // Returning true keeps a handled key from the button itself. Up and Down go to a fixed row, so
    // there is no wrapping round; Space falls through to the button's own handling.
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Up:
        server_->setFocus(Qt::OtherFocusReason);
        return true;
    case Qt::Key_Down:
        client_->setFocus(Qt::OtherFocusReason);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        row->click();
        return true;
    default:
        return QFrame::eventFilter(watched, event);
    }
}

// The box with the arrow rising from its top edge, as one shape.
QPainterPath ServerClientSelectionPopup::outline() const
{
    QPainterPath box;
    // The half pixel insets centre the 1 pixel pen on whole pixels, so the edge is not cut off at
    // the widget's border.
    box.addRoundedRect(QRectF(0.5, arrowHeight + 0.5, width() - 1, height() - arrowHeight - 1), cornerRadius,
                       cornerRadius);
    // The arrow's foot reaches half a pixel into the box, so united() merges the two and no edge
    // is drawn across the foot.
    QPainterPath arrow(QPointF(tipX_ - arrowWidth / 2.0, arrowHeight + 1));
    arrow.lineTo(tipX_, 0.5);
    arrow.lineTo(tipX_ + arrowWidth / 2.0, arrowHeight + 1);
    arrow.closeSubpath();
    return box.united(arrow);
}

void ServerClientSelectionPopup::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(fill);
    painter.drawPath(outline());
}

void ServerClientSelectionPopup::showRow(QPushButton* row, const QString& title, bool current, bool searching)
{
    // Searching takes precedence over the tick, so a row shows one or the other.
    const QString accessory = searching ? QStringLiteral("   \u2026 looking for a server")
                                        : current ? QStringLiteral("   \u2713") : QString();
    row->setText(title + accessory);
    // The current role at full strength on the fill of a chosen row, the rest
    // dimmed; the text keeps clear of the focus frame round the row's edge.
    const double alpha = current ? 1.0 : 0.35;
    row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 12px 16px; border: none; "
                                      "outline: none; border-radius: 6px; font-size: 14pt; "
                                      "color: rgba(255, 255, 255, %1); background: %2; }")
                           .arg(alpha)
                           .arg(current ? QStringLiteral("#333333") : QStringLiteral("transparent")));
}

void ServerClientSelectionPopup::setConnectionState(PeerRole state)
{
    state_ = state;
    // A client without a server is neither role's current state: both rows get current = false,
    // hence dimmed, with the searching text.
    const bool searching = state.isClient() && !state.isConnectedClient();
    showRow(server_, QStringLiteral("Server"), state.isServer(), searching);
    showRow(client_, QStringLiteral("Client"), state.isConnectedClient(), searching);
}

} // namespace kestrow
