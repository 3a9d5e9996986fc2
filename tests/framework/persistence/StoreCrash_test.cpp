#include "persistence/SessionRecord.h"

#include "StoreFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <QSqlDatabase>
#include <QSqlQuery>

#include <chrono>
#include <future>
#include <thread>

using namespace kestrow;
using kestrow::test::waitFor;

namespace {

constexpr const char* crashFolderVariable = "KESTROW_CRASH_TEST_STORE";
constexpr int mixerCount = 8;

// Save number `n`: every mixer and every channel carries n, so a half-written
// save would show as a mix of numbers.
Session numberedSave(int n)
{
    Session session(QStringLiteral("crash-test-session"));
    for (InputChannel& channel : session.inputChannels)
        channel.name = QString::number(n);
    for (int m = 0; m < mixerCount; ++m) {
        Mixer mixer(QString::number(n));
        mixer.id = static_cast<std::uint16_t>(m + 1);
        mixer.group = n;
        session.mixers.push_back(std::move(mixer));
    }
    return session;
}

int lastReported(const QString& progressPath)
{
    QFile progress(progressPath);
    if (!progress.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> lines = progress.readAll().split('\n');
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (!line->isEmpty())
            return line->toInt();
    }
    return 0;
}

// Run only as the child of the test below: saves until it is killed, writing
// each completed save's number to a progress file.
TEST(StoreCrashChild, DISABLED_SavesUntilKilled)
{
    const QString folder = qEnvironmentVariable(crashFolderVariable);
    ASSERT_FALSE(folder.isEmpty());
    SqliteStore store(folder);
    StoreWorker<Session> sessions(store);
    QFile progress(QDir(folder).filePath(QStringLiteral("progress")));
    ASSERT_TRUE(progress.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered));
    for (int n = 1;; ++n) {
        std::promise<bool> saved;
        sessions.insert({numberedSave(n)}, [&saved](std::optional<StoreError> error) {
            saved.set_value(!error);
        });
        ASSERT_TRUE(saved.get_future().get());
        progress.write(QByteArray::number(n) + '\n');
    }
}

// Run only as the child of the test below: begins creating a store in the
// folder, writes more than its page cache holds (so the file itself is
// written, its old contents kept in a rollback journal), says so and waits to
// be killed.
TEST(StoreCrashChild, DISABLED_CreatesTheStoreUntilKilled)
{
    const QString folder = qEnvironmentVariable(crashFolderVariable);
    ASSERT_FALSE(folder.isEmpty());
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("creating"));
        database.setDatabaseName(QDir(folder).filePath(QStringLiteral("KestrowModel.sqlite")));
        ASSERT_TRUE(database.open());
        QSqlQuery query(database);
        for (const char* sql : {"PRAGMA cache_size = 10", "BEGIN IMMEDIATE",
                                "CREATE TABLE ZHALFMADE (Z_PK INTEGER PRIMARY KEY, ZDATA BLOB)"})
            ASSERT_TRUE(query.exec(QString::fromLatin1(sql))) << sql;
        for (int row = 0; row < 400; ++row)
            ASSERT_TRUE(query.exec(QStringLiteral("INSERT INTO ZHALFMADE (ZDATA) VALUES (randomblob(4000))")));
    }
    QFile ready(QDir(folder).filePath(QStringLiteral("progress")));
    ASSERT_TRUE(ready.open(QIODevice::WriteOnly));
    ready.write("1\n");
    ready.close();
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

class StoreCrash : public kestrow::test::StoreFixture {
protected:
    // Runs the child test `name` on `folder` until its progress file says `atLeast`, then kills it.
    void killChildOnceItReports(const QString& folder, const char* name, int atLeast)
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(crashFolderVariable), folder);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.setStandardOutputFile(QProcess::nullDevice());
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=StoreCrashChild.") + QString::fromLatin1(name),
                     QStringLiteral("--gtest_also_run_disabled_tests")});
        ASSERT_TRUE(child.waitForStarted());
        ASSERT_TRUE(waitFor([&] { return lastReported(QDir(folder).filePath(QStringLiteral("progress"))) >= atLeast; },
                            std::chrono::seconds(60)));
        child.kill(); // SIGKILL
        ASSERT_TRUE(child.waitForFinished());
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    }
};

// A first start killed while it creates the store leaves the file half
// written beside its rollback journal: the next start rolls it back, as
// SQLite does after any crash, and makes the store, moving nothing aside.
TEST_F(StoreCrash, FirstStartKilledWhileCreatingTheStoreIsRolledBackAndTheStoreMade)
{
    const QString folder = folder_.filePath(QStringLiteral("child"));
    ASSERT_TRUE(QDir().mkpath(folder));
    killChildOnceItReports(folder, "DISABLED_CreatesTheStoreUntilKilled", 1);
    const QString storeFile = QDir(folder).filePath(QStringLiteral("KestrowModel.sqlite"));
    ASSERT_TRUE(QFileInfo(storeFile + QStringLiteral("-journal")).size() > 0) << "the kill left no journal";
    ASSERT_TRUE(QFileInfo(storeFile).size() > 0) << "the kill left nothing to roll back";

    SqliteStore reopened(folder);
    ASSERT_TRUE(reopened.isStoreLoaded()) << reopened.unavailableReason().toStdString();
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*unreadable*")}).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(storeFile + QStringLiteral("-journal")));
    std::promise<bool> saved;
    StoreWorker<Session>(reopened).insert({numberedSave(1)}, [&saved](std::optional<StoreError> error) {
        saved.set_value(!error);
    });
    EXPECT_TRUE(saved.get_future().get());
}

// A journal of garbage beside a good store is not a write to roll back: the
// store loads with what it held.
TEST_F(StoreCrash, GarbageJournalBesideAGoodStoreIsIgnored)
{
    save<Session>({numberedSave(3)});
    store_.reset();
    QFile journal(storePath() + QStringLiteral("-journal"));
    ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
    journal.write(QByteArray(4096, char(0xA5)));
    journal.close();

    restart();
    EXPECT_TRUE(QDir(folder_.path()).entryList({QStringLiteral("*unreadable*")}).isEmpty());
    const std::vector<Session> sessions = load<Session>();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions.front().mixers.size(), static_cast<std::size_t>(mixerCount));
}

TEST_F(StoreCrash, KilledProcessLosesAtMostTheSaveInFlight)
{
    const QString folder = folder_.filePath(QStringLiteral("child"));
    const QString progressPath = QDir(folder).filePath(QStringLiteral("progress"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        const int before = lastReported(progressPath);
        // Kill it a different number of saves in each round, mid-save as likely as not.
        killChildOnceItReports(folder, "DISABLED_SavesUntilKilled", before + 3 * round);

        const int completed = lastReported(progressPath);
        SqliteStore reopened(folder);
        ASSERT_TRUE(reopened.isStoreLoaded());
        EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*unreadable*")}).isEmpty()) << "it reopened cleanly";
        std::promise<std::optional<std::vector<Session>>> fetched;
        StoreWorker<Session>(reopened).get_in_background(
            {}, [&fetched](StoreResult<std::vector<Session>> result) {
                fetched.set_value(result.isSuccess() ? result.value() : std::nullopt);
            });
        const std::optional<std::vector<Session>> sessions = fetched.get_future().get();
        ASSERT_TRUE(sessions && sessions->size() == 1u);
        const Session& stored = sessions->front();

        // The last completed save, or the one in flight if it committed before
        // its completion was reported; never part of one.
        ASSERT_EQ(stored.mixers.size(), static_cast<std::size_t>(mixerCount));
        const int n = stored.mixers.front().name.toInt();
        EXPECT_TRUE(n == completed || n == completed + 1) << n << " vs " << completed;
        for (const Mixer& mixer : stored.mixers) {
            EXPECT_EQ(mixer.name.toInt(), n);
            EXPECT_EQ(mixer.group, n);
        }
        ASSERT_EQ(stored.inputChannels.size(), 128u);
        for (const InputChannel& channel : stored.inputChannels)
            EXPECT_EQ(channel.name, QString::number(n));
    }
}

} // namespace
