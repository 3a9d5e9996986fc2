#pragma once

#include "layout/Layout.h"

#include <array>
#include <optional>

namespace kestrow {

// The slots of the enlarged panel of one channel knob, in contents order.
enum class ExplodedKnobSlot {
    knobNumberLabel,
    inputNumberLabel,
    volumeKnobView,
    volumeLabel,
    volumeLiveUpdateIndicator,
    muteButton,
    soloButton,
    panWidthSlider,
    panLabel,
    panLiveUpdateIndicator,
    panQuickButton1,
    panQuickButton2,
    panQuickButton3,
    panQuickButton4,
    panQuickButton5,
    widthLabel,
    widthLiveUpdateIndicator,
    widthQuickButton1,
    widthQuickButton2,
    widthQuickButton3,
    widthQuickButton4,
    widthQuickButton5,
};
constexpr size_t kExplodedKnobSlotCount = 22;

// The rectangle of every slot for a panel laid out in `r`; widths may come
// out negative in a narrow rectangle and are passed on as they are.
std::array<QRectF, kExplodedKnobSlotCount> explodedKnobRects(const QRectF& r);

// The panel's twenty-two items placed by fixed rules over one rectangle. The
// rectangles are computed from the first rectangle laid out and kept for the
// life of the value; each child is laid out through a copy.
template <Layout Child>
class ChannelKnobExplodedLayout {
public:
    using Content = typename Child::Content;

    explicit ChannelKnobExplodedLayout(std::array<Child, kExplodedKnobSlotCount> children)
        : children_(std::move(children))
    {
    }

    void layout(const QRectF& r)
    {
        rect_ = r;
        if (!rects_)
            rects_ = explodedKnobRects(r);
        for (const ExplodedKnobSlot slot : kLayoutOrder) {
            Child copy = children_[static_cast<size_t>(slot)];
            copy.layout((*rects_)[static_cast<size_t>(slot)]);
        }
    }

    std::vector<Content> contents() const
    {
        std::vector<Content> all;
        for (const Child& child : children_)
            appendContents(all, child.contents());
        return all;
    }

private:
    using S = ExplodedKnobSlot;
    static constexpr std::array<S, kExplodedKnobSlotCount> kLayoutOrder{
        S::volumeKnobView,    S::knobNumberLabel,   S::inputNumberLabel,  S::volumeLabel,
        S::volumeLiveUpdateIndicator, S::muteButton, S::soloButton,       S::panWidthSlider,
        S::panQuickButton1,   S::panQuickButton2,   S::panQuickButton3,   S::panQuickButton4,
        S::panQuickButton5,   S::panLabel,          S::panLiveUpdateIndicator, S::widthLabel,
        S::widthLiveUpdateIndicator, S::widthQuickButton1, S::widthQuickButton2, S::widthQuickButton3,
        S::widthQuickButton4, S::widthQuickButton5,
    };

    std::array<Child, kExplodedKnobSlotCount> children_;
    std::optional<QRectF> rect_;
    std::optional<std::array<QRectF, kExplodedKnobSlotCount>> rects_;
};

} // namespace kestrow
