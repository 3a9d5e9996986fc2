#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace kestrow {

// While a cover (an overlay, a pop-up laid over a screen) shows, what it
// covers takes no keys: Tab and Shift+Tab pass over the covered controls, and
// focus given to one of them any other way goes to the cover when it takes
// the keys itself, else stays where it was. Focus inside the covered widget
// when the cover comes moves on at once. The cover's own controls take the
// keys as usual. Owned by the cover; GUI thread only.
class KeyboardCover final : public QObject {
    Q_OBJECT
public:
    KeyboardCover(QWidget& cover, QWidget& covered);
    ~KeyboardCover() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isCovered(const QWidget* widget) const;
    // The next control on from `from` that may take the keys, or nullptr.
    QWidget* nextUncovered(QWidget* from, bool forward) const;
    void refuse(QWidget& target, Qt::FocusReason reason);

    QWidget& cover_;
    QPointer<QWidget> covered_;
    // Where the focus was before it moved to the covered widget.
    QPointer<QWidget> lastFocus_;
};

// Moves the focus to the next (or, with `forward` false, the previous)
// control inside `scope` that Tab reaches, round from its last to its
// first: for a widget that keeps the keys while it shows. False when
// `scope` holds none.
bool focusNextPrevWithin(QWidget& scope, bool forward);

} // namespace kestrow
