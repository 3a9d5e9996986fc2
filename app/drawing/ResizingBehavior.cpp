/*
 * Works out where a design canvas lands in a caller's frame, from one ratio per axis that the
 * behaviour then keeps, merges or drops.
 */
#include "ResizingBehavior.h"

#include <algorithm>
#include <cmath>

namespace kestrow {

std::optional<ResizingBehavior> resizingBehaviorFromRaw(int raw)
{
    // The bounds mirror the enum's values 0 to 3 and must grow with it, as the cast itself checks
    // nothing.
    if (raw < 0 || raw > 3)
        return std::nullopt;
    return static_cast<ResizingBehavior>(raw);
}

QRectF resizedFrame(ResizingBehavior behavior, const QRectF& canvas, const QRectF& target)
{
    if (canvas == target || target == QRectF(0, 0, 0, 0))
        return canvas;
    // For a 60 x 80 canvas in a 120 x 120 target the ratios are 2 and 1.5. Fit takes 1.5, giving
    // 90 x 120 at x 15; Fill takes 2, giving 120 x 160 at y -20.
    qreal sx = std::abs(target.width() / canvas.width());
    qreal sy = std::abs(target.height() / canvas.height());
    switch (behavior) {
    case ResizingBehavior::Stretch:
        break;
    case ResizingBehavior::Fill:
        sx = sy = std::max(sx, sy);
        break;
    case ResizingBehavior::Center:
        sx = sy = 1;
        break;
    case ResizingBehavior::Fit:
    default:
        sx = sy = std::min(sx, sy);
        break;
    }
    const QRectF standard = canvas.normalized();
    const QRectF t = target.normalized();
    const qreal width = standard.width() * sx;
    const qreal height = standard.height() * sy;
    return {t.x() + (t.width() - width) / 2, t.y() + (t.height() - height) / 2, width, height};
}

} // namespace kestrow
