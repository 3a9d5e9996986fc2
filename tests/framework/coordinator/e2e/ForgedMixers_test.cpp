#include "support/ForgedIdFlood.h"
#include "support/SystemFixture.h"

#include "coordinator/SessionBound.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>

namespace kestrow::test {
namespace {

using namespace std::chrono_literals;

constexpr Firmware firmware{5, 10}; // answers every heartbeat: no subscription
constexpr std::uint16_t realID = 0x0101;
constexpr std::uint16_t pluggedID = 0x0102;
constexpr std::uint16_t thirdID = 0x0103;

// The whole system against the simulator, with a forger on the hardware port.
class ForgedMixersTest : public SystemTest {
protected:
    static std::uint16_t forgedID(int n) { return static_cast<std::uint16_t>(ForgedIdFlood::firstID + n); }

    // The session holds the mixer connected, with its versions.
    bool joined(std::uint16_t id) const
    {
        const Session session = workspace->session();
        const Mixer* mixer = session.mixer(id);
        return mixer && mixer->firmware == firmware && mixer->connection() == HardwareConnection::connected;
    }

    // Plugs a mixer into the simulated rig and waits for it to join; the
    // time it took goes into the test's report.
    bool plugAndJoin(std::uint16_t id)
    {
        SimulatedMixer plugged;
        plugged.id = id;
        plugged.firmware = firmware;
        simulator->addMixer(plugged);
        const auto pluggedAt = std::chrono::steady_clock::now();
        const bool didJoin = waitFor([&] { return joined(id); }, 30s);
        RecordProperty("joinedAfterMs", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                             std::chrono::steady_clock::now() - pluggedAt)
                                                             .count()));
        return didJoin;
    }
};

// Mixers nobody touched, stored or heard, in the session and its store.
std::size_t untouched(const Session& session)
{
    return static_cast<std::size_t>(
        std::count_if(session.mixers.begin(), session.mixers.end(), [](const Mixer& mixer) { return !mixer.touched; }));
}

// A mixer as an earlier show left it in the store: silent since `heardAt`.
Mixer storedMixer(const Session& session, std::uint16_t id, double heardAt, std::int64_t group = 0)
{
    return Mixer(QStringLiteral("New Mixer"), MixerType::KestrowMixer, id, Mix(session), group, heardAt,
                 HardwareConnection::disconnected);
}

// At the bound a mixer that joins takes the place of the untouched mixer
// silent longest, which leaves the session and the store; mixers a user named
// or grouped never go, and while every untouched mixer answers nobody joins.
TEST_F(ForgedMixersTest, AtTheBoundTheUntouchedMixerSilentLongestGivesWay)
{
    const std::size_t bound = session_bound::untouchedMixers();
    constexpr std::uint16_t namedID = 0x0301;
    constexpr std::uint16_t groupedID = 0x0302;
    constexpr std::uint16_t oldestID = 0x0303;
    // The mixers answering below stay so while the newcomer arrives, however slow the machine.
    timing.neverSilent();
    startSystem();
    ASSERT_TRUE(waitFor([&] { return workspace->isSessionPopulated(); }));
    const double lastShow = Mixer::currentEpochTime() - 86400;
    workspace->modifySession([&](Session& session) {
        Mixer named = storedMixer(session, namedID, lastShow - 3);
        named.name = QStringLiteral("Stage left");
        named.touched = true;
        Mixer grouped = storedMixer(session, groupedID, lastShow - 2, 4);
        grouped.touched = true;
        session.mixers.push_back(named);
        session.mixers.push_back(grouped);
        session.mixers.push_back(storedMixer(session, oldestID, lastShow - 1));
        for (int n = 1; n < static_cast<int>(bound); ++n)
            session.mixers.push_back(storedMixer(session, forgedID(n), lastShow + n));
    });
    ASSERT_TRUE(workspace->saveSession(60s));
    restart();
    ASSERT_TRUE(waitFor([&] { return workspace->isSessionPopulated(); }));
    ASSERT_EQ(untouched(workspace->session()), bound);

    coordinator->receivedMixerData(Mixer(QStringLiteral("New Mixer"), MixerType::KestrowMixer, pluggedID));
    Session session = workspace->session();
    EXPECT_NE(session.mixer(pluggedID), nullptr);
    EXPECT_EQ(session.mixer(oldestID), nullptr) << "the untouched mixer silent longest stayed";
    EXPECT_NE(session.mixer(namedID), nullptr);
    EXPECT_NE(session.mixer(groupedID), nullptr);
    EXPECT_EQ(untouched(session), bound);

    // Every untouched mixer answers: a newcomer stays out.
    workspace->modifySession([](Session& held) {
        for (std::size_t at = 0; at < held.mixers.size(); ++at)
            held.mixers.modify(at, [](Mixer& mixer) {
                mixer.setConnection(HardwareConnection::connected);
                mixer.lastResponseTime = Mixer::currentEpochTime();
            });
    });
    constexpr std::uint16_t laterID = 0x0104;
    coordinator->receivedMixerData(Mixer(QStringLiteral("New Mixer"), MixerType::KestrowMixer, laterID));
    session = workspace->session();
    EXPECT_EQ(session.mixer(laterID), nullptr);
    EXPECT_EQ(session.mixers.size(), bound + 2);

    ASSERT_TRUE(workspace->saveSession(60s));
    const Session saved = storedSessions().front();
    EXPECT_EQ(saved.mixers.size(), bound + 2);
    EXPECT_EQ(saved.mixer(oldestID), nullptr);
    EXPECT_NE(saved.mixer(pluggedID), nullptr);
}

// A mixer a user opened or edited, here or on another copy, and never named
// or grouped, keeps its place at the bound however long it is silent, after a
// save and a load too; the untouched mixer silent longest gives way instead
// (before, the touch was forgotten once the mixer was closed, and each of them
// gave way).
TEST_F(ForgedMixersTest, AMixerOpenedOrEditedButNeverNamedKeepsItsPlaceAtTheBound)
{
    const std::size_t bound = session_bound::untouchedMixers();
    struct Touch {
        const char* what;
        std::uint16_t id;
        std::function<void(Coordinator&, const Mixer&)> act;
    };
    const std::vector<Touch> touches{
        {"opened and closed", 0x0301,
         [](Coordinator& c, const Mixer& m) {
             c.mixerSelected(m);
             c.mixerSelected(std::nullopt);
         }},
        {"knob turned", 0x0302,
         [](Coordinator& c, const Mixer& m) { c.channelKnobChanged(m.channelKnobs[0], 0, true, m.id); }},
        {"lockout switched", 0x0303, [](Coordinator& c, const Mixer& m) { c.panButtonLockout(m, true); }},
        {"brightness set", 0x0304, [](Coordinator& c, const Mixer& m) { c.brightnessLevelChanged(m, true); }},
        {"identified", 0x0305, [](Coordinator& c, const Mixer& m) { c.identifyMixer(m, true); }},
        {"preset recalled", 0x0306, [](Coordinator& c, const Mixer& m) { c.recallPreset(1, m.id); }},
        {"knob sources changed", 0x0307, [](Coordinator& c, const Mixer& m) { c.mixerChannelSourcesChanged(m); }},
        {"sources changed on another copy", 0x0308,
         [](Coordinator& c, const Mixer& m) {
             Mixer edited = m;
             edited.touched = true;
             c.receivedMixers({edited});
         }},
    };
    constexpr std::uint16_t untouchedOldestID = 0x0309;
    startSystem();
    ASSERT_TRUE(waitFor([&] { return workspace->isSessionPopulated(); }));
    const double lastShow = Mixer::currentEpochTime() - 86400;
    workspace->modifySession([&](Session& session) {
        for (std::size_t n = 0; n < touches.size(); ++n)
            session.mixers.push_back(storedMixer(session, touches[n].id, lastShow - 100.0 + static_cast<double>(n)));
        session.mixers.push_back(storedMixer(session, untouchedOldestID, lastShow - 1));
        for (int n = static_cast<int>(touches.size()) + 1; n < static_cast<int>(bound); ++n)
            session.mixers.push_back(storedMixer(session, forgedID(n), lastShow + n));
    });
    for (const Touch& touch : touches)
        touch.act(*coordinator, *workspace->session().mixer(touch.id));
    ASSERT_TRUE(workspace->saveSession(60s));
    restart();
    ASSERT_TRUE(waitFor([&] { return workspace->isSessionPopulated(); }));
    ASSERT_EQ(untouched(workspace->session()), bound - touches.size());

    // As many newcomers as the touched mixers and one more: only untouched ones give way.
    for (std::size_t n = 0; n <= touches.size(); ++n) {
        coordinator->receivedMixerData(
            Mixer(QStringLiteral("New Mixer"), MixerType::KestrowMixer, static_cast<std::uint16_t>(0x0401 + n)));
    }
    const Session session = workspace->session();
    for (const Touch& touch : touches)
        EXPECT_NE(session.mixer(touch.id), nullptr) << "the mixer " << touch.what << " gave way";
    EXPECT_EQ(session.mixer(untouchedOldestID), nullptr) << "the untouched mixer silent longest stayed";
    EXPECT_EQ(untouched(session), bound);
}

// Ids whose levels name a group are bounded like any other: the group comes
// from the device, not from a user (before, each counted as touched and the
// session grew past the bound).
TEST_F(ForgedMixersTest, IdsWhoseLevelsNameAGroupAreBounded)
{
    const std::size_t bound = session_bound::untouchedMixers();
    constexpr std::uint8_t reportedGroup = 7;
    startSystem();
    ASSERT_TRUE(waitFor([&] { return workspace->isSessionPopulated(); }));
    const double lastShow = Mixer::currentEpochTime() - 86400;
    workspace->modifySession([&](Session& session) {
        for (int n = 0; n < static_cast<int>(bound); ++n)
            session.mixers.push_back(storedMixer(session, forgedID(n), lastShow + n, reportedGroup));
    });
    ASSERT_TRUE(workspace->saveSession(60s));
    restart();
    // The rig starts once the stored session is in: the bound judges a newcomer against it.
    ASSERT_TRUE(waitFor([&] { return workspace->isSessionPopulated(); }));
    ASSERT_EQ(untouched(workspace->session()), bound);
    SimulatorConfig rig = SimulatorConfig::standard(HubChannelCount::_32, 1, firmware);
    rig.mixers.front().group = reportedGroup;
    startSimulator(rig);
    ASSERT_TRUE(waitFor([&] { return joined(realID); }, 30s));
    const Session session = workspace->session();
    ASSERT_NE(session.mixer(realID), nullptr);
    EXPECT_EQ(session.mixer(realID)->group, reportedGroup);
    EXPECT_EQ(session.mixer(forgedID(0)), nullptr) << "the grouped id silent longest stayed";
    EXPECT_EQ(session.mixers.size(), bound);
    EXPECT_EQ(untouched(session), bound);
}

// The forger of ever-new ids, each talking for a few seconds and answering
// every versions request: the session and the store hold at most the bound
// of mixers nobody touched however many forged ids join, a mixer a user named
// stays, and a mixer plugged in then joins (before, every forged id that
// joined stayed, in the session and the store).
TEST_F(ForgedMixersTest, EverNewIdsThatAnswerKeepTheSessionAndTheStoreWithinTheBound)
{
    const std::size_t bound = session_bound::untouchedMixers();
    startSimulator(SimulatorConfig::standard(HubChannelCount::_32, 2, firmware));
    startSystem();
    ASSERT_TRUE(waitFor([&] { return workspace->isSessionPopulated() && allMixersHeard(); }, 30s));
    coordinator->mixerNameChanged(Mixer(QStringLiteral("Drums"), MixerType::KestrowMixer, realID));

    std::set<std::uint16_t> forgedJoined;
    std::size_t mostUntouched = 0;
    {
        const ForgedIdFlood flood(port,
                                  {.perSecond = 100, .limit = 100 * 300, .repeatAfter = 2500ms, .answers = true});
        const bool joinedPastTheBound = waitFor([&] {
            const std::shared_ptr<const Session> session = workspace->sessionSnapshot();
            mostUntouched = std::max(mostUntouched, untouched(*session));
            for (const Mixer& mixer : session->mixers) {
                if (ForgedIdFlood::isForged(mixer.id))
                    forgedJoined.insert(mixer.id);
            }
            return forgedJoined.size() >= bound + bound / 4;
        }, 240s);
        RecordProperty("forgedJoined", static_cast<int>(forgedJoined.size()));
        RecordProperty("mostUntouched", static_cast<int>(mostUntouched));
        ASSERT_TRUE(joinedPastTheBound) << forgedJoined.size() << " forged ids joined";
        EXPECT_LE(mostUntouched, bound);
        EXPECT_TRUE(plugAndJoin(thirdID)) << "the plugged mixer never joined";
    }
    const Session session = workspace->session();
    RecordProperty("sessionMixers", static_cast<int>(session.mixers.size()));
    EXPECT_LE(untouched(session), bound);
    EXPECT_TRUE(session.mixer(realID) && session.mixer(realID)->name == QStringLiteral("Drums"));
    // The autosave follows; one in flight may still write a mixer that gave
    // way meanwhile, which the next one deletes.
    Session saved;
    EXPECT_TRUE(waitFor([&] {
        const std::vector<Session> stored = storedSessions();
        saved = stored.empty() ? Session() : stored.front();
        return saved.mixer(thirdID) && untouched(saved) <= bound;
    }, 30s)) << untouched(saved) << " untouched mixers stored";
    RecordProperty("storedMixers", static_cast<int>(saved.mixers.size()));
    EXPECT_NE(saved.mixer(realID), nullptr);
}

// Thousands of mixers earlier shows stored and named, heard again all at once
// by a forger that answers like them: each is asked again for its versions,
// yet a mixer plugged in meanwhile is asked at once and joins, and no named
// mixer gives way (before, the requests to the stored ids went first, and the
// new mixer waited a minute or more).
TEST_F(ForgedMixersTest, ANewMixerJoinsBesideThousandsOfStoredMixersHeardAgain)
{
    constexpr int storedCount = 2000;
    startSystem();
    ASSERT_TRUE(waitFor([&] { return workspace->isSessionPopulated(); }));
    const double lastShow = Mixer::currentEpochTime() - 86400;
    workspace->modifySession([&](Session& session) {
        for (int n = 0; n < storedCount; ++n) {
            Mixer named = storedMixer(session, forgedID(n), lastShow);
            named.name = QStringLiteral("Show %1").arg(n);
            named.touched = true;
            session.mixers.push_back(named);
        }
    });
    ASSERT_TRUE(workspace->saveSession(60s));
    stopSystem();

    startSimulator(SimulatorConfig::standard(HubChannelCount::_32, 1, firmware));
    startSystem();
    ASSERT_TRUE(waitFor([&] { return workspace->isSessionPopulated() && allMixersHeard(); }, 30s));
    ASSERT_EQ(workspace->session().mixers.size(), std::size_t{storedCount} + 1);

    const double floodStart = Mixer::currentEpochTime();
    const ForgedIdFlood flood(port, {.perSecond = 300, .limit = 300 * 180, .repeatAfter = std::nullopt, .answers = true, .ids = storedCount});
    ASSERT_TRUE(waitFor([&] {
        const Session session = workspace->session();
        return std::count_if(session.mixers.begin(), session.mixers.end(), [&](const Mixer& mixer) {
                   return ForgedIdFlood::isForged(mixer.id) && mixer.lastResponseTime >= floodStart;
               }) >= storedCount * 9 / 10;
    }, 60s)) << "the forger's ids were not heard";
    EXPECT_TRUE(plugAndJoin(pluggedID)) << "the plugged mixer never joined";
    EXPECT_TRUE(joined(realID));
    EXPECT_EQ(workspace->session().mixers.size(), std::size_t{storedCount} + 2);
}


// The forgers docs/untrusted-network.md's figures come from, each for as many minutes as
// KESTROW_FORGER_MINUTES says (skipped without it: a hand-run measure, not a
// check), against the program's own periods: what the session and the store
// hold, and how long a mixer plugged in then takes to join.
struct LongForger {
    const char* name;
    ForgedIdFlood::Forger forger;
    friend void PrintTo(const LongForger& forger, std::ostream* out) { *out << forger.name; }
};

class ForgerForMinutes : public ForgedMixersTest, public ::testing::WithParamInterface<LongForger> {
protected:
    // The mixer rows in the store's file, read beside the program.
    std::size_t storedMixerRows() const
    {
        std::size_t rows = 0;
        const QString connection = QStringLiteral("forger-rows");
        {
            QSqlDatabase store = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            store.setDatabaseName(folder.path() + QStringLiteral("/KestrowModel.sqlite"));
            store.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            if (store.open()) {
                QSqlQuery query(store);
                if (query.exec(QStringLiteral("SELECT COUNT(*) FROM MixerMO")) && query.next())
                    rows = query.value(0).toULongLong();
            }
        }
        QSqlDatabase::removeDatabase(connection);
        return rows;
    }
};

TEST_P(ForgerForMinutes, SessionStoreAndAPluggedMixer)
{
    const char* minutesSet = std::getenv("KESTROW_FORGER_MINUTES");
    if (!minutesSet)
        GTEST_SKIP() << "a hand-run measure: set KESTROW_FORGER_MINUTES";
    const std::chrono::minutes minutes(std::atoi(minutesSet));
    SystemSettings settings;
    settings.dataFolder = folder.path();
    settings.userDefaultsFile = folder.path() + QStringLiteral("/defaults.ini");
    settings.link.address = QHostAddress::Broadcast;
    settings.link.port = port;
    settings.link.makeMonitor = timing.settings(folder.path(), port).link.makeMonitor;
    timing.hubStatus = SimulatorConfig().timing.hubStatusInterval;
    startSimulator(SimulatorConfig::standard(HubChannelCount::_32, 1, firmware));
    startSystem(settings);
    ASSERT_TRUE(waitFor([&] { return workspace->isSessionPopulated() && allMixersHeard(); }, 60s));
    coordinator->mixerNameChanged(Mixer(QStringLiteral("Drums"), MixerType::KestrowMixer, realID));

    const auto report = [](const char* what, std::size_t value) {
        std::printf("%s %zu\n", what, value);
        std::fflush(stdout);
    };
    std::size_t mostMixers = 0;
    std::size_t mostUntouched = 0;
    std::size_t mostStored = 0;
    ForgedIdFlood::Forger forger = GetParam().forger;
    forger.limit = std::max(forger.perSecond, 100) * static_cast<int>(std::chrono::seconds(minutes).count() + 120);
    const ForgedIdFlood flood(port, forger);
    const auto start = std::chrono::steady_clock::now();
    auto nextLook = start;
    for (auto minute = 1min; minute <= minutes; ++minute) {
        // Looks twice a second, to leave the system's thread to the system.
        waitFor([&] {
            const auto now = std::chrono::steady_clock::now();
            if (now >= nextLook) {
                nextLook = now + 500ms;
                const std::shared_ptr<const Session> session = workspace->sessionSnapshot();
                mostMixers = std::max(mostMixers, session->mixers.size());
                mostUntouched = std::max(mostUntouched, untouched(*session));
            }
            return now - start >= minute;
        }, minute + 1min);
        const std::size_t stored = storedMixerRows();
        mostStored = std::max(mostStored, stored);
        std::printf("minute %d: session %zu, untouched %zu, stored rows %zu, forger datagrams %d\n",
                    static_cast<int>(minute.count()), workspace->session().mixers.size(),
                    untouched(workspace->session()), stored, flood.datagrams());
        std::fflush(stdout);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const Session session = workspace->session();
    report("session mixers", session.mixers.size());
    report("session untouched", untouched(session));
    report("session most", mostMixers);
    report("untouched most", mostUntouched);
    report("stored rows most (once a minute)", mostStored);
    std::printf("forger datagrams a second %.1f\n", flood.datagrams() / seconds);
    const bool pluggedJoined = plugAndJoin(pluggedID);
    report("plugged mixer joined", pluggedJoined);
    ASSERT_TRUE(workspace->saveSession(60s));
    report("stored mixer rows", storedMixerRows());
    const std::vector<Session> stored = storedSessions(120s);
    ASSERT_FALSE(stored.empty());
    const Session& saved = stored.front();
    report("stored mixers", saved.mixers.size());
    report("stored untouched", untouched(saved));
    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly))
        std::printf("load %s", load.readAll().constData());
    EXPECT_TRUE(pluggedJoined);
    EXPECT_LE(untouched(saved), session_bound::untouchedMixers());
}

INSTANTIATE_TEST_SUITE_P(
    Forgers, ForgerForMinutes,
    ::testing::Values(
        LongForger{"SixtyFourNewIdsAtATimeTalkingThreeSeconds",
                   {.perSecond = 64 / 3, .limit = 0, .repeatAfter = 500ms, .answers = true, .ids = ForgedIdFlood::idCount, .talksFor = 3s}},
        LongForger{"FiveHundredTwelveNewIdsAtATimeTalkingThreeSeconds",
                   {.perSecond = 512 / 3, .limit = 0, .repeatAfter = 500ms, .answers = true, .ids = ForgedIdFlood::idCount, .talksFor = 3s}},
        LongForger{"ElevenHundredIdsTalkingOnceEveryFourSeconds",
                   {.perSecond = 1100 / 4, .limit = 0, .repeatAfter = std::nullopt, .answers = true, .ids = 1100}}),
    [](const ::testing::TestParamInfo<LongForger>& info) { return std::string(info.param.name); });

} // namespace
} // namespace kestrow::test
