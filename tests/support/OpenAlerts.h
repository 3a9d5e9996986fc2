#pragma once

#include "support/WaitFor.h"
#include "widgets/AlertDialog.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QWindow>

namespace kestrow::test {

// The visible alert whose message contains `text` (any visible alert for
// an empty text), if any.
inline AlertDialog* alertSaying(const QString& text = {})
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* alert = qobject_cast<AlertDialog*>(window);
        if (alert && alert->isVisible() && (text.isEmpty() || alert->message().contains(text)))
            return alert;
    }
    return nullptr;
}

// Waits for a visible alert saying `text`; null if none came within `bound`,
// a guard against a hang: an alert may follow a store write, which a busy
// machine can hold for seconds.
inline AlertDialog* awaitAlert(const QString& text = {}, std::chrono::milliseconds bound = std::chrono::seconds(60))
{
    AlertDialog* shown = nullptr;
    waitFor([&] { return (shown = alertSaying(text)) != nullptr; }, bound);
    return shown;
}

// The alert's button titled `title`, if any.
inline QPushButton* alertAction(AlertDialog* alert, const QString& title)
{
    for (QPushButton* button : alert->actions()) {
        if (button->text() == title)
            return button;
    }
    return nullptr;
}

// The two ways to close an alert without choosing any of its buttons.
enum class Unchosen { escape, windowClose };

inline std::string nameOf(Unchosen how)
{
    return how == Unchosen::escape ? "escape" : "windowClose";
}

// Closes a shown alert as the user would without a choice: Escape where the
// keyboard focus is, or the window's own close button.
inline void closeWithoutChoice(AlertDialog* alert, Unchosen how)
{
    if (how == Unchosen::escape) {
        QWidget* focused = alert->focusWidget();
        QTest::keyClick(focused ? focused : alert, Qt::Key_Escape);
    } else if (QWindow* window = alert->windowHandle()) {
        window->close();
    }
}

} // namespace kestrow::test
