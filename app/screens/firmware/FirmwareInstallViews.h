#pragma once

#include <QAbstractButton>
#include <QWidget>

namespace kestrow {


// The install's progress badge on black, redrawn only when the fraction changes.
class ProgressIndicatorView final : public QWidget {
    Q_OBJECT
public:
    explicit ProgressIndicatorView(QWidget* parent = nullptr);

    double fractionComplete() const { return fractionComplete_; }
    // Redraws when the value differs, exactly compared.
    void setFractionComplete(double fraction);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double fractionComplete_ = 0;
};

// One of the install screen's four buttons: its face drawn by the kit,
// stretched to the button, the same in every state.
class FirmwareFaceButton final : public QAbstractButton {
    Q_OBJECT
public:
    enum class Face { stop, install, exit, reboot };

    explicit FirmwareFaceButton(Face face, QWidget* parent = nullptr);

    Face face() const { return face_; }
    QSize sizeHint() const override { return {64, 64}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const Face face_;
};

} // namespace kestrow
