#include "screens/devicelist/ServerClientSelectionPopup.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace kestrow {

ServerClientSelectionPopup::ServerClientSelectionPopup(Coordinator& coordinator, PeerRequests requests,
                                                       QWidget* parent)
    : QFrame(parent, Qt::Popup), PeerRoleViewContract(coordinator), requests_(std::move(requests)),
      server_(new QPushButton(this)), client_(new QPushButton(this))
{
    setObjectName(QStringLiteral("roleChooser"));
    setStyleSheet(QStringLiteral("#roleChooser { background: #1a1a1a; border: 1px solid #555; border-radius: 8px; }"
                                 "QPushButton { text-align: left; padding: 14px; border: none; font-size: 14pt; }"));
    setFixedSize(400, 160);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(server_);
    layout->addWidget(client_);
    connect(server_, &QPushButton::clicked, this, [this] {
        if (requests_.becomeServer)
            requests_.becomeServer();
    });
    connect(client_, &QPushButton::clicked, this, [this] {
        if (requests_.resignServer)
            requests_.resignServer();
    });
    setConnectionState(state_);
    startObserving();
}

void ServerClientSelectionPopup::present(QWidget* anchorOwner, const QRect& anchor, PeerRole state)
{
    const QPoint below = anchorOwner->mapToGlobal(QPoint(anchor.center().x(), anchor.bottom() + 4));
    move(below.x() - width() / 2, below.y());
    show();
    setConnectionState(state);
}

void ServerClientSelectionPopup::showRow(QPushButton* row, const QString& title, bool current, bool searching)
{
    const QString accessory = searching ? QStringLiteral("   \u2026 looking for a server")
                                        : current ? QStringLiteral("   \u2713") : QString();
    row->setText(title + accessory);
    // The current role at full strength, the rest dimmed.
    const double alpha = current ? 1.0 : 0.35;
    row->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, %1); background: %2;")
                           .arg(alpha)
                           .arg(current ? QStringLiteral("#333333") : QStringLiteral("transparent")));
}

void ServerClientSelectionPopup::setConnectionState(PeerRole state)
{
    state_ = state;
    const bool searching = state.isClient() && !state.isConnectedClient();
    showRow(server_, QStringLiteral("Server"), state.isServer(), searching);
    showRow(client_, QStringLiteral("Client"), state.isConnectedClient(), searching);
}

} // namespace kestrow
