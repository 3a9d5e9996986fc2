#pragma once

#include "model/PeerRole.h"
#include "viewmodel/PeerRoleViewContract.h"

#include <QFrame>

#include <functional>

class QPainterPath;
class QPushButton;

namespace kestrow {

// The role pop-up under the role button: a server row and a client row. The
// current role has a tick and full strength, the other row is dimmed; while
// this copy looks for a server both rows are dimmed and say so. A tap asks the
// peer link to take over or hand back the server role; the rows change only
// when the link announces the new role. Made once by the screen and shown
// again on every tap; it follows the role from its making on. From the keys,
// the current role's row is outlined as it opens, Up and Down move the
// outline and Return or Space picks the outlined row.
class ServerClientSelectionPopup final : public QFrame, public PeerRoleViewContract {
    Q_OBJECT
public:
    struct PeerRequests {
        std::function<void()> becomeServer{};
        std::function<void()> resignServer{};
    };

    ServerClientSelectionPopup(Coordinator& coordinator, PeerRequests requests, QWidget* parent = nullptr);

    // Shows the pop-up under `anchor` (in `anchorOwner`'s coordinates), its
    // arrow's tip on the anchor's bottom edge; the box keeps to the screen.
    void present(QWidget* anchorOwner, const QRect& anchor, PeerRole state);
    // Where the arrow's tip is, in the pop-up's coordinates.
    QPoint arrowTip() const { return {tipX_, 0}; }

    PeerRole connectionState() const { return state_; }
    void setConnectionState(PeerRole state);

    QPushButton* serverRow() const { return server_; }
    QPushButton* clientRow() const { return client_; }

    void peerRoleChanged(const PeerRole& state) override { setConnectionState(state); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPainterPath outline() const;
    void showRow(QPushButton* row, const QString& title, bool current, bool searching);

    PeerRequests requests_;
    QPushButton* server_;
    QPushButton* client_;
    PeerRole state_ = PeerRole::client(false);
    int tipX_;
};

} // namespace kestrow
