/*
 * Splits the rectangle of a table row or a slot into sub-rectangles and hands one to each child
 * that is present. A layout call does the arithmetic and places optional children through
 * throwaway copies, while a required slot name is laid out in place. Contents are then gathered
 * from the stored children, in an order that need not match the order of placing. The table row
 * caches its rectangles in a chain, each measured from its left neighbour; the slot layouts keep
 * none and compute them afresh in each call.
 */
#pragma once

#include "layout/CompositeLayouts.h"
#include "layout/Layout.h"
#include "layout/LayoutGeometry.h"

#include <optional>
#include <vector>

namespace kestrow {

namespace cell_layout_detail {

// Optional children are laid out through a copy, so a value child keeps its
// own stored value while a view child still receives its frame.
template <Layout Child>
void layoutCopy(const std::optional<Child>& child, const QRectF& rect)
{
    // An absent child gets no layout call, although the caller has already computed the rectangle
    // it passes.
    if (!child)
        return;
    Child copy = *child;
    copy.layout(rect);
}

// An absent child leaves no placeholder, so a position in the combined list does not by itself
// identify a child.
template <Layout Child>
void appendIfPresent(std::vector<typename Child::Content>& all, const std::optional<Child>& child)
{
    if (child)
        appendContents(all, child->contents());
}

} // namespace cell_layout_detail

// The row of one hub input channel: channel number, name field, mode
// indicator and the switch that toggles the mode. The children's rectangles
// are computed once, from the first rectangle laid out, and kept: a host lays
// out a fresh copy of the unlaid value in each pass.
template <Layout Child>
class InputChannelTableCellLayout {
public:
    using Content = typename Child::Content;

    InputChannelTableCellLayout(Child channelIndicator, Child nameField, Child modeIndicator, Child modeToggleSwitch)
        : channelIndicator_(std::move(channelIndicator))
        , nameField_(std::move(nameField))
        , modeIndicator_(std::move(modeIndicator))
        , modeToggleSwitch_(std::move(modeToggleSwitch))
    {
    }

    void layout(const QRectF& r)
    {
        // The rectangle helpers dereference rect_, so it must be set before the first of them
        // runs.
        rect_ = r;
        cell_layout_detail::layoutCopy(channelIndicator_, channelIndicatorRect());
        cell_layout_detail::layoutCopy(nameField_, nameFieldRect());
        cell_layout_detail::layoutCopy(modeIndicator_, modeIndicatorRect());
        cell_layout_detail::layoutCopy(modeToggleSwitch_, modeToggleSwitchRect());
    }

    std::vector<Content> contents() const
    {
        std::vector<Content> all;
        cell_layout_detail::appendIfPresent(all, channelIndicator_);
        cell_layout_detail::appendIfPresent(all, nameField_);
        cell_layout_detail::appendIfPresent(all, modeIndicator_);
        cell_layout_detail::appendIfPresent(all, modeToggleSwitch_);
        return all;
    }

private:
    static constexpr qreal kSpacing = 8;

    // Like the three helpers after it, this fills its cache on first use and from then on returns
    // the cached value. A copy made before any layout starts with empty caches; one made
    // afterwards carries the old rectangles along, and a new rect_ does not refresh them.
    QRectF channelIndicatorRect()
    {
        using namespace layout_geometry;
        if (!channelIndicatorRect_) {
            const QRectF& r = *rect_;
            channelIndicatorRect_ = inset(QRectF(r.x() + kSpacing, r.y(), 70, r.height()), kSpacing, kSpacing / 2);
        }
        return *channelIndicatorRect_;
    }

    QRectF nameFieldRect()
    {
        using namespace layout_geometry;
        if (!nameFieldRect_) {
            const QRectF& r = *rect_;
            const qreal x0 = maxX(channelIndicatorRect()) + kSpacing;
            // The half is taken from the full row width less a spacing on either side, not from
            // what remains to the right of x0: a row 600 wide gives (600 - 16) / 2 = 292.
            const qreal w0 = width(inset(QRectF(x0, r.y(), r.width(), r.height()), kSpacing, 0)) / 2;
            nameFieldRect_ = inset(QRectF(x0, r.y(), w0, r.height()), 0, kSpacing / 2);
        }
        return *nameFieldRect_;
    }

    QRectF modeIndicatorRect()
    {
        using namespace layout_geometry;
        if (!modeIndicatorRect_) {
            const QRectF& r = *rect_;
            const qreal x0 = maxX(nameFieldRect());
            // Again a share of the full row: 600 wide gives (600 - 32) / 6, about 94.7, before the
            // inset below narrows it.
            const qreal w0 = width(inset(QRectF(x0, r.y(), r.width(), r.height()), 2 * kSpacing, 0)) / 6;
            modeIndicatorRect_ = inset(QRectF(x0, r.y(), w0, r.height()), kSpacing, kSpacing / 2);
        }
        return *modeIndicatorRect_;
    }

    QRectF modeToggleSwitchRect()
    {
        using namespace layout_geometry;
        if (!modeToggleSwitchRect_) {
            const QRectF& r = *rect_;
            // The switch takes both its left edge and its width from the indicator, so the two
            // columns come out equally wide. Asking for this rectangle first would fill the whole
            // chain of caches.
            const qreal x0 = maxX(modeIndicatorRect()) + kSpacing;
            modeToggleSwitchRect_ = inset(QRectF(x0, r.y(), width(modeIndicatorRect()), r.height()), 0, kSpacing / 2);
        }
        return *modeToggleSwitchRect_;
    }

    // The constructor fills all four; the optional wrapper matches the parameters of the shared
    // helpers.
    std::optional<Child> channelIndicator_, nameField_, modeIndicator_, modeToggleSwitch_;
    std::optional<QRectF> rect_;
    std::optional<QRectF> channelIndicatorRect_, nameFieldRect_, modeIndicatorRect_, modeToggleSwitchRect_;
};

// A slot with its number, its name and a mode indicator.
template <Layout Child>
class ChannelSlotLayout {
public:
    using Content = typename Child::Content;

    explicit ChannelSlotLayout(Child slotName, std::optional<Child> slotNumber = std::nullopt,
                               std::optional<Child> modeIndicator = std::nullopt)
        : slotNumber_(std::move(slotNumber))
        , slotName_(std::move(slotName))
        , modeIndicator_(std::move(modeIndicator))
    {
    }

    void layout(const QRectF& r)
    {
        using namespace layout_geometry;
        cell_layout_detail::layoutCopy(slotNumber_, inset(QRectF(r.x(), r.y(), r.width() / 3, r.height() / 2), 5, 0));
        // The name takes the lower half, 5 in from each side. It is laid out directly, so the
        // stored child itself receives the rectangle, unlike the two optional ones.
        slotName_.layout(QRectF(r.x() + 5, midY(r), r.width() - 10, r.height() / 2));
        const QRectF band(r.x(), r.y(), r.width(), r.height() / 3);
        // A third of the height, centred on the middle line: a slot 60 high at y = 0 gets a band
        // from 20 to 40.
        cell_layout_detail::layoutCopy(modeIndicator_, QRectF(r.x(), midY(r) - height(band) / 2, r.width(), r.height() / 3));
    }

    std::vector<Content> contents() const
    {
        // The name leads the list although the slot number is placed before it.
        std::vector<Content> all = slotName_.contents();
        cell_layout_detail::appendIfPresent(all, slotNumber_);
        cell_layout_detail::appendIfPresent(all, modeIndicator_);
        return all;
    }

private:
    std::optional<Child> slotNumber_;
    Child slotName_;
    std::optional<Child> modeIndicator_;
};

// A slot with its number, name, mode indicator, an arrow, an information
// button and a level preview of a mix. The preview exists only when both its
// bars and their values are given.
template <Layout Child, Layout Bar>
    requires std::same_as<typename Bar::Content, typename Child::Content>
class ChannelSlotSourceLayout {
public:
    using Content = typename Child::Content;

    struct Parts {
        std::optional<Child> slotNumber;
        Child slotName;
        std::optional<Child> arrow;
        std::optional<std::vector<Bar>> mixPreview;
        std::optional<std::vector<std::uint8_t>> values;
        std::optional<Child> modeIndicator;
        std::optional<Child> infoButton;
    };

    explicit ChannelSlotSourceLayout(Parts parts)
        : modeIndicator_(std::move(parts.modeIndicator))
        , slotNumber_(std::move(parts.slotNumber))
        , slotName_(std::move(parts.slotName))
        , arrow_(std::move(parts.arrow))
        , infoButton_(std::move(parts.infoButton))
    {
        // The initializers above moved other members of parts, so these two are still intact. If
        // just one of them is given it is dropped, and the slot is laid out as one without a
        // preview.
        if (parts.mixPreview && parts.values)
            mixPreview_ = MixPreviewLayout<Bar>{std::move(*parts.mixPreview), std::move(*parts.values)};
    }

    void layout(const QRectF& r)
    {
        using namespace layout_geometry;
        // Computed even when there is no slot number, because the info button's side and the mode
        // indicator's position and size derive from it.
        const QRectF slotNumberRect = inset(QRectF(r.x(), r.y(), r.width() / 3, r.height() / 3), 5, 0);
        const qreal d = height(slotNumberRect);
        cell_layout_detail::layoutCopy(infoButton_, inset(QRectF(maxX(r) - d, r.y(), d, d), 5, 5));
        cell_layout_detail::layoutCopy(
            modeIndicator_,
            inset(QRectF(maxX(slotNumberRect) - 5, r.y(), r.width() - width(slotNumberRect), height(slotNumberRect)), 5, 0));
        cell_layout_detail::layoutCopy(slotNumber_, slotNumberRect);
        const QRectF slotName = slotNameRect(r);
        if (mixPreview_) {
            MixPreviewLayout<Bar> copy = *mixPreview_;
            // With inset trimming both edges, a slot 200 high has a name 200 / 4 - 10 = 40 high,
            // so the preview gives up 80 at the top and 80 at the bottom and keeps 40.
            copy.layout(inset(r, 10, 2 * height(slotName)));
        }
        const qreal q = height(r) / 4;
        // A quarter-height band that ends 3 above the bottom edge: at y = 0 and height 200 it
        // spans 147 to 197 before the inset.
        cell_layout_detail::layoutCopy(arrow_, inset(QRectF(r.x(), maxY(r) - q - 3, r.width(), q), 0, 3));
        slotName_.layout(slotName);
    }

    std::vector<Content> contents() const
    {
        std::vector<Content> all = slotName_.contents();
        cell_layout_detail::appendIfPresent(all, arrow_);
        cell_layout_detail::appendIfPresent(all, slotNumber_);
        if (mixPreview_)
            appendContents(all, mixPreview_->contents());
        cell_layout_detail::appendIfPresent(all, modeIndicator_);
        cell_layout_detail::appendIfPresent(all, infoButton_);
        return all;
    }

private:
    // The cases are tried in order of precedence: a preview confines the name to a low strip,
    // otherwise a slot number gives it an inset area, and with neither it gets the whole
    // rectangle.
    QRectF slotNameRect(const QRectF& r) const
    {
        using namespace layout_geometry;
        if (mixPreview_) {
            QRectF f = inset(QRectF(r.x(), r.y(), r.width(), r.height() / 4), 5, 5);
            // In a slot 200 high the strip is 40 high and its top lands at 200 - 40 - 5 = 155.
            f.moveTop(height(r) - height(f) - 5); // measured from y = 0
            return f;
        }
        if (slotNumber_) {
            const QRectF f = inset(r, 5, 5);
            return {f.x(), f.y() + 5, f.width(), f.height() - 10};
        }
        return r;
    }

    std::optional<Child> modeIndicator_;
    std::optional<Child> slotNumber_;
    Child slotName_;
    std::optional<Child> arrow_;
    std::optional<MixPreviewLayout<Bar>> mixPreview_;
    std::optional<Child> infoButton_;
};

} // namespace kestrow
