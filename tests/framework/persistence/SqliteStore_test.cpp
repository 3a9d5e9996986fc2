/*
 * Drives the store through its life on real files: creating and migrating the database, replacing
 * one that cannot be read, and waiting out locks, full disks, read-only mounts and linked log
 * files. Tests mostly set the folder up first, often with a plain second connection or a mounted
 * scratch disk, then open a store and follow it through its tasks, its signals and its log.
 * Background tasks run on the store's own thread and foreground tasks on the main thread, so
 * results cross threads and are waited for. What ended up in the file is mostly read back over a
 * separate connection.
 */
#include "persistence/SqliteStore.h"
#include "persistence/StoreContext.h"
#include "persistence/StoreLogFiles.h"
#include "persistence/StoreProblem.h"

#include "StoreTestSupport.h"
#include "support/LogFilesLeftBeside.h"
#include "support/ScratchDisk.h"
#include "support/StoreWriteLock.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <latch>
#include <numeric>
#include <thread>
#include <set>

using namespace kestrow;
using kestrow::test::LogCapture;
using kestrow::test::RawStore;
using kestrow::test::ScratchDisk;
using kestrow::test::waitFor;

namespace {

// Gives each test a folder of its own. The stores are locals of the test bodies, so they are
// closed before the fixture removes the folder.
class StoreFolder : public ::testing::Test {
protected:
    QString storePath() const { return folder_.filePath(QStringLiteral("KestrowModel.sqlite")); }
    // Matches the moved database files alone: a log moved along ends in .sqlite-wal and is not
    // counted, so a size of 1 means one store was moved aside.
    QStringList unreadableFiles() const
    {
        return QDir(folder_.path()).entryList({QStringLiteral("KestrowModel-unreadable-*.sqlite")}, QDir::Files);
    }
    void writeFile(const QByteArray& bytes)
    {
        QFile file(storePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A file that is missing or cannot be opened reads as empty, so a caller cannot tell it from
    // an empty one. IsMovedAsideLoggedAndReplaced relies on that to skip the log check for cases
    // that leave no log.
    QByteArray readFile(const QString& path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir folder_;
};

// Runs `task` on the store in the background and waits for it.
template <typename Task>
void inBackground(SqliteStore& store, Task task)
{
    std::atomic<bool> done{false};
    store.performBackgroundTask([&](StoreContext& context) {
        task(context);
        done = true;
    });
    // A fatal assertion returns from the function it stands in, so a wait that times out ends this
    // helper and marks the test failed, while the caller goes on with its next line.
    ASSERT_TRUE(waitFor([&] { return done.load(); }));
}

TEST_F(StoreFolder, FreshStoreIsTheLatestVersionInWalModeWithEveryTable)
{
    {
        SqliteStore store(folder_.path());
        EXPECT_TRUE(store.isStoreLoaded());
        EXPECT_EQ(store.storePath(), storePath());
    }
    RawStore raw(storePath());
    // The version counts the migration steps, as the tests with an added step show, so a new step
    // in StoreSchema::migrations() means a new number here.
    EXPECT_EQ(raw.value(QStringLiteral("PRAGMA user_version")).toInt(), 4);
    // WAL mode is recorded in the file itself, so a connection that did not ask for it still
    // reports it.
    EXPECT_EQ(raw.value(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    QStringList tables;
    for (const QVariant& name :
         raw.column(QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name")))
        tables << name.toString();
    // SQLite sorts by bytes here, with capitals ahead of small letters: MixMO comes before
    // MixerChannelMO because M sorts before e.
    EXPECT_EQ(tables, QStringList({"AppSettingsModelMO", "EditStampMO", "HubMO", "InputChannelMO", "MixMO", "MixerChannelMO",
                                   "MixerMO", "SessionHubs", "SessionMO", "SubmixMO"}));
    EXPECT_TRUE(raw.column(QStringLiteral("PRAGMA foreign_key_check")).isEmpty());
}

TEST_F(StoreFolder, ForeignKeysHoldAndCascade)
{
    SqliteStore store(folder_.path());
    // SQLite checks foreign keys only on connections that have it switched on. The refused insert
    // below shows that the store's connection has.
    inBackground(store, [](StoreContext& context) {
        context.beginWriting();
        // A mix of a mixer that is not stored is refused.
        context.execute(QStringLiteral("INSERT INTO MixMO (mixer, auxVolume, intercomVolume, links, masterVolume) "
                                       "VALUES (?, 0, 0, 0, 0)"),
                        {QStringLiteral("7")});
        // A failed statement shows in execute as a null result; the reason is handed over by
        // commit, which also ends the transaction so that the next one can begin.
        EXPECT_TRUE(context.commit().has_value());

        context.beginWriting();
        context.execute(QStringLiteral("INSERT INTO MixerMO (id, brightnessLevel, connection, \"group\", "
                                       "lastResponseTime, lockouts, mixerType) VALUES (?, 0, 1, 0, 0, 0, 0)"),
                        {QStringLiteral("7")});
        context.execute(QStringLiteral("INSERT INTO MixMO (mixer, auxVolume, intercomVolume, links, masterVolume) "
                                       "VALUES (?, 0, 0, 0, 0)"),
                        {QStringLiteral("7")});
        // The mix was stored with mixer 7 in place, and no statement deletes it by name: it takes
        // the cascade from this one to bring the count below from 1 to 0.
        context.execute(QStringLiteral("DELETE FROM MixerMO WHERE id = ?"), {QStringLiteral("7")});
        EXPECT_FALSE(context.commit().has_value());
    });
    RawStore raw(storePath());
    EXPECT_EQ(raw.value(QStringLiteral("SELECT count(*) FROM MixMO")).toInt(), 0);
}

TEST_F(StoreFolder, FailedStatementRollsBackTheWholeTransaction)
{
    SqliteStore store(folder_.path());
    inBackground(store, [](StoreContext& context) {
        // Three inserts in one transaction: 'a' is accepted, the second 'a' breaks the key, and
        // 'b' is not tried. Commit gives the failure of the second insert, and none of the rows
        // remains, so the file ends up with 'c' alone.
        context.beginWriting();
        context.execute(QStringLiteral("INSERT INTO SessionMO (id, saveOrder) VALUES (?, 1)"), {QStringLiteral("a")});
        EXPECT_EQ(context.execute(QStringLiteral("INSERT INTO SessionMO (id, saveOrder) VALUES (?, 1)"),
                                  {QStringLiteral("a")}),
                  nullptr);
        // Skipped: the transaction is already lost.
        EXPECT_EQ(context.execute(QStringLiteral("INSERT INTO SessionMO (id, saveOrder) VALUES (?, 2)"),
                                  {QStringLiteral("b")}),
                  nullptr);
        const std::optional<StoreFailure> failure = context.commit();
        ASSERT_TRUE(failure.has_value());
        EXPECT_TRUE(failure->description.contains(QStringLiteral("UNIQUE"))) << failure->description.toStdString();

        // The context goes on with the next transaction.
        context.beginWriting();
        context.execute(QStringLiteral("INSERT INTO SessionMO (id, saveOrder) VALUES (?, 3)"), {QStringLiteral("c")});
        EXPECT_FALSE(context.commit().has_value());
    });
    RawStore raw(storePath());
    EXPECT_EQ(raw.column(QStringLiteral("SELECT id FROM SessionMO")), QVariantList({QStringLiteral("c")}));
}

TEST_F(StoreFolder, SecondSchemaVersionMigratesAStoreOfTheFirst)
{
    {
        // The store is first made with the present steps and given a row, then closed, so the next
        // opening finds an older version with data in it.
        SqliteStore store(folder_.path());
        inBackground(store, [](StoreContext& context) {
            context.beginWriting();
            context.execute(QStringLiteral("INSERT INTO SubmixMO (id, name, slots, timeBuilt) VALUES (?, ?, ?, 0)"),
                            {QStringLiteral("4660"), QStringLiteral("Drums"), QByteArray("[]")});
            EXPECT_FALSE(context.commit().has_value());
        });
    }

    std::vector<SchemaMigration> migrations = StoreSchema::migrations();
    // A new step goes at the end, because a store goes on from the version it has reached: one
    // that has run the first four runs just the fifth.
    migrations.push_back([](StoreContext& context) {
        context.execute(QStringLiteral("ALTER TABLE SubmixMO ADD COLUMN colour TEXT"));
        context.execute(QStringLiteral("UPDATE SubmixMO SET colour = ?"), {QStringLiteral("red")});
    });
    LogCapture log("kestrow.persistence");
    {
        SqliteStore store(folder_.path(), migrations);
        EXPECT_TRUE(store.isStoreLoaded());
    }
    EXPECT_TRUE(log.contains(QtInfoMsg, QStringLiteral("schema version %1").arg(migrations.size())));
    RawStore raw(storePath());
    EXPECT_EQ(raw.value(QStringLiteral("PRAGMA user_version")).toInt(), static_cast<int>(migrations.size()));
    // Drums is the row from before the step and red the value the step wrote, so the one string
    // shows that old data was kept and that both statements of the step ran.
    EXPECT_EQ(raw.value(QStringLiteral("SELECT name || '/' || colour FROM SubmixMO")).toString(),
              QStringLiteral("Drums/red"));
    EXPECT_TRUE(unreadableFiles().isEmpty());
}

TEST_F(StoreFolder, NewStoreRunsEveryStepInOrder)
{
    std::vector<SchemaMigration> migrations = StoreSchema::migrations();
    migrations.push_back([](StoreContext& context) {
        context.execute(QStringLiteral("ALTER TABLE SubmixMO ADD COLUMN colour TEXT"));
    });
    { SqliteStore store(folder_.path(), migrations); }
    RawStore raw(storePath());
    // A store that stamped a new file with the latest version without running the last step would
    // pass this check and fail the one for the column.
    EXPECT_EQ(raw.value(QStringLiteral("PRAGMA user_version")).toInt(), static_cast<int>(migrations.size()));
    EXPECT_EQ(raw.column(QStringLiteral("SELECT name FROM pragma_table_info('SubmixMO') WHERE name = 'colour'")).size(),
              1);
}

// One file the store cannot use and the steps it is opened with. Cases that name no steps get the
// program's own; a case overrides them to open a file as an older or a newer program would.
struct UnreadableCase {
    const char* name;
    // Makes the file in the folder; gets the folder's store path.
    std::function<void(const QString&)> make;
    std::vector<SchemaMigration> migrations = StoreSchema::migrations();
};

class UnreadableStore : public StoreFolder, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableStore, IsMovedAsideLoggedAndReplaced)
{
    // Runs before the store under test exists. Makers that need a real store open one themselves
    // and close it again, so the store under test finds the file as on a new start.
    GetParam().make(storePath());
    const QByteArray original = readFile(storePath());
    const QByteArray originalLog = readFile(storePath() + QStringLiteral("-wal"));
    // A fatal assertion in a maker ends the maker but not this test; this stops a case whose file
    // was not made.
    ASSERT_FALSE(original.isEmpty());

    LogCapture log("kestrow.persistence");
    SqliteStore store(folder_.path(), GetParam().migrations);
    // Attached after the constructor has returned and still expected to get the signal, so the
    // store may not send it from within the constructor.
    QSignalSpy told(&store, &SqliteStore::movedAside);
    EXPECT_TRUE(store.isStoreLoaded());

    const QStringList movedAside = unreadableFiles();
    ASSERT_EQ(movedAside.size(), 1);
    const QString movedPath = QDir(folder_.path()).filePath(movedAside.first());
    // Byte for byte: the store may not have written to the file it gave up, not even to fold a log
    // into it.
    EXPECT_EQ(readFile(movedPath), original) << "nothing is lost, nothing is merged into it";
    if (!originalLog.isEmpty()) {
        EXPECT_EQ(readFile(movedPath + QStringLiteral("-wal")), originalLog) << "the log goes with its file";
    }
    EXPECT_TRUE(log.contains(QtWarningMsg, movedAside.first()));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("started a fresh store")));
    // The user is told once, with where the old file is.
    ASSERT_TRUE(waitFor([&] { return told.size() == 1; }));
    const QString notice = told.at(0).at(0).toString();
    EXPECT_TRUE(notice.contains(QStringLiteral("could not be read"))) << notice.toStdString();
    EXPECT_TRUE(notice.contains(QDir::toNativeSeparators(movedPath))) << notice.toStdString();

    // The fresh store takes writes.
    bool saved = false;
    inBackground(store, [&](StoreContext& context) {
        context.beginWriting();
        context.execute(QStringLiteral("INSERT INTO SessionMO (id, saveOrder) VALUES (?, 1)"), {QStringLiteral("s")});
        saved = !context.commit().has_value();
    });
    EXPECT_TRUE(saved);
    EXPECT_EQ(told.size(), 1);
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Each case becomes a test of its own with the case's name as suffix, so the names must differ and
// hold just ASCII letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Store, UnreadableStore,
    ::testing::Values(
        UnreadableCase{"NotADatabase",
                       [](const QString& path) { writeBytes(path, QByteArray(8192, 'x')); }},
        UnreadableCase{"DamagedPages",
                       [](const QString& path) {
                           { SqliteStore store(QFileInfo(path).path()); }
                           {
                               RawStore raw(path);
                               // Leaving WAL mode folds the log into the file and deletes it, so
                               // that the damage below hits the one place where the pages are
                               // kept.
                               raw.run(QStringLiteral("PRAGMA journal_mode = DELETE"));
                           }
                           QFile file(path);
                           ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                           // Page 1, the first 4096 bytes, stays whole, and so does the version in
                           // its header: the store cannot tell the damage from the header and has
                           // to look further. Beyond it byte 4096 becomes 0, byte 4097 becomes 7
                           // and so on.
                           QByteArray bytes = file.readAll();
                           // Scribble over every page but the header page.
                           for (qsizetype i = 4096; i < bytes.size(); ++i)
                               bytes[i] = static_cast<char>(i * 7);
                           // Reading left the position at the end; without going back the damaged
                           // bytes would be added behind the sound ones.
                           file.seek(0);
                           file.write(bytes);
                       }},
        UnreadableCase{"AnotherProgramsDatabase",
                       [](const QString& path) {
                           RawStore raw(path);
                           // The version of this file is 0, as in a new empty one. The table in it
                           // is what shows that the file is already in use.
                           raw.run(QStringLiteral("CREATE TABLE notes (text TEXT)"));
                       }},
        UnreadableCase{"AnotherProgramsDatabaseWithAVersion",
                       [](const QString& path) {
                           RawStore raw(path);
                           raw.run(QStringLiteral("CREATE TABLE notes (text TEXT)"));
                           // A version of 1 looks like an early version of the store's own, so the
                           // number alone must not lead to migrating this file.
                           raw.run(QStringLiteral("PRAGMA user_version = 1"));
                       }},
        UnreadableCase{"OursWithATableGone",
                       [](const QString& path) {
                           { SqliteStore store(QFileInfo(path).path()); }
                           RawStore raw(path);
                           // The version still says that the schema is complete, so the store must
                           // look at the tables themselves.
                           raw.run(QStringLiteral("DROP TABLE SessionHubs"));
                       }},
        UnreadableCase{"OursWithTheSameNamesWithoutTypesOrKeys",
                       [](const QString& path) {
                           { SqliteStore store(QFileInfo(path).path()); }
                           RawStore raw(path);
                           raw.run(QStringLiteral("INSERT INTO MixerMO (session, id, brightnessLevel, connection, "
                                                  "\"group\", lastResponseTime, lockouts, mixerType, name) "
                                                  "VALUES ('', '7', 1, 1, 0, 0, 0, 1, 'Drums')"));
                           // The same tables and columns, their types and keys gone.
                           raw.run(QStringLiteral("CREATE TABLE Loose AS SELECT * FROM MixerMO"));
                           // CREATE TABLE AS SELECT takes over column names and rows but no
                           // primary key, defaults or references. The detour through Loose is
                           // needed because the old table has to go before its name can be used
                           // again.
                           raw.run(QStringLiteral("DROP TABLE MixerMO"));
                           raw.run(QStringLiteral("CREATE TABLE MixerMO AS SELECT * FROM Loose"));
                           raw.run(QStringLiteral("DROP TABLE Loose"));
                       }},
        UnreadableCase{"OursWithAColumnOfAnotherType",
                       [](const QString& path) {
                           { SqliteStore store(QFileInfo(path).path()); }
                           RawStore raw(path);
                           // SQLite has no statement to change a column's type in place, so the
                           // column is dropped and added again under its old name with another
                           // type.
                           raw.run(QStringLiteral("ALTER TABLE HubMO DROP COLUMN temperature"));
                           raw.run(QStringLiteral("ALTER TABLE HubMO ADD COLUMN temperature TEXT"));
                       }},
        UnreadableCase{"OursWithTheLogOfAnotherDatabase",
                       [](const QString& path) {
                           { SqliteStore store(QFileInfo(path).path()); }
                           {
                               RawStore raw(path);
                               raw.run(QStringLiteral("INSERT INTO SessionMO (id, saveOrder) VALUES ('mine', 1)"));
                           }
                           // Another database's log, left beside ours with our name.
                           const QString other = QFileInfo(path).path() + QStringLiteral("/other.db");
                           RawStore raw(other);
                           raw.run(QStringLiteral("PRAGMA journal_mode = WAL"));
                           raw.run(QStringLiteral("CREATE TABLE notes (text TEXT)"));
                           raw.run(QStringLiteral("INSERT INTO notes VALUES ('not yours')"));
                           // Copied while `raw` is still open, since closing it would fold the log
                           // into other.db and delete it. SQLite matches a log to its file by name
                           // alone, so these pages would be laid over the store's own.
                           ASSERT_TRUE(QFile::copy(other + QStringLiteral("-wal"), path + QStringLiteral("-wal")));
                       }},
        UnreadableCase{"NewerSchemaVersion",
                       [](const QString& path) {
                           RawStore raw(path);
                           raw.run(QStringLiteral("CREATE TABLE future (x)"));
                           // 99 is beyond the steps this program knows. Steps lead forward only,
                           // so the file cannot be brought to this program's schema and is kept as
                           // it is.
                           raw.run(QStringLiteral("PRAGMA user_version = 99"));
                       }},
        // The release before this one, opening what this one wrote: the file
        // is kept whole beside its fresh store, as for any newer schema.
        UnreadableCase{"StoreOfTheNextReleaseOpenedByTheOneBefore",
                       [](const QString& path) {
                           { SqliteStore store(QFileInfo(path).path()); }
                           RawStore raw(path);
                           raw.run(QStringLiteral("INSERT INTO MixerMO (id, name, \"group\", brightnessLevel, "
                                                  "connection, lastResponseTime, lockouts, mixerType, touched) "
                                                  "VALUES ('7', 'New Mixer', 0, 255, 0, 0, 0, 0, 1)"));
                       },
                       [] {
                           // Keeps the first two steps as the older program's whole schema. The
                           // file above is at version 4, so that program finds it two steps ahead
                           // of what it knows.
                           const std::vector<SchemaMigration> steps = StoreSchema::migrations();
                           return std::vector<SchemaMigration>(steps.begin(), steps.begin() + 2);
                       }()},
        UnreadableCase{"MigrationThatCannotApply",
                       [](const QString& path) {
                           { SqliteStore store(QFileInfo(path).path()); }
                           // Two rows share the name Vocals, so the unique index of the added step
                           // cannot be built. The fresh store that takes over has no rows, and
                           // there the same step goes through.
                           RawStore raw(path);
                           for (const char* id : {"1", "2"})
                               raw.run(QStringLiteral("INSERT INTO SubmixMO (id, name, slots, timeBuilt) "
                                                      "VALUES (?, 'Vocals', '[]', 0)"),
                                       {QString::fromLatin1(id)});
                       },
                       [] {
                           // Fine on an empty store, impossible on the one above.
                           std::vector<SchemaMigration> migrations = StoreSchema::migrations();
                           migrations.push_back([](StoreContext& context) {
                               context.execute(QStringLiteral("CREATE UNIQUE INDEX SubmixNames ON SubmixMO(name)"));
                           });
                           return migrations;
                       }()}),
    [](const ::testing::TestParamInfo<UnreadableCase>& info) { return std::string(info.param.name); });

TEST_F(StoreFolder, FolderThatCannotBeMadeLeavesTheStoreUnavailable)
{
    // A plain file stands where the path needs a folder, so the store's folder cannot be made by
    // any user, root included.
    writeBytes(folder_.filePath(QStringLiteral("file")), "x");
    SqliteStore store(folder_.filePath(QStringLiteral("file/store")));
    EXPECT_FALSE(store.isStoreLoaded());

    std::optional<StoreFailure> failure;
    // The task still runs without a store: nothing is read, and commit gives the reason. Callers
    // therefore need one way of handling failure, not a second one for a store that did not load.
    inBackground(store, [&](StoreContext& context) {
        context.beginReading();
        failure = context.commit();
    });
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->description.contains(QStringLiteral("folder")));
}

// SQLite reports a disk too full for the store's log files as an I/O error:
// the user is told the disk is full, and the store loads once there is room.
TEST_F(StoreFolder, AFullDiskAtStartIsToldAsFullAndTheStoreLoadsOnceThereIsRoom)
{
    // Made before the store so that it outlives it, and before the file is created so that the
    // file lies on the small disk. Where mounting is not permitted the test is skipped, not
    // failed.
    ScratchDisk disk = ScratchDisk::small(folder_.path());
    if (!disk.made())
        GTEST_SKIP() << "no disk can be mounted here";
    { SqliteStore created(folder_.path()); }
    // The database file is already there and sound; what no longer fits is the log beside it,
    // which a WAL store needs even to be opened.
    disk.fill();

    SqliteStore store(folder_.path());
    QSignalSpy availability(&store, &SqliteStore::availabilityChanged);
    ASSERT_TRUE(waitFor([&] { return availability.size() == 1; }));
    EXPECT_FALSE(availability.at(0).at(0).toBool());
    const QString reason = availability.at(0).at(1).toString();
    EXPECT_TRUE(reason.contains(QStringLiteral("is full"))) << reason.toStdString();
    EXPECT_FALSE(reason.contains(QStringLiteral("disk reported an error"))) << reason.toStdString();

    disk.makeRoom();
    // No call is made to load again: the store tries by itself, and 20 seconds leave room for the
    // pause between its attempts.
    ASSERT_TRUE(waitFor([&] { return availability.size() == 2; }, std::chrono::seconds(20)));
    EXPECT_TRUE(availability.at(1).at(0).toBool());
    EXPECT_TRUE(unreadableFiles().isEmpty());
}

// Writes refused by a read-only mount blame the mount, not the account.
TEST_F(StoreFolder, WritesToAStoreOnAReadOnlyMountAreToldAsTheMounts)
{
    { SqliteStore created(folder_.path()); }
    // The store's file has to be there already, as nothing can be created through the mount.
    ScratchDisk disk = ScratchDisk::readOnly(folder_.path());
    if (!disk.made())
        GTEST_SKIP() << "no disk can be mounted here";

    SqliteStore store(folder_.path());
    ASSERT_TRUE(store.isStoreLoaded());
    // Loading works and it is the first write that meets the mount, so the trouble is told by
    // writingChanged and not as an unavailable store.
    QSignalSpy writing(&store, &SqliteStore::writingChanged);
    inBackground(store, [](StoreContext& context) {
        context.beginWriting();
        context.execute(QStringLiteral("INSERT INTO SessionMO (id, saveOrder) VALUES ('s', 1)"));
        EXPECT_TRUE(context.commit().has_value());
    });
    ASSERT_TRUE(waitFor([&] { return writing.size() == 1; }));
    const QString reason = writing.at(0).at(1).toString();
    EXPECT_TRUE(reason.contains(QStringLiteral("read-only"))) << reason.toStdString();
    EXPECT_FALSE(reason.contains(QStringLiteral("account"))) << reason.toStdString();
}

// A store loaded from a read-only mount takes writes once the disk is mounted
// for writing again, and each write that fails names the cause that holds as
// it fails: the mount, then another program's lock, then none.
TEST_F(StoreFolder, AStoreLoadedReadOnlyIsWrittenOnceItsDiskTakesWritesAndEachFailureNamesItsCause)
{
    { SqliteStore created(folder_.path()); }
    ScratchDisk disk = ScratchDisk::readOnly(folder_.path());
    if (!disk.made())
        GTEST_SKIP() << "no disk can be mounted here";
    // The third argument bounds how long a task waits for another program's lock. At 100
    // milliseconds the locked save below fails quickly.
    SqliteStore store(folder_.path(), StoreSchema::migrations(), std::chrono::milliseconds(100));
    ASSERT_TRUE(store.isStoreLoaded());
    QSignalSpy writing(&store, &SqliteStore::writingChanged);
    const QString session = QStringLiteral("the session");
    // Does one save and gives the reason last told, empty if writing works. Events are run after
    // the tasks have ended, because the signal reaches the spy on the main thread.
    const auto save = [&](const QString& id) {
        // With byItsOwner the store does not repeat a failed write, so 'a' and 'b' are gone for
        // good and 'c' is the one row expected at the end.
        store.performWrite(session, StoreStack::Rewrite::byItsOwner, [id](StoreContext& context) {
            context.beginWriting();
            context.execute(QStringLiteral("INSERT OR REPLACE INTO SessionMO (id, saveOrder) VALUES (?, 1)"), {id});
            context.commit();
        });
        store.waitForBackgroundTasks();
        QCoreApplication::processEvents();
        return writing.isEmpty() ? QString() : writing.last().at(1).toString();
    };

    const QString readOnly = save(QStringLiteral("a"));
    EXPECT_TRUE(readOnly.contains(QStringLiteral("mounted read-only"))) << readOnly.toStdString();

    ASSERT_TRUE(disk.makeWritable());
    {
        test::StoreWriteLock otherProgram(folder_);
        ASSERT_TRUE(otherProgram.held());
        const QString locked = save(QStringLiteral("b"));
        EXPECT_TRUE(locked.startsWith(QStringLiteral("Another program is using"))) << locked.toStdString();
    }
    EXPECT_EQ(save(QStringLiteral("c")), QString());
    ASSERT_FALSE(writing.isEmpty());
    EXPECT_TRUE(writing.last().at(0).toBool()) << "never said to work again";
    EXPECT_TRUE(store.waitingWrites().isEmpty());
    RawStore raw(storePath());
    EXPECT_EQ(raw.column(QStringLiteral("SELECT id FROM SessionMO")), QVariantList({QStringLiteral("c")}));
}

// The ids of the stored sessions, in order, as one task reads them; none
// with `failure` set when the read fails.
QStringList storedSessionIds(StoreContext& context, std::optional<StoreFailure>& failure)
{
    QStringList ids;
    context.beginReading();
    // A statement that fails gives null here; the reason comes out of commit, which is called on
    // both paths to end the transaction.
    if (QSqlQuery* query = context.execute(QStringLiteral("SELECT id FROM SessionMO ORDER BY id"))) {
        while (query->next())
            ids << query->value(0).toString();
    }
    failure = context.commit();
    // Ids read before a failure are dropped, so a caller cannot mistake part of the list for the
    // whole.
    return failure ? QStringList() : ids;
}

// The same read on the main thread or on the store's own, waited for; the
// failure's description when it fails.
QStringList readSessionIds(SqliteStore& store, bool onMainThread)
{
    struct Read {
        QStringList ids;
        std::optional<StoreFailure> failure;
        std::atomic<bool> done{false};
    };
    // Shared with the task, which may still run after the wait below has given up.
    const auto read = std::make_shared<Read>();
    const auto task = [read](StoreContext& context) {
        read->ids = storedSessionIds(context, read->failure);
        // Set last: the waiting thread looks at the ids and the failure only after it has seen
        // this flag.
        read->done = true;
    };
    if (onMainThread)
        store.performForegroundTask(task);
    else
        store.performBackgroundTask(task);
    if (!waitFor([&] { return read->done.load(); }, std::chrono::seconds(60)))
        return {QStringLiteral("never read")};
    return read->failure ? QStringList{read->failure->description} : read->ids;
}

std::string ids(const QStringList& read)
{
    return read.join(QLatin1String(", ")).toStdString();
}

// Hands over a write of the session `id` and returns its failure once it ran.
std::optional<StoreFailure> writeSession(SqliteStore& store, const QString& id)
{
    // The result lives as long as the task does. It is read once waitForBackgroundTasks has
    // returned, so no lock is needed.
    const auto failure = std::make_shared<std::optional<StoreFailure>>();
    store.performWrite(QStringLiteral("the session"), StoreStack::Rewrite::byItsOwner, [failure, id](StoreContext& context) {
        context.beginWriting();
        context.execute(QStringLiteral("INSERT OR REPLACE INTO SessionMO (id, saveOrder) VALUES (?, 1)"), {id});
        *failure = context.commit();
    });
    store.waitForBackgroundTasks();
    QCoreApplication::processEvents();
    return *failure;
}

// What lies beside a store as its disk is mounted read-only.
enum class LeftBesideTheStore {
    nothing,          // the last copy closed it
    killedWritersLog, // a writer was killed with the session 'killed' only in the log
    readersEmptyLog,  // a program that only read it left an empty log and its index
};

// A store whose folder holds the session 'before' and what `left` says.
void leaveStore(const QString& folder, LeftBesideTheStore left)
{
    {
        // Closed at the end of the block, so the file holds 'before' and no log of this store's is
        // in the way of the one left next.
        SqliteStore created(folder);
        ASSERT_FALSE(writeSession(created, QStringLiteral("before")).has_value());
    }
    if (left == LeftBesideTheStore::killedWritersLog) {
        ASSERT_TRUE(test::leaveLogFiles(folder, test::LeftBeside::killedWritersLog,
                                        {QStringLiteral("INSERT INTO SessionMO (id, saveOrder) VALUES ('killed', 1)")}));
    } else if (left == LeftBesideTheStore::readersEmptyLog) {
        ASSERT_TRUE(test::leaveLogFiles(folder, test::LeftBeside::readersEmptyLog));
    }
}

// A store read on the main thread and on the store's own thread while its
// disk is mounted read-only takes writes on both once the disk is mounted for
// writing again, whatever lay beside it: nothing, a killed writer's log (read
// too), or the empty log a program that only read it left.
TEST_F(StoreFolder, AStoreReadOnBothThreadsFromAReadOnlyMountTakesWritesOnceItsDiskDoesWhateverLayBesideIt)
{
    const struct {
        const char* what;
        LeftBesideTheStore left;
        QStringList stored;
    } cases[] = {
        {"closed cleanly", LeftBesideTheStore::nothing, {"before"}},
        {"a killed writer's log", LeftBesideTheStore::killedWritersLog, {"before", "killed"}},
        {"a reader's empty log", LeftBesideTheStore::readersEmptyLog, {"before"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        ASSERT_NO_FATAL_FAILURE(leaveStore(folder.path(), c.left));
        ScratchDisk disk = ScratchDisk::readOnly(folder.path());
        if (!disk.made())
            GTEST_SKIP() << "no disk can be mounted here";
        SqliteStore store(folder.path(), StoreSchema::migrations(), std::chrono::milliseconds(100));
        ASSERT_TRUE(store.isStoreLoaded());
        // Both reads are done while the mount is read-only, so that each thread has used the file
        // in that state before the disk changes.
        for (const bool onMainThread : {true, false})
            EXPECT_EQ(ids(readSessionIds(store, onMainThread)), ids(c.stored)) << "main thread " << onMainThread;
        // Handed over for its owner to repeat, so it must not turn up later: the lists checked
        // below have no 'refused' in them.
        EXPECT_TRUE(writeSession(store, QStringLiteral("refused")).has_value());

        ASSERT_TRUE(disk.makeWritable());
        const std::optional<StoreFailure> failure = writeSession(store, QStringLiteral("written"));
        EXPECT_FALSE(failure.has_value()) << failure->description.toStdString() << "; "
                                          << store.writeFailure().toStdString();
        EXPECT_TRUE(store.writeFailure().isEmpty()) << store.writeFailure().toStdString();
        EXPECT_TRUE(store.waitingWrites().isEmpty());
        // The read sorts by id and 'written' comes after 'before' and 'killed', so adding it at
        // the end gives the expected order. The killed writer's case ends as before, killed,
        // written.
        for (const bool onMainThread : {true, false})
            EXPECT_EQ(ids(readSessionIds(store, onMainThread)), ids(c.stored + QStringList{"written"}))
                << "main thread " << onMainThread;
        const std::optional<StoreFailure> again = writeSession(store, QStringLiteral("written again"));
        EXPECT_FALSE(again.has_value()) << again->description.toStdString();
    }
}

// A killed writer's log whose index is gone (removed, or lost to a power
// cut) cannot be read in a folder mounted read-only: rather than give the
// store as it was before the log's changes, which the saves would store over
// them once the folder takes writes, the store waits, saying why, and loads
// with them once the disk is mounted for writing.
TEST_F(StoreFolder, ALogWithoutItsIndexOnAReadOnlyMountKeepsTheStoreWaitingUntilItCanBeReadWhole)
{
    ASSERT_NO_FATAL_FAILURE(leaveStore(folder_.path(), LeftBesideTheStore::killedWritersLog));
    // SQLite finds its way in the log through this index and would have to make it anew, which
    // takes write access to the folder.
    ASSERT_TRUE(QFile::remove(storePath() + QStringLiteral("-shm")));
    ScratchDisk disk = ScratchDisk::readOnly(folder_.path());
    if (!disk.made())
        GTEST_SKIP() << "no disk can be mounted here";
    SqliteStore store(folder_.path(), StoreSchema::migrations(), std::chrono::milliseconds(100));
    QSignalSpy availability(&store, &SqliteStore::availabilityChanged);
    ASSERT_TRUE(waitFor([&] { return !availability.isEmpty(); }, std::chrono::seconds(30)));
    ASSERT_FALSE(availability.at(0).at(0).toBool()) << "read without the log's changes: "
                                                    << ids(readSessionIds(store, true));
    const QString reason = availability.at(0).at(1).toString();
    EXPECT_TRUE(reason.contains(storePath() + QStringLiteral("-wal beside it"))) << reason.toStdString();
    EXPECT_TRUE(reason.contains(QStringLiteral("Mount its disk for writing"))) << reason.toStdString();

    ASSERT_TRUE(disk.makeWritable());
    // Nothing here asks the store to try again after the mount has changed; the second signal has
    // to come from its own attempts.
    ASSERT_TRUE(waitFor([&] { return availability.size() == 2; }, std::chrono::seconds(60)));
    EXPECT_TRUE(availability.at(1).at(0).toBool());
    EXPECT_EQ(ids(readSessionIds(store, true)), "before, killed");
}

// The disk is mounted for writing again while the main thread reads: the
// write handed over meanwhile lands once that read has ended, and the read
// goes on undisturbed, seeing what it saw.
TEST_F(StoreFolder, AWriteOnceTheDiskTakesWritesWaitsForTheReadUnderwayOnTheMainThread)
{
    ASSERT_NO_FATAL_FAILURE(leaveStore(folder_.path(), LeftBesideTheStore::killedWritersLog));
    ScratchDisk disk = ScratchDisk::readOnly(folder_.path());
    if (!disk.made())
        GTEST_SKIP() << "no disk can be mounted here";
    SqliteStore store(folder_.path(), StoreSchema::migrations(), std::chrono::milliseconds(100));
    ASSERT_TRUE(store.isStoreLoaded());
    // Uses the file on the store's own thread while the mount is still read-only, so that this
    // thread has to change over to writing later, during the read.
    ASSERT_EQ(ids(readSessionIds(store, false)), "before, killed");
    ASSERT_TRUE(disk.makeWritable());

    LogCapture log("kestrow.persistence");
    struct Seen {
        QStringList first, second;
        std::optional<StoreFailure> readFailure, writeFailure;
        std::atomic<bool> read{false}, written{false};
    };
    const auto seen = std::make_shared<Seen>();
    // The main thread stays inside this task until the read has ended, with the write handed over
    // from within it. The two selects belong to one transaction and must give the same ids
    // whatever the other thread does in between.
    store.performForegroundTask([&store, &log, seen](StoreContext& context) {
        context.beginReading();
        if (QSqlQuery* query = context.execute(QStringLiteral("SELECT id FROM SessionMO ORDER BY id"))) {
            while (query->next())
                seen->first << query->value(0).toString();
        }
        store.performBackgroundTask([seen](StoreContext& writing) {
            writing.beginWriting();
            writing.execute(QStringLiteral("INSERT INTO SessionMO (id, saveOrder) VALUES ('written', 1)"));
            seen->writeFailure = writing.commit();
            seen->written = true;
        });
        // The store's thread turns to writing while this read is under way.
        const QDeadlineTimer bound(std::chrono::seconds(60));
        // Ends in one of three ways: the store's thread logs that it can write, the write has
        // already landed, or 60 seconds are over. The thread yields but runs no events, as the
        // read must stay open.
        while (!log.contains(QtInfoMsg, QStringLiteral("can be written now")) && !seen->written && !bound.hasExpired())
            std::this_thread::yield();
        if (QSqlQuery* query = context.execute(QStringLiteral("SELECT id FROM SessionMO ORDER BY id"))) {
            while (query->next())
                seen->second << query->value(0).toString();
        }
        seen->readFailure = context.commit();
        seen->read = true;
    });
    // Both flags are needed: the read ends first and the write may land only after it.
    ASSERT_TRUE(waitFor([&] { return seen->read && seen->written; }, std::chrono::seconds(60)));
    EXPECT_FALSE(seen->readFailure.has_value()) << seen->readFailure->description.toStdString();
    EXPECT_EQ(ids(seen->first), "before, killed");
    EXPECT_EQ(ids(seen->second), ids(seen->first)) << "the read saw the write land under it";
    EXPECT_FALSE(seen->writeFailure.has_value()) << seen->writeFailure->description.toStdString();
    EXPECT_EQ(ids(readSessionIds(store, true)), "before, killed, written");
}

// Reads on both threads, writes, and reads that hand over writes as they run,
// in a random order with the disk mounted for writing again at a random
// point: no read fails, every write handed over after that point lands, and
// saves are said to work at the end, over seeds.
TEST_F(StoreFolder, ReadsAndWritesAroundTheMountForWritingOverSeedsLoseNothing)
{
    const LeftBesideTheStore leftAll[] = {LeftBesideTheStore::nothing, LeftBesideTheStore::killedWritersLog,
                                          LeftBesideTheStore::readersEmptyLog};
    // std::mt19937 gives the same numbers for a seed on every platform, so a failing seed repeats
    // the same order of steps, though not the same timing between the threads.
    for (const unsigned seed : {3u, 17u, 256u, 4099u, 65'537u, 1'000'003u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        QTemporaryDir folder;
        ASSERT_NO_FATAL_FAILURE(leaveStore(folder.path(), leftAll[random() % 3]));
        ScratchDisk disk = ScratchDisk::readOnly(folder.path());
        if (!disk.made())
            GTEST_SKIP() << "no disk can be mounted here";
        SqliteStore store(folder.path(), StoreSchema::migrations(), std::chrono::milliseconds(100));
        ASSERT_TRUE(store.isStoreLoaded());

        struct Outcomes {
            std::mutex lock;
            int tasksLeft = 0;                      // guarded by lock
            QStringList readFailures;               // guarded by lock
            std::map<QString, bool> writtenAfter;   // guarded by lock: landed, by id handed over once writable
        };
        const auto outcomes = std::make_shared<Outcomes>();
        const auto write = [&store, outcomes](const QString& id, bool afterTheMount) {
            {
                // Counted before the task is handed over: counted inside it, the wait below could
                // see 0 while tasks were still queued.
                std::lock_guard lock(outcomes->lock);
                ++outcomes->tasksLeft;
            }
            // byItsOwner also keeps the count right: a write that the store repeated by itself
            // would count down twice.
            store.performWrite(QStringLiteral("the session"), StoreStack::Rewrite::byItsOwner,
                               [outcomes, id, afterTheMount](StoreContext& context) {
                                   context.beginWriting();
                                   context.execute(QStringLiteral("INSERT OR REPLACE INTO SessionMO (id, saveOrder) "
                                                                  "VALUES (?, 1)"),
                                                   {id});
                                   // The commit is done before the lock is taken, so a write that
                                   // waits for the file does not hold up the others' bookkeeping.
                                   const bool landed = !context.commit();
                                   std::lock_guard lock(outcomes->lock);
                                   // Writes from before the mount changed may fail or land,
                                   // depending on timing, so nothing is asked of them.
                                   if (afterTheMount)
                                       outcomes->writtenAfter[id] = landed;
                                   --outcomes->tasksLeft;
                               });
        };
        const auto read = [&store, outcomes, write](bool onMainThread, std::optional<QString> writeAs,
                                                     bool afterTheMount) {
            {
                std::lock_guard lock(outcomes->lock);
                ++outcomes->tasksLeft;
            }
            const auto task = [outcomes, writeAs, afterTheMount, write](StoreContext& context) {
                std::optional<StoreFailure> failure;
                context.beginReading();
                context.execute(QStringLiteral("SELECT count(*) FROM SessionMO"));
                // The write is counted in before this read counts itself out, so the count cannot
                // touch 0 between them.
                if (writeAs)
                    write(*writeAs, afterTheMount);
                // Runs in the same transaction as the first select, with the write perhaps already
                // handed over: the read must survive the store's turn to writing.
                context.execute(QStringLiteral("SELECT id FROM SessionMO"));
                failure = context.commit();
                std::lock_guard lock(outcomes->lock);
                if (failure)
                    outcomes->readFailures << failure->description;
                --outcomes->tasksLeft;
            };
            if (onMainThread)
                store.performForegroundTask(task);
            else
                store.performBackgroundTask(task);
        };

        const int steps = 40;
        // Between 5 and 29, so the change comes within the 40 steps for every seed, with at least
        // 5 steps before it and 11 from it on.
        const int mountedAt = 5 + static_cast<int>(random() % 25);
        bool mounted = false;
        for (int step = 0; step < steps; ++step) {
            if (step == mountedAt) {
                ASSERT_TRUE(disk.makeWritable());
                mounted = true;
            }
            const QString id = QStringLiteral("s%1").arg(step);
            // The fifth outcome runs events, which lets the foreground tasks queued so far run
            // between the other steps instead of all at the end.
            switch (random() % 5) {
            case 0:
                read(true, std::nullopt, mounted);
                break;
            case 1:
                read(false, std::nullopt, mounted);
                break;
            case 2:
                write(id, mounted);
                break;
            case 3:
                read(true, id, mounted);
                break;
            default:
                QCoreApplication::processEvents();
                break;
            }
        }
        // Makes sure that at least one write follows the change of the mount, whatever the seed
        // drew.
        write(QStringLiteral("last"), true);
        ASSERT_TRUE(waitFor([&] {
            std::lock_guard lock(outcomes->lock);
            return outcomes->tasksLeft == 0;
        }, std::chrono::seconds(120)));
        QCoreApplication::processEvents();

        // No task of this round is left to ask for this lock, so it can be held while
        // readSessionIds waits for its own task, which does not touch the outcomes.
        std::lock_guard lock(outcomes->lock);
        EXPECT_TRUE(outcomes->readFailures.isEmpty()) << outcomes->readFailures.join(QLatin1String("; ")).toStdString();
        QStringList lost;
        for (const auto& [id, landed] : outcomes->writtenAfter) {
            if (!landed)
                lost << id;
        }
        EXPECT_TRUE(lost.isEmpty()) << "not written: " << lost.join(QLatin1String(", ")).toStdString() << "; "
                                    << store.writeFailure().toStdString();
        EXPECT_TRUE(store.waitingWrites().isEmpty());
        const QStringList stored = readSessionIds(store, false);
        for (const auto& [id, landed] : outcomes->writtenAfter)
            EXPECT_TRUE(stored.contains(id)) << id.toStdString() << " is not in the store";
    }
}

// A log file beside the store that is a symbolic link, which SQLite opens no
// log file through: the store waits saying so, with the link, and nothing in
// the folder is touched; once the file it points to is put in its place (or a
// link to nothing is deleted) the store loads, with what that log holds.
TEST_F(StoreFolder, ALogFileThatIsASymbolicLinkIsToldAsSuchTouchedNotAndTheStoreLoadsOnceItGoes)
{
    struct Case {
        const char* what;
        const char* link;   // its name beside the store
        const char* target; // in the folder "elsewhere"; none: it points nowhere
        bool killedWritersLog;
    };
    const Case cases[] = {
        {"a log linked to nothing", "-wal", nullptr, false},
        {"a log linked to an empty file", "-wal", "empty", false},
        {"a killed writer's log, moved and linked", "-wal", "KestrowModel.sqlite-wal", true},
        {"an index linked to nothing", "-shm", nullptr, false},
        {"an index linked to a file", "-shm", "index", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("KestrowModel.sqlite"));
        ASSERT_NO_FATAL_FAILURE(
            leaveStore(folder.path(), c.killedWritersLog ? LeftBesideTheStore::killedWritersLog
                                                         : LeftBesideTheStore::nothing));
        const QDir elsewhere(folder.filePath(QStringLiteral("elsewhere")));
        ASSERT_TRUE(QDir().mkpath(elsewhere.path()));
        const QString link = path + QLatin1StringView(c.link);
        // For a null target the name is one that is not created, which leaves the link pointing at
        // nothing.
        const QString target = elsewhere.filePath(QLatin1StringView(c.target ? c.target : "nothing"));
        if (c.killedWritersLog) {
            // `link` is still the real log at this point; it is moved away here and replaced by a
            // link of the same name.
            ASSERT_TRUE(QFile::rename(link, target));
        } else if (c.target) {
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        ASSERT_TRUE(QFile::link(target, link));
        // Lists both folders with the name, link target and size of each entry. QDir::System is
        // needed to include links that point nowhere; without it their removal would go unseen.
        const auto folderNow = [&] {
            QStringList entries;
            for (const QDir& dir : {QDir(folder.path()), elsewhere}) {
                for (const QFileInfo& entry :
                     dir.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
                    entries << QStringLiteral("%1 %2 %3")
                                   .arg(entry.fileName(), entry.symLinkTarget(), QString::number(entry.size()));
            }
            return ids(entries);
        };
        const std::string before = folderNow();

        {
            // Closed before the folder is listed again, so the comparison also covers what the
            // store does as it goes away.
            SqliteStore store(folder.path(), StoreSchema::migrations(), std::chrono::milliseconds(100));
            QSignalSpy availability(&store, &SqliteStore::availabilityChanged);
            ASSERT_TRUE(waitFor([&] { return !availability.isEmpty(); }, std::chrono::seconds(30)));
            ASSERT_FALSE(availability.at(0).at(0).toBool()) << "loaded through the link";
            const QString reason = availability.at(0).at(1).toString();
            EXPECT_TRUE(reason.contains(QStringLiteral("%1 beside it is a symbolic link").arg(link)))
                << reason.toStdString();
            EXPECT_TRUE(reason.contains(path)) << reason.toStdString();
        }
        EXPECT_EQ(folderNow(), before) << "the folder was touched";

        // Deletes the link, not the file it points to, which is then moved into its place.
        QFile::remove(link);
        if (c.target) {
            ASSERT_TRUE(QFile::rename(target, link));
        }
        SqliteStore store(folder.path(), StoreSchema::migrations(), std::chrono::milliseconds(100));
        ASSERT_TRUE(store.isStoreLoaded()) << store.unavailableReason().toStdString();
        EXPECT_EQ(ids(readSessionIds(store, false)), c.killedWritersLog ? "before, killed" : "before");
    }
}

TEST_F(StoreFolder, TasksRunOnTheirThreadsAndSeeEachOthersCommits)
{
    SqliteStore store(folder_.path());
    QThread* const mainThread = QCoreApplication::instance()->thread();

    std::atomic<bool> foregroundRan{false};
    QThread* foregroundThread = nullptr;
    int sessionsSeen = -1;
    // Waited for before the foreground task is handed over, so the count of 1 has to come from a
    // commit made on the other thread.
    inBackground(store, [&](StoreContext& context) {
        EXPECT_NE(QThread::currentThread(), mainThread);
        context.beginWriting();
        context.execute(QStringLiteral("INSERT INTO SessionMO (id, saveOrder) VALUES (?, 1)"), {QStringLiteral("s")});
        EXPECT_FALSE(context.commit().has_value());
    });
    store.performForegroundTask([&](StoreContext& context) {
        foregroundThread = QThread::currentThread();
        context.beginReading();
        QSqlQuery* query = context.execute(QStringLiteral("SELECT count(*) FROM SessionMO"));
        if (query && query->next())
            sessionsSeen = query->value(0).toInt();
        context.commit();
        foregroundRan = true;
    });
    // Holds without a race: the task needs the main thread, which is still busy here.
    EXPECT_FALSE(foregroundRan) << "a foreground task runs later, not within the call";
    ASSERT_TRUE(waitFor([&] { return foregroundRan.load(); }));
    EXPECT_EQ(foregroundThread, mainThread);
    EXPECT_EQ(sessionsSeen, 1);
}

// Writes land in the order they were asked: the last one asked is the one
// the file keeps, as a deletion asked after a save must be.
TEST_F(StoreFolder, WritersAllCommitInTheOrderAsked)
{
    SqliteStore store(folder_.path());
    constexpr int writers = 64;
    std::atomic<int> committed{0};
    std::atomic<int> finished{0};
    std::mutex orderLock;
    std::vector<int> order;
    for (int i = 0; i < writers; ++i) {
        // `i` is captured by value because the loop may have moved on by the time a task runs; the
        // rest is shared by all the tasks.
        store.performBackgroundTask([&, i](StoreContext& context) {
            context.beginWriting();
            // All the tasks write the same row, so the last commit wins: after writers 0 to 63 the
            // row must say 63.
            context.execute(QStringLiteral("INSERT OR REPLACE INTO SessionMO (id, saveOrder) VALUES ('s', ?)"), {i});
            committed += !context.commit().has_value();
            {
                std::lock_guard lock(orderLock);
                order.push_back(i);
            }
            // Counted after the push, so once the count is 64 the vector is complete and can be
            // read without the lock.
            ++finished;
        });
    }
    ASSERT_TRUE(waitFor([&] { return finished.load() == writers; }));
    EXPECT_EQ(committed.load(), writers);
    std::vector<int> asked(writers);
    std::iota(asked.begin(), asked.end(), 0);
    EXPECT_EQ(order, asked);
    RawStore raw(storePath());
    EXPECT_EQ(raw.value(QStringLiteral("SELECT saveOrder FROM SessionMO WHERE id = 's'")).toInt(), writers - 1);
}

// Two copies of the program starting on one folder at the same moment.
std::pair<std::unique_ptr<SqliteStore>, std::unique_ptr<SqliteStore>>
openTogether(const QString& folder, const std::vector<SchemaMigration>& migrations)
{
    std::unique_ptr<SqliteStore> first;
    std::unique_ptr<SqliteStore> second;
    // Neither constructor starts before both threads have arrived at the latch, which brings the
    // two openings close together.
    std::latch start(2);
    std::thread other([&] {
        start.arrive_and_wait();
        second = std::make_unique<SqliteStore>(folder, migrations);
    });
    start.arrive_and_wait();
    first = std::make_unique<SqliteStore>(folder, migrations);
    other.join();
    return {std::move(first), std::move(second)};
}

TEST_F(StoreFolder, CopiesCreatingOrMigratingOneStoreAtOnceBothLoadItAndLoseNothing)
{
    std::vector<SchemaMigration> secondVersion = StoreSchema::migrations();
    secondVersion.push_back([](StoreContext& context) {
        context.execute(QStringLiteral("ALTER TABLE SubmixMO ADD COLUMN colour TEXT"));
    });
    // The openings can meet differently on each round, so one round would prove little. The folder
    // of a round does not exist yet, which puts the making of the folder into the race as well.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const QString folder = folder_.filePath(QString::number(round));
        {
            auto [first, second] = openTogether(folder, StoreSchema::migrations());
            // One may find the other migrating and try again after a pause.
            ASSERT_TRUE(waitFor([&] { return first->isStoreLoaded() && second->isStoreLoaded(); }));
            // Written through the second copy, to show that it works on the same file as the first
            // and not on one moved aside.
            inBackground(*second, [](StoreContext& context) {
                context.beginWriting();
                context.execute(QStringLiteral("INSERT INTO SessionMO (id, saveOrder) VALUES ('kept', 1)"));
                EXPECT_FALSE(context.commit().has_value());
            });
        }
        {
            // Both copies of the first block are closed by now, so these two find a complete store
            // one step behind and compete to run that step.
            auto [first, second] = openTogether(folder, secondVersion);
            EXPECT_TRUE(waitFor([&] { return first->isStoreLoaded() && second->isStoreLoaded(); }));
        }
        EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("KestrowModel-unreadable-*")}).isEmpty());
        RawStore raw(QDir(folder).filePath(QStringLiteral("KestrowModel.sqlite")));
        // The added step may take effect once only: a second ALTER TABLE for the same column would
        // fail.
        EXPECT_EQ(raw.value(QStringLiteral("PRAGMA user_version")).toInt(), static_cast<int>(secondVersion.size()));
        EXPECT_EQ(raw.column(QStringLiteral("SELECT id FROM SessionMO")), QVariantList{QStringLiteral("kept")});
    }
}

TEST_F(StoreFolder, StoreLockedByAnotherProgramAtStartLoadsOnceTheLockGoes)
{
    { SqliteStore created(folder_.path()); }
    RawStore other(storePath());
    // Takes the write lock at once, without a change to the file, and holds it until the COMMIT
    // below.
    other.run(QStringLiteral("BEGIN IMMEDIATE"));
    SqliteStore store(folder_.path(), StoreSchema::migrations(), std::chrono::milliseconds(50));
    QSignalSpy availability(&store, &SqliteStore::availabilityChanged);
    EXPECT_FALSE(store.isStoreLoaded());
    ASSERT_TRUE(waitFor([&] { return availability.size() == 1; }));
    EXPECT_EQ(availability.at(0).at(0).toBool(), false);
    EXPECT_FALSE(availability.at(0).at(1).toString().isEmpty()) << "the reason is told";
    other.run(QStringLiteral("COMMIT"));

    ASSERT_TRUE(waitFor([&] { return availability.size() == 2; })) << "tried again until it loads";
    EXPECT_EQ(availability.at(1).at(0).toBool(), true);
    EXPECT_TRUE(store.isStoreLoaded());
    // Starts out as a failure, so a task that did not run cannot pass for a successful write.
    std::optional<StoreFailure> failure = StoreFailure{};
    inBackground(store, [&](StoreContext& context) {
        context.beginWriting();
        context.execute(QStringLiteral("INSERT INTO SessionMO (id, saveOrder) VALUES ('s', 1)"));
        failure = context.commit();
    });
    EXPECT_FALSE(failure.has_value()) << failure->description.toStdString();
    EXPECT_TRUE(store.isStoreLoaded());
    // A locked file is a sound one, so it must not be moved aside as one that cannot be read.
    EXPECT_TRUE(unreadableFiles().isEmpty());
}

TEST_F(StoreFolder, LockedStoreHoldsNeitherTheThreadThatOpensItNorEachTask)
{
    { SqliteStore created(folder_.path()); }
    RawStore other(storePath());
    other.run(QStringLiteral("BEGIN IMMEDIATE"));

    // Long against the bounds checked below: one wait for the lock would take 3000 milliseconds,
    // while the opening, and later three tasks together, must stay under 1500.
    const std::chrono::milliseconds busyTimeout(3000);
    QElapsedTimer clock;
    clock.start();
    SqliteStore store(folder_.path(), StoreSchema::migrations(), busyTimeout);
    EXPECT_LT(clock.elapsed(), busyTimeout.count() / 2) << "the store opens on a thread of its own";
    std::atomic<bool> foregroundRan{false};
    store.performForegroundTask([&](StoreContext&) { foregroundRan = true; });
    ASSERT_FALSE(store.isStoreLoaded());

    // Each task fails at once with the reason while the store is retried behind it.
    clock.restart();
    for (int task = 0; task < 3; ++task) {
        std::optional<StoreFailure> failure;
        inBackground(store, [&](StoreContext& context) {
            context.beginReading();
            failure = context.commit();
        });
        ASSERT_TRUE(failure.has_value());
    }
    EXPECT_LT(clock.elapsed(), busyTimeout.count() / 2);
    EXPECT_TRUE(waitFor([&] { return foregroundRan.load(); })) << "a foreground task waits without blocking";
    other.run(QStringLiteral("COMMIT"));
    EXPECT_TRUE(waitFor([&] { return store.isStoreLoaded(); }, std::chrono::seconds(20)));
}

// The end of the program while another program holds the store's writes:
// once the bound has passed nothing waits for the lock any more, however long
// a save would, and the log says what was not stored.
TEST_F(StoreFolder, TheEndGivesUpWaitingForALockAndSaysWhatWasNotStored)
{
    // A busy timeout of ten minutes: if finish waited for it, the test would hang instead of going
    // on soon after the bound of 100 milliseconds.
    SqliteStore store(folder_.path(), StoreSchema::migrations(), std::chrono::minutes(10));
    ASSERT_TRUE(store.isStoreLoaded());
    test::StoreWriteLock otherProgram(folder_);
    for (const auto& [what, rewrite] : {std::pair{QStringLiteral("the settings"), StoreStack::Rewrite::byTheStore},
                                        std::pair{QStringLiteral("the session"), StoreStack::Rewrite::byItsOwner}}) {
        store.performWrite(what, rewrite, [](StoreContext& context) {
            context.beginWriting();
            context.execute(QStringLiteral("INSERT INTO SessionMO (id, saveOrder) VALUES ('lost', 1)"));
            context.commit();
        });
    }
    LogCapture log("kestrow.persistence");
    // The names come back sorted, not in the order they were handed over, and both kinds of write
    // are in the list, the one the store would repeat and the one its owner would.
    EXPECT_EQ(store.finish(std::chrono::milliseconds(100)),
              (QStringList{QStringLiteral("the session"), QStringLiteral("the settings")}));
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("Kestrow ends without storing the session and the settings")))
        << log.text().toStdString();
}

// Another program holding the store when it is opened (its writes, or even
// its readers) is told at once, however long a task would wait for a lock,
// and the store loads once the hold goes.
TEST_F(StoreFolder, AStoreHeldAtTheStartIsToldAtOnceAndLoadsOnceTheHoldGoes)
{
    { SqliteStore created(folder_.path()); }
    for (const auto reach : {test::StoreWriteLock::Reach::writes, test::StoreWriteLock::Reach::exclusively}) {
        SCOPED_TRACE(reach == test::StoreWriteLock::Reach::writes ? "writes held" : "readers kept out");
        // Held in an optional so that reset() can release the lock in the middle of the test, with
        // the store still open.
        std::optional<test::StoreWriteLock> otherProgram(std::in_place, folder_, reach);
        ASSERT_TRUE(otherProgram->held());
        SqliteStore store(folder_.path(), StoreSchema::migrations(), std::chrono::minutes(10));
        QSignalSpy availability(&store, &SqliteStore::availabilityChanged);
        // 30 seconds against a timeout of ten minutes: the signal can come in time only if the
        // first attempt does not use that timeout.
        ASSERT_TRUE(waitFor([&] { return availability.size() == 1; }, std::chrono::seconds(30)))
            << "the first attempt waited as long as a task would";
        EXPECT_FALSE(availability.at(0).at(0).toBool());
        EXPECT_TRUE(availability.at(0).at(1).toString().startsWith(QStringLiteral("Another program is using")))
            << availability.at(0).at(1).toString().toStdString();
        otherProgram.reset();
        ASSERT_TRUE(waitFor([&] { return availability.size() == 2; }, std::chrono::seconds(30)));
        EXPECT_TRUE(availability.at(1).at(0).toBool());
    }
}

// Quitting while the store cannot be read leaves the folder as it was: no log
// file of the store's is left beside it, whether another program holds it or
// its disk has room for the log but not for its index.
TEST_F(StoreFolder, AStoreNeverReadLeavesTheFolderAsItWas)
{
    ScratchDisk disk = ScratchDisk::small(folder_.path());
    if (!disk.made())
        GTEST_SKIP() << "no disk can be mounted here";
    { SqliteStore created(folder_.path()); }
    const auto files = [&] { return QDir(folder_.path()).entryList(QDir::Files, QDir::Name); };
    const QStringList before = files();
    enum class Cause { writesHeld, readersKeptOut, nearlyFullDisk };
    for (const Cause cause : {Cause::writesHeld, Cause::readersKeptOut, Cause::nearlyFullDisk}) {
        SCOPED_TRACE(static_cast<int>(cause));
        std::optional<test::StoreWriteLock> otherProgram;
        if (cause == Cause::nearlyFullDisk) {
            disk.fill();
            // Gives back 8192 bytes of the full disk. That lets the log be started, but SQLite
            // makes its index 32768 bytes at the least, so the opening fails between the two
            // files.
            QFile filler(folder_.filePath(QStringLiteral("filler")));
            ASSERT_TRUE(filler.resize(filler.size() - 8192));
        } else {
            otherProgram.emplace(folder_, cause == Cause::writesHeld ? test::StoreWriteLock::Reach::writes
                                                                     : test::StoreWriteLock::Reach::exclusively);
            ASSERT_TRUE(otherProgram->held());
        }
        {
            // The store is destroyed while the cause still holds, so its tidying up has to work
            // with the disk nearly full or the file held.
            SqliteStore store(folder_.path(), StoreSchema::migrations(), std::chrono::minutes(10));
            QSignalSpy availability(&store, &SqliteStore::availabilityChanged);
            ASSERT_TRUE(waitFor([&] { return availability.size() == 1; }, std::chrono::seconds(30)));
            ASSERT_FALSE(availability.at(0).at(0).toBool());
        }
        // Runs for each cause; resetting an empty optional does nothing. The other program's own
        // log files have to be gone before the folder is compared.
        otherProgram.reset();
        disk.makeRoom();
        EXPECT_EQ(files(), before);
    }
}

// The log files another program made as it opened the store stay while it
// has the store open, though the log is empty and they were not there before.
TEST_F(StoreFolder, LogFilesAnotherProgramUsesAreLeftAlone)
{
    { SqliteStore created(folder_.path()); }
    // Made while no log files lie beside the store. By that alone the other program's files would
    // count as made since and be removed, which is why their use has to be noticed too.
    const StoreLogFiles before(storePath());
    {
        test::StoreWriteLock otherProgram(folder_);
        ASSERT_TRUE(otherProgram.held());
        ASSERT_TRUE(QFileInfo::exists(storePath() + QStringLiteral("-wal")));
        before.removeMadeSince();
        EXPECT_TRUE(QFileInfo::exists(storePath() + QStringLiteral("-wal")));
        EXPECT_TRUE(QFileInfo::exists(storePath() + QStringLiteral("-shm")));
    }
    RawStore raw(storePath());
    EXPECT_EQ(raw.value(QStringLiteral("PRAGMA quick_check")).toString(), QStringLiteral("ok"));
}

// Another program keeps readers out from after the store loaded until after
// the first tasks on each thread ran (their connections open while it holds
// the file): once it lets go, reads and writes work on both threads.
TEST_F(StoreFolder, AStoreHeldExclusivelyBeforeItsFirstTasksIsUsedOnceTheHoldGoes)
{
    SqliteStore store(folder_.path(), StoreSchema::migrations(), std::chrono::milliseconds(100));
    ASSERT_TRUE(store.isStoreLoaded());
    const auto readInForeground = [&] {
        // The outer optional says whether the task has run and the inner one whether it failed: no
        // outer value means not yet, an outer value without an inner one means success.
        std::optional<std::optional<StoreFailure>> outcome;
        store.performForegroundTask([&](StoreContext& context) {
            context.beginReading();
            context.execute(QStringLiteral("SELECT count(*) FROM SessionMO"));
            outcome = context.commit();
        });
        EXPECT_TRUE(waitFor([&] { return outcome.has_value(); }));
        // A task that did not run is turned into a failure, so the checks below cannot take it for
        // success.
        return outcome.value_or(StoreFailure{QStringLiteral("never ran")});
    };
    const auto writeInBackground = [&] {
        std::optional<StoreFailure> failure;
        inBackground(store, [&](StoreContext& context) {
            context.beginWriting();
            context.execute(QStringLiteral("INSERT OR REPLACE INTO SessionMO (id, saveOrder) VALUES ('s', 1)"));
            failure = context.commit();
        });
        return failure;
    };
    {
        test::StoreWriteLock otherProgram(folder_, test::StoreWriteLock::Reach::exclusively);
        ASSERT_TRUE(otherProgram.held());
        // Both threads have to meet the hold on their first task, since a connection that was open
        // before would not test the opening.
        EXPECT_TRUE(readInForeground().has_value());
        EXPECT_TRUE(writeInBackground().has_value());
    }
    const std::optional<StoreFailure> read = readInForeground();
    EXPECT_FALSE(read.has_value()) << read->description.toStdString();
    const std::optional<StoreFailure> written = writeInBackground();
    EXPECT_FALSE(written.has_value()) << written->description.toStdString();
}

// Writes that must land wait while another program holds the store: the one
// the store keeps is written again by itself once the lock goes, and saves are
// said to work again only once everything that waited has landed.
TEST_F(StoreFolder, WhatWaitedLandsBeforeSavesAreSaidToWorkAgain)
{
    SqliteStore store(folder_.path(), StoreSchema::migrations(), std::chrono::milliseconds(100));
    ASSERT_TRUE(store.isStoreLoaded());
    QSignalSpy writing(&store, &SqliteStore::writingChanged);
    const auto saidToWork = [&] {
        return std::count_if(writing.begin(), writing.end(), [](const QList<QVariant>& said) {
            return said.at(0).toBool();
        });
    };
    const auto storing = [](const QString& id) {
        return [id](StoreContext& context) {
            context.beginWriting();
            context.execute(QStringLiteral("INSERT OR REPLACE INTO SessionMO (id, saveOrder) VALUES (?, 1)"), {id});
            context.commit();
        };
    };
    const QString keptByTheStore = QStringLiteral("the settings");
    const QString keptByItsOwner = QStringLiteral("the session");
    LogCapture log("kestrow.persistence");
    std::optional<test::StoreWriteLock> otherProgram(std::in_place, folder_);
    // One write of each kind fails on the lock. waitingWrites lists their names sorted, so the
    // session comes first there though it was handed over second.
    store.performWrite(keptByTheStore, StoreStack::Rewrite::byTheStore, storing(QStringLiteral("kept")));
    store.performWrite(keptByItsOwner, StoreStack::Rewrite::byItsOwner, storing(QStringLiteral("owners")));
    ASSERT_TRUE(waitFor([&] { return !writing.isEmpty(); }));
    EXPECT_FALSE(writing.at(0).at(0).toBool());
    store.waitForBackgroundTasks();
    EXPECT_EQ(store.waitingWrites(), (QStringList{keptByItsOwner, keptByTheStore}));

    otherProgram.reset();
    const auto stored = [&] {
        // A new connection for each look, so it does not hold the file between looks while the
        // store is writing.
        RawStore raw(storePath());
        QStringList ids;
        for (const QVariant& id : raw.column(QStringLiteral("SELECT id FROM SessionMO ORDER BY id")))
            ids << id.toString();
        return ids;
    };
    // Nothing is handed over between the release and this wait, so 'kept' can only come from the
    // store's own repeat. 'owners' must still be missing, as its owner has not acted.
    ASSERT_TRUE(waitFor([&] { return stored() == QStringList{QStringLiteral("kept")}; }, std::chrono::seconds(20)))
        << "the kept write was not written again";
    store.waitForBackgroundTasks();
    EXPECT_EQ(store.waitingWrites(), QStringList{keptByItsOwner});
    // Delivers signals that are still queued, so that a premature announcement would be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(saidToWork(), 0) << "said to work while the owner's write still waits";
    EXPECT_FALSE(log.contains(QtInfoMsg, QStringLiteral("work again"))) << log.text().toStdString();

    // The owner's new write carries the name of the one that waits and so takes its place. With it
    // nothing is left waiting, and the announcement may come.
    store.performWrite(keptByItsOwner, StoreStack::Rewrite::byItsOwner, storing(QStringLiteral("owners")));
    ASSERT_TRUE(waitFor([&] { return saidToWork() == 1; }));
    EXPECT_TRUE(writing.last().at(0).toBool());
    EXPECT_TRUE(store.waitingWrites().isEmpty());
    EXPECT_EQ(stored(), (QStringList{QStringLiteral("kept"), QStringLiteral("owners")}));
}

// A write handed over while writes fail is told as waiting at once, before
// it has even run (a write waits for another program's lock a while first);
// one that then fails of its own making waits no more.
TEST_F(StoreFolder, AWriteHandedOverWhileWritesFailIsToldAsWaitingAtOnce)
{
    std::latch running(1); // outlives the store, which may run the write again
    SqliteStore store(folder_.path(), StoreSchema::migrations(), std::chrono::milliseconds(100));
    ASSERT_TRUE(store.isStoreLoaded());
    QSignalSpy writing(&store, &SqliteStore::writingChanged);
    const auto storing = [](StoreContext& context) {
        context.beginWriting();
        context.execute(QStringLiteral("INSERT OR REPLACE INTO SessionMO (id, saveOrder) VALUES ('s', 1)"));
        context.commit();
    };
    std::optional<test::StoreWriteLock> otherProgram(std::in_place, folder_);
    store.performWrite(QStringLiteral("the session"), StoreStack::Rewrite::byItsOwner, storing);
    ASSERT_TRUE(waitFor([&] { return writing.size() == 1; }));

    store.performWrite(QStringLiteral("the settings"), StoreStack::Rewrite::byTheStore,
                       [&running, storing](StoreContext& context) {
        // Holds the write at its start, so it cannot have run to its end when waitingWrites is
        // asked. Once counted down the latch stays open, and a repeat passes straight through.
        running.wait();
        storing(context);
    });
    EXPECT_EQ(store.waitingWrites(), (QStringList{QStringLiteral("the session"), QStringLiteral("the settings")}));
    // The second signal belongs to the new entry in the list, as the first write's failure has
    // already been told.
    EXPECT_TRUE(waitFor([&] { return writing.size() == 2; })) << "the alert is not told";
    running.count_down();
    store.waitForBackgroundTasks();
    EXPECT_FALSE(writing.last().at(0).toBool());

    const QString broken = QStringLiteral("a write into no table");
    // Fails whatever the lock does, for want of the table. While the lock holds it counts as
    // waiting like the rest; once it can run and fails by itself, it leaves the list.
    store.performWrite(broken, StoreStack::Rewrite::byTheStore, [](StoreContext& context) {
        context.beginWriting();
        context.execute(QStringLiteral("INSERT INTO NoSuchTable VALUES (1)"));
        context.commit();
    });
    EXPECT_TRUE(store.waitingWrites().contains(broken));
    otherProgram.reset();
    store.waitForBackgroundTasks();
    EXPECT_FALSE(store.waitingWrites().contains(broken));
}

} // namespace

// A store that can still be read but no longer grows (a full disk) says so
// while its writes fail, in words that name the file and the cause, and says
// so again once a write works.
TEST_F(StoreFolder, WritesThatFailOnAFullDiskAreToldWithTheFileUntilOneWorks)
{
    SqliteStore store(folder_.path());
    ASSERT_TRUE(store.isStoreLoaded());
    QSignalSpy writing(&store, &SqliteStore::writingChanged);
    const auto writeRow = [&](const char* id) {
        std::optional<StoreFailure> failure;
        inBackground(store, [&](StoreContext& context) {
            context.beginWriting();
            // The one-letter id becomes two million characters, far more than the small file has
            // free, so the row fits only if the file can grow.
            context.execute(QStringLiteral("INSERT INTO SessionMO (id, saveOrder) VALUES (?, 1)"),
                            {QString::fromLatin1(id).repeated(2000000)});
            failure = context.commit();
        });
        return failure;
    };
    // The store's writer may not grow the file past its size: as on a full disk.
    inBackground(store, [](StoreContext& context) { context.execute(QStringLiteral("PRAGMA max_page_count = 1")); });
    ASSERT_TRUE(writeRow("a").has_value());
    ASSERT_TRUE(writeRow("b").has_value());
    ASSERT_TRUE(waitFor([&] { return writing.size() == 1; }));
    EXPECT_FALSE(writing.at(0).at(0).toBool());
    const QString reason = writing.at(0).at(1).toString();
    EXPECT_TRUE(reason.contains(storePath()) && reason.contains(QStringLiteral("full"))) << reason.toStdString();
    EXPECT_TRUE(store.isStoreLoaded()) << "it can still be read";

    inBackground(store, [](StoreContext& context) { context.execute(QStringLiteral("PRAGMA max_page_count = 100000")); });
    ASSERT_FALSE(writeRow("c").has_value());
    ASSERT_TRUE(waitFor([&] { return writing.size() == 2; }));
    EXPECT_TRUE(writing.at(1).at(0).toBool());
    // The condition stays false, so this just lets 100 milliseconds pass in which a surplus signal
    // could still arrive.
    waitFor([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(writing.size(), 2) << "said once each way";
}

TEST(StoreProblem, SaysWhichFileAndWhatToDoForEachCause)
{
    const QString file = QStringLiteral("/data/KestrowModel.sqlite");
    const StoreDisk fine;
    const StoreDisk full{.full = true};
    const StoreDisk readOnly{.readOnly = true};
    // A linked log file explains just the failed opening, code 14, and wins there over a read-only
    // mount; codes 8 and 5 keep their own words despite the link.
    const StoreDisk linked{.linkedLogFile = QStringLiteral("/data/KestrowModel.sqlite-wal")};
    const StoreDisk linkedReadOnly{.readOnly = true, .linkedLogFile = QStringLiteral("/data/KestrowModel.sqlite-shm")};
    // A result code, the state of the disk and words that the message must contain. The rows
    // settle which of the two wins: a read-only mount or a full disk explains an I/O error or a
    // failed opening, while a lock (5) and damage (11) keep their own words.
    struct Case {
        int code;
        StoreDisk disk;
        const char* words;
    };
    // 4874: the I/O error of a log index that cannot grow.
    for (const Case& c : {Case{8, fine, "not allowed to write"}, Case{14, fine, "not allowed to write"},
                          Case{13, fine, "is full"}, Case{5, fine, "Another program"},
                          Case{10, fine, "disk reported an error"}, Case{11, fine, "damaged"},
                          Case{1, fine, "cannot be used"}, Case{10, full, "is full"}, Case{4874, full, "is full"},
                          Case{14, full, "is full"}, Case{8, full, "not allowed to write"},
                          Case{8, readOnly, "mounted read-only"}, Case{14, readOnly, "mounted read-only"},
                          Case{10, readOnly, "mounted read-only"}, Case{5, readOnly, "Another program"},
                          Case{11, full, "damaged"},
                          Case{14, linked, "KestrowModel.sqlite-wal beside it is a symbolic link"},
                          Case{14, linkedReadOnly, "KestrowModel.sqlite-shm beside it is a symbolic link"},
                          Case{8, linked, "not allowed to write"}, Case{5, linked, "Another program"}}) {
        SCOPED_TRACE(testing::Message() << c.code << " full " << c.disk.full << " read-only " << c.disk.readOnly);
        // Extended codes carry the plain code in their low byte: 4874 is 19 times 256 plus 10, so
        // on a full disk it must be worded like the I/O error 10.
        const QString words = storeProblemInWords(file, StoreFailure{QStringLiteral("raw text"), c.code}, c.disk);
        EXPECT_TRUE(words.contains(file)) << words.toStdString();
        EXPECT_TRUE(words.contains(QString::fromLatin1(c.words))) << words.toStdString();
        EXPECT_FALSE(words.contains(QStringLiteral("raw text"))) << "SQLite's words are for the log alone";
    }
}
