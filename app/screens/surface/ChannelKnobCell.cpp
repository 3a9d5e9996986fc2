#include "screens/surface/ChannelKnobCell.h"

#include "drawing/KnobArtwork.h"
#include "drawing/StyleKit.h"

namespace kestrow {

namespace {

// The knob grows by a tenth while it is turned.
constexpr qreal growScale = 1.1;

} // namespace

ChannelKnobCell::ChannelKnobCell(int index, std::function<bool()> touchesOccurring, QWidget* parent)
    : KnobCell(growScale, std::move(touchesOccurring), parent), index_(index)
{
}

void ChannelKnobCell::setKnob(std::optional<MixerChannelKnob> knob)
{
    if (!knob || (knob_ && *knob_ == *knob))
        return;
    knob_ = std::move(knob);
    showLevel(knob_->level, true);
}

void ChannelKnobCell::setActive(bool active)
{
    active_ = active;
    setVisible(active);
}

void ChannelKnobCell::report(const MixerChannelKnob& knob, ContinuousChange change)
{
    if (delegate_)
        delegate_->channelKnobCellChanged(knob, change, *this);
}

void ChannelKnobCell::drawKnob(GraphicsContext& context, const QRectF& frame, qreal level)
{
    // A cell given no knob yet shows a volume knob.
    switch (knob_ ? knob_->control : ChannelKnobControl::volume) {
    case ChannelKnobControl::volume:
        if (KnobImageCache* images = imageCache())
            images->drawChannelKnob(context, {frame, ResizingBehavior::Fit, StyleKit::volumeGlow(), level}, imageSlot());
        else
            StyleKit::drawChannelKnob(context, {frame, ResizingBehavior::Fit, StyleKit::volumeGlow(), level});
        break;
    case ChannelKnobControl::pan:
        StyleKit::drawChannelPanKnob(context, {frame, ResizingBehavior::Fit, StyleKit::panGlow(), level});
        break;
    case ChannelKnobControl::width:
        StyleKit::drawChannelWidthKnob(context, {frame, ResizingBehavior::Fit, StyleKit::widthGlow(), level});
        break;
    }
}

// The pan and width marks light the track as the volume does: the same boxes.
QRectF ChannelKnobCell::levelBounds(const QRectF& frame) const
{
    return knob::levelBounds(knob::ChannelKnobArtwork(StyleKit::volumeGlow()), frame, ResizingBehavior::Fit);
}

} // namespace kestrow
