#include "support/ReceiveFixture.h"

#include "network/packets/MixerCommandPackets.h"
#include "support/LogCapture.h"

#include <deque>
#include <map>
#include <optional>
#include <set>

namespace kestrow {
namespace {

using namespace std::chrono_literals;
using test::DatagramBytes;

constexpr std::uint16_t allMixers = 0xFFFF;
constexpr std::uint16_t firstForged = 0x2000;
constexpr std::uint16_t forgedIDs = 0xD000;
constexpr auto step = 10ms;
constexpr auto heartbeat = 1s;
constexpr auto throttledRequestToAll = 3s;
constexpr auto silenceLimit = 6s;

bool isForged(std::uint16_t id)
{
    return id >= firstForged && id < firstForged + forgedIDs;
}

// A forger sends `idsPerSecond` ids it never sent before and each one again
// every `repeatAfter` while it talks, `talksFor` (once again by default); one
// that answers answers every versions request it sees to an id it sends.
struct Forger {
    int idsPerSecond = 0;
    bool answers = false;
    std::chrono::milliseconds repeatAfter = 1s;
    std::optional<std::chrono::milliseconds> talksFor = std::nullopt;
};

// Real mixers and a forger against the filter with the program's settings, on
// the filter's clock, one 10 ms step at a time: the mixers report their
// levels every heartbeat and answer every versions request that reaches them
// once it has left; the throttled request to every mixer leaves every 3 s;
// the deadline checks run every 250 ms; and, as the connection watch does,
// every second a mixer silent for 6 s is marked disconnected.
class NewMixerAdmission : public test::ReceiveTest {
protected:
    NewMixerAdmission() : ReceiveTest(settings()) {}

    NetworkFilter::Settings settings()
    {
        NetworkFilter::Settings settings;
        settings.clock = [this] { return now; };
        return settings;
    }

    // Runs for `duration`, or until `done` holds.
    void run(std::chrono::milliseconds duration, const std::function<bool()>& done = [] { return false; })
    {
        for (const auto end = now + duration; now < end && !done();)
            runStep();
    }

    void plug(const std::vector<std::uint16_t>& ids)
    {
        for (const std::uint16_t id : ids)
            mixers.insert(id);
        nextHeartbeat = now;
    }

    bool joined(std::uint16_t id) const { return source.session().mixer(id) != nullptr; }
    std::size_t forgedJoined() const
    {
        const Session session = source.session();
        return static_cast<std::size_t>(std::count_if(session.mixers.begin(), session.mixers.end(),
                                                      [](const Mixer& mixer) { return isForged(mixer.id); }));
    }
    // Notes in the test's report how long, on the filter's clock, something took since `start`.
    void recordSince(const char* name, std::chrono::steady_clock::time_point start)
    {
        RecordProperty(name, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count()));
    }
    std::size_t realJoined() const { return source.session().mixers.size() - forgedJoined(); }

    Forger forger;
    std::set<std::uint16_t> mixers;
    // When a versions request by its own id first left for each real mixer.
    std::map<std::uint16_t, std::chrono::steady_clock::time_point> firstAskedByID;
    std::chrono::steady_clock::time_point now{};

private:
    void levels(std::uint16_t id) { send(levelsDatagram, id); }
    void answer(std::uint16_t id) { send(answerDatagram, id); }
    void send(QByteArray& datagram, std::uint16_t id)
    {
        lastSent[id] = now;
        datagram[0] = static_cast<char>(id >> 8);
        datagram[1] = static_cast<char>(id & 0xFF);
        filter.filter(datagram);
    }

    void markSilentDisconnected()
    {
        Session session = source.session();
        bool changed = false;
        for (std::size_t at = 0; at < session.mixers.size(); ++at) {
            const Mixer& mixer = session.mixers[at];
            if (mixer.connection() == HardwareConnection::connected && now - lastSent[mixer.id] > silenceLimit) {
                session.mixers.modify(at, [](Mixer& silent) { silent.setConnection(HardwareConnection::disconnected); });
                changed = true;
            }
        }
        if (changed)
            source.setSession(std::move(session));
    }

    // The mixers' datagrams come amid the forger's, never last before a check.
    void runStep()
    {
        now += step;
        if (now >= nextWatch) {
            nextWatch += 1s;
            markSilentDisconnected();
        }
        if (now >= nextCheck) {
            nextCheck += NetworkFilter::deadlineCheckPeriod;
            filter.checkDeadlines();
        }
        if (!mixers.empty() && now >= nextHeartbeat) {
            nextHeartbeat += heartbeat;
            for (const std::uint16_t id : mixers)
                levels(id);
        }
        forge();
        if (now >= nextRequestToAll) {
            nextRequestToAll += throttledRequestToAll;
            requestLeaves(MixerCommandPackets::setParameter(allMixers, Mixer::SendablePacket::Parameters::ACTIONBYTE,
                                                            Mixer::SendablePacket::ActionBytes::MIXER_FIRMWARE_VERSION_REQUEST));
        }
        for (const Packet& packet : hardware.packets())
            requestLeaves(packet);
        hardware.clear();
    }

    void forge()
    {
        if (forger.idsPerSecond == 0)
            return;
        Talk talk{now, now, {}};
        // In hundredths of an id: at fewer than 100 a second not every step sends one.
        for (forgedOwed += forger.idsPerSecond; forgedOwed >= 100; forgedOwed -= 100) {
            const auto id = static_cast<std::uint16_t>(firstForged + forgedCount++ % forgedIDs);
            levels(id);
            talk.ids.push_back(id);
        }
        forgedSteps.push_back(std::move(talk));
        const auto talksFor = forger.talksFor.value_or(forger.repeatAfter);
        while (now - forgedSteps.front().last >= forger.repeatAfter) {
            Talk& front = forgedSteps.front();
            for (const std::uint16_t id : front.ids)
                levels(id);
            if (now - front.since + forger.repeatAfter <= talksFor)
                forgedSteps.push_back({front.since, now, std::move(front.ids)});
            forgedSteps.pop_front();
        }
    }

    void requestLeaves(const Packet& packet)
    {
        if (!MixerCommandPackets::isVersionsRequest(packet))
            return;
        filter.sent(packet);
        const auto to = static_cast<std::uint16_t>(packet[0] << 8 | packet[1]);
        if (mixers.contains(to))
            firstAskedByID.try_emplace(to, now);
        for (const std::uint16_t id : mixers) {
            if (to == id || to == allMixers)
                answer(id);
        }
        if (!forger.answers)
            return;
        if (isForged(to))
            answer(to);
        if (to == allMixers) {
            for (const Talk& talk : forgedSteps) {
                for (const std::uint16_t id : talk.ids)
                    answer(id);
            }
        }
    }

    std::chrono::steady_clock::time_point nextHeartbeat{};
    std::chrono::steady_clock::time_point nextCheck{};
    std::chrono::steady_clock::time_point nextWatch{};
    std::vector<std::chrono::steady_clock::time_point> lastSent = std::vector<std::chrono::steady_clock::time_point>(0x10000);
    std::chrono::steady_clock::time_point nextRequestToAll{};
    QByteArray levelsDatagram = DatagramBytes(0, 0x73, 65).toByteArray();
    QByteArray answerDatagram = DatagramBytes(0, 0x72, 48).toByteArray();
    // The forger's ids of one step, which talk from `since` and were last sent at `last`.
    struct Talk {
        std::chrono::steady_clock::time_point since;
        std::chrono::steady_clock::time_point last;
        std::vector<std::uint16_t> ids;
    };
    std::deque<Talk> forgedSteps;
    int forgedCount = 0;
    int forgedOwed = 0;
};

std::vector<std::uint16_t> wholeRig()
{
    std::vector<std::uint16_t> ids;
    for (std::uint16_t id = 0x0101; ids.size() < NetworkFilter::Settings().maximumMixers; ++id)
        ids.push_back(id);
    return ids;
}

struct Flood {
    const char* name;
    bool answers;
    std::chrono::milliseconds before;
};

class UnderARepeatingForger : public NewMixerAdmission, public ::testing::WithParamInterface<Flood> {};

// A forger that sends each new id twice, a second apart, at 3,000 ids a
// second keeps the held places full of ids heard again; a mixer plugged
// meanwhile still joins within a few seconds, whether or not the forger
// answers what it is asked and however long it has run, and so does the rest
// of a whole rig starting after it. Of the forged ids only those asked at once
// before the flood took hold may join.
TEST_P(UnderARepeatingForger, APluggedMixerJoinsWithinSecondsAndAWholeRigAfterIt)
{
    forger = Forger{3000, GetParam().answers};
    run(GetParam().before);
    ASSERT_GT(filter.unconfirmedMixers().size(), NetworkFilter::Settings().maximumMixersAskedByID);

    const std::vector<std::uint16_t> rig = wholeRig();
    plug({rig.front()});
    const auto pluggedAt = now;
    run(30s, [&] { return joined(rig.front()); });
    EXPECT_TRUE(joined(rig.front()));
    EXPECT_LE(now - pluggedAt, 10s);
    recordSince("joinedAfterMs", pluggedAt);

    plug(rig);
    const auto rigStartedAt = now;
    run(300s, [&] { return realJoined() == rig.size(); });
    EXPECT_EQ(realJoined(), rig.size());
    recordSince("rigJoinedAfterMs", rigStartedAt);
    EXPECT_LE(forgedJoined(), NetworkFilter::Settings().maximumMixersAskedByID);
    RecordProperty("forgedJoined", static_cast<int>(forgedJoined()));
}

INSTANTIATE_TEST_SUITE_P(Floods, UnderARepeatingForger,
                         ::testing::Values(Flood{"Silent", false, 20s}, Flood{"Answering", true, 20s},
                                           Flood{"SilentForTenMinutes", false, 10min},
                                           Flood{"AnsweringForTenMinutes", true, 10min}),
                         [](const ::testing::TestParamInfo<Flood>& info) { return std::string(info.param.name); });

// The forger of ever-new ids that each talk 3 s, twice a second, and answer
// every request: new ids come faster than the budget asks them, and the
// joins by the request to every mixer are spent. A mixer plugged in meanwhile
// is asked by its own id as soon as it has talked longer than any of the
// forger's ids and the round of the budget has room, however many wait
// (those that began before it used to come first while they counted as talking).
TEST_F(NewMixerAdmission, AMixerPluggedBesideEverNewTalkersIsAskedOnceItHasTalkedLongerThanThey)
{
    forger = Forger{64 / 3, true, 500ms, 3s};
    run(3min);
    ASSERT_GT(filter.unconfirmedMixers().size(), NetworkFilter::Settings().maximumMixersAskedByID);
    constexpr std::uint16_t plugged = 0x0101;
    plug({plugged});
    const auto pluggedAt = now;
    run(60s, [&] { return joined(plugged); });
    ASSERT_TRUE(firstAskedByID.contains(plugged));
    // A heartbeat past their talk, and the rest of a round whose asks are spent.
    EXPECT_LE(firstAskedByID.at(plugged) - pluggedAt, *forger.talksFor + heartbeat + 2s);
    EXPECT_TRUE(joined(plugged));
    RecordProperty("askedAfterMs", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                        firstAskedByID.at(plugged) - pluggedAt).count()));
    recordSince("joinedAfterMs", pluggedAt);
}

// A rig of 1,024 mixers starting at once joins whole within 15 s: each joins by
// answering the request to every mixer once it has talked for two heartbeats,
// rather than waiting its turn to be asked by its own id at the pace kept for
// forgers; and none of them is said to be given up on the way.
TEST_F(NewMixerAdmission, AWholeRigStartingAtOnceJoinsWithinFifteenSeconds)
{
    test::LogCapture log("kestrow.network");
    const std::vector<std::uint16_t> rig = wholeRig();
    plug(rig);
    const auto startedAt = now;
    run(300s, [&] { return realJoined() == rig.size(); });
    EXPECT_EQ(realJoined(), rig.size());
    EXPECT_LE(now - startedAt, 15s);
    recordSince("joinedAfterMs", startedAt);
    EXPECT_FALSE(log.contains(QtWarningMsg, QStringLiteral("Gave up"))) << log.text().toStdString();
}

} // namespace
} // namespace kestrow
