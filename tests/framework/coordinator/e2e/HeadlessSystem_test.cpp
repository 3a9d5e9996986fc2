#include "persistence/DataFolderLock.h"
#include "support/EndedProcess.h"
#include "support/ScratchDisk.h"
#include "support/SystemFixture.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace kestrow::test {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t hubID = 0x0001;
constexpr std::uint16_t firstMixerID = 0x0101;

// Levels of the mixer with `id`, new form, as anyone on the network may send them.
void sendLevels(std::uint16_t id, quint16 port)
{
    QByteArray levels(65, '\0');
    levels[0] = char(id >> 8);
    levels[1] = char(id & 0xFF);
    levels[2] = char(0x73);
    QUdpSocket().writeDatagram(levels, QHostAddress::Broadcast, port);
}

TEST_F(SystemTest, FreshSystemFindsTheHubAndMixersAndPullsTheHubsNamesOnce)
{
    startSimulator(SimulatorConfig::standard(HubChannelCount::_32, 4));
    startSystem();

    ASSERT_TRUE(waitFor([&] { return allMixersHeard(); }));
    // A device reaches the session before the coordinator announces it.
    EXPECT_TRUE(announced.contains("role server"));
    EXPECT_TRUE(waitFor([&] { return announced.contains("hub " + std::to_string(hubID)); }));
    for (std::uint16_t id = firstMixerID; id < firstMixerID + 4; ++id)
        EXPECT_TRUE(waitFor([&] { return announced.contains("mixer " + std::to_string(id)); })) << id;

    const Session session = workspace->session();
    EXPECT_EQ(session.mixer(firstMixerID + 2)->group, 2);
    EXPECT_EQ(session.mixer(firstMixerID + 2)->mix.channels[1].source->slotID(), 1);
    EXPECT_EQ(session.hubs[0].id, hubID);
    EXPECT_EQ(session.hubs[0].channelCount, Hub::ChannelCount::_32);

    // The hub keeps its channel names: as the server, this copy asks for them once.
    ASSERT_TRUE(waitFor([&] { return workspace->session().inputChannels[31].name == QStringLiteral("Input 32"); }));
    EXPECT_EQ(workspace->session().inputChannels[0].name, QStringLiteral("Kick"));
    EXPECT_TRUE(announced.contains("channel 0"));
    EXPECT_TRUE(userDefaults->boolValue(QString::fromLatin1(Coordinator::handledV53UpdateKey)));
}

// The watch looks every 50 ms; a device is marked at its first look that finds
// its last report more than its limit in the past. Silence is measured on the
// watch's own clock, read at each look, so a machine that holds the watch back
// delays the marking without changing what the looks saw.
class SilenceTest : public SystemTest {
protected:
    // Mixers of 5.24 and newer let the heartbeat subscribe, which lengthens their limit.
    virtual Firmware simulatedFirmware() const { return Firmware{5, 24}; }

    struct Marked {
        std::chrono::steady_clock::time_point at;
        double silence = 0;         // seconds between the last report and the look that marked
        double silenceBefore = 0;   // the same at the look before it
    };

    void SetUp() override
    {
        SystemTest::SetUp();
        if (IsSkipped())
            return;
        // Limits far past the answers' periods (15 polls, 4 renewals): a loaded
        // machine can hold an answer back by half a second, and the mixer that
        // still answers must stay.
        timing.coordinator.mixerSilenceSeconds = 1.5;
        timing.coordinator.hubSilenceSeconds = 1.5;
        timing.coordinator.subscribedMixerSilenceSeconds = 4;
        timing.heartbeats.subscription = 1s;
        timing.coordinator.clock = [this] {
            const double now = Mixer::currentEpochTime();
            std::lock_guard lock(markedMutex);
            looks.push_back(now);
            return now;
        };
        startSimulator(SimulatorConfig::standard(HubChannelCount::_32, 2, simulatedFirmware()));
        startSystem();
        // The hub's first report may come after the mixers', and the watch
        // starts only with the session: the devices fall silent once both are there.
        ASSERT_TRUE(waitFor([&] { return allMixersHeard() && hubHeard() && watchHasLooked(); }));
        QObject::connect(coordinator, &Coordinator::mixerDataChanged, coordinator,
                         [this](MixerUpdated change) { noteIfDisconnected(change.id, false); }, Qt::DirectConnection);
        QObject::connect(coordinator, &Coordinator::hubDataChanged, coordinator,
                         [this](HubUpdated change) { noteIfDisconnected(change.id, true); }, Qt::DirectConnection);
    }

    bool hubHeard() const
    {
        const Session session = workspace->session();
        return std::any_of(session.hubs.begin(), session.hubs.end(), [](const Hub& hub) {
            return hub.id == hubID && hub.connection() == HardwareConnection::connected;
        });
    }

    bool watchHasLooked()
    {
        std::lock_guard lock(markedMutex);
        return !looks.empty();
    }

    // Called on the watch's thread inside no session change, in the look that marked.
    void noteIfDisconnected(std::uint16_t id, bool hub)
    {
        const Session session = workspace->session();
        std::lock_guard lock(markedMutex);
        const auto marked = [&](double lastResponseTime) {
            const double look = looks.back();
            const double lookBefore = looks.size() > 1 ? looks[looks.size() - 2] : 0;
            return Marked{std::chrono::steady_clock::now(), look - lastResponseTime, lookBefore - lastResponseTime};
        };
        if (hub) {
            for (const Hub& held : session.hubs)
                if (held.id == id && held.connection() == HardwareConnection::disconnected && !hubMarked)
                    hubMarked = marked(held.lastResponseTime);
        } else if (const Mixer* held = session.mixer(id);
                   held && held->connection() == HardwareConnection::disconnected && !mixerMarked.contains(id)) {
            mixerMarked[id] = marked(held->lastResponseTime);
        }
    }

    std::optional<Marked> mixerMark(std::uint16_t id)
    {
        std::lock_guard lock(markedMutex);
        const auto found = mixerMarked.find(id);
        return found == mixerMarked.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<Marked> hubMark()
    {
        std::lock_guard lock(markedMutex);
        return hubMarked;
    }

    // The middle gap between the watch's looks: a busy machine stretches a few.
    double typicalGapBetweenLooks()
    {
        std::lock_guard lock(markedMutex);
        std::vector<double> gaps;
        for (std::size_t i = 1; i < looks.size(); ++i)
            gaps.push_back(looks[i] - looks[i - 1]);
        if (gaps.empty())
            return std::numeric_limits<double>::infinity();
        std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
        return gaps[gaps.size() / 2];
    }

    // Marked at the first look past `limit`, not before it.
    static void expectMarkedAtFirstLookPast(const char* device, const Marked& mark, double limit)
    {
        EXPECT_GT(mark.silence, limit) << device;
        EXPECT_LE(mark.silenceBefore, limit) << device;
    }

    std::mutex markedMutex;
    std::vector<double> looks;                     // guarded by markedMutex
    std::map<std::uint16_t, Marked> mixerMarked;   // guarded by markedMutex
    std::optional<Marked> hubMarked;               // guarded by markedMutex
};

// Mixers too old to subscribe keep the polling heartbeat, whenever it restarts.
class PollingSilenceTest : public SilenceTest {
protected:
    Firmware simulatedFirmware() const override { return Firmware{5, 23}; }
};

TEST_F(PollingSilenceTest, SilentMixerAndHubAreMarkedAfterTheirLimits)
{
    simulator->updateMixer(firstMixerID, [](SimulatedMixer& mixer) { mixer.silent = true; });
    simulator->updateHub(hubID, [](SimulatedHub& hub) { hub.silent = true; });

    ASSERT_TRUE(waitFor([&] { return mixerMark(firstMixerID) && hubMark(); }));
    expectMarkedAtFirstLookPast("mixer", *mixerMark(firstMixerID), timing.coordinator.mixerSilenceSeconds);
    expectMarkedAtFirstLookPast("hub", *hubMark(), timing.coordinator.hubSilenceSeconds);
    EXPECT_LT(typicalGapBetweenLooks(), 0.5);
    EXPECT_EQ(workspace->session().mixer(firstMixerID + 1)->connection(), HardwareConnection::connected);
}

TEST_F(SilenceTest, UnderSubscriptionMixersHaveTheLongerLimitAndHubsKeepTheirs)
{
    // Once every mixer has told its firmware, a restarted heartbeat subscribes.
    ASSERT_TRUE(waitFor([&] {
        const Session session = workspace->session();
        return std::all_of(session.mixers.begin(), session.mixers.end(),
                           [](const Mixer& mixer) { return mixer.firmware == Firmware{5, 24}; });
    }));
    link->startHeartbeat();
    ASSERT_EQ(link->heartbeatType(), LevelsRequestResponseType::slowSubscription);
    simulator->updateMixer(firstMixerID, [](SimulatedMixer& mixer) { mixer.silent = true; });
    simulator->updateHub(hubID, [](SimulatedHub& hub) { hub.silent = true; });

    ASSERT_TRUE(waitFor([&] { return mixerMark(firstMixerID).has_value(); }));
    ASSERT_TRUE(hubMark().has_value());
    expectMarkedAtFirstLookPast("mixer", *mixerMark(firstMixerID), timing.coordinator.subscribedMixerSilenceSeconds);
    expectMarkedAtFirstLookPast("hub", *hubMark(), timing.coordinator.hubSilenceSeconds);
    EXPECT_LT(typicalGapBetweenLooks(), 0.5);
    EXPECT_LT(hubMark()->at, mixerMark(firstMixerID)->at);
    // The mixer that still answers the renewals stays.
    EXPECT_EQ(workspace->session().mixer(firstMixerID + 1)->connection(), HardwareConnection::connected);
}

TEST_F(SystemTest, AutosaveStartsWithTheFirstConnectedDeviceAndTheNextRunLoadsWhatItSaved)
{
    startSystem();
    ASSERT_TRUE(waitFor([&] { return workspace->isSessionPopulated(); }));
    waitFor([] { return false; }, 300ms);
    EXPECT_FALSE(autoSave->shouldAutoSave());

    startSimulator(SimulatorConfig::standard(HubChannelCount::_32, 3));
    ASSERT_TRUE(waitFor([&] { return allMixersHeard(); }));
    ASSERT_TRUE(waitFor([&] { return autoSave->shouldAutoSave(); }));
    const QString sessionID = workspace->session().id;
    ASSERT_TRUE(waitFor([&] {
        const std::vector<Session> stored = storedSessions();
        return !stored.empty() && stored.front().id == sessionID && stored.front().mixers.size() == 3;
    }));

    simulator->stop();
    restart();
    ASSERT_TRUE(waitFor([&] { return workspace->isSessionPopulated(); }));
    const Session loaded = workspace->session();
    EXPECT_EQ(loaded.id, sessionID);
    ASSERT_NE(loaded.mixer(firstMixerID + 1), nullptr);
    EXPECT_EQ(loaded.mixer(firstMixerID + 1)->group, 1);
    // Nobody answers in this run: the loaded mixers go silent and saving stops.
    ASSERT_TRUE(waitFor([&] { return workspace->session().mixer(firstMixerID)->connection() == HardwareConnection::disconnected; }));
    ASSERT_TRUE(waitFor([&] { return !autoSave->shouldAutoSave(); }));
}

// Levels answers anyone can forge, from ids no device has, never answer what
// is sent to them: they are held apart from the session, so no save holds them
// and the next run starts without them (before, a burst of forged ids filled
// the cap of the stored session and locked real mixers out for good).
TEST_F(SystemTest, ForgedIdsAreNeverStoredSoTheNextRunStartsWithoutThem)
{
    constexpr std::uint16_t firstForged = 0x4000;
    constexpr int forgedCount = 40;
    startSimulator(SimulatorConfig::standard(HubChannelCount::_32, 2));
    startSystem();
    ASSERT_TRUE(waitFor([&] { return allMixersHeard(); }));

    for (int n = 0; n < forgedCount; ++n)
        sendLevels(static_cast<std::uint16_t>(firstForged + n), port);
    ASSERT_TRUE(waitFor([&] { return system->network().hardwareFilter().unconfirmedMixers().size() == forgedCount; }));
    EXPECT_EQ(workspace->session().mixers.size(), 2u);
    // A change of a real mixer after the forged ids came: the save that holds it
    // was made while they were in the session.
    simulator->updateMixer(firstMixerID, [](SimulatedMixer& mixer) { mixer.group = 7; });
    ASSERT_TRUE(waitFor([&] {
        const std::vector<Session> stored = storedSessions();
        return !stored.empty() && stored.front().mixer(firstMixerID) && stored.front().mixer(firstMixerID)->group == 7;
    }));
    EXPECT_EQ(storedSessions().front().mixers.size(), 2u);

    restart();
    ASSERT_TRUE(waitFor([&] { return workspace->isSessionPopulated(); }));
    const Session loaded = workspace->session();
    EXPECT_NE(loaded.mixer(firstMixerID), nullptr);
    for (int n = 0; n < forgedCount; ++n)
        EXPECT_EQ(loaded.mixer(static_cast<std::uint16_t>(firstForged + n)), nullptr) << "forged id " << n;
}

TEST_F(SystemTest, SecondSystemOnTheSameDataFolderIsRefusedAndWritesNothing)
{
    startSystem();
    ASSERT_TRUE(waitFor([&] { return workspace->isSessionPopulated(); }));
    system->store().waitForBackgroundTasks();
    const QString storeFile = folder.filePath(QStringLiteral("KestrowModel.sqlite"));
    const QDateTime storeWritten = QFileInfo(storeFile).lastModified();
    const QStringList files = QDir(folder.path()).entryList(QDir::Files);

    try {
        KestrowSystem second(timing.settings(folder.path(), port));
        ADD_FAILURE() << "a second system started on the same folder";
    } catch (const DataFolderInUse& refusal) {
        EXPECT_TRUE(refusal.message().contains(folder.path())) << refusal.what();
    }
    EXPECT_EQ(QFileInfo(storeFile).lastModified(), storeWritten);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), files);

    // The folder is free again once the first copy ends.
    restart();
    EXPECT_TRUE(waitFor([&] { return workspace->isSessionPopulated(); }));
}

// A power cut can leave the lock file empty: no copy runs, and the next
// start takes the folder and its saved session.
TEST_F(SystemTest, ALockFileAPowerCutLeftEmptyKeepsNoCopyFromTheSavedSession)
{
    startSystem();
    ASSERT_TRUE(waitFor([&] { return workspace->isSessionPopulated(); }));
    const QString storedID = workspace->session().id;
    stopSystem();
    QFile lock(folder.filePath(QLatin1StringView(DataFolderLock::lockFileName)));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.close();

    startSystem();
    ASSERT_TRUE(waitFor([&] { return workspace->isSessionPopulated(); }));
    EXPECT_EQ(workspace->session().id, storedID);
}

// A copy started on a full disk cannot make the data folder's lock: it takes
// it once there is room, before it loads the store, so a copy started on the
// same folder after that is refused as usual and the two never share a store.
class FullDiskTest : public SystemTest {
protected:
    std::optional<ScratchDisk> disk;   // goes after the system, in TearDown
};

TEST_F(FullDiskTest, ACopyStartedOnAFullDiskTakesTheFoldersLockOnceThereIsRoom)
{
    disk.emplace(ScratchDisk::small(folder.path()));
    if (!disk->made())
        GTEST_SKIP() << "no disk can be mounted here";
    disk->fill();
    launchSystem();
    ASSERT_TRUE(waitFor([&] { return !system->startup().waitReason().isEmpty(); }, 20s));
    disk->makeRoom();
    ASSERT_NO_FATAL_FAILURE(awaitStart());

    try {
        KestrowSystem second(timing.settings(folder.path(), port));
        ADD_FAILURE() << "a second copy started on the folder of a copy that has loaded its store";
    } catch (const DataFolderInUse& refusal) {
        EXPECT_TRUE(refusal.message().contains(folder.path())) << refusal.what();
    }
}

// A read-only data folder is read, though a copy that crashed (on this
// computer, or as a power cut left it) left its lock there, which cannot be
// removed: no copy can write there, so none is kept out.
class ReadOnlyFolderTest : public SystemTest {
protected:
    std::optional<ScratchDisk> disk;   // goes after the system, in TearDown
};

TEST_F(ReadOnlyFolderTest, AReadOnlyFolderACrashedCopysLockIsInStillHasItsSessionRead)
{
    startSystem();
    ASSERT_TRUE(waitFor([&] { return workspace->isSessionPopulated(); }));
    const QString storedID = workspace->session().id;
    stopSystem();
    const QByteArray crashedCopys = QByteArray::number(endedProcessId()) + "\nkestrow\n"
                                    + QSysInfo::machineHostName().toUtf8() + '\n';
    for (const QByteArray& lock : {crashedCopys, QByteArray()}) {
        SCOPED_TRACE(lock.isEmpty() ? "an empty lock" : "a lock of a copy that crashed here");
        QFile file(folder.filePath(QLatin1StringView(DataFolderLock::lockFileName)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(lock);
        file.close();
        disk.emplace(ScratchDisk::readOnly(folder.path()));
        if (!disk->made())
            GTEST_SKIP() << "no disk can be mounted here";
        startSystem();
        ASSERT_TRUE(waitFor([&] { return workspace->isSessionPopulated(); }));
        EXPECT_EQ(workspace->session().id, storedID);
        stopSystem();
        disk.reset();
    }
}

} // namespace
} // namespace kestrow::test
