#pragma once

#include <QFrame>
#include <QPointer>

#include <optional>

namespace kestrow {

// A pop-over drawn over its window: shown beside an anchor widget, with an
// arrow pointing at it, it closes on Escape wherever the keys are in that
// window and on a press anywhere else in it (dialogs, being windows of their
// own, leave it open). It says so with `dismissed`. Shown, it takes the keys
// on its focus proxy, the control they start on, or else itself; while it
// shows Tab and Shift+Tab go round its own controls, and no key pressed in
// it reaches what lies behind it. Closed with the keys, it hands them back
// to its anchor.
class FloatingPanel : public QFrame {
    Q_OBJECT
public:
    enum class Side { belowOrAbove, below };

    explicit FloatingPanel(QWidget& window);
    ~FloatingPanel() override;

    // Shows the panel under `anchor` (`anchorRect` in the anchor's own
    // coordinates, its whole rectangle by default), centred on it; with
    // `belowOrAbove`, above it where the window leaves more room above. It
    // never covers the anchor: where the room is short the panel is, and in a
    // window narrower than the panel it is as narrow as the window.
    void presentBeside(QWidget& anchor, Side side, std::optional<QRect> anchorRect = std::nullopt);

    // The arrow between the panel and its anchor, while the panel shows.
    QWidget* arrow() const { return arrow_; }

signals:
    void dismissed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QPointer<QWidget> arrow_;   // the window's child, beside the panel
    QPointer<QWidget> anchor_;  // the control that opened the panel
    int fullHeight_ = 0;   // the height the panel asks for, before any room ran short
    int fullWidth_ = 0;    // its width likewise
};

} // namespace kestrow
