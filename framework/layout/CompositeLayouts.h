#pragma once

#include "layout/Layout.h"
#include "layout/LayoutGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kestrow {

// Equal-height, full-width rows stacked from the top.
template <Layout Child>
struct MixInfoLayout {
    using Content = typename Child::Content;
    std::vector<Child> children;

    void layout(const QRectF& r)
    {
        if (children.empty())
            return;
        const qreal rowHeight = r.height() / static_cast<qreal>(children.size());
        qreal y = r.y(); // a running sum, not i x h
        for (Child& child : children) {
            child.layout(QRectF(r.x(), y, r.width(), rowHeight));
            y += rowHeight;
        }
    }

    std::vector<Content> contents() const
    {
        std::vector<Content> all;
        for (const Child& child : children)
            appendContents(all, child.contents());
        return all;
    }
};

// A thumbnail at the left and a column of rows filling the rest. Widths are
// measured from x = 0: in a rectangle at the origin the thumbnail takes the
// left sixth.
template <Layout Thumbnail, Layout Child>
    requires std::same_as<typename Thumbnail::Content, typename Child::Content>
struct PreviewLayout {
    using Content = typename Child::Content;
    Thumbnail thumbnail;
    MixInfoLayout<Child> content;

    PreviewLayout(Thumbnail thumb, std::vector<Child> rows)
        : thumbnail(std::move(thumb))
        , content{std::move(rows)}
    {
    }

    void layout(const QRectF& r)
    {
        const QRectF thumbRect(r.x(), r.y(), (r.width() - r.x()) / 6, r.height());
        thumbnail.layout(thumbRect);
        const qreal m = layout_geometry::maxX(thumbRect);
        content.layout(QRectF(m, r.y(), r.width() - m, r.height()));
    }

    std::vector<Content> contents() const
    {
        std::vector<Content> all = thumbnail.contents();
        appendContents(all, content.contents());
        return all;
    }
};

// One bottom-anchored level bar per child, its height given by a level byte.
// Bars are 2 points apart, at most an eighth of the width wide, and centred.
// A child's rectangle has its origin on the bottom edge and a negative
// height, so the bar grows upwards.
template <Layout Child>
struct MixPreviewLayout {
    using Content = typename Child::Content;
    std::vector<Child> children;
    std::vector<std::uint8_t> values; // entry i for child i; extra values are ignored

    void layout(const QRectF& r)
    {
        if (children.empty())
            return;
        const qreal fullHeight = layout_geometry::height(r);
        const qreal maximumWidth = layout_geometry::width(r) / 8;
        const auto n = static_cast<qreal>(children.size());
        qreal w = r.width() / n - 2;
        if (std::abs(w) > maximumWidth)
            w = maximumWidth;
        const qreal span = (std::abs(w) + 2) * n;
        qreal x = layout_geometry::midX(r) - span / 2 + 1;
        for (size_t i = 0; i < children.size(); ++i) {
            // A child without a value shows an empty bar.
            const std::uint8_t value = i < values.size() ? values[i] : 0;
            const double level = static_cast<double>(static_cast<float>(value) / 255.0f);
            children[i].layout(QRectF(x, r.y() + fullHeight, w, -(fullHeight * level)));
            x += std::abs(w) + 2;
        }
    }

    std::vector<Content> contents() const
    {
        std::vector<Content> all;
        for (const Child& child : children)
            appendContents(all, child.contents());
        return all;
    }
};

} // namespace kestrow
