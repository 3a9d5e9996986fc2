// Datagrams decoded per second on one core, through the receive filter, for
// every decoder a running system feeds: hub status and channel names, both
// mixer levels formats, knob maps and mixer info. The session is a realistic
// one (a 128-channel hub, named channels, 8 or 128 mixers, a few submixes)
// read as a shared snapshot, as the workspace serves it. The "ReadBacksPending"
// cases decode while every mixer's knob map names sixteen submixes nobody
// holds: a read-back waits for each mixer, and the maps decoded are those.
// "EverNewIdsBesideARig" is a flood of forged ids the session never held
// among the levels of the rig's mixers.
#include "BenchSupport.h"

#include "support/InMemorySessionSource.h"

#include "model/MixerReceivablePacket.h"

#include "network/NetworkFilter.h"

#include <benchmark/benchmark.h>

#include <vector>
#include <cstdint>

namespace {

using namespace kestrow;

constexpr std::uint16_t firstMixer = 0x0100;
constexpr std::uint16_t hubID = 0x0A0A;

Session realisticSession(int mixerCount)
{
    Session session;
    session.hubs[0].id = hubID;
    session.hubs[0].channelCount = Hub::ChannelCount::_128;
    session.hubs[0].firmware = Firmware{5, 24};
    for (std::size_t i = 0; i < session.inputChannels.size(); ++i)
        session.inputChannels[i].name = QStringLiteral("Input %1").arg(i + 1);
    for (int m = 0; m < mixerCount; ++m) {
        Mixer mixer(QStringLiteral("Mixer %1").arg(m + 1), MixerType::KestrowMixer,
                    static_cast<std::uint16_t>(firstMixer + m), Mix(session));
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
    void receivedMixerData(const Mixer& mixer) override
    {
        benchmark::DoNotOptimize(mixer.id);
        ++mixerReports;
    }
    void receivedSubmixData(const Submix& submix, std::optional<std::uint16_t>) override
    {
        benchmark::DoNotOptimize(submix.name);
    }
    void receivedHubData(const Hub& hub) override { benchmark::DoNotOptimize(hub.id); }
    void receivedInputChannelNames(int first, int, const QStringList&) override { benchmark::DoNotOptimize(first); }

    std::size_t mixerReports = 0;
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

// A knob map of the mixer whose sixteen knobs play submixes nobody holds.
QByteArray mapOfUnknownSubmixes(std::uint16_t mixerID)
{
    using Range = Mixer::ReceivablePacket::ChannelMapResponse::PacketRange;
    QByteArray bytes = datagram(mixerID, 0x75, 65);
    bytes[3 + Range::associatedSlot] = 0;
    for (int knob = 0; knob < 16; ++knob) {
        const auto hash = static_cast<std::uint16_t>(0x4000 + (mixerID - firstMixer) * 16 + knob);
        bytes[3 + Range::slotAssignments.first + knob] = static_cast<char>(0xFE);
        bytes[3 + Range::submixHashes.first + 2 * knob] = static_cast<char>(hash >> 8);
        bytes[3 + Range::submixHashes.first + 2 * knob + 1] = static_cast<char>(hash & 0xFF);
    }
    return bytes;
}

// A started filter over a realistic session of `mixerCount` mixers, its records kept by a sink.
struct StartedFilter {
    explicit StartedFilter(int mixerCount) : source(realisticSession(mixerCount))
    {
        filter.setDelegate(&sink);
        filter.start();
    }
    ~StartedFilter() { filter.setDelegate(nullptr); }
    StartedFilter(const StartedFilter&) = delete;
    StartedFilter& operator=(const StartedFilter&) = delete;

    test::InMemorySessionSource source;
    Sink sink;
    NetworkFilter filter{source};
};

// The argument is the number of mixers in the session.
void decode(benchmark::State& state, std::uint8_t type, int length, bool fromMixers, bool readBacksPending = false)
{
    const int mixerCount = int(state.range(0));
    StartedFilter started(mixerCount);
    NetworkFilter& filter = started.filter;
    if (readBacksPending) {
        for (int m = 0; m < mixerCount; ++m)
            filter.filter(mapOfUnknownSubmixes(static_cast<std::uint16_t>(firstMixer + m)));
    }

    std::vector<QByteArray> datagrams;
    for (int m = 0; m < mixerCount; ++m) {
        QByteArray bytes = datagram(fromMixers ? static_cast<std::uint16_t>(firstMixer + m) : hubID, type, length);
        // A hub status datagram must name a position in the chain; a knob
        // map is the mixer's own (not a submix's contents).
        if (!fromMixers)
            bytes[3] = 0;
        if (type == 0x75)
            bytes[3 + Mixer::ReceivablePacket::ChannelMapResponse::PacketRange::associatedSlot] = 0;
        if (type == 0x75 && readBacksPending)
            bytes = mapOfUnknownSubmixes(static_cast<std::uint16_t>(firstMixer + m));
        datagrams.push_back(bytes);
    }
    std::size_t next = 0;
    for (auto _ : state) {
        const bool taken = filter.filter(datagrams[next]);
        benchmark::DoNotOptimize(taken);
        next = (next + 1) % datagrams.size();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_DecodeHubStatus(benchmark::State& state)
{
    decode(state, 0xFF, 48, false);
}
void BM_DecodeInputChannelNames(benchmark::State& state)
{
    decode(state, 0x63, 65, false);
}
void BM_DecodeOldMixerLevels(benchmark::State& state)
{
    decode(state, 0x71, 48, true);
}
void BM_DecodeNewMixerLevels(benchmark::State& state)
{
    decode(state, 0x73, 65, true);
}
void BM_DecodeChannelMap(benchmark::State& state)
{
    decode(state, 0x75, 48, true);
}
void BM_DecodeMixerInfo(benchmark::State& state)
{
    decode(state, 0x72, 48, true);
}

void BM_DecodeChannelMapReadBacksPending(benchmark::State& state)
{
    decode(state, 0x75, 65, true, true);
}
void BM_DecodeNewMixerLevelsReadBacksPending(benchmark::State& state)
{
    decode(state, 0x73, 65, true, true);
}

// Forged levels from ever-new ids (all ids above the rig's, in turn: they
// come round again only after 53,000 others), every eighth datagram the levels
// of a mixer of the rig. The argument is the number of mixers in the rig.
void BM_DecodeEverNewIdsBesideARig(benchmark::State& state)
{
    const int mixerCount = int(state.range(0));
    StartedFilter started(mixerCount);

    constexpr std::uint16_t firstForged = 0x2000;
    constexpr std::uint16_t forgedCount = 0xD000;
    std::vector<QByteArray> forged;
    forged.reserve(forgedCount);
    for (std::uint32_t n = 0; n < forgedCount; ++n) {
        // Levels of the mix's own bank, as a mixer sends them: each makes a new mixer.
        QByteArray levels(65, '\0');
        levels[0] = static_cast<char>((firstForged + n) >> 8);
        levels[1] = static_cast<char>((firstForged + n) & 0xFF);
        levels[2] = static_cast<char>(0x73);
        forged.push_back(levels);
    }
    std::vector<QByteArray> rig;
    for (int m = 0; m < mixerCount; ++m)
        rig.push_back(datagram(static_cast<std::uint16_t>(firstMixer + m), 0x73, 65));
    std::size_t next = 0;
    std::size_t nextForged = 0;
    std::size_t nextReal = 0;
    for (auto _ : state) {
        const QByteArray* bytes = nullptr;
        if (++next % 8 == 0) {
            bytes = &rig[nextReal];
            nextReal = (nextReal + 1) % rig.size();
        } else {
            bytes = &forged[nextForged];
            nextForged = (nextForged + 1) % forged.size();
        }
        const bool taken = started.filter.filter(*bytes);
        benchmark::DoNotOptimize(taken);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["held"] = static_cast<double>(started.filter.unconfirmedMixers().size());
    state.counters["rigReports"] = static_cast<double>(started.sink.mixerReports);
}

BENCHMARK(BM_DecodeHubStatus)->Arg(8)->Arg(128);
BENCHMARK(BM_DecodeInputChannelNames)->Arg(8)->Arg(128);
BENCHMARK(BM_DecodeOldMixerLevels)->Arg(8)->Arg(128);
BENCHMARK(BM_DecodeNewMixerLevels)->Arg(8)->Arg(128);
BENCHMARK(BM_DecodeChannelMap)->Arg(8)->Arg(128);
BENCHMARK(BM_DecodeMixerInfo)->Arg(8)->Arg(128);
BENCHMARK(BM_DecodeChannelMapReadBacksPending)->Arg(8)->Arg(128);
BENCHMARK(BM_DecodeNewMixerLevelsReadBacksPending)->Arg(8)->Arg(128);
BENCHMARK(BM_DecodeEverNewIdsBesideARig)->Arg(8)->Arg(128);

} // namespace

int main(int argc, char** argv)
{
    return kestrow::bench::runBenchmarks(argc, argv);
}
