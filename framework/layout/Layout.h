#pragma once

#include <QRectF>

#include <concepts>
#include <vector>

class QPainter;

namespace kestrow {

// A value that knows a set of leaf items and, given a rectangle, computes a
// rectangle for each and hands it down. A leaf records its frame (a view
// adapter sets the widget's geometry); a composite divides the rectangle
// among its children. contents() never lays anything out.
template <typename L>
concept Layout = requires(L layout, const L constLayout, const QRectF& rect) {
    typename L::Content;
    layout.layout(rect);
    { constLayout.contents() } -> std::convertible_to<std::vector<typename L::Content>>;
};

// Something that draws itself into a painter.
template <typename D>
concept Drawable = requires(const D drawable, QPainter& painter) { drawable.draw(painter); };

// Appends `more` to `all`: how composites concatenate their children's contents.
template <typename T>
void appendContents(std::vector<T>& all, const std::vector<T>& more)
{
    all.insert(all.end(), more.begin(), more.end());
}

} // namespace kestrow
