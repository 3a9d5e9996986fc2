#pragma once

#include <QWidget>

#include <functional>

namespace kestrow {

// What the composition root hands the shell: how to make the screen at the
// bottom of each of the split view's two stacks. Each is called once, when the
// split view is made; the stack owns the screen from then on and destroys it
// with deleteLater. A missing factory, or one that makes nothing, leaves that
// stack its empty state.
struct ColumnScreens {
    using Factory = std::function<QWidget*()>;

    Factory primary;
    Factory secondary;
};

} // namespace kestrow
