// The system reads its store before anything that acts starts: while the
// store cannot be read it sends nothing, makes no peer link and saves
// nothing, says why, and starts on its own once it can read it.
#include "persistence/DataFolderLock.h"
#include "support/ScratchDisk.h"
#include "support/StoreWriteLock.h"
#include "support/SystemFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <optional>

namespace kestrow::test {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t storedMixerID = 0x0301;

// What keeps the store from being read at the start: another program holds
// its writes or keeps even readers out, its disk is full (also with the empty
// lock file a power cut leaves, which only a disk with room lets this copy
// take over), or a first start finds its folder read-only and cannot make it.
enum class Cause { locked, lockedExclusively, fullDisk, fullDiskWithAnEmptyLock, folderNotWritable };

class StoreReadFirstTest : public SystemTest {
protected:
    void TearDown() override
    {
        SystemTest::TearDown();
        otherProgram.reset();
        disk.reset();
    }

    // A run before this one stored a session holding a named mixer, and its
    // switches with Sync Mixer Links off; its id is returned.
    QString storeASession()
    {
        startSystem();
        workspace->modifySession([](Session& session) {
            session.mixers.push_back(Mixer(QStringLiteral("Stored"), MixerType::KestrowMixer, storedMixerID));
        });
        EXPECT_TRUE(workspace->saveSession());
        AppSettingsModel switches;
        switches.syncMixerLinksWithSources = false;
        workspace->changeGlobalSettings(switches);
        system->store().waitForBackgroundTasks();
        const QString id = workspace->session().id;
        stopSystem();
        return id;
    }

    // A digest of every file in the data folder but the lock, the filler of a
    // full disk and SQLite's shared-memory index (any reader touches it).
    std::map<QString, QByteArray> folderContents() const
    {
        std::map<QString, QByteArray> contents;
        for (const QString& name : QDir(folder.path()).entryList(QDir::Files)) {
            if (name == QLatin1String(DataFolderLock::lockFileName) || name == QLatin1String("filler")
                || name.endsWith(QLatin1String("-shm")))
                continue;
            QFile file(folder.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                contents[name] = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
        }
        return contents;
    }

    bool waiting() const { return !system->hasStarted() && !system->startup().waitReason().isEmpty(); }

    std::optional<StoreWriteLock> otherProgram;
    std::optional<ScratchDisk> disk;   // goes after the system, in TearDown
};

class StoreReadFirstCauseTest : public StoreReadFirstTest, public ::testing::WithParamInterface<Cause> {
protected:
    // Sets the cause up before the first run where it needs a disk of its own.
    bool prepare()
    {
        if (onAFullDisk())
            disk.emplace(ScratchDisk::small(folder.path()));
        return !onAFullDisk() || disk->made();
    }
    bool onAFullDisk() const { return GetParam() == Cause::fullDisk || GetParam() == Cause::fullDiskWithAnEmptyLock; }
    bool begin()
    {
        switch (GetParam()) {
        case Cause::locked:
            otherProgram.emplace(folder);
            return true;
        case Cause::lockedExclusively:
            otherProgram.emplace(folder, StoreWriteLock::Reach::exclusively);
            return otherProgram->held();
        case Cause::fullDiskWithAnEmptyLock:
            if (!QFile(folder.filePath(QLatin1StringView(DataFolderLock::lockFileName))).open(QIODevice::WriteOnly))
                return false;
            [[fallthrough]];
        case Cause::fullDisk:
            disk->fill();
            return true;
        case Cause::folderNotWritable:
            disk.emplace(ScratchDisk::readOnly(folder.path()));
            return disk->made();
        }
        return false;
    }
    void end()
    {
        otherProgram.reset();
        if (onAFullDisk())
            disk->makeRoom();
        else
            disk.reset();
    }
    // What the reason says besides the file or folder it names.
    QString why() const
    {
        switch (GetParam()) {
        case Cause::locked:
        case Cause::lockedExclusively:
            return QStringLiteral("Another program is using");
        case Cause::fullDisk:
            return QStringLiteral("full");
        case Cause::fullDiskWithAnEmptyLock:
            return QStringLiteral("is full");
        case Cause::folderNotWritable:
            return QString();
        }
        return {};
    }
};

// Nothing that acts runs on a store not yet read: with the rig answering,
// nothing is sent to it, no peer link is made (so nothing is published to the
// other copies), no autosave or coordinator exists and nothing is written;
// the reason names the file or folder and the cause. Once the cause goes the
// system starts by itself on the stored session and switches, asks the hub
// for its names, and keeps the user's session the only one stored.
TEST_P(StoreReadFirstCauseTest, NothingRunsUntilTheStoreIsReadAndItStartsOnItsOwnOnceItCan)
{
    if (!prepare())
        GTEST_SKIP() << "no disk can be mounted here";
    const bool firstStart = GetParam() == Cause::folderNotWritable;
    const QString storedID = firstStart ? QString() : storeASession();
    if (!begin())
        GTEST_SKIP() << "no disk can be mounted here";
    startSimulator(SimulatorConfig::standard(HubChannelCount::_32, 2));
    const std::map<QString, QByteArray> before = folderContents();

    SystemSettings settings = timing.settings(folder.path(), port);
    std::atomic<int> peerLinksMade{0};
    settings.makePeerLink = [&](const SessionSource&) -> std::unique_ptr<PeerLink> {
        ++peerLinksMade;
        return nullptr;
    };
    launchSystem(std::move(settings));
    ASSERT_TRUE(waitFor([&] { return waiting(); }, 20s));
    const QString reason = system->startup().waitReason();
    EXPECT_TRUE(reason.contains(QDir::toNativeSeparators(folder.path()))) << reason.toStdString();
    EXPECT_TRUE(reason.contains(why())) << reason.toStdString();
    // The window that shows the reason promises the start once; the reason
    // says the cause in the program's words, SQLite's are for the log.
    EXPECT_FALSE(reason.contains(QStringLiteral("Kestrow keeps trying"))) << reason.toStdString();
    EXPECT_FALSE(reason.contains(QStringLiteral("SQLite"))) << reason.toStdString();
    // A few more of the store's attempts go by.
    EXPECT_FALSE(waitFor([&] { return system->hasStarted() || !simulator->receivedPackets().empty(); }, 1500ms));
    EXPECT_TRUE(simulator->receivedPackets().empty()) << "a datagram went out before the store was read";
    EXPECT_EQ(peerLinksMade.load(), 0);
    EXPECT_FALSE(workspace->isSessionPopulated());
    EXPECT_EQ(folderContents(), before) << "written before the store was read";

    end();
    ASSERT_NO_FATAL_FAILURE(awaitStart());
    EXPECT_EQ(peerLinksMade.load(), 1);
    EXPECT_TRUE(system->startup().waitReason().isEmpty());
    if (!firstStart) {
        EXPECT_EQ(workspace->session().id, storedID);
        ASSERT_NE(workspace->session().mixer(storedMixerID), nullptr);
        EXPECT_EQ(workspace->session().mixer(storedMixerID)->name, QStringLiteral("Stored"));
        ASSERT_TRUE(workspace->globalSettings());
        EXPECT_FALSE(workspace->globalSettings()->syncMixerLinksWithSources);
    }
    ASSERT_TRUE(waitFor([&] { return allMixersHeard(); }));
    EXPECT_TRUE(waitFor([&] { return hubNamesAsked(); })) << "the hub's names wait for nothing more";
    coordinator->applicationWillTerminate();
    const std::vector<Session> stored = storedSessions();
    ASSERT_EQ(stored.size(), 1u) << "a second session stored beside the user's";
    EXPECT_EQ(stored.front().id, firstStart ? workspace->session().id : storedID);
}

INSTANTIATE_TEST_SUITE_P(Store, StoreReadFirstCauseTest,
                         ::testing::Values(Cause::locked, Cause::lockedExclusively, Cause::fullDisk,
                                           Cause::fullDiskWithAnEmptyLock, Cause::folderNotWritable),
                         [](const ::testing::TestParamInfo<Cause>& info) {
                             switch (info.param) {
                             case Cause::locked:
                                 return "Locked";
                             case Cause::lockedExclusively:
                                 return "LockedExclusively";
                             case Cause::fullDisk:
                                 return "OnAFullDisk";
                             case Cause::fullDiskWithAnEmptyLock:
                                 return "OnAFullDiskWithThePowerCutsEmptyLock";
                             case Cause::folderNotWritable:
                                 return "FirstStartInAFolderItCannotWrite";
                             }
                             return "";
                         });

// Quitting while the system waits (a logout's SIGTERM, the Quit button)
// writes nothing: the store keeps what the last run stored, byte for byte,
// and no file is left beside it, whether another program holds it or its disk
// has room for the folder's lock and the store's log but not the log's index.
TEST_F(StoreReadFirstTest, QuittingWhileItWaitsWritesNothing)
{
    disk.emplace(ScratchDisk::small(folder.path()));
    if (!disk->made())
        GTEST_SKIP() << "no disk can be mounted here";
    const QString storedID = storeASession();
    for (const bool nearlyFull : {false, true}) {
        SCOPED_TRACE(nearlyFull ? "a disk nearly full" : "another program holds the store");
        const std::map<QString, QByteArray> before = folderContents();
        if (nearlyFull) {
            disk->fill();
            QFile filler(folder.filePath(QStringLiteral("filler")));
            ASSERT_TRUE(filler.resize(filler.size() - 12288));
        } else {
            otherProgram.emplace(folder);
        }
        launchSystem();
        ASSERT_TRUE(waitFor([&] { return waiting(); }, 20s));
        stopSystem();
        otherProgram.reset();
        disk->makeRoom();
        EXPECT_EQ(folderContents(), before);
    }

    startSystem();
    EXPECT_EQ(workspace->session().id, storedID);
    EXPECT_FALSE(workspace->globalSettings()->syncMixerLinksWithSources);
}

// Another program takes the store between its opening and the first read.
// With a write lock (it opens a connection of its own meanwhile, so only
// writes wait) a first start cannot store its new session, so the system says
// so, tries again and starts once the lock goes, with that one session
// stored; with a session stored it starts on it at once, the lock holding
// nothing but the saves, and stores no other. A hold that keeps readers out
// as well is waited out either way, and the system starts on its own once it
// goes.
class StoreLockedBeforeTheFirstReadTest : public StoreReadFirstTest,
                                          public ::testing::WithParamInterface<StoreWriteLock::Reach> {};

TEST_P(StoreLockedBeforeTheFirstReadTest, LosesNothingAndStartsOnceTheLockGoes)
{
    const bool exclusively = GetParam() == StoreWriteLock::Reach::exclusively;
    for (const bool firstStart : {true, false}) {
        SCOPED_TRACE(firstStart ? "first start" : "session stored");
        const QString storedID = firstStart ? QString() : storeASession();
        launchSystem();
        // Runs after the system's own listener has asked for the read.
        QObject::connect(&system->store(), &SqliteStore::availabilityChanged, &system->store(), [&](bool loaded) {
            if (!loaded)
                return;
            otherProgram.emplace(folder, GetParam());
            EXPECT_TRUE(otherProgram->held());
        });
        if (firstStart || exclusively) {
            ASSERT_TRUE(waitFor([&] { return waiting(); }, 40s));
            EXPECT_TRUE(system->startup().waitReason().contains(QDir::toNativeSeparators(folder.path())));
            EXPECT_FALSE(workspace->isSessionPopulated());
            otherProgram.reset();
        }
        ASSERT_NO_FATAL_FAILURE(awaitStart());
        otherProgram.reset();
        const QString id = workspace->session().id;
        if (!firstStart) {
            EXPECT_EQ(id, storedID);
            ASSERT_NE(workspace->session().mixer(storedMixerID), nullptr);
            EXPECT_FALSE(workspace->globalSettings()->syncMixerLinksWithSources);
        }
        coordinator->applicationWillTerminate();
        const std::vector<Session> stored = storedSessions();
        ASSERT_EQ(stored.size(), 1u) << "a session stored beside the user's";
        EXPECT_EQ(stored.front().id, id);
        stopSystem();
    }
}

INSTANTIATE_TEST_SUITE_P(Store, StoreLockedBeforeTheFirstReadTest,
                         ::testing::Values(StoreWriteLock::Reach::writes, StoreWriteLock::Reach::exclusively),
                         [](const ::testing::TestParamInfo<StoreWriteLock::Reach>& info) {
                             return info.param == StoreWriteLock::Reach::writes ? "WritesHeld" : "ReadersKeptOut";
                         });

} // namespace
} // namespace kestrow::test
