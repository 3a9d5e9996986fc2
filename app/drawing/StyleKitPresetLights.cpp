/*
 * Draws a strip of four round lights with at most one lit. The public methods differ only in the
 * number they pass: 1 to 4 for the lit light, 0 for none. There is no frame; the strip starts at
 * the context's origin.
 */
#include "StyleKit.h"

#include <QPainterPath>

namespace kestrow {

namespace {

// Light n (1-4) of the strip; the fourth starts 70 after the third so that
// the strip ends at 245.
constexpr qreal kLightLeft[] = {0, 73, 146, 216};
constexpr qreal kLightSize = 29;

void drawPresetStrip(GraphicsContext& context, int litLight)
{
    const QColor unlit = QColor::fromRgbF(1, 0.979f, 0.899f, 1);
    auto lightPath = [](int light) {
        QPainterPath path;
        // Lights count from 1, the array from 0: light 4 reads index 3 and spans 216 to 245.
        path.addEllipse(QRectF(kLightLeft[light - 1], 0, kLightSize, kLightSize));
        return path;
    };
    // Zero must not reach lightPath(), which would then read index -1.
    if (litLight != 0) {
        context.setFillColor(StyleKit::volumeIndicator());
        context.fillPath(lightPath(litLight));
    }
    context.setFillColor(unlit);
    for (int light = 1; light <= 4; ++light) {
        if (light != litLight)
            context.fillPath(lightPath(light));
    }
}

} // namespace

void StyleKit::drawPresetLight1(GraphicsContext& context) { drawPresetStrip(context, 1); }
void StyleKit::drawPresetLight2(GraphicsContext& context) { drawPresetStrip(context, 2); }
void StyleKit::drawPresetLight3(GraphicsContext& context) { drawPresetStrip(context, 3); }
void StyleKit::drawPresetLight4(GraphicsContext& context) { drawPresetStrip(context, 4); }
void StyleKit::drawPresetLightOFF(GraphicsContext& context) { drawPresetStrip(context, 0); }

} // namespace kestrow
