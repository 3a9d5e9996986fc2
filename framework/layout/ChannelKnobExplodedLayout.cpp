/*
 * Computes the panel's rectangles as a chain that starts at the knob and works downwards, later
 * groups hanging off the edges of earlier ones, so a change to the knob or a label shifts what
 * follows it. Widths scale with the panel's width, while its height enters only through the pan
 * slider and its y not at all.
 */
#include "layout/ChannelKnobExplodedLayout.h"

#include "layout/LayoutGeometry.h"

#include <cmath>

namespace kestrow {

std::array<QRectF, kExplodedKnobSlotCount> explodedKnobRects(const QRectF& r)
{
    using namespace layout_geometry;
    using S = ExplodedKnobSlot;
    constexpr qreal s = 8;
    std::array<QRectF, kExplodedKnobSlotCount> rects;
    // The enumerator's value is the array index; a slot left unassigned would stay a null
    // rectangle.
    auto at = [&](S slot) -> QRectF& { return rects[static_cast<size_t>(slot)]; };

    // The knob: a square of half the width, centred on a third of the width,
    // its top 3s above y = 0 whatever the rectangle's origin.
    const QRectF knob(width(r) / 3 - std::abs(r.width() / 2) / 2, -(s * 3), r.width() / 2, std::abs(r.width() / 2));
    at(S::volumeKnobView) = knob;
    // A panel 24 wide at x = 0 has its knob end at 14, which leaves a width of 24 - 14 - 16 = -6
    // here.
    const QRectF knobNumber(maxX(knob) + s, knob.y() + s * 4, (width(r) - maxX(knob)) - 2 * s, 15);
    at(S::knobNumberLabel) = knobNumber;
    at(S::inputNumberLabel) = QRectF(knobNumber.x(), maxY(knobNumber) + s, knobNumber.width(), knobNumber.height());

    const QRectF volumeLabel(knob.x(), maxY(knob) - 2 * s, width(knob) * 0.66 - s, height(knobNumber));
    at(S::volumeLabel) = volumeLabel;
    at(S::volumeLiveUpdateIndicator) = QRectF(maxX(volumeLabel) + s, volumeLabel.y(), width(knob) * 0.33 - s, height(knobNumber));

    const qreal buttonHeight = height(knobNumber) + height(knobNumber);
    // Centred between the knob's right edge and the panel's. The vertical offset, 60 + 32 = 92,
    // holds two buttons 30 high, the gap of 16 between them and another 16 down to the knob's
    // bottom.
    const QRectF mute(maxX(knob) + ((maxX(r) - maxX(knob)) / 2 - std::abs(r.width() / 4) / 2),
                      maxY(knob) - (2 * buttonHeight + s * 4), r.width() / 4, buttonHeight);
    at(S::muteButton) = mute;
    at(S::soloButton) = QRectF(mute.x(), mute.y() + (height(mute) + 2 * s), mute.width(), mute.height());

    const QRectF slider(r.x() + s, maxY(volumeLabel) + s, r.width() + s * (-4), r.height() / 6);
    at(S::panWidthSlider) = slider;

    const S panQuick[] = {S::panQuickButton1, S::panQuickButton2, S::panQuickButton3, S::panQuickButton4, S::panQuickButton5};
    const S widthQuick[] = {S::widthQuickButton1, S::widthQuickButton2, S::widthQuickButton3, S::widthQuickButton4,
                            S::widthQuickButton5};
    // A panel 400 wide at x = 0 gets buttons 64 wide that start 72 apart, from 16 to 368.
    QRectF quick(r.x() + 2 * s, maxY(slider) + s, r.width() / 5 - 2 * s, 25);
    for (const S slot : panQuick) {
        at(slot) = quick;
        quick.moveLeft(quick.x() + (width(quick) + s));
    }
    // The loop has moved quick past the fifth button, so the second row takes its left edge and
    // size from here.
    const QRectF firstPanQuick = at(S::panQuickButton1);

    const QRectF panLabel(s, maxY(firstPanQuick) + s / 2, width(r) / 4 - 2 * s, knobNumber.height());
    at(S::panLabel) = panLabel;
    const QRectF panIndicator(maxX(panLabel) + 2 * s, panLabel.y(), panLabel.width(), panLabel.height());
    at(S::panLiveUpdateIndicator) = panIndicator;
    const QRectF widthLabel(maxX(panIndicator) + s, panIndicator.y(), panIndicator.width(), panIndicator.height());
    at(S::widthLabel) = widthLabel;
    at(S::widthLiveUpdateIndicator) = QRectF(maxX(widthLabel) + 2 * s, widthLabel.y(), widthLabel.width(), widthLabel.height());

    quick = QRectF(firstPanQuick.x(), maxY(widthLabel) + s / 2, firstPanQuick.width(), firstPanQuick.height());
    for (const S slot : widthQuick) {
        at(slot) = quick;
        quick.moveLeft(quick.x() + (width(quick) + s));
    }
    return rects;
}

} // namespace kestrow
