/*
 * Specialises the shared knob cell for the master knob. A new knob value is stored and its level
 * handed to the base, while the colours are picked from its control at each paint. Reported
 * changes go on to the delegate when one is set.
 */
#include "screens/surface/MasterKnobCell.h"

#include "drawing/KnobArtwork.h"
#include "drawing/StyleKit.h"

namespace kestrow {

namespace {

constexpr qreal growScale = 1.1;

} // namespace

MasterKnobCell::MasterKnobCell(std::function<bool()> touchesOccurring, QWidget* parent)
    : KnobCell(growScale, std::move(touchesOccurring), parent)
{
}

void MasterKnobCell::setKnob(std::optional<MixerMasterKnob> knob)
{
    if (!knob)
        return;
    // Compared before knob_ is overwritten. The control decides the colours, so a new control at
    // an unchanged level still needs a repaint of its own.
    const bool controlChanged = !knob_ || knob_->control != knob->control;
    knob_ = knob;
    showLevel(knob_->level, true);
    if (controlChanged)
        update();
}

void MasterKnobCell::report(const MixerMasterKnob& knob, ContinuousChange change)
{
    if (delegate_)
        delegate_->masterKnobCellChanged(knob, change);
}

void MasterKnobCell::drawKnob(GraphicsContext& context, const QRectF& frame, qreal level)
{
    // The aux and intercom volumes share the aux colour.
    const bool master = !knob_ || knob_->control == MasterKnobControl::masterVolume;
    const MasterKnobArgs args{.frame = frame,
                              .resizing = ResizingBehavior::Fit,
                              .masterKnobIndicatorColor = master ? StyleKit::volumeIndicator() : StyleKit::auxIndicator(),
                              .knobTrackGlow = master ? StyleKit::volumeGlow() : StyleKit::auxGlow(),
                              .chLevel = level};
    // Both branches take the same arguments; without a cache the knob is drawn directly.
    if (KnobImageCache* images = imageCache())
        images->drawMasterKnob(context, args, imageSlot());
    else
        StyleKit::drawMasterKnob(context, args);
}

QRectF MasterKnobCell::levelBounds(const QRectF& frame) const
{
    // Uses the same Fit as drawKnob(), so both place the artwork in the frame alike.
    return knob::levelBounds(knob::MasterKnobArtwork(StyleKit::volumeIndicator(), StyleKit::volumeGlow()), frame,
                             ResizingBehavior::Fit);
}

} // namespace kestrow
