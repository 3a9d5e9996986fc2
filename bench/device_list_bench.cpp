// The device list's work for one burst of level reports in a session of 128
// mixers in 16 groups: the model copied, the reported mixers folded in and the
// copy diffed against the model before, as the list's contract does for each
// announcement; and the table's sectioned diff that the screen then applies.
#include "viewmodel/DeviceListModel.h"
#include "viewmodel/DeviceListScreenContract.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace kestrow;

constexpr int mixerCount = 128;
constexpr int groupCount = 16;

std::vector<Mixer> session()
{
    std::vector<Mixer> mixers;
    for (int n = 0; n < mixerCount; ++n) {
        Mixer mixer(QStringLiteral("Mixer %1").arg(n + 1), MixerType::KestrowMixer, static_cast<std::uint16_t>(0x0101 + n),
                    Mix(), n % groupCount);
        for (std::size_t k = 0; k < mixer.mix.channels.size(); ++k)
            mixer.mix.channels[k].volume.level = float(k) / 16.0f;
        mixers.push_back(mixer);
    }
    return mixers;
}

// Each round moves one knob of the changing mixers, so every diff has rows to report.
std::vector<Mixer> reported(const std::vector<Mixer>& mixers, int changing, int round)
{
    std::vector<Mixer> result(mixers.begin(), mixers.begin() + changing);
    for (Mixer& mixer : result)
        mixer.mix.channels[0].volume.level = float(round % 200) / 200.0f;
    return result;
}

void modelAndDiff(benchmark::State& state)
{
    const std::vector<Mixer> mixers = session();
    DeviceListModel model(mixers);
    const int changing = static_cast<int>(state.range(0));
    int round = 0;
    std::size_t reportedRows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<Mixer> reports = reported(mixers, changing, ++round);
        state.ResumeTiming();
        const DeviceListModel before = model;
        for (const Mixer& mixer : reports)
            model.insert(mixer);
        const DeviceListModel::Diff diff = before.diffed(model);
        reportedRows += diff.modelChange.empty() ? 0 : diff.modelChange.front().updated.size();
        benchmark::DoNotOptimize(diff);
    }
    state.counters["rowsPerDiff"] = double(reportedRows) / double(state.iterations());
}
BENCHMARK(modelAndDiff)->Arg(1)->Arg(mixerCount)->Unit(benchmark::kMicrosecond);

void tableUpdate(benchmark::State& state)
{
    const std::vector<Mixer> mixers = session();
    DeviceListModel model(mixers);
    DeviceListTable table = DeviceListScreenContract::makeTable([](const SectionedDiff& diff) {
        benchmark::DoNotOptimize(diff);
    });
    table.setSectionedValues(model.tableLayout());
    const int changing = static_cast<int>(state.range(0));
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (const Mixer& mixer : reported(mixers, changing, ++round))
            model.insert(mixer);
        state.ResumeTiming();
        table.setSectionedValues(model.tableLayout());
    }
}
BENCHMARK(tableUpdate)->Arg(1)->Arg(mixerCount)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
