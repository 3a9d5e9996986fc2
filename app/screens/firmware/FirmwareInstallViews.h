#pragma once

#include "widgets/FocusMark.h"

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
// stretched to the button inside a margin, the same in every state, and
// ringed while it has the keys.
class FirmwareFaceButton final : public QAbstractButton, public FocusMark {
    Q_OBJECT
public:
    enum class Face { stop, install, exit, reboot };

    // Between the face and the button's edge, where the focus ring goes.
    static constexpr int focusMargin = 4;

    explicit FirmwareFaceButton(Face face, QWidget* parent = nullptr);

    Face face() const { return face_; }
    QSize sizeHint() const override { return {64 + 2 * focusMargin, 64 + 2 * focusMargin}; }
    // A ring, drawn by the button.
    std::optional<Frame> focusFrame() const override { return std::nullopt; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const Face face_;
};

} // namespace kestrow
