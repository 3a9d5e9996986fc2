// The peer link between copies in one process, each on its own peer thread,
// with real DNS-SD: run it inside scripts/in-test-network.sh, whose
// avahi-daemon answers.
//
// BM_PeerElection/<copies> (2, 3 and 5): from starting every copy at once to exactly one
// server and every other copy connected and holding the server's initial sync
// (goal: within the 6-second search plus one second).
// BM_PeerElectionOnHosts/<copies> (2, 3 and 5): the headless program of the bench's own
// build (a Release build's bench starts Release copies) on hosts of their own
// (scripts/test-host.sh, avahi's shipped settings, so IPv4 and IPv6), started
// together: ten rounds each of the time to exactly one server with every other
// copy connected (goal: worst within 7.5 s), and of the time from a kill -9 of
// that server to a new one with the rest connected again. Reported as median
// and worst in seconds. KESTROW_BENCH_ROUNDS=n runs n rounds instead; with
// KESTROW_BENCH_COPY_LOGS set, each round's start and election are stamped
// and every copy's log is printed when it ends, to line up with the copies'
// own times (QT_MESSAGE_PATTERN="%{time hh:mm:ss.zzz} %{category} %{message}").
// BM_PeerChangePropagation: a channel name sent by one client, until the other
// client has it from the server; median and 99th percentile over 300 changes
// (goal: median under 10 ms).
// BM_LargestSessionSync: a client joins a server holding the largest session
// (1,024 mixers), from its connection until it holds every mixer; the server
// builds the whole sync in one turn of its thread, which sends no heartbeat
// meanwhile, so this is also about how long its other clients hear nothing.
#include "BenchSupport.h"
#include "support/HeadlessCopy.h"
#include "support/PeerFixture.h"
#include "support/TestHost.h"

#include "peer/AvahiServiceDiscovery.h"
#include "peer/PeerMessages.h"

#include <QCoreApplication>
#include <QTime>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

using namespace kestrow;
using namespace kestrow::test;
using bench::spinUntil;
using Clock = std::chrono::steady_clock;

QString freshServiceType()
{
    static int run = 0;
    return QStringLiteral("_kb%1x%2._tcp.").arg(QCoreApplication::applicationPid() % 10000).arg(++run);
}

struct BenchCopy {
    BenchCopy(const QString& type, std::chrono::milliseconds search, Session session = Session())
        : sessions(std::move(session))
        , controller(sessions, AvahiServiceDiscovery::factory(type), [search] {
              PeerLinkController::Settings settings;
              settings.searchPeriod = search;
              return settings;
          }())
    {
        controller.setDelegate(&delegates);
        controller.setModelDelegate(&delegates);
    }
    ~BenchCopy()
    {
        controller.setDelegate(nullptr);
        controller.setModelDelegate(nullptr);
    }

    bool synced() const
    {
        return delegates.read([](const RecordingPeerDelegates& d) { return !d.channelLists.empty(); });
    }

    FixedSessionSource sessions;
    RecordingPeerDelegates delegates;
    PeerLinkController controller;
};

void BM_PeerElection(benchmark::State& state)
{
    if (!bench::insideTestNetwork(state))
        return;
    const auto count = static_cast<std::size_t>(state.range(0));
    std::vector<double> seconds;
    for (auto _ : state) {
        const QString type = freshServiceType();
        std::vector<std::unique_ptr<BenchCopy>> copies;
        for (std::size_t i = 0; i < count; ++i)
            copies.push_back(std::make_unique<BenchCopy>(type, std::chrono::seconds(6)));
        const auto started = Clock::now();
        for (auto& copy : copies)
            copy->controller.start();
        const bool settled = spinUntil(
            [&] {
                std::size_t servers = 0;
                std::size_t synced = 0;
                for (auto& copy : copies) {
                    const PeerRole role = copy->controller.state();
                    servers += role.isServer() ? 1 : 0;
                    synced += role.isConnectedClient() && copy->synced() ? 1 : 0;
                }
                return servers == 1 && synced == count - 1;
            },
            std::chrono::seconds(30));
        const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
        state.SetIterationTime(elapsed);
        if (!settled) {
            state.SkipWithError("the copies did not settle on one server");
            return;
        }
        seconds.push_back(elapsed);
    }
    std::sort(seconds.begin(), seconds.end());
    state.counters["max_s"] = seconds.back();
}

// Exactly one server and every other copy a connected client; the server's index.
std::optional<std::size_t> oneServer(const std::vector<std::unique_ptr<Copy>>& copies)
{
    std::optional<std::size_t> server;
    for (std::size_t i = 0; i < copies.size(); ++i) {
        if (!copies[i])
            continue;
        const QString role = copies[i]->role();
        if (role == QStringLiteral("server")) {
            if (server)
                return std::nullopt;
            server = i;
        } else if (role != QStringLiteral("client")) {
            return std::nullopt;
        }
    }
    return server;
}

void reportSeconds(benchmark::State& state, const char* name, std::vector<double> seconds)
{
    if (seconds.empty())
        return;
    std::sort(seconds.begin(), seconds.end());
    state.counters[std::string(name) + "_median_s"] = seconds[seconds.size() / 2];
    state.counters[std::string(name) + "_max_s"] = seconds.back();
}

int roundsOnHosts()
{
    const int rounds = qEnvironmentVariableIntValue("KESTROW_BENCH_ROUNDS");
    return rounds > 0 ? rounds : 10;
}

// A line in the copies' logs' time, when they are printed.
void stamp(const char* what, double seconds = 0)
{
    if (qEnvironmentVariableIsSet("KESTROW_BENCH_COPY_LOGS"))
        std::fprintf(stderr, "---- %s %.3f s at %s\n", what, seconds,
                     qPrintable(QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"))));
}

void BM_PeerElectionOnHosts(benchmark::State& state)
{
    if (!bench::insideTestNetwork(state))
        return;
    const auto count = static_cast<std::size_t>(state.range(0));
    if (qEnvironmentVariableIsSet("KESTROW_BENCH_COPY_LOGS")) {
        Copy::printLogOnExit = [] { return true; };
        Copy::printedLogTail = 100000;
    }
    std::vector<std::unique_ptr<TestHost>> hosts;
    for (std::size_t i = 0; i < count; ++i) {
        hosts.push_back(std::make_unique<TestHost>(TestHost::Avahi::shipped));
        if (!hosts.back()->isUp()) {
            state.SkipWithError("no test host");
            return;
        }
    }
    const QString port = QString::number(freeUdpPort());
    std::vector<double> elections;
    std::vector<double> takeovers;
    for (auto _ : state) {
        const QString type = freshServiceType();
        std::vector<std::unique_ptr<Copy>> copies;
        for (std::size_t i = 0; i < count; ++i)
            copies.push_back(std::make_unique<Copy>(QStringList{QStringLiteral("--port"), port,
                                                                QStringLiteral("--service-type"), type},
                                                    hosts[i].get()));
        const auto started = Clock::now();
        stamp("round started");
        std::optional<std::size_t> server;
        spinUntil([&] { return (server = oneServer(copies)).has_value(); }, std::chrono::seconds(30));
        const double elected = std::chrono::duration<double>(Clock::now() - started).count();
        state.SetIterationTime(elected);
        if (!server) {
            state.SkipWithError("the copies did not settle on one server");
            return;
        }
        elections.push_back(elected);
        stamp("one server after", elected);

        copies[*server]->kill();
        const auto killed = Clock::now();
        copies[*server].reset();
        std::optional<std::size_t> next;
        spinUntil([&] { return (next = oneServer(copies)).has_value(); }, std::chrono::seconds(30));
        if (!next) {
            state.SkipWithError("no new server after the kill");
            return;
        }
        takeovers.push_back(std::chrono::duration<double>(Clock::now() - killed).count());
        stamp("new server after", takeovers.back());
    }
    reportSeconds(state, "election", elections);
    reportSeconds(state, "takeover", takeovers);
}

void BM_PeerChangePropagation(benchmark::State& state)
{
    if (!bench::insideTestNetwork(state))
        return;
    const QString type = freshServiceType();
    BenchCopy server(type, std::chrono::seconds(60));
    server.controller.becomeServer();
    if (!spinUntil([&] { return server.controller.publishedName().has_value(); }, std::chrono::seconds(10))) {
        state.SkipWithError("no publication");
        return;
    }
    BenchCopy sender(type, std::chrono::seconds(60));
    BenchCopy receiver(type, std::chrono::seconds(60));
    sender.controller.start();
    receiver.controller.start();
    if (!spinUntil([&] { return sender.synced() && receiver.synced(); }, std::chrono::seconds(20))) {
        state.SkipWithError("the clients did not connect");
        return;
    }

    std::vector<double> latencies;
    for (auto _ : state) {
        for (int change = 0; change < 300; ++change) {
            const std::size_t before = receiver.delegates.read([](const auto& d) { return d.channels.size(); });
            const auto sent = Clock::now();
            sender.controller.sendChannelName(
                InputChannel{QStringLiteral("C%1").arg(change), ChannelMode::mono, change % 128});
            if (!spinUntil([&] { return receiver.delegates.read([](const auto& d) { return d.channels.size(); }) > before; },
                           std::chrono::seconds(5))) {
                state.SkipWithError("a change was lost");
                return;
            }
            latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
        }
    }
    kestrow::bench::reportLatencies(state, latencies);
}

void BM_LargestSessionSync(benchmark::State& state)
{
    if (!bench::insideTestNetwork(state))
        return;
    Session largest;
    for (std::size_t i = 0; i < peer_messages::maximumMixersInSession; ++i)
        largest.mixers.emplace_back(QStringLiteral("Wedge %1").arg(i), MixerType::KestrowMixer,
                                    static_cast<std::uint16_t>(1000 + i));
    const QString type = freshServiceType();
    BenchCopy server(type, std::chrono::seconds(60), largest);
    server.controller.becomeServer();
    if (!spinUntil([&] { return server.controller.publishedName().has_value(); }, std::chrono::seconds(10))) {
        state.SkipWithError("no publication");
        return;
    }
    std::vector<double> seconds;
    for (auto _ : state) {
        BenchCopy client(type, std::chrono::seconds(60));
        client.controller.start();
        if (!spinUntil([&] { return client.controller.state() == PeerRole::client(true); }, std::chrono::seconds(20))) {
            state.SkipWithError("the client did not connect");
            return;
        }
        const auto connected = Clock::now();
        if (!spinUntil([&] { return client.delegates.read([](const auto& d) { return d.mixers.size(); }) >= largest.mixers.size(); },
                       std::chrono::seconds(60))) {
            state.SkipWithError("the sync did not arrive");
            return;
        }
        seconds.push_back(std::chrono::duration<double>(Clock::now() - connected).count());
        state.SetIterationTime(seconds.back());
        client.controller.stop();
        spinUntil([&] { return server.controller.devices().size() == 1; }, std::chrono::seconds(10));
    }
    reportSeconds(state, "sync", seconds);
}

BENCHMARK(BM_PeerElection)->Arg(2)->Arg(3)->Arg(5)->Iterations(2)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_PeerElectionOnHosts)->Arg(2)->Arg(3)->Arg(5)->Iterations(roundsOnHosts())->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_PeerChangePropagation)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargestSessionSync)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return kestrow::bench::runBenchmarks(argc, argv);
}
