#pragma once

#include <QWidget>

namespace kestrow {

// Laid over the control surface while firmware streams: a dark box with
// "Firmware Update in progress", and every touch and key on the surface taken.
class InstallOverlay final : public QWidget {
    Q_OBJECT
public:
    // Covers `surface` and follows its size.
    explicit InstallOverlay(QWidget* surface);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace kestrow
