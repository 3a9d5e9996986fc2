#pragma once

#include "persistence/StoreStack.h"
#include "persistence/StoreConnection.h"
#include "persistence/StoreContext.h"
#include "persistence/StoreSchema.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

class QThread;
class QThreadPool;
class QTimer;

namespace kestrow {


// Opens the store "KestrowModel.sqlite" in a folder and hands out the contexts
// the worker runs in. The store is opened, checked and migrated on a thread of
// its own, started by the constructor; tasks handed over before that ends wait
// for it (foreground ones without holding the main thread). A file that cannot
// be read is moved aside under a dated name and replaced by a fresh store. A
// store that cannot be opened now (locked by another program, disk full, an I/O
// error) is tried again with growing pauses until it loads; meanwhile every
// task fails at once with the reason. Each thread gets a connection of its own.
// A store read from a file or folder it could not write is written once it
// can be (a disk mounted for writing again): its connections open afresh.
//
// Create and destroy it on the main thread (the thread of the application
// object); the destructor finishes the background tasks (finish()) and drops
// foreground tasks that have not run yet.
class SqliteStore final : public QObject, public StoreStack {
    Q_OBJECT
public:
    // The pauses between attempts to load a store that is unavailable.
    static constexpr std::chrono::milliseconds firstRetryDelay{250};
    static constexpr std::chrono::milliseconds longestRetryDelay{30'000};
    // How long a statement waits for another connection's lock.
    static constexpr std::chrono::milliseconds defaultBusyTimeout{5'000};
    // The same while the store is loaded: a store another program holds is
    // said at once, and tried again after the pauses above.
    static constexpr std::chrono::milliseconds loadingBusyTimeout{250};
    // The longest pause before a write the store keeps is run again.
    static constexpr std::chrono::milliseconds longestRewriteDelay{5'000};
    // How long the end of the program lets saves wait for another program's lock.
    static constexpr std::chrono::milliseconds finishingBound{1'500};

    // Asked on the loading thread before each attempt to load, and before a
    // store loaded read-only is written once it can be: why the store must
    // not be loaded (or written) yet, or empty. A refusal counts as an attempt
    // that found the store unavailable, and is tried again like one; a write
    // it refuses fails with it as the cause.
    using LoadGate = std::function<QString()>;
    // Run on the writing thread once a store loaded while it could not be
    // written can be and the gate lets it, before anything is written there:
    // what another copy stored meanwhile is taken in. `context` reads and
    // writes the store. `supersede` makes every write handed over until it is
    // called fail unrun (waiting no more): called once what is stored in their
    // place has been read, before it is handed over. A failure leaves the
    // store as it was loaded, the write at hand failing with it as the cause,
    // and the take-over is run again at the next task.
    using TakeOver = std::function<std::optional<StoreFailure>(StoreContext& context,
                                                               const std::function<void()>& supersede)>;

    explicit SqliteStore(const QString& storeFolder,
                             std::vector<SchemaMigration> migrations = StoreSchema::migrations(),
                             std::chrono::milliseconds busyTimeout = defaultBusyTimeout, LoadGate gate = {},
                             TakeOver takeOver = {});
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;


    // Background tasks run one at a time, in the order handed over: a save and
    // a deletion asked in that order reach the file in that order.
    void performBackgroundTask(Task task) override;
    void performWrite(QString what, Rewrite rewrite, Task task) override;
    void performForegroundTask(Task task) override;

    // Returns once every background task handed over so far has run, so that
    // no save is cut off when the program quits.
    void waitForBackgroundTasks();
    // The same at the end of the program: once `bound` has passed, no statement
    // waits for another program's lock any more, so what is left fails at
    // once. Returns what could not be stored (waitingWrites()), and says it in
    // the log. The destructor finishes so.
    QStringList finish(std::chrono::milliseconds bound = finishingBound);

    QString storePath() const { return storePath_; }
    // False when the store could neither be opened nor replaced: every task then
    // fails with the reason until a later attempt loads it. Waits for the first
    // attempt to end.
    bool isStoreLoaded() const;
    // Why the store cannot be used now; empty once it is loaded and while the
    // first attempt runs. Does not wait.
    QString unavailableReason() const;
    // Why writes to the loaded store fail now, worded as writingChanged words
    // it; empty while they work. A listener that comes after the first failure
    // (during the start, say) learns the state here.
    QString writeFailure() const;
    // What waits to be written (StoreStack::performWrite), worded for the
    // user, in the order of the words.
    QStringList waitingWrites() const;

signals:
    // An attempt to load the store ended with another outcome than the one
    // before: loaded (an empty reason), or unavailable for `reason`. Emitted on
    // the thread the service was made on, from its event loop.
    void availabilityChanged(bool loaded, const QString& reason);
    // Writes to a loaded store started failing for `reason` (worded for the
    // user: which file and why), failed for another reason, left something
    // else waiting to be written or wrote something that waited
    // (waitingWrites()), or work again: a write landed and nothing waits.
    // Emitted like availabilityChanged.
    void writingChanged(bool working, const QString& reason);
    // A store that could not be read was moved aside and a fresh one started:
    // `notice` tells the user so, and where the old file went. Emitted once
    // for each file moved, like availabilityChanged.
    void movedAside(const QString& notice);

private:
    enum class LoadOutcome { loaded, unreadable, unavailable };
    struct LoadResult {
        LoadOutcome outcome;
        QString reason;
        StoreConnection::Access access = StoreConnection::Access::readWrite; // of the file that loaded
        QString movedAsideNotice{}; // for the user, when a file that could not be read was moved aside
        QString sqliteText{};       // SQLite's own words of an unavailable store, for the log
    };

    static LoadResult unreadableLoad(QString reason);
    LoadResult failedLoad(const StoreFailure& failure) const;
    LoadResult failedLoad(const QSqlError& error) const;
    // The version the file says it has, once its tables are those of that version.
    std::variant<int, LoadResult> judgeSchema(StoreContext& context,
                                              const std::vector<SchemaMigration>& migrations) const;
    // Whether the file is a sound database (SQLite's quick check), and then
    // judgeSchema(), in a read of its own.
    std::variant<int, LoadResult> judgeFile(StoreContext& context,
                                            const std::vector<SchemaMigration>& migrations) const;
    // Judges the version again inside the transaction begun on `context`,
    // and migrates the file from it to the latest; commits.
    std::optional<LoadResult> migrate(StoreContext& context, const std::vector<SchemaMigration>& migrations) const;

    // Tries to load the store until it loads or the service goes.
    void keepLoading(const QString& storeFolder);
    LoadResult loadStore(const std::vector<SchemaMigration>& migrations) const;
    LoadResult loadStoreFile(const std::vector<SchemaMigration>& migrations) const;
    // Reads the file through a connection that cannot write it: nothing reaches
    // the file before it has passed, not even a leftover write-ahead log.
    std::optional<LoadResult> checkStoreFile(const std::vector<SchemaMigration>& migrations,
                                             StoreConnection::Access access) const;
    // Rolls back the write a killed run left in a rollback journal beside the
    // store, through a connection that may write: the read-only check cannot.
    std::optional<LoadResult> rollBackJournal() const;
    // The name the store and its log files were moved to; none when they stay.
    std::optional<QString> moveStoreAside(const QString& reason) const;
    // Once the first attempt to load has ended: the reason the store is
    // unavailable, or none and the access to open it with.
    std::pair<QString, StoreConnection::Access> loadedState() const;
    // Why a store loaded read-only is not written now that its folder takes
    // writes, in the program's words, with SQLite's (for the log) if any.
    struct Refusal {
        QString words;
        QString sqliteText{};
        bool isEmpty() const { return words.isEmpty(); }
    };
    struct Write {
        QString what;
        Rewrite rewrite;
        Task task;
        std::uint64_t order; // its place among the writes handed over
    };
    // Runs `task` on the calling thread, the writing thread when
    // `onWritingThread`; `write` when it is one (performWrite).
    void runTask(const Task& task, bool onWritingThread, const std::shared_ptr<const Write>& write = nullptr);
    // The access of a store loaded read-only once its file and folder take
    // writes (a disk mounted for writing again), the gate lets them, the file
    // passes the checks of a load (migrated as a load does) and the take-over
    // is done, on the writing thread: write access from then on. Else
    // `loaded`, with the refusal if any.
    std::pair<StoreConnection::Access, Refusal> accessNow(StoreConnection::Access loaded, bool onWritingThread);
    // The file as a load would find it now: why it cannot be taken as it
    // is, if so. One of an older schema is migrated. On the writing thread.
    Refusal judgeBeforeWriting();
    // Every write handed over until now fails unrun.
    void supersedeWritesHandedOver();
    bool isSuperseded(const Write& write) const;
    // A task's write transaction ended so: tells when saves start or stop
    // failing, and keeps what waits. `refusal`, if any, is why the write had
    // no write access.
    void noteWrite(const std::optional<StoreFailure>& failure, const std::shared_ptr<const Write>& write,
                   const Refusal& refusal);
    // A write handed over while writes fail waits from then on, so the user
    // is told at once what is not stored yet.
    void noteHandedOver(const std::shared_ptr<const Write>& write);
    // A write that turned out to write nothing, or to fail of its own
    // making, waits no more.
    void forget(const std::shared_ptr<const Write>& write);
    // Tells writingChanged from the service's thread.
    void tellWriting(const QString& reason);
    // Runs the writes the store keeps again, behind the tasks handed over so far.
    void queueRewrites();
    // The same after a pause that grows while they fail. Any thread.
    void scheduleRewrites();
    // The calling thread's connection, opened with `access` if it has no such
    // one, held for one task. SQLite shares one index of the store's log among
    // all of a process's connections, read-only if the first of them could
    // only read it, for as long as any of them is open: a connection that may
    // write therefore opens only once no connection that cannot is left on
    // any thread, and waits for a task that uses one to end (so a task of the
    // main thread must never wait for the store's thread).
    class HeldConnection {
    public:
        HeldConnection(SqliteStore& store, StoreConnection::Access access);
        ~HeldConnection();
        HeldConnection(const HeldConnection&) = delete;
        HeldConnection& operator=(const HeldConnection&) = delete;
        StoreConnection* get() const { return connection_; }

    private:
        SqliteStore& store_;
        StoreConnection* connection_;
    };
    std::chrono::milliseconds busyTimeoutWhileLoading() const;

    const QString storePath_;
    const std::chrono::milliseconds busyTimeout_;
    std::atomic<bool> givingUp_{false};   // set as the program ends
    const LoadGate gate_;
    const TakeOver takeOver_;
    const std::vector<SchemaMigration> migrations_;
    mutable std::mutex loadLock_;
    mutable std::condition_variable loadChanged_; // the first attempt ended, or the service goes
    // Guarded by loadLock_:
    bool firstAttemptEnded_ = false;
    bool stopping_ = false;
    // Worked out at each load, after a damaged file has been moved aside;
    // becomes write access once a store loaded read-only can be written.
    StoreConnection::Access access_ = StoreConnection::Access::readWrite;
    QString unavailableReason_;
    std::vector<Task> waitingForegroundTasks_; // handed over before the first attempt ended
    std::unique_ptr<QThreadPool> backgroundPool_;
    // Lives on the main thread; foreground tasks are queued to it and dropped with it.
    std::unique_ptr<QObject> foreground_;

    mutable std::mutex writeLock_;
    // Guarded by writeLock_:
    QString writeFailure_;   // empty while writes work
    // What waits to be written, with its last write (run again where the
    // store keeps it, Rewrite::byTheStore).
    std::map<QString, std::shared_ptr<const Write>> waiting_;
    bool rewritesQueued_ = false;
    std::uint64_t writesHandedOver_ = 0;
    std::uint64_t supersededThrough_ = 0; // writes handed over up to this one are not run
    std::chrono::milliseconds rewriteDelay_ = firstRetryDelay;
    QTimer* rewriteTimer_;   // main thread

    struct ThreadConnection {
        std::unique_ptr<StoreConnection> connection;
        int tasksRunning = 0;   // more than one when a task's completion runs an event loop
    };
    std::mutex connectionsLock_;
    std::condition_variable connectionsReleased_; // a task let go of its connection
    // One per thread that ran a task; guarded by connectionsLock_. A connection
    // is used only by its own thread, and closed by another only while no
    // task of its own thread runs.
    std::unordered_map<QThread*, ThreadConnection> connections_;
    // Declared last: it runs while everything above exists.
    std::thread loader_;
};

} // namespace kestrow
