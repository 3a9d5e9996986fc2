// The real control surface widget, offscreen over a system that never finds a
// network, at device-pixel ratio 1, 1.5 and 2: per frame, the wall time from
// the paint's start to its pixels in the image (whatever threads Qt hands
// work to included; the benchmark's own time) and the process CPU time it
// took (cpu_ counters), median, 99th percentile and largest, of painting the
// regions Qt hands the widgets, the frames 2 ms apart:
// - drag: one knob's level changes each frame, only its grip and track repaint;
// - mix change: all sixteen channel knobs and the master move at once (a
//   preset recalled, a mix sent, the mixer reporting a new mix), each
//   repainting its grip and track;
// - expose: the whole surface of standing knobs.
// Each knob size's pictures of the grip's steps and the track's moving end
// are made the first time a knob stands at a step (a knob in motion makes at
// most a millisecond of them per frame and shows stand-ins past it), or in
// the event loop's idle moments: "cold" runs the frames straight after the
// first paint, "warm" after the surface has been shown and left idle until
// they are all made.
// The goals, wall time: the mix change under 4 ms at ratio 1 and 8 ms at
// ratio 2 (p99), the drag under 1 ms and 2.5 ms, the expose under 16 ms at
// ratio 2; vs_ratio_1 is a run's median over the median of the same scene at
// ratio 1 earlier in the same process, at most 5 at ratio 2.
#include "BenchSupport.h"
#include "screens/surface/ControlSurfaceScreen.h"
#include "support/OfflineSystem.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <map>
#include <new>
#include <thread>
#include <tuple>

// Every allocation through operator new, the program's and Qt's, counted, so
// that the figures say how many a frame's paint makes.
namespace {
std::atomic<long long> allocationCount{0};
} // namespace

void* operator new(std::size_t size)
{
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

using namespace kestrow;

enum class Scene { drag, mixChange, expose };

constexpr auto kFrameSpacing = std::chrono::milliseconds(2);

double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

MixerChannelKnob volumeKnob(const Mixer& mixer, int index, float level)
{
    return MixerChannelKnob(mixer.mix.channels[std::size_t(index)], level, ChannelKnobControl::volume);
}

// What a knob asks to repaint for a new level, on the surface.
QRect levelRegion(const KnobControlView& knob)
{
    return knob.levelRect().translated(knob.pos());
}

// The wall-time medians of the runs so far, by scene, warmth and ratio in hundredths.
std::map<std::tuple<Scene, bool, int>, double>& medians()
{
    static std::map<std::tuple<Scene, bool, int>, double> kept;
    return kept;
}

void BM_ControlSurfacePaint(benchmark::State& state)
{
    const int ratioPercent = int(state.range(0));
    const qreal ratio = qreal(ratioPercent) / 100;
    const auto scene = Scene(state.range(1));
    const bool warm = state.range(2) != 0;
    QTemporaryDir folder;
    KestrowSystem system(test::offlineSystemSettings(folder));
    if (!bench::runUntil([&] { return system.hasStarted(); }, std::chrono::seconds(30))) {
        state.SkipWithError("the system did not start");
        return;
    }
    ControlSurfaceScreen surface(system.coordinator());
    surface.resize(1180, 820);
    Mixer mixer(QStringLiteral("Bench"), MixerType::KestrowMixer, 0x0101);
    mixer.firmware = Firmware{5, 24};
    surface.showMixer(mixer);
    surface.show();
    bench::spinFor(std::chrono::milliseconds(400));   // the first diff lands, the knobs settle

    QImage image((QSizeF(surface.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    if (warm) {
        surface.render(&image, QPoint(), surface.rect(), QWidget::DrawChildren);
        bench::spinUntil([&] { return surface.knobImages().picturesMissing() == 0; }, std::chrono::seconds(30));
    }
    std::vector<double> wallFrames;
    std::vector<double> cpuFrames;
    std::vector<long long> allocations;
    int frame = 0;
    for (auto _ : state) {
        // As between a display's frames, the thread sleeps before each one:
        // on a busy core a thread that waits is let back on it at once, one
        // that never does takes its turn with the others.
        std::this_thread::sleep_for(kFrameSpacing);
        ++frame;
        // Levels move by a little more than three steps a frame, so no knob
        // meets the level it showed before until it has come round the track.
        const auto level = [frame](int knob) { return float(std::fmod(knob * 16 + frame * 3.001, 255.0) / 255.0); };
        QRegion region;
        switch (scene) {
        case Scene::drag:
            surface.channelKnob(5).setKnob(volumeKnob(mixer, 5, level(5)));
            region = levelRegion(surface.channelKnob(5));
            break;
        case Scene::mixChange:
            for (int i = 0; i < 16; ++i) {
                surface.channelKnob(i).setKnob(volumeKnob(mixer, i, level(i)));
                region += levelRegion(surface.channelKnob(i));
            }
            surface.masterKnob().setKnob(MixerMasterKnob{level(16), MasterKnobControl::masterVolume});
            region += levelRegion(surface.masterKnob());
            break;
        case Scene::expose:
            region = surface.rect();
            break;
        }
        const long long allocationsBefore = allocationCount.load();
        const double cpuStart = processCpuMs();
        const auto wallStart = std::chrono::steady_clock::now();
        surface.render(&image, QPoint(), region, QWidget::DrawChildren);
        benchmark::DoNotOptimize(image.constBits());
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wallStart;
        cpuFrames.push_back(processCpuMs() - cpuStart);
        allocations.push_back(allocationCount.load() - allocationsBefore);
        wallFrames.push_back(wall.count() * 1e3);
        state.SetIterationTime(wall.count());
    }
    const double median = bench::reportLatencies(state, std::move(wallFrames));
    medians()[{scene, warm, ratioPercent}] = median;
    if (const auto ratio1 = medians().find({scene, warm, 100}); ratioPercent != 100 && ratio1 != medians().end())
        state.counters["vs_ratio_1"] = median / ratio1->second;
    bench::reportLatencies(state, std::move(cpuFrames), "cpu_");
    std::sort(allocations.begin(), allocations.end());
    state.counters["allocations_median"] = double(allocations[allocations.size() / 2]);
    state.counters["knob_sizes_kept"] = surface.knobImages().sizesKept();
    state.counters["knob_images_mb"] = double(surface.knobImages().bytes()) / (1024 * 1024);
    state.counters["knob_pictures_missing"] = surface.knobImages().picturesMissing();
}
// Arguments: device-pixel ratio in hundredths; scene (0 drag, 1 mix change,
// 2 expose); warm. Each scene's ratio 1 runs first.
void paintArguments(benchmark::internal::Benchmark* benchmark)
{
    for (const int warm : {0, 1})
        for (const int scene : {0, 1, 2})
            for (const int ratioPercent : {100, 150, 200})
                benchmark->Args({ratioPercent, scene, warm});
}
BENCHMARK(BM_ControlSurfacePaint)
    ->ArgNames({"ratio_pct", "scene", "warm"})
    ->Apply(paintArguments)
    ->Iterations(240)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return kestrow::bench::runBenchmarks<QApplication>(argc, argv);
}
