#pragma once

#include "model/PeerRole.h"
#include "viewmodel/PeerRoleViewContract.h"
#include "widgets/FocusMark.h"

#include <QAbstractButton>
#include <QVariantAnimation>

namespace kestrow {

// The role button of the device list's bar: "Server", "Client" or
// "Connecting", with a status dot at its right (green once the role is
// settled, yellow and pulsing while this copy looks for a server) and a small
// chevron at its left while settled. It follows the peer link's role by
// itself; a tap is the screen's to answer (clicked()).
class ServerClientStatusView final : public QAbstractButton, public PeerRoleViewContract, public FocusMark {
    Q_OBJECT
public:
    ServerClientStatusView(Coordinator& coordinator, PeerRole initial, QWidget* parent = nullptr);

    PeerRole connectionState() const { return state_; }
    // Every assignment shows the state again, also the one shown.
    void setConnectionState(PeerRole state);

    QString title() const;
    bool isPulsing() const { return pulse_.state() == QAbstractAnimation::Running; }
    // Where the chevron sits: the role pop-up points at it.
    QRect chevronRect() const;

    void peerRoleChanged(const PeerRole& state) override { setConnectionState(state); }
    QSize sizeHint() const override { return {132, 30}; }
    // Narrower, the title would have to shrink: the bar gives room elsewhere first.
    QSize minimumSizeHint() const override { return sizeHint(); }
    std::optional<Frame> focusFrame() const override { return Frame{QRectF(rect()), cornerRadius()}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal cornerRadius() const { return height() / 3.0; }

    PeerRole state_;
    QVariantAnimation pulse_;
    double dotScale_ = 1;
};

} // namespace kestrow
