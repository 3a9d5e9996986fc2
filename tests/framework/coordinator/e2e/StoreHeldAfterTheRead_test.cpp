// The store takes no writes after the system has read it (another program
// holds it, its disk is mounted read-only): what the user changes meanwhile
// waits and is stored once the store takes writes again, and the system says
// saves work again only once all of it is.
#include "persistence/DataFolderLock.h"
#include "support/EndedProcess.h"
#include "support/LogFilesLeftBeside.h"
#include "support/LogCapture.h"
#include "support/ScratchDisk.h"
#include "support/StoreBeside.h"
#include "support/StoreWriteLock.h"
#include "support/SystemFixture.h"

#include <QSignalSpy>
#include <QSysInfo>

#include <gtest/gtest.h>

#include <optional>

namespace kestrow::test {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t renamedMixerID = 0x0301;

class StoreHeldAfterTheReadTest : public SystemTest {
protected:
    // What the store file holds now: the switch "Get Channel Names from Hub"
    // and the renamed mixer's name, read beside the system.
    struct Held {
        std::optional<bool> getNamesFromDevices;
        QString mixerName;
    };
    Held held() const
    {
        const std::optional<QVariant> getNames =
            storedValue(folder, QStringLiteral("SELECT getNamesFromDevices FROM AppSettingsModelMO"));
        return {getNames ? std::optional<bool>(getNames->toBool()) : std::nullopt,
                storedMixerName(folder, renamedMixerID)};
    }

    std::optional<ScratchDisk> disk;   // goes after the system, in TearDown

    void renameMixer(const QString& name)
    {
        workspace->modifySession([&](Session& session) {
            if (!session.modifyMixer(renamedMixerID, [&](Mixer& mixer) { mixer.name = name; }))
                session.mixers.push_back(Mixer(name, MixerType::KestrowMixer, renamedMixerID));
        });
    }
};

// "Get Channel Names from Hub" turned off and a mixer renamed while another
// program holds the store's writes: both wait; once the lock goes the switch
// is written by the store itself, and saves are said to work again only when
// the switch and the rename are both stored. The next start has them.
TEST_F(StoreHeldAfterTheReadTest, ASwitchTurnedDuringALockIsStoredBeforeSavesAreSaidToWorkAgain)
{
    // Connected hardware keeps the autosave on, so the rename is saved (and
    // waits) during the lock: without it the session is not saved at all.
    startSimulator(SimulatorConfig::standard(HubChannelCount::_32, 1));
    startSystem();
    renameMixer(QStringLiteral("Before"));
    ASSERT_TRUE(workspace->saveSession());
    ASSERT_TRUE(workspace->globalSettings()->getNamesFromDevices);

    std::optional<StoreWriteLock> otherProgram(std::in_place, folder);
    QSignalSpy writing(&system->store(), &SqliteStore::writingChanged);
    std::optional<Held> heldWhenSaidToWork;
    QObject::connect(&system->store(), &SqliteStore::writingChanged, &system->store(), [&](bool working) {
        if (working && !heldWhenSaidToWork)
            heldWhenSaidToWork = held();
    });
    AppSettingsModel switches = *workspace->globalSettings();
    switches.getNamesFromDevices = false;
    workspace->changeGlobalSettings(switches);
    renameMixer(QStringLiteral("Kick"));
    ASSERT_TRUE(waitFor([&] { return !writing.isEmpty(); }, 30s));
    EXPECT_FALSE(writing.at(0).at(0).toBool());
    ASSERT_TRUE(waitFor([&] { return system->store().waitingWrites().size() == 2; }, 30s))
        << "waiting: " << system->store().waitingWrites().join(QLatin1String(", ")).toStdString();

    otherProgram.reset();
    ASSERT_TRUE(waitFor([&] { return heldWhenSaidToWork.has_value(); }, 40s)) << "never said to work again";
    EXPECT_EQ(heldWhenSaidToWork->getNamesFromDevices, std::optional<bool>(false))
        << "said to work again before the switch was stored";
    EXPECT_EQ(heldWhenSaidToWork->mixerName, QStringLiteral("Kick"))
        << "said to work again before the rename was stored";

    restart();
    EXPECT_FALSE(workspace->globalSettings()->getNamesFromDevices);
    ASSERT_NE(workspace->session().mixer(renamedMixerID), nullptr);
    EXPECT_EQ(workspace->session().mixer(renamedMixerID)->name, QStringLiteral("Kick"));
}

// What lies beside the stored session as the data folder's disk is mounted
// read-only, before the system starts on it.
enum class BesideTheStore {
    emptyLock,          // a power cut: the lock file empty, the store closed
    killedRunsLog,      // a run killed: its lock, and its last save only in the store's log
    readersEmptyLog,    // another program only read the store: an empty log and its index
};

class FolderMountedForWritingAgainTest : public StoreHeldAfterTheReadTest,
                                         public ::testing::WithParamInterface<BesideTheStore> {
protected:
    // Leaves the folder as GetParam() says, over a session with the renamed
    // mixer stored as "Before"; the name the next run reads.
    QString leaveFolder()
    {
        const QString lockFile = folder.filePath(QLatin1StringView(DataFolderLock::lockFileName));
        QFile lock(lockFile);
        switch (GetParam()) {
        case BesideTheStore::emptyLock:
            EXPECT_TRUE(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
            return QStringLiteral("Before");
        case BesideTheStore::killedRunsLog:
            EXPECT_TRUE(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
            lock.write(QByteArray::number(endedProcessId()) + "\nkestrow\n" + QSysInfo::machineHostName().toUtf8()
                       + '\n');
            EXPECT_TRUE(leaveLogFiles(folder.path(), LeftBeside::killedWritersLog,
                                      {QStringLiteral("UPDATE MixerMO SET name = 'Killed run' WHERE id = '%1'")
                                           .arg(renamedMixerID)}));
            return QStringLiteral("Killed run");
        case BesideTheStore::readersEmptyLog:
            EXPECT_TRUE(leaveLogFiles(folder.path(), LeftBeside::readersEmptyLog));
            return QStringLiteral("Before");
        }
        return {};
    }
};

// A data folder on a disk mounted read-only at the start, the store read on
// the main thread and the store's own while it is, mounted for writing again:
// the autosave stores the renames made before and after, saves are said to
// work again, and the folder is held from then on, so a second copy is
// refused. Whatever lay beside the store: a power cut's empty lock, a killed
// run's lock and log (read, not lost), or the empty log a reader left.
TEST_P(FolderMountedForWritingAgainTest, StoresWhatChangedAtTheNextAutosave)
{
    startSystem();
    renameMixer(QStringLiteral("Before"));
    ASSERT_TRUE(workspace->saveSession());
    stopSystem();
    const QString lastStored = leaveFolder();
    ASSERT_FALSE(::testing::Test::HasFailure());
    disk.emplace(ScratchDisk::readOnly(folder.path()));
    if (!disk->made())
        GTEST_SKIP() << "no disk can be mounted here";
    // Connected hardware keeps the autosave on.
    startSimulator(SimulatorConfig::standard(HubChannelCount::_32, 1));
    startSystem();
    ASSERT_NE(workspace->session().mixer(renamedMixerID), nullptr);
    EXPECT_EQ(workspace->session().mixer(renamedMixerID)->name, lastStored);
    SqliteStore& store = system->store();
    const QString session = WrittenAs::session().what;
    renameMixer(QStringLiteral("Mounted read-only"));
    ASSERT_TRUE(waitFor([&] { return store.waitingWrites().contains(session); }, 30s)) << "no autosave failed";
    EXPECT_TRUE(store.writeFailure().contains(QStringLiteral("mounted read-only")))
        << store.writeFailure().toStdString();
    EXPECT_EQ(storedSessions().size(), 1u) << "the store's own thread read it too";

    QSignalSpy writing(&store, &SqliteStore::writingChanged);
    ASSERT_TRUE(disk->makeWritable());
    renameMixer(QStringLiteral("Mounted for writing"));
    // Read by the system itself: a connection of another's in this process
    // would share SQLite's index of the log with it.
    const auto stored = [&] {
        const std::vector<Session> sessions = storedSessions();
        const Mixer* mixer = sessions.empty() ? nullptr : sessions.front().mixer(renamedMixerID);
        return mixer ? mixer->name : QString();
    };
    ASSERT_TRUE(waitFor([&] { return stored() == QStringLiteral("Mounted for writing"); }, 30s))
        << "stored: " << stored().toStdString() << "; " << store.writeFailure().toStdString();
    ASSERT_TRUE(waitFor([&] { return !writing.isEmpty() && writing.last().at(0).toBool(); }, 30s))
        << "never said to work again: " << store.writeFailure().toStdString();
    EXPECT_TRUE(store.waitingWrites().isEmpty());
    try {
        KestrowSystem second(timing.settings(folder.path(), port));
        ADD_FAILURE() << "a second copy started on the folder once it could be written";
    } catch (const DataFolderInUse& refusal) {
        EXPECT_TRUE(refusal.message().contains(QStringLiteral("Another copy"))) << refusal.what();
    }
    stopSystem();
    EXPECT_EQ(held().mixerName, QStringLiteral("Mounted for writing"));
}

INSTANTIATE_TEST_SUITE_P(LeftBesideTheStore, FolderMountedForWritingAgainTest,
                         ::testing::Values(BesideTheStore::emptyLock, BesideTheStore::killedRunsLog,
                                           BesideTheStore::readersEmptyLog),
                         [](const ::testing::TestParamInfo<BesideTheStore>& info) {
                             switch (info.param) {
                             case BesideTheStore::emptyLock:
                                 return "EmptyLockOfAPowerCut";
                             case BesideTheStore::killedRunsLog:
                                 return "KilledRunsLockAndLog";
                             case BesideTheStore::readersEmptyLog:
                                 return "ReadersEmptyLog";
                             }
                             return "";
                         });

// Quitting while another program holds the store's writes: the quit's save
// and a switch turned meanwhile cannot be stored; the system goes without
// waiting out the lock, the log says what it did not store, and the store
// keeps what the last save before the lock stored.
TEST_F(StoreHeldAfterTheReadTest, AQuitDuringALockSaysWhatItDidNotStoreAndKeepsTheLastSave)
{
    startSystem();
    renameMixer(QStringLiteral("Before"));
    ASSERT_TRUE(workspace->saveSession());

    std::optional<StoreWriteLock> otherProgram(std::in_place, folder);
    AppSettingsModel switches = *workspace->globalSettings();
    switches.getNamesFromDevices = false;
    workspace->changeGlobalSettings(switches);
    renameMixer(QStringLiteral("Kick"));
    {
        LogCapture log("kestrow.persistence");
        coordinator->applicationWillTerminate();
        stopSystem();
        EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("Kestrow ends without storing the session's latest "
                                                               "changes and the settings")))
            << log.text().toStdString();
    }
    otherProgram.reset();

    startSystem();
    EXPECT_TRUE(workspace->globalSettings()->getNamesFromDevices);
    ASSERT_NE(workspace->session().mixer(renamedMixerID), nullptr);
    EXPECT_EQ(workspace->session().mixer(renamedMixerID)->name, QStringLiteral("Before"));
}

// A program that would keep even readers out cannot take the store while the
// system has it open (its connections hold it shared), so the saves go on.
TEST_F(StoreHeldAfterTheReadTest, AHoldAgainstReadersCannotBeTakenWhileTheSystemRunsAndSavesGoOn)
{
    startSystem();
    {
        StoreWriteLock otherProgram(folder, StoreWriteLock::Reach::exclusively);
        EXPECT_FALSE(otherProgram.held());
        renameMixer(QStringLiteral("Kick"));
        ASSERT_TRUE(workspace->saveSession());
    }
    EXPECT_EQ(held().mixerName, QStringLiteral("Kick"));
}

} // namespace
} // namespace kestrow::test
