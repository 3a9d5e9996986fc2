// One frame of a whole control surface's drawings painted into a 1920 x 1080
// image: sixteen channel knobs with their level arcs, the master knob, the
// four mode buttons and the preset lights, at device-pixel ratio 1 and 2, on
// the calling thread. The goal is a quarter of a 60 Hz frame at ratio 1
// (4 ms) and half of one at ratio 2 (8 ms), so that knob drags and meters
// can animate smoothly.
//
// Two cases: every knob and the master moving at once (the worst case, a
// finished drawing can never be reused), and one knob moving while the rest
// of the surface stands (the common case while a user drags one knob; the
// standing drawings come from the cache of finished drawings).
#include "BenchSupport.h"
#include "drawing/StyleKit.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using namespace kestrow;

void paintControlSurface(QImage& image, int frameNumber, bool everythingMoves)
{
    image.fill(QColor(20, 20, 22));
    QPainter painter(&image);
    GraphicsContext context(painter);
    constexpr qreal knob = 200;
    for (int i = 0; i < 16; ++i) {
        const QRectF frame(40 + (i % 8) * (knob + 20), 40 + (i / 8) * (knob + 40), knob, knob);
        // Levels move from frame to frame, as in a drag, by a fraction more
        // than three: a presented level is animated, and no moving knob ever
        // meets a level drawn before.
        const bool moving = everythingMoves || i == 5;
        const qreal level = std::fmod(i * 16 + (moving ? frameNumber * 3.001 : 0), 256);
        StyleKit::drawChannelKnob(context, {frame, ResizingBehavior::Fit, StyleKit::volumeGlow(), level});
    }
    StyleKit::drawMasterKnob(context, {.frame = {760, 560, 400, 400},
                                       .knobTrackGlow = StyleKit::volumeGlow(),
                                       .chLevel = everythingMoves ? std::fmod(frameNumber * 1.001, 256) : 180});
    StyleKit::drawPANButton(context, {.frame = {300, 700, 140, 140}, .panButtonPressed = everythingMoves && frameNumber % 2 == 0});
    StyleKit::drawAUXButton(context, {.frame = {480, 700, 140, 140}});
    StyleKit::drawPRESETButton(context, {.frame = {1300, 700, 140, 140}});
    StyleKit::drawINTERCOMButton(context, {.frame = {1480, 700, 140, 140}});
    context.save();
    context.translate(1300, 620);
    StyleKit::drawPresetLight2(context);
    context.restore();
}

void BM_ControlSurfaceFrame(benchmark::State& state)
{
    const qreal ratio = static_cast<qreal>(state.range(0));
    const bool everythingMoves = state.range(1) != 0;
    QImage image(QSize(1920, 1080) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // Counted across runs, so that a later run meets no level of an earlier one.
    static int frameNumber = 0;
    for (auto _ : state) {
        paintControlSurface(image, frameNumber++, everythingMoves);
        benchmark::DoNotOptimize(image.constBits());
    }
}
// Arguments: device-pixel ratio, whether every knob moves.
BENCHMARK(BM_ControlSurfaceFrame)
    ->ArgNames({"ratio", "allMoving"})
    ->MeasureProcessCPUTime() // the painter hands large fills to helper threads
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return kestrow::bench::runBenchmarks<QGuiApplication>(argc, argv);
}
