// A store read while it could not be written is taken over before anything is
// written there once it can be: the take-over runs once, on the writing
// thread, and no write handed over before it supersedes them reaches the file.
#include "persistence/SqliteStore.h"
#include "persistence/StoreContext.h"

#include "StoreTestSupport.h"
#include "support/ScratchDisk.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <map>
#include <mutex>
#include <random>
#include <thread>

using namespace kestrow;
using kestrow::test::RawStore;
using kestrow::test::ScratchDisk;
using kestrow::test::waitFor;

namespace {

// SQLite's I/O error, as a disk gives it.
constexpr int ioError = 10;

class StoreTakeOver : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        SqliteStore created(folder_.path());
    }

    QString storePath() const { return folder_.filePath(QStringLiteral("KestrowModel.sqlite")); }
    QVariantList storedIDs()
    {
        return RawStore(storePath()).column(QStringLiteral("SELECT id FROM SessionMO ORDER BY id"));
    }

    // A write of one row, told to `ran` once it has run.
    static StoreStack::Task inserting(const QString& id, std::function<void()> ran = {})
    {
        return [id, ran](StoreContext& context) {
            context.beginWriting();
            context.execute(QStringLiteral("INSERT INTO SessionMO (id, saveOrder) VALUES (?, 1)"), {id});
            context.commit();
            if (ran)
                ran();
        };
    }

    QTemporaryDir folder_;
    std::optional<ScratchDisk> disk_;
};

// Writers on three threads hand over writes (and reads, which run on the
// main thread) while the folder is read-only, as it is mounted for writing
// again and after; the take-over hands over its own write. Whatever the
// order: the take-over runs once, on the writing thread; a write lands
// exactly when it was handed over after the take-over superseded those
// before; every write hears back once.
class StoreTakeOverSchedule : public StoreTakeOver {
protected:
    void runSchedule(unsigned seed)
    {
        std::mutex handOver;                      // the writers' handing over, against the take-over's superseding
        bool superseded = false;                  // under handOver
        std::map<QString, bool> afterTheTakeOver; // under handOver: each write handed over, and whether after it
        std::atomic<int> takeOvers{0};
        std::atomic<bool> takenOnMainThread{false};
        std::atomic<int> heardBack{0};
        const auto handOverWrite = [&](SqliteStore& store, const QString& id) {
            afterTheTakeOver[id] = superseded;
            store.performWrite(QStringLiteral("the session"), StoreStack::Rewrite::byItsOwner,
                               inserting(id, [&] { ++heardBack; }));
        };
        SqliteStore* made = nullptr;
        SqliteStore store(
            folder_.path(), StoreSchema::migrations(), std::chrono::milliseconds(100), [] { return QString(); },
            [&](StoreContext&, const std::function<void()>& supersede) -> std::optional<StoreFailure> {
                ++takeOvers;
                if (QThread::currentThread() == QCoreApplication::instance()->thread())
                    takenOnMainThread = true;
                std::lock_guard lock(handOver);
                supersede();
                superseded = true;
                handOverWrite(*made, QStringLiteral("taken over"));
                return std::nullopt;
            });
        made = &store;
        ASSERT_TRUE(store.isStoreLoaded());

        std::mt19937 random(seed);
        const int remountAfter = std::uniform_int_distribution<int>(0, 30)(random);
        std::atomic<int> handedOver{0};
        std::vector<std::thread> writers;
        for (int writer = 0; writer < 3; ++writer) {
            writers.emplace_back([&, writer, writerSeed = random()] {
                std::mt19937 own(writerSeed);
                for (int n = 0; n < 20; ++n) {
                    for (int spin = std::uniform_int_distribution<int>(0, 2000)(own); spin > 0; --spin)
                        std::this_thread::yield();
                    if (own() % 4 == 0) {
                        store.performForegroundTask([](StoreContext& context) {
                            context.beginReading();
                            context.execute(QStringLiteral("SELECT count(*) FROM SessionMO"));
                            context.commit();
                        });
                    }
                    std::lock_guard lock(handOver);
                    handOverWrite(store, QStringLiteral("w%1-%2").arg(writer).arg(n, 2, 10, QLatin1Char('0')));
                    ++handedOver;
                }
            });
        }
        ASSERT_TRUE(waitFor([&] { return handedOver >= remountAfter; }));
        ASSERT_TRUE(disk_->makeWritable());
        for (std::thread& writer : writers)
            writer.join();
        {
            // One more, in case every write ran before the remount.
            std::lock_guard lock(handOver);
            handOverWrite(store, QStringLiteral("zz last"));
        }
        ASSERT_TRUE(waitFor([&] {
            std::lock_guard lock(handOver);
            return heardBack == static_cast<int>(afterTheTakeOver.size());
        }));
        store.waitForBackgroundTasks();

        EXPECT_EQ(takeOvers, 1);
        EXPECT_FALSE(takenOnMainThread);
        QVariantList landed;
        {
            std::lock_guard lock(handOver);
            for (const auto& [id, after] : afterTheTakeOver) {
                if (after)
                    landed << id;
            }
        }
        EXPECT_EQ(storedIDs(), landed);
    }
};

TEST_F(StoreTakeOverSchedule, OverSeededRandomSchedulesOnlyWritesHandedOverAfterTheTakeOverLand)
{
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        RawStore(storePath()).column(QStringLiteral("DELETE FROM SessionMO"));
        disk_.emplace(ScratchDisk::readOnly(folder_.path()));
        if (!disk_->made())
            GTEST_SKIP() << "no disk can be mounted here";
        runSchedule(seed);
        disk_.reset();
    }
}

// A take-over that cannot read the store leaves it as it was loaded: the
// write at hand fails with the cause in the program's words and waits; the
// next task takes over again, and then writes.
TEST_F(StoreTakeOver, ATakeOverThatFailsKeepsWritesOffAndRunsAgainAtTheNextTask)
{
    disk_.emplace(ScratchDisk::readOnly(folder_.path()));
    if (!disk_->made())
        GTEST_SKIP() << "no disk can be mounted here";
    std::atomic<int> takeOvers{0};
    SqliteStore store(
        folder_.path(), StoreSchema::migrations(), std::chrono::milliseconds(100), [] { return QString(); },
        [&](StoreContext&, const std::function<void()>&) -> std::optional<StoreFailure> {
            if (++takeOvers == 1)
                return StoreFailure{QStringLiteral("disk I/O error"), ioError};
            return std::nullopt;
        });
    ASSERT_TRUE(store.isStoreLoaded());
    ASSERT_TRUE(disk_->makeWritable());

    store.performWrite(QStringLiteral("the session"), StoreStack::Rewrite::byItsOwner, inserting(QStringLiteral("a")));
    store.waitForBackgroundTasks();
    EXPECT_EQ(takeOvers, 1);
    EXPECT_EQ(store.waitingWrites(), QStringList{QStringLiteral("the session")});
    EXPECT_FALSE(store.writeFailure().isEmpty());
    EXPECT_FALSE(store.writeFailure().contains(QStringLiteral("disk I/O error"))) << "SQLite's words are for the log";
    EXPECT_TRUE(storedIDs().isEmpty());

    store.performWrite(QStringLiteral("the session"), StoreStack::Rewrite::byItsOwner, inserting(QStringLiteral("b")));
    store.waitForBackgroundTasks();
    EXPECT_EQ(takeOvers, 2);
    EXPECT_TRUE(store.waitingWrites().isEmpty());
    EXPECT_EQ(storedIDs(), QVariantList{QStringLiteral("b")});
}

} // namespace
