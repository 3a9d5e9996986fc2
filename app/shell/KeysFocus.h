#pragma once

#include <QObject>

class QApplication;
class QWidget;

namespace kestrow {

// Marks the control that has the keys, in the program's one focus outline:
// buttons, switches and text fields are framed over their bounds as their
// FocusMark says; a control that draws its own mark asks hasFocus(), or, for
// a button or the like, shows(). A button or a scrolled text a click focused
// is not marked, as on any desktop, until a key is pressed there; a knob, a
// field or a list a click focused is, since the keys act there next. Focus a
// window or a menu gives back keeps the mark it had.
class KeysFocus final : public QObject {
    Q_OBJECT
public:
    // Watches `application`'s focus while it lives; one at a time.
    explicit KeysFocus(QApplication& application);
    ~KeysFocus() override;

    KeysFocus(const KeysFocus&) = delete;
    KeysFocus& operator=(const KeysFocus&) = delete;

    // Whether `control`, a button or the like, has the keys and marks them;
    // with nobody watching how they came, as in a screen's own test,
    // whenever it has them.
    [[nodiscard]] static bool shows(const QWidget& control);
    // Whether a click gave the keys where they are: a screen it opens takes
    // them on as a click would give them.
    [[nodiscard]] static bool cameByMouse();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showKeys(QWidget& control);
    void frame(QWidget& control);

    bool givenByMouse_ = false;
};

} // namespace kestrow
