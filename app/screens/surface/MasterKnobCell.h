#pragma once

#include "screens/surface/KnobCell.h"
#include "viewmodel/ScreenCells.h"

namespace kestrow {

// Hears every level the user gives the master knob.
class MasterKnobCellDelegate {
public:
    virtual ~MasterKnobCellDelegate() = default;
    virtual void masterKnobCellChanged(const MixerMasterKnob& knob, ContinuousChange change) = 0;
};

// The master knob: the master, aux or intercom volume, drawn in the colour
// of its control.
class MasterKnobCell final : public KnobCell<MixerMasterKnob>, public MasterKnobCellContract {
public:
    explicit MasterKnobCell(std::function<bool()> touchesOccurring, QWidget* parent = nullptr);

    void setDelegate(MasterKnobCellDelegate* delegate) { delegate_ = delegate; }

    std::optional<MixerMasterKnob> knob() const override { return knob_; }
    // Absent keeps the knob drawn.
    void setKnob(std::optional<MixerMasterKnob> knob) override;

protected:
    void report(const MixerMasterKnob& knob, ContinuousChange change) override;
    void drawKnob(GraphicsContext& context, const QRectF& frame, qreal level) override;
    QRectF levelBounds(const QRectF& frame) const override;

private:
    MasterKnobCellDelegate* delegate_ = nullptr;
};

} // namespace kestrow
