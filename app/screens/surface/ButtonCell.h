#pragma once

#include "viewmodel/ScreenCells.h"
#include "widgets/ViewAnimations.h"

namespace kestrow {

class ButtonCell;

// Hears a button's hold: its press, its release, and a hold that ended
// without a release (the window lost the mouse or was hidden).
class ButtonCellDelegate {
public:
    virtual ~ButtonCellDelegate() = default;
    virtual void buttonCellPressed(ButtonCell& cell) = 0;
    virtual void buttonCellReleased(ButtonCell& cell) = 0;
    virtual void buttonCellCancelled(ButtonCell& cell) = 0;
};

// One of the PAN, AUX, PRESET and INTERCOM buttons. Its lit face follows the
// model only; a press grows it, inside its own bounds. The mouse or the
// space bar of a focused button hold it; the keys' focus rings its face.
class ButtonCell final : public AnimatableView, public ButtonCellContract {
    Q_OBJECT
public:
    explicit ButtonCell(MixerButton::ButtonType type, QWidget* parent = nullptr);

    void setDelegate(ButtonCellDelegate* delegate) { delegate_ = delegate; }
    [[nodiscard]] MixerButton::ButtonType type() const { return type_; }
    [[nodiscard]] bool isHeld() const { return held_; }

    std::optional<MixerButton> button() const override { return button_; }
    // Absent keeps the face drawn.
    void setButton(std::optional<MixerButton> button) override;

protected:
    void animateTouchesBegan() override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QRectF focusRing() const;
    void press();
    void release();
    void cancel();

    MixerButton::ButtonType type_;
    ButtonCellDelegate* delegate_ = nullptr;
    std::optional<MixerButton> button_;
    bool pressedFace_ = false;
    bool held_ = false;
    bool heldByKey_ = false;
};

} // namespace kestrow
