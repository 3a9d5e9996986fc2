#pragma once

#include <QFrame>

#include <optional>

namespace kestrow {

// A pop-over drawn over its window: shown beside an anchor widget, it closes
// on Escape and on a press anywhere else in that window (dialogs, being
// windows of their own, leave it open). It says so with `dismissed`.
class FloatingPanel : public QFrame {
    Q_OBJECT
public:
    enum class Side { belowOrAbove, below };

    explicit FloatingPanel(QWidget& window);
    ~FloatingPanel() override;

    // Shows the panel under `anchor` (`anchorRect` in the anchor's own
    // coordinates, its whole rectangle by default), centred on it; with
    // `belowOrAbove`, above it where the window leaves no room below.
    void presentBeside(QWidget& anchor, Side side, std::optional<QRect> anchorRect = std::nullopt);

signals:
    void dismissed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

} // namespace kestrow
