#pragma once

#include "screens/surface/KnobCell.h"
#include "viewmodel/ScreenCells.h"

namespace kestrow {

class ChannelKnobCell;

// Hears every level the user gives a channel knob.
class ChannelKnobCellDelegate {
public:
    virtual ~ChannelKnobCellDelegate() = default;
    virtual void channelKnobCellChanged(const MixerChannelKnob& knob, ContinuousChange change, ChannelKnobCell& cell) = 0;
};

// One of the sixteen channel knobs: a volume, pan or width knob by its
// control. An inactive knob (no source) is hidden and takes no input.
class ChannelKnobCell final : public KnobCell<MixerChannelKnob>, public ChannelKnobCellContract {
public:
    ChannelKnobCell(int index, std::function<bool()> touchesOccurring, QWidget* parent = nullptr);

    // The knob index 0-15: its place on the surface.
    [[nodiscard]] int index() const { return index_; }
    void setDelegate(ChannelKnobCellDelegate* delegate) { delegate_ = delegate; }

    std::optional<MixerChannelKnob> knob() const override { return knob_; }
    // Absent keeps the knob drawn; an equal knob changes nothing.
    void setKnob(std::optional<MixerChannelKnob> knob) override;
    bool isActive() const override { return active_; }
    void setActive(bool active) override;

protected:
    void report(const MixerChannelKnob& knob, ContinuousChange change) override;
    void drawKnob(GraphicsContext& context, const QRectF& frame, qreal level) override;
    QRectF levelBounds(const QRectF& frame) const override;

private:
    int index_;
    ChannelKnobCellDelegate* delegate_ = nullptr;
    bool active_ = true;
};

} // namespace kestrow
