#pragma once

#include "support/WaitFor.h"
#include "widgets/AlertDialog.h"

#include <QApplication>
#include <QPushButton>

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

// Waits up to `bound` for a visible alert saying `text`; null if none came.
inline AlertDialog* awaitAlert(const QString& text = {}, std::chrono::milliseconds bound = std::chrono::seconds(5))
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

} // namespace kestrow::test
