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
    if (!child)
        return;
    Child copy = *child;
    copy.layout(rect);
}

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
        : m_channelIndicator(std::move(channelIndicator))
        , m_nameField(std::move(nameField))
        , m_modeIndicator(std::move(modeIndicator))
        , m_modeToggleSwitch(std::move(modeToggleSwitch))
    {
    }

    void layout(const QRectF& r)
    {
        m_rect = r;
        cell_layout_detail::layoutCopy(m_channelIndicator, channelIndicatorRect());
        cell_layout_detail::layoutCopy(m_nameField, nameFieldRect());
        cell_layout_detail::layoutCopy(m_modeIndicator, modeIndicatorRect());
        cell_layout_detail::layoutCopy(m_modeToggleSwitch, modeToggleSwitchRect());
    }

    std::vector<Content> contents() const
    {
        std::vector<Content> all;
        cell_layout_detail::appendIfPresent(all, m_channelIndicator);
        cell_layout_detail::appendIfPresent(all, m_nameField);
        cell_layout_detail::appendIfPresent(all, m_modeIndicator);
        cell_layout_detail::appendIfPresent(all, m_modeToggleSwitch);
        return all;
    }

private:
    static constexpr qreal kSpacing = 8;

    QRectF channelIndicatorRect()
    {
        using namespace layout_geometry;
        if (!m_channelIndicatorRect) {
            const QRectF& r = *m_rect;
            m_channelIndicatorRect = inset(QRectF(r.x() + kSpacing, r.y(), 70, r.height()), kSpacing, kSpacing / 2);
        }
        return *m_channelIndicatorRect;
    }

    QRectF nameFieldRect()
    {
        using namespace layout_geometry;
        if (!m_nameFieldRect) {
            const QRectF& r = *m_rect;
            const qreal x0 = maxX(channelIndicatorRect()) + kSpacing;
            const qreal w0 = width(inset(QRectF(x0, r.y(), r.width(), r.height()), kSpacing, 0)) / 2;
            m_nameFieldRect = inset(QRectF(x0, r.y(), w0, r.height()), 0, kSpacing / 2);
        }
        return *m_nameFieldRect;
    }

    QRectF modeIndicatorRect()
    {
        using namespace layout_geometry;
        if (!m_modeIndicatorRect) {
            const QRectF& r = *m_rect;
            const qreal x0 = maxX(nameFieldRect());
            const qreal w0 = width(inset(QRectF(x0, r.y(), r.width(), r.height()), 2 * kSpacing, 0)) / 6;
            m_modeIndicatorRect = inset(QRectF(x0, r.y(), w0, r.height()), kSpacing, kSpacing / 2);
        }
        return *m_modeIndicatorRect;
    }

    QRectF modeToggleSwitchRect()
    {
        using namespace layout_geometry;
        if (!m_modeToggleSwitchRect) {
            const QRectF& r = *m_rect;
            const qreal x0 = maxX(modeIndicatorRect()) + kSpacing;
            m_modeToggleSwitchRect = inset(QRectF(x0, r.y(), width(modeIndicatorRect()), r.height()), 0, kSpacing / 2);
        }
        return *m_modeToggleSwitchRect;
    }

    std::optional<Child> m_channelIndicator, m_nameField, m_modeIndicator, m_modeToggleSwitch;
    std::optional<QRectF> m_rect;
    std::optional<QRectF> m_channelIndicatorRect, m_nameFieldRect, m_modeIndicatorRect, m_modeToggleSwitchRect;
};

// A slot with its number, its name and a mode indicator.
template <Layout Child>
class ChannelSlotLayout {
public:
    using Content = typename Child::Content;

    explicit ChannelSlotLayout(Child slotName, std::optional<Child> slotNumber = std::nullopt,
                               std::optional<Child> modeIndicator = std::nullopt)
        : m_slotNumber(std::move(slotNumber))
        , m_slotName(std::move(slotName))
        , m_modeIndicator(std::move(modeIndicator))
    {
    }

    void layout(const QRectF& r)
    {
        using namespace layout_geometry;
        cell_layout_detail::layoutCopy(m_slotNumber, inset(QRectF(r.x(), r.y(), r.width() / 3, r.height() / 2), 5, 0));
        m_slotName.layout(QRectF(r.x() + 5, midY(r), r.width() - 10, r.height() / 2));
        const QRectF band(r.x(), r.y(), r.width(), r.height() / 3);
        cell_layout_detail::layoutCopy(m_modeIndicator, QRectF(r.x(), midY(r) - height(band) / 2, r.width(), r.height() / 3));
    }

    std::vector<Content> contents() const
    {
        std::vector<Content> all = m_slotName.contents();
        cell_layout_detail::appendIfPresent(all, m_slotNumber);
        cell_layout_detail::appendIfPresent(all, m_modeIndicator);
        return all;
    }

private:
    std::optional<Child> m_slotNumber;
    Child m_slotName;
    std::optional<Child> m_modeIndicator;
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
        : m_modeIndicator(std::move(parts.modeIndicator))
        , m_slotNumber(std::move(parts.slotNumber))
        , m_slotName(std::move(parts.slotName))
        , m_arrow(std::move(parts.arrow))
        , m_infoButton(std::move(parts.infoButton))
    {
        if (parts.mixPreview && parts.values)
            m_mixPreview = MixPreviewLayout<Bar>{std::move(*parts.mixPreview), std::move(*parts.values)};
    }

    void layout(const QRectF& r)
    {
        using namespace layout_geometry;
        const QRectF slotNumberRect = inset(QRectF(r.x(), r.y(), r.width() / 3, r.height() / 3), 5, 0);
        const qreal d = height(slotNumberRect);
        cell_layout_detail::layoutCopy(m_infoButton, inset(QRectF(maxX(r) - d, r.y(), d, d), 5, 5));
        cell_layout_detail::layoutCopy(
            m_modeIndicator,
            inset(QRectF(maxX(slotNumberRect) - 5, r.y(), r.width() - width(slotNumberRect), height(slotNumberRect)), 5, 0));
        cell_layout_detail::layoutCopy(m_slotNumber, slotNumberRect);
        const QRectF slotName = slotNameRect(r);
        if (m_mixPreview) {
            MixPreviewLayout<Bar> copy = *m_mixPreview;
            copy.layout(inset(r, 10, 2 * height(slotName)));
        }
        const qreal q = height(r) / 4;
        cell_layout_detail::layoutCopy(m_arrow, inset(QRectF(r.x(), maxY(r) - q - 3, r.width(), q), 0, 3));
        m_slotName.layout(slotName);
    }

    std::vector<Content> contents() const
    {
        std::vector<Content> all = m_slotName.contents();
        cell_layout_detail::appendIfPresent(all, m_arrow);
        cell_layout_detail::appendIfPresent(all, m_slotNumber);
        if (m_mixPreview)
            appendContents(all, m_mixPreview->contents());
        cell_layout_detail::appendIfPresent(all, m_modeIndicator);
        cell_layout_detail::appendIfPresent(all, m_infoButton);
        return all;
    }

private:
    QRectF slotNameRect(const QRectF& r) const
    {
        using namespace layout_geometry;
        if (m_mixPreview) {
            QRectF f = inset(QRectF(r.x(), r.y(), r.width(), r.height() / 4), 5, 5);
            f.moveTop(height(r) - height(f) - 5); // measured from y = 0
            return f;
        }
        if (m_slotNumber) {
            const QRectF f = inset(r, 5, 5);
            return {f.x(), f.y() + 5, f.width(), f.height() - 10};
        }
        return r;
    }

    std::optional<Child> m_modeIndicator;
    std::optional<Child> m_slotNumber;
    Child m_slotName;
    std::optional<Child> m_arrow;
    std::optional<MixPreviewLayout<Bar>> m_mixPreview;
    std::optional<Child> m_infoButton;
};

} // namespace kestrow
