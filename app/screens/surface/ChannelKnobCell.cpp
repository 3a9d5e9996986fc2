#include "screens/surface/ChannelKnobCell.h"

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

} // namespace kestrow
