// What one peer's edit costs the server's order of edits, by how many things'
// latest edits it knows already: a stranger's stream of new submixes fills
// the order to its bound, and each edit past the bound pushes the oldest out.
//
// BM_NewSubmixEdit/<known>: a server's order that knows the latest edit of
// <known> submixes takes an edit of a submix it has not heard of, and keeps
// it among the edits it served (as many as 512); timed per edit (goal: the
// same at every <known>, the bound of 4,096 and past it included).
#include "BenchSupport.h"

#include "peer/EditOrder.h"
#include "peer/PeerMessages.h"

#include <QDateTime>

#include <benchmark/benchmark.h>

namespace {

using namespace kestrow;
using PacketType = AppDevice::PacketType;

Submix numberedSubmix(int number)
{
    return Submix({SubmixSlot{InputChannel{std::nullopt, ChannelMode::mono, number % 128},
                              static_cast<std::uint8_t>(number / 128 % 256), 127, 255, false}},
                  QStringLiteral("SUB"));
}

// A peer's live edit of a new submix, as the judge hands it to the order,
// and as the server then keeps it among those it served.
void takeNewSubmix(EditOrder& order, SenderClock& sender, int number)
{
    const Submix submix = numberedSubmix(number);
    const QJsonObject record = submix.toJson();
    const EditOrder::Verdict verdict = order.received(PacketType::submix, record, EditOrder::submixThing(submix),
                                                      peer_messages::frame(PacketType::submix, record), true, sender);
    if (verdict.taken)
        order.served(*verdict.taken);
}

void BM_NewSubmixEdit(benchmark::State& state)
{
    EditOrder::Settings settings;
    settings.wallClock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    EditOrder order(settings);
    order.startServing();
    SenderClock sender;
    const auto known = static_cast<int>(state.range(0));
    for (int number = 0; number < known; ++number)
        takeNewSubmix(order, sender, number);
    // Slot numbers wrap at 32,768: beyond the largest <known> plus the edits timed.
    int next = known;
    for (auto _ : state)
        takeNewSubmix(order, sender, next++ % 32768);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_NewSubmixEdit)->Arg(0)->Arg(1024)->Arg(4096)->Arg(8192)->Iterations(4000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return kestrow::bench::runBenchmarks(argc, argv);
}
