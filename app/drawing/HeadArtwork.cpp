/*
 * Fits five logo outlines into five boxes, matched by index, either for boxes the caller gives or
 * for one fixed set kept and shared.
 */
#include "drawing/HeadArtwork.h"

#include "drawing/LogoArtwork.h"
#include "drawing/PathFitting.h"

namespace kestrow::drawing {

std::array<QPainterPath, 5> headOutlinesIn(const std::array<QRectF, 5>& boxes)
{
    // Must keep the order of the boxes, or a feature lands in another's box.
    const std::array<const QPainterPath*, 5> features{&logo::headphones(), &logo::glasses(), &logo::nose(),
                                                      &logo::lips(), &logo::chinMark()};
    std::array<QPainterPath, 5> fitted;
    for (std::size_t i = 0; i < fitted.size(); ++i) {
        fitted[i] = fittedInto(*features[i], boxes[i]);
        // Odd-even, the default of a QPainterPath, would leave holes where subpaths overlap.
        fitted[i].setFillRule(Qt::WindingFill);
    }
    return fitted;
}

const std::array<QPainterPath, 5>& headOutlines()
{
    // Fitted on the first call only. The points are opposite corners: the headphones' box is
    // 520.18 - 81.71 = 438.47 wide.
    static const std::array<QPainterPath, 5> outlines = headOutlinesIn({{
        QRectF(QPointF(81.71, 88.38), QPointF(520.18, 429.35)),   // headphones
        QRectF(QPointF(203.29, 232.7), QPointF(398.61, 315.21)),  // sunglasses
        QRectF(QPointF(268.05, 341.75), QPointF(333.84, 365.29)), // nose
        QRectF(QPointF(245.05, 386.9), QPointF(356.81, 406.7)),   // mouth
        QRectF(QPointF(275.25, 420.19), QPointF(326.63, 434.58)), // chin
    }});
    return outlines;
}

} // namespace kestrow::drawing
