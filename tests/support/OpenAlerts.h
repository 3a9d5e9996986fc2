#pragma once

#include "widgets/AlertDialog.h"

#include <QApplication>
#include <QPushButton>

namespace kestrow::test {

// The visible alert whose message contains `text`, if any.
inline AlertDialog* alertSaying(const QString& text)
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* alert = qobject_cast<AlertDialog*>(window);
        if (alert && alert->isVisible() && alert->message().contains(text))
            return alert;
    }
    return nullptr;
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
