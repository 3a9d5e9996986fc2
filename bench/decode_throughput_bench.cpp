// Datagrams decoded per second on one core, through the receive filter, for
// the three datagrams a running system receives most: hub status and both
// mixer levels formats. The session is a realistic one (a 128-channel hub,
// named channels, eight mixers, a few submixes) read through a locked copy,
// as the workspace serves it.
#include "../tests/support/InMemorySessionSource.h"

#include "network/NetworkFilter.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

namespace {

using namespace kestrow;

constexpr std::uint16_t firstMixer = 0x0100;
constexpr int mixerCount = 8;
constexpr std::uint16_t hubID = 0x0A0A;

Session realisticSession()
{
    Session session;
    session.hubs[0].id = hubID;
    session.hubs[0].channelCount = Hub::ChannelCount::_128;
    session.hubs[0].firmware = Firmware{5, 24};
    for (std::size_t i = 0; i < session.inputChannels.size(); ++i)
        session.inputChannels[i].name = QStringLiteral("Input %1").arg(i + 1);
    for (int m = 0; m < mixerCount; ++m) {
        Mixer mixer(QStringLiteral("Mixer %1").arg(m + 1), MixerType::KestrowMixer,
                    static_cast<std::uint16_t>(firstMixer + m), Mix(Mix::defaultMixerChannelMapInit()));
        mixer.firmware = Firmware{5, 24};
        mixer.bootloaderFirmware = Firmware{2, 1};
        session.mixers.push_back(mixer);
    }
    for (int s = 0; s < 4; ++s) {
        std::vector<std::optional<Submix::Slot>> slotList(Submix::maxNumSlots);
        slotList[0] = Submix::Slot{session.inputChannels[static_cast<std::size_t>(s)], 200, 127, 255, false};
        session.submixes.emplace_back(slotList);
    }
    return session;
}

// Keeps each record from being optimised away, as a coordinator would take it.
class Sink final : public NetworkModelUpdateDelegate {
public:
    void receivedMixerData(const Mixer& mixer) override { benchmark::DoNotOptimize(mixer.id); }
    void receivedSubmixData(const Submix& submix, std::optional<std::uint16_t>) override
    {
        benchmark::DoNotOptimize(submix.name);
    }
    void receivedHubData(const Hub& hub) override { benchmark::DoNotOptimize(hub.id); }
    void receivedInputChannelNames(int first, int, const QStringList&) override { benchmark::DoNotOptimize(first); }
};

QByteArray datagram(std::uint16_t id, std::uint8_t type, int length)
{
    QByteArray bytes(length, '\0');
    bytes[0] = static_cast<char>(id >> 8);
    bytes[1] = static_cast<char>(id & 0xFF);
    bytes[2] = static_cast<char>(type);
    for (int i = 3; i < length; ++i)
        bytes[i] = static_cast<char>((i * 37) & 0x7F);
    return bytes;
}

void decode(benchmark::State& state, std::uint8_t type, int length, bool fromMixers)
{
    test::InMemorySessionSource source(realisticSession());
    Sink sink;
    NetworkFilter filter(source);
    filter.setDelegate(&sink);
    filter.start();

    std::array<QByteArray, mixerCount> datagrams;
    for (int m = 0; m < mixerCount; ++m) {
        datagrams[static_cast<std::size_t>(m)] =
            datagram(fromMixers ? static_cast<std::uint16_t>(firstMixer + m) : hubID, type, length);
        // A hub status datagram must name a position in the chain.
        if (!fromMixers)
            datagrams[static_cast<std::size_t>(m)][3] = 0;
    }
    std::size_t next = 0;
    for (auto _ : state) {
        const bool taken = filter.filter(datagrams[next]);
        benchmark::DoNotOptimize(taken);
        next = (next + 1) % datagrams.size();
    }
    state.SetItemsProcessed(state.iterations());
    filter.setDelegate(nullptr);
}

void BM_DecodeHubStatus(benchmark::State& state)
{
    decode(state, 0xFF, 48, false);
}
void BM_DecodeOldMixerLevels(benchmark::State& state)
{
    decode(state, 0x71, 48, true);
}
void BM_DecodeNewMixerLevels(benchmark::State& state)
{
    decode(state, 0x73, 65, true);
}

BENCHMARK(BM_DecodeHubStatus);
BENCHMARK(BM_DecodeOldMixerLevels);
BENCHMARK(BM_DecodeNewMixerLevels);

} // namespace

BENCHMARK_MAIN();
