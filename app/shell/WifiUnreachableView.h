#pragma once

#include "shell/ShellDrawings.h"

#include <QVariantAnimation>
#include <QWidget>

namespace kestrow {

// The icon a screen's bar shows while no local network is reachable: the network
// symbol with red marks that fade in over a second and out over a second, for ever.
class WifiUnreachableView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int side = 44;

    explicit WifiUnreachableView(ShellDrawings::WifiUnreachableIconDrawing drawing, QWidget* parent = nullptr);

    // The marks' strength at this moment, 0 invisible to 1 full.
    double wifiUnreachableOpacity() const { return opacity_; }
    // (Re)starts the pulse from invisible.
    void startAnimating();

    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    ShellDrawings::WifiUnreachableIconDrawing drawing_;
    QVariantAnimation pulse_;
    double opacity_ = 0;
};

} // namespace kestrow
