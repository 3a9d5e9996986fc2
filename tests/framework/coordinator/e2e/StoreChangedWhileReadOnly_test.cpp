// A copy runs on a data folder it cannot write while another program changes
// the store there: a newer release, a copy that starts a fresh store in place
// of the one this copy read, a copy that renames what this copy's hardware
// reported. Once the folder is mounted for writing again, this copy takes the
// store as a start would find it, and never hides what the other stored.
#include "persistence/MixRecord.h"
#include "persistence/SessionRecord.h"
#include "persistence/StoreContext.h"
#include "support/HeldStoreThread.h"
#include "support/LogCapture.h"
#include "support/ScratchDisk.h"
#include "support/StoreBeside.h"
#include "support/SystemFixture.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ostream>
#include <tuple>
#include <utility>

namespace kestrow::test {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t mixerRenamedHere = 257;
// Beyond the channels a simulated hub names.
constexpr int channelRenamedElsewhere = 7;
constexpr int channelTheHubNamed = 6;

class StoreChangedWhileReadOnlyTest : public SystemTest {
protected:
    QString storePath() const { return folder.filePath(QStringLiteral("KestrowModel.sqlite")); }

    // The store as this copy finds it: mixer 257, channel 7 named "Old 7".
    void storeTheSession()
    {
        startSystem();
        workspace->modifySession([](Session& session) {
            session.mixers.push_back(Mixer(QStringLiteral("New Mixer"), MixerType::KestrowMixer, mixerRenamedHere));
            session.inputChannels[channelRenamedElsewhere].name = QStringLiteral("Old 7");
        });
        ASSERT_TRUE(workspace->saveSession());
        stopSystem();
    }

    // This copy started on the folder mounted read-only, mixer 257 renamed
    // "A257" by its user, the save refused; false where no disk can be mounted.
    bool startReadOnlyAndRename()
    {
        disk.emplace(ScratchDisk::readOnly(folder.path()));
        if (!disk->made())
            return false;
        startSystem();
        Mixer renamed = *workspace->session().mixer(mixerRenamedHere);
        renamed.name = QStringLiteral("A257");
        coordinator->mixerNameChanged(renamed);
        EXPECT_FALSE(workspace->saveSession());
        return true;
    }

    // Mounts the folder for writing again, and another program does
    // `meanwhile` there before any save of this copy's can take the folder.
    template <typename Meanwhile>
    void makeWritableThen(Meanwhile meanwhile)
    {
        HeldStoreThread held(system->store());
        ASSERT_TRUE(waitFor([&] { return held.running(); }));
        ASSERT_TRUE(disk->makeWritable());
        meanwhile();
    }

    // Another copy on the same folder, on its own port, once it can be
    // written: it reads the store, or starts a fresh one where none is.
    std::unique_ptr<KestrowSystem> startAnother()
    {
        quint16 otherPort = freeUdpPort();
        while (otherPort == port)
            otherPort = freeUdpPort();
        auto other = std::make_unique<KestrowSystem>(timing.settings(folder.path(), otherPort));
        EXPECT_TRUE(waitFor([&] { return other->hasStarted(); }, 40s));
        return other;
    }

    // Another copy on the folder renames input channel `channel` to `name`,
    // stores it and quits.
    void anotherCopyStoresARename(int channel, const QString& name)
    {
        std::unique_ptr<KestrowSystem> other = startAnother();
        ASSERT_TRUE(other);
        other->coordinator().inputChannelUpdated(InputChannel{name, ChannelMode::mono, channel});
        ASSERT_TRUE(storeAll(*other)) << other->store().writeFailure().toStdString();
        quit(other);
    }

    // This copy stores everything, taking the folder over: it holds the
    // other copy's name of `channel`, and its log says `said`.
    void expectTheTakeOverToHold(int channel, const QString& name, const QString& said)
    {
        LogCapture log("kestrow.persistence");
        ASSERT_TRUE(storeAll(*system)) << system->store().writeFailure().toStdString();
        EXPECT_EQ(workspace->session().inputChannels[channel].name, name);
        EXPECT_TRUE(log.contains(QtWarningMsg, said)) << log.text().toStdString();
    }

    // Saves and waits until everything the copy has is stored.
    static bool storeAll(KestrowSystem& copy)
    {
        copy.workspace().saveSession();
        return waitFor([&] { return copy.store().writeFailure().isEmpty() && copy.store().waitingWrites().isEmpty(); },
                       30s);
    }
    static void quit(std::unique_ptr<KestrowSystem>& copy)
    {
        copy->coordinator().applicationWillTerminate();
        copy.reset();
    }

    // Another program moves the store and its log files away.
    void moveTheStoreAway()
    {
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
            if (QFile::exists(storePath() + suffix)) {
                ASSERT_TRUE(
                    QFile::rename(storePath() + suffix, folder.filePath(QStringLiteral("Elsewhere.sqlite")) + suffix));
            }
        }
    }

    // The bytes of the store and of the log beside it.
    QByteArray storeDigest() const
    {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (const QString& path : {storePath(), storePath() + QStringLiteral("-wal")}) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                hash.addData(file.readAll());
            hash.addData(QByteArrayView("|"));
        }
        return hash.result();
    }

    std::optional<ScratchDisk> disk; // goes after the systems, in TearDown
};

// What another program leaves of the store while this copy runs read-only,
// and the words a start would name it with.
struct LeftUnreadable {
    const char* what;
    void (*leave)(const QString& storePath);
    const char* cause;
};

void PrintTo(const LeftUnreadable& left, std::ostream* out)
{
    *out << left.what;
}

void runOnStore(const QString& storePath, std::initializer_list<const char*> statements)
{
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("another program"));
        other.setDatabaseName(storePath);
        ASSERT_TRUE(other.open());
        QSqlQuery query(other);
        for (const char* sql : statements)
            ASSERT_TRUE(query.exec(QLatin1StringView(sql))) << sql << ": " << query.lastError().text().toStdString();
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("another program"));
}

const LeftUnreadable leftUnreadable[] = {
    {"ANewerReleasesSchema",
     [](const QString& storePath) {
         runOnStore(storePath, {"ALTER TABLE MixerMO ADD COLUMN colour INTEGER", "CREATE TABLE ShowMO (id TEXT)",
                                "INSERT INTO ShowMO VALUES ('tonight')", "PRAGMA user_version = 5"});
     },
     "schema version 5 is unknown"},
    {"ADamagedFile",
     [](const QString& storePath) {
         // Every page but the first (the schema's) written over.
         QFile file(storePath);
         ASSERT_TRUE(file.open(QIODevice::ReadWrite));
         const qint64 pageSize = 4096;
         ASSERT_GT(file.size(), pageSize);
         ASSERT_TRUE(file.seek(pageSize));
         file.write(QByteArray(file.size() - pageSize, '\x5a'));
     },
     "database disk image is malformed"},
};

// What comes first once the folder takes writes: the next save, which takes
// the folder over, or the end of a save begun while it could not be written.
enum class FirstOnceWritable { theTakeOver, aSaveBegunBefore };

void PrintTo(FirstOnceWritable first, std::ostream* out)
{
    *out << (first == FirstOnceWritable::theTakeOver ? "the take-over first" : "a save begun before first");
}

class StoreLeftUnreadableTest
    : public StoreChangedWhileReadOnlyTest,
      public ::testing::WithParamInterface<std::tuple<LeftUnreadable, FirstOnceWritable>> { };

// Another program leaves the store unreadable to this release while this
// copy runs read-only: a newer release adds a column and a table and marks it
// schema version 5, or the file is damaged. Once the folder is mounted for
// writing, this copy's saves (and its quit's) are refused with the cause a
// start would name, in the program's words and SQLite's none but the true
// ones, also for a save that began before and fails after, the store's bytes
// are left as they are, and saves are never said to work.
TEST_P(StoreLeftUnreadableTest, TheStoreIsLeftWholeAndTheCauseIsSaid)
{
    const auto& [left, first] = GetParam();
    ASSERT_NO_FATAL_FAILURE(storeTheSession());
    if (!startReadOnlyAndRename())
        GTEST_SKIP() << "no disk can be mounted here";
    SqliteStore& store = system->store();
    HeldStoreThread held(store, first == FirstOnceWritable::aSaveBegunBefore ? HeldStoreThread::Then::savesTheSession
                                                                               : HeldStoreThread::Then::writesNothing);
    ASSERT_TRUE(waitFor([&] { return held.running(); }));
    ASSERT_TRUE(disk->makeWritable());
    ASSERT_FALSE(QFile::exists(storePath() + QStringLiteral("-wal")));
    ASSERT_NO_FATAL_FAILURE(left.leave(storePath()));
    const QByteArray before = storeDigest();

    LogCapture log({"kestrow.persistence", "kestrow.coordinator"});
    const QString cause = QString::fromLatin1(left.cause);
    // The one writing thread ends the held task before it takes the next.
    held.letGo();
    EXPECT_FALSE(workspace->saveSession());
    EXPECT_TRUE(waitFor([&] { return store.writeFailure().contains(cause); }, 30s))
        << store.writeFailure().toStdString();
    EXPECT_TRUE(store.writeFailure().contains(QStringLiteral("leaves it as it is")))
        << store.writeFailure().toStdString();
    EXPECT_TRUE(store.waitingWrites().contains(WrittenAs::session().what));
    coordinator->applicationWillTerminate();
    stopSystem();
    EXPECT_FALSE(log.contains(QtInfoMsg, QStringLiteral("work again"))) << log.text().toStdString();
    EXPECT_FALSE(log.contains(QtInfoMsg, QStringLiteral("can be written now"))) << log.text().toStdString();
    EXPECT_TRUE(log.contains(QtCriticalMsg, cause)) << log.text().toStdString();
    // Neither the store's lines nor the coordinator's, whose save failed.
    for (const QtMsgType type : {QtCriticalMsg, QtWarningMsg}) {
        for (const char* stale : {"attempt to write a readonly database", "not allowed to write"})
            EXPECT_FALSE(log.contains(type, QString::fromLatin1(stale))) << log.text().toStdString();
    }
    EXPECT_EQ(storeDigest(), before) << "the store was written";
}

INSTANTIATE_TEST_SUITE_P(
    ByAnotherProgram, StoreLeftUnreadableTest,
    ::testing::Combine(::testing::ValuesIn(leftUnreadable),
                       ::testing::Values(FirstOnceWritable::theTakeOver, FirstOnceWritable::aSaveBegunBefore)),
    [](const auto& info) {
        return std::string(std::get<LeftUnreadable>(info.param).what)
            + (std::get<FirstOnceWritable>(info.param) == FirstOnceWritable::theTakeOver
                   ? "_TakenOverFirst"
                   : "_ASaveBegunBeforeFailingFirst");
    });

// A newer release's store is still that release's once this copy has quit.
TEST_F(StoreChangedWhileReadOnlyTest, ANewerReleasesTablesAndVersionStay)
{
    ASSERT_NO_FATAL_FAILURE(storeTheSession());
    if (!startReadOnlyAndRename())
        GTEST_SKIP() << "no disk can be mounted here";
    ASSERT_NO_FATAL_FAILURE(makeWritableThen([&] { leftUnreadable[0].leave(storePath()); }));
    EXPECT_FALSE(workspace->saveSession());
    coordinator->applicationWillTerminate();
    stopSystem();
    EXPECT_EQ(storedValue(folder, QStringLiteral("PRAGMA user_version")).value_or(QVariant()).toInt(), 5);
    EXPECT_EQ(storedValue(folder, QStringLiteral("SELECT id FROM ShowMO")).value_or(QVariant()).toString(),
              QStringLiteral("tonight"));
}

// The store this copy read is moved away while it runs read-only, and
// another copy starts a fresh store in the folder, renames channel 7 and
// quits. Once this copy takes the folder, the store holds one session, with
// the other copy's rename and this copy's own, which the next start shows.
TEST_F(StoreChangedWhileReadOnlyTest, AStoreReplacedMeanwhileIsTakenInAndHoldsOneSession)
{
    ASSERT_NO_FATAL_FAILURE(storeTheSession());
    if (!startReadOnlyAndRename())
        GTEST_SKIP() << "no disk can be mounted here";
    ASSERT_NO_FATAL_FAILURE(makeWritableThen([&] {
        ASSERT_NO_FATAL_FAILURE(moveTheStoreAway());
        anotherCopyStoresARename(channelRenamedElsewhere, QStringLiteral("B7"));
    }));

    ASSERT_NO_FATAL_FAILURE(expectTheTakeOverToHold(channelRenamedElsewhere, QStringLiteral("B7"),
                                                    QStringLiteral("the name of input channel 7 \"B7\"")));
    coordinator->applicationWillTerminate();
    stopSystem();
    EXPECT_EQ(storedValue(folder, QStringLiteral("SELECT count(*) FROM SessionMO")).value_or(QVariant()).toInt(), 1);

    startSystem();
    EXPECT_EQ(workspace->session().inputChannels[channelRenamedElsewhere].name, QStringLiteral("B7"));
    ASSERT_NE(workspace->session().mixer(mixerRenamedHere), nullptr);
    EXPECT_EQ(workspace->session().mixer(mixerRenamedHere)->name, QStringLiteral("A257"));
}

// The store this copy read is moved away while it runs read-only and
// nothing takes its place: once the folder takes writes, this copy makes a
// fresh store as a start would and stores its session there.
TEST_F(StoreChangedWhileReadOnlyTest, AStoreMovedAwayIsMadeAfreshWithThisCopysSession)
{
    ASSERT_NO_FATAL_FAILURE(storeTheSession());
    if (!startReadOnlyAndRename())
        GTEST_SKIP() << "no disk can be mounted here";
    ASSERT_NO_FATAL_FAILURE(makeWritableThen([&] { moveTheStoreAway(); }));

    ASSERT_TRUE(storeAll(*system)) << system->store().writeFailure().toStdString();
    coordinator->applicationWillTerminate();
    stopSystem();
    EXPECT_EQ(storedValue(folder, QStringLiteral("SELECT count(*) FROM SessionMO")).value_or(QVariant()).toInt(), 1);
    EXPECT_EQ(storedValue(folder, QStringLiteral("PRAGMA journal_mode")).value_or(QVariant()).toString(),
              QStringLiteral("wal"));
    startSystem();
    ASSERT_NE(workspace->session().mixer(mixerRenamedHere), nullptr);
    EXPECT_EQ(workspace->session().mixer(mixerRenamedHere)->name, QStringLiteral("A257"));
    EXPECT_EQ(workspace->session().inputChannels[channelRenamedElsewhere].name, QStringLiteral("Old 7"));
}

// This copy only heard the hub report channel 6 in its short form, while
// another copy's user renamed it in full and stored that: the take-over
// takes the rename, the hub's report being no change of this copy's user.
TEST_F(StoreChangedWhileReadOnlyTest, TheHubsShortNameGivesWayToAnotherCopysStoredRename)
{
    ASSERT_NO_FATAL_FAILURE(storeTheSession());
    if (!startReadOnlyAndRename())
        GTEST_SKIP() << "no disk can be mounted here";
    coordinator->receivedInputChannelNames(channelTheHubNamed, 1, {QStringLiteral("LONGCHANN")});
    ASSERT_EQ(workspace->session().inputChannels[channelTheHubNamed].name, QStringLiteral("LONGCHANN"));
    ASSERT_NO_FATAL_FAILURE(
        makeWritableThen([&] { anotherCopyStoresARename(channelTheHubNamed, QStringLiteral("LONGCHANNEL6")); }));

    ASSERT_NO_FATAL_FAILURE(
        expectTheTakeOverToHold(channelTheHubNamed, QStringLiteral("LONGCHANNEL6"),
                                QStringLiteral("taken in: the name of input channel 6 \"LONGCHANNEL6\"")));
    restart();
    EXPECT_EQ(workspace->session().inputChannels[channelTheHubNamed].name, QStringLiteral("LONGCHANNEL6"));
    EXPECT_EQ(workspace->session().mixer(mixerRenamedHere)->name, QStringLiteral("A257"));
}

// Another program plants a row spelling mixer 257's id "0257", with other
// versions, brightness and mix, while this copy runs read-only: it is no
// mixer, neither to the take-over nor to the next start, which shows one
// mixer 257, as this copy had it.
TEST_F(StoreChangedWhileReadOnlyTest, ARowUnderAnotherSpellingOfAMixersIdIsNoMixer)
{
    ASSERT_NO_FATAL_FAILURE(storeTheSession());
    if (!startReadOnlyAndRename())
        GTEST_SKIP() << "no disk can be mounted here";
    const Mixer before = *workspace->session().mixer(mixerRenamedHere);
    ASSERT_NO_FATAL_FAILURE(makeWritableThen([&] {
        runOnStore(
            storePath(),
            {"INSERT INTO MixerMO (session, id, name, connection, \"group\", mixerType, lastResponseTime, "
             "brightnessLevel, lockouts, firmware, bootloaderFirmware, touched) SELECT session, '0257', 'Planted', "
             "connection, \"group\", mixerType, lastResponseTime, 99, lockouts, X'0901', X'0901', touched FROM MixerMO "
             "WHERE id = '257'",
             "INSERT INTO MixMO (session, mixer, identifier, auxVolume, intercomVolume, links, masterVolume) SELECT "
             "session, '0257', identifier, auxVolume, intercomVolume, links, 0.25 FROM MixMO WHERE mixer = '257'",
             "INSERT INTO MixerChannelMO (session, mix, position, identifier, pan, sourceID, sourceKind, volume, "
             "width) SELECT session, '0257', position, identifier, pan, sourceID, sourceKind, 0.5, width FROM "
             "MixerChannelMO WHERE mix = '257'"});
    }));

    ASSERT_TRUE(storeAll(*system)) << system->store().writeFailure().toStdString();
    const auto expectAsBefore = [&](const Session& session) {
        EXPECT_EQ(std::count_if(session.mixers.begin(), session.mixers.end(),
                                [](const Mixer& mixer) { return mixer.id == mixerRenamedHere; }),
                  1);
        const Mixer* held = session.mixer(mixerRenamedHere);
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(held->name, QStringLiteral("A257"));
        EXPECT_EQ(held->firmware, before.firmware);
        EXPECT_EQ(held->brightnessLevel, before.brightnessLevel);
        EXPECT_EQ(MixRecord::fingerprint(held->mix), MixRecord::fingerprint(before.mix));
    };
    expectAsBefore(workspace->session());
    restart();
    expectAsBefore(workspace->session());
}

} // namespace
} // namespace kestrow::test
