#pragma once

#include <QWidget>

namespace kestrow {

// The nearest widget of type T that holds `widget`, if any.
template <typename T>
T* enclosing(const QWidget* widget)
{
    for (QWidget* up = widget ? widget->parentWidget() : nullptr; up; up = up->parentWidget()) {
        if (auto* found = qobject_cast<T*>(up))
            return found;
    }
    return nullptr;
}

} // namespace kestrow
