#pragma once

#include <QToolButton>

namespace kestrow {

// The split view's display-mode button: a window with a side column, the
// column filled while it shows. Pressing it hides or shows the column.
class DisplayModeButton final : public QToolButton {
    Q_OBJECT
public:
    explicit DisplayModeButton(QWidget* parent = nullptr);

    // Whether the side column shows now; the picture and the tip follow it.
    void setPrimaryColumnShown(bool shown);
    bool primaryColumnShown() const { return shown_; }

    // The bar shows or hides the button with the screen on top; only while
    // both columns can show does it show for real.
    void setVisible(bool visible) override;
    void setAvailable(bool available);

    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool shown_ = true;
    bool wanted_ = false;
    bool available_ = true;
};

} // namespace kestrow
