#pragma once

#include "layout/Layout.h"

#include <QRectF>
#include <QWidget>

#include <vector>

namespace kestrow {

// Any widget as a leaf of a layout tree: laying it out sets its geometry in
// its parent's coordinates, so a cell builds its layout straight from its
// child widgets. The leaf is the widget alone, never its children.
struct ViewLayout {
    using Content = QWidget*;
    QWidget* view = nullptr;

    // Widget geometry is whole pixels: each edge value is rounded, and an
    // empty or negative size leaves the widget empty.
    void layout(const QRectF& rect) const { view->setGeometry(rect.toRect()); }
    std::vector<QWidget*> contents() const { return {view}; }
};

static_assert(Layout<ViewLayout>);

} // namespace kestrow
