/*
 * Opens a SQLite store, brings its schema up to date and runs tasks on it, either on one
 * background thread or on the application's thread. A loader thread repeats loadStore() until it
 * succeeds and publishes each result under m_loadLock. Tasks go through runTask(), which waits for
 * the first attempt to end and then supplies the thread's connection, or none and the reason. An
 * unreadable file is moved aside for a fresh one, while an unavailable store is tried again later.
 */
#include "persistence/CoreDataService.h"

#include "persistence/CoreDataModel.h"
#include "persistence/PersistenceLog.h"
#include "persistence/SchemaShape.h"
#include "persistence/StoreConnection.h"
#include "persistence/StoreContext.h"
#include "persistence/StoreProblem.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <variant>

namespace kestrow {

// Blames the file itself, which makes loadStore() move it aside; an obstacle that may pass has to
// be reported as `unavailable` instead.
CoreDataService::LoadResult CoreDataService::unreadableLoad(QString reason)
{
    return {LoadOutcome::unreadable, std::move(reason)};
}

// Sorts a failure by its code: damage counts as `unreadable`, anything else as `unavailable`,
// which leaves the file where it is.
CoreDataService::LoadResult CoreDataService::failedLoad(const StoreFailure& failure) const
{
    return isDamage(failure.code) ? unreadableLoad(failure.description)
                                  : LoadResult{LoadOutcome::unavailable, storeProblemInWords(m_storePath, failure)};
}

// Qt gives the native code as text; text that is not a number becomes 0.
CoreDataService::LoadResult CoreDataService::failedLoad(const QSqlError& error) const
{
    return failedLoad(StoreFailure{error.text().trimmed(), error.nativeErrorCode().toInt()});
}

// Returns the version to migrate from, or the refusal. The file's version number alone is not
// enough: its tables must also match what the migrations give for that version. With three
// migrations, version 2 passes if its tables match, while 4 and -1 are refused as unknown.
std::variant<int, CoreDataService::LoadResult>
CoreDataService::judgeSchema(StoreContext& context, const std::vector<SchemaMigration>& migrations) const
{
    const int latest = static_cast<int>(migrations.size());
    int version = 0;
    if (QSqlQuery* query = context.execute(QStringLiteral("PRAGMA user_version")); query && query->next()) {
        version = query->value(0).toInt();
        // A statement left open would keep a migration step from dropping a table.
        query->finish();
    }
    // When the tables cannot be read, the context's own failure is preferred, because its code
    // decides between moving the file aside and trying again.
    const std::optional<QStringList> shape = SchemaShape::read(context);
    if (!shape)
        return failedLoad(context.commit().value_or(StoreFailure{QStringLiteral("its tables cannot be read")}));
    // Checked before ofVersion(), so that it is asked only about versions the migration list
    // covers.
    if (version < 0 || version > latest)
        return unreadableLoad(QStringLiteral("schema version %1 is unknown (this program knows up to %2)")
                                  .arg(version)
                                  .arg(latest));
    // A database that does not use user_version reports 0 as well, so a file of another program
    // gets this far and is told apart from a new store by its tables.
    if (*shape != SchemaShape::ofVersion(migrations, version))
        return unreadableLoad(version == 0 ? QStringLiteral("the file holds the tables of another program")
                                           : QStringLiteral("the file does not hold the tables of schema version %1")
                                                 .arg(version));
    return version;
}

CoreDataService::CoreDataService(const QString& storeFolder, std::vector<SchemaMigration> migrations,
                                 std::chrono::milliseconds busyTimeout)
    : m_storePath(QDir(storeFolder).filePath(CoreDataModel::storeFileName)),
      m_busyTimeout(busyTimeout),
      m_backgroundPool(std::make_unique<QThreadPool>()),
      m_foreground(std::make_unique<QObject>())
{
    // Pool threads are kept for the life of the store, and with them their connections.
    m_backgroundPool->setExpiryTimeout(-1);
    // One writer at a time is all SQLite allows anyway; one thread keeps the order.
    m_backgroundPool->setMaxThreadCount(1);
    // Foreground tasks are posted to this object and run on the thread it lives on; without an
    // application that stays the constructing thread.
    if (QCoreApplication* application = QCoreApplication::instance())
        m_foreground->moveToThread(application->thread());
    // A locked or slow store must not hold the thread that makes the service.
    m_loader = std::thread([this, storeFolder, migrations = std::move(migrations)] {
        // Started last, because the loop uses the pool-independent members set up above as soon as
        // it runs.
        keepLoading(storeFolder, migrations);
    });
}

// The order matters. keepLoading() looks at m_stopping only after an attempt, so once join()
// returns the first attempt has ended and tasks blocked in loadedState() can finish. The pool is
// then drained while the connections its tasks use still exist, and the connections go last.
CoreDataService::~CoreDataService()
{
    {
        std::lock_guard lock(m_loadLock);
        m_stopping = true;
    }
    m_loadChanged.notify_all();
    m_loader.join();
    m_backgroundPool->waitForDone();
    m_backgroundPool.reset();
    m_foreground.reset();
    std::lock_guard lock(m_connectionsLock);
    m_connections.clear();
}

// The one pool thread takes tasks in the order given; a task handed over early blocks there until
// the first load attempt ends.
void CoreDataService::performBackgroundTask(Task task)
{
    m_backgroundPool->start([this, task = std::move(task)] { runTask(task); });
}

// Waiting inside the task would block the application's thread, so until the first attempt ends
// tasks are kept in a list that keepLoading() posts. Checking and posting under one lock keeps
// later tasks behind those in the list.
void CoreDataService::performForegroundTask(Task task)
{
    std::lock_guard lock(m_loadLock);
    if (!m_firstAttemptEnded) {
        m_waitingForegroundTasks.push_back(std::move(task));
        return;
    }
    QMetaObject::invokeMethod(
        m_foreground.get(), [this, task = std::move(task)] { runTask(task); }, Qt::QueuedConnection);
}

// Covers the pool only; foreground tasks may still be waiting or posted.
void CoreDataService::waitForBackgroundTasks()
{
    m_backgroundPool->waitForDone();
}

// Blocks until the first load attempt has ended, whereas unavailableReason() answers at once.
bool CoreDataService::isStoreLoaded() const
{
    return loadedState().first.isEmpty();
}

QString CoreDataService::unavailableReason() const
{
    std::lock_guard lock(m_loadLock);
    return m_unavailableReason;
}

// Copies both values under one lock, so that the reason and the access come from the same attempt.
std::pair<QString, StoreConnection::Access> CoreDataService::loadedState() const
{
    std::unique_lock lock(m_loadLock);
    m_loadChanged.wait(lock, [this] { return m_firstAttemptEnded; });
    return {m_unavailableReason, m_access};
}

void CoreDataService::runTask(const Task& task)
{
    // The task runs even when the store cannot be used; its context then has no connection and
    // carries the reason instead.
    const auto [unavailableReason, access] = loadedState();
    StoreContext context(unavailableReason.isEmpty() ? connectionForCurrentThread(access) : nullptr,
                         unavailableReason);
    task(context);
    // While the store is unavailable, that is what the user is told.
    if (unavailableReason.isEmpty() && context.hasWritten())
        noteWrite(context.lastWriteFailure());
}

// Remembers the last state of saving and reports only changes to it.
void CoreDataService::noteWrite(const std::optional<StoreFailure>& failure)
{
    // A failure of the task's own making says nothing of the store.
    if (failure && !isEnvironmentFailure(failure->code))
        return;
    // An empty text stands for working saves. Starting from there, the results success, disk full,
    // disk full, success change it twice, so two signals go out instead of four.
    const QString reason = failure ? storeProblemInWords(m_storePath, *failure) : QString();
    {
        std::lock_guard lock(m_writeLock);
        if (reason == m_writeFailure)
            return;
        m_writeFailure = reason;
    }
    if (failure)
        qCCritical(persistenceLog).noquote() << "Saves to the store fail:" << reason;
    else
        qCInfo(persistenceLog).noquote() << "Saves to the store" << m_storePath << "work again";
    // Queued, so that the signal is emitted on the service's thread and not on the one that ran
    // the task.
    QMetaObject::invokeMethod(
        this, [this, reason] { emit writingChanged(reason.isEmpty(), reason); }, Qt::QueuedConnection);
}

// Runs on the loader thread until a load succeeds or the destructor asks it to stop. Tasks are not
// held up by retries: after the first attempt they get the latest reason.
void CoreDataService::keepLoading(const QString& storeFolder, const std::vector<SchemaMigration>& migrations)
{
    std::chrono::milliseconds delay = firstRetryDelay;
    for (;;) {
        const LoadResult result =
            QDir().mkpath(storeFolder)
                ? loadStore(migrations)
                : LoadResult{LoadOutcome::unavailable, QStringLiteral("cannot create the folder %1").arg(storeFolder)};
        const QString reason = result.outcome == LoadOutcome::loaded ? QString() : result.reason;
        bool changed = false;
        bool wasUnavailable = false;
        {
            std::lock_guard lock(m_loadLock);
            // The first result counts as a change even when the reason is empty, so a store that
            // loads at once is announced too. Both flags are worked out before the old reason is
            // overwritten.
            changed = !m_firstAttemptEnded || reason != m_unavailableReason;
            wasUnavailable = !m_unavailableReason.isEmpty();
            m_unavailableReason = reason;
            m_access = result.access;
            if (!m_firstAttemptEnded) {
                m_firstAttemptEnded = true;
                // Posted under the lock, so that tasks handed over later queue behind them.
                for (Task& task : m_waitingForegroundTasks)
                    QMetaObject::invokeMethod(
                        m_foreground.get(), [this, task = std::move(task)] { runTask(task); }, Qt::QueuedConnection);
                m_waitingForegroundTasks.clear();
            }
        }
        m_loadChanged.notify_all();
        if (changed) {
            if (!reason.isEmpty())
                qCCritical(persistenceLog).noquote() << "The store cannot be used:" << reason;
            else if (wasUnavailable)
                qCInfo(persistenceLog).noquote() << "The store" << m_storePath << "can be read again and is loaded";
            // Emitted from the event loop of the service's thread, after whoever
            // made the service has connected to it.
            QMetaObject::invokeMethod(
                this, [this, reason] { emit availabilityChanged(reason.isEmpty(), reason); }, Qt::QueuedConnection);
        }
        if (reason.isEmpty())
            return;

        std::unique_lock lock(m_loadLock);
        // Returns true only when stopping; running out of time gives false and leads to the next
        // attempt. The destructor's notification cuts the wait short.
        if (m_loadChanged.wait_for(lock, delay, [this] { return m_stopping; }))
            return;
        // Doubles up to the limit: a first delay of 1 s and a longest of 5 s would give waits of
        // 1, 2, 4, 5 and 5 s.
        delay = std::min(delay * 2, longestRetryDelay);
    }
}

// Each thread gets a connection of its own on first use, because a Qt SQL connection may be used
// only on the thread that opened it. `access` matters only at that moment; it no longer changes,
// since runTask() comes here only after a successful load, which also ends the loader. The lock
// guards the map, not the use of the connection.
StoreConnection* CoreDataService::connectionForCurrentThread(StoreConnection::Access access)
{
    std::lock_guard lock(m_connectionsLock);
    std::unique_ptr<StoreConnection>& connection = m_connections[QThread::currentThread()];
    if (!connection)
        connection = std::make_unique<StoreConnection>(m_storePath, m_busyTimeout, access);
    return connection.get();
}

// Tries the file and, if it is unreadable, once more after moving it aside. The second try then
// finds no file, so it creates one and runs the migrations from version 0.
CoreDataService::LoadResult CoreDataService::loadStore(const std::vector<SchemaMigration>& migrations) const
{
    LoadResult result = loadStoreFile(migrations);
    if (result.outcome == LoadOutcome::unreadable) {
        // Kept apart because the second attempt overwrites `result`, and the messages still need
        // the first reason.
        const QString damage = result.reason;
        if (const std::optional<QString> movedTo = moveStoreAside(damage)) {
            result = loadStoreFile(migrations);
            if (result.outcome == LoadOutcome::loaded)
                qCWarning(persistenceLog).noquote() << "The store could not be read (" + damage + "); moved it aside to"
                                                    << *movedTo << "and started a fresh store";
            else
                qCCritical(persistenceLog).noquote()
                    << "The store could not be read (" + damage + "); moved it aside to" << *movedTo
                    << "but no fresh store could be made:" << result.reason;
        } else {
            // Keeps the damage in the reason that is shown, and keepLoading() tries again later.
            result = {LoadOutcome::unavailable, damage + QStringLiteral("; it could not be moved aside")};
        }
    }
    return result;
}

// Goes from the least intrusive look at the file to writing in it: an unfinished write is rolled
// back, the file is checked, and only then is it opened for migration. A path without a file skips
// the check and starts as a new store.
CoreDataService::LoadResult CoreDataService::loadStoreFile(const std::vector<SchemaMigration>& migrations) const
{
    const StoreConnection::Access access = StoreConnection::accessTo(m_storePath);
    // Comes before the check, whose read-only connection cannot roll a journal back.
    if (access == StoreConnection::Access::readWrite && QFileInfo::exists(m_storePath + QStringLiteral("-journal"))) {
        if (std::optional<LoadResult> refused = rollBackJournal())
            return *refused;
    }
    if (QFileInfo::exists(m_storePath)) {
        if (std::optional<LoadResult> refused = checkStoreFile(migrations, access))
            return *refused;
    }

    StoreConnection connection(m_storePath, m_busyTimeout, access);
    if (!connection.isOpen())
        return failedLoad(connection.openError());
    StoreContext context(&connection);

    // A store that cannot switch (a read-only file) is still read in the mode it has.
    context.execute(QStringLiteral("PRAGMA journal_mode = WAL"));
    if (const std::optional<StoreFailure> failure = context.commit())
        qCWarning(persistenceLog).noquote() << "The store stays in its journal mode:" << failure->description;

    // The version is judged again inside the transaction that migrates: another
    // copy opening the same folder has then either finished its steps, which are
    // seen here, or waits for ours.
    if (access == StoreConnection::Access::readWrite)
        context.beginWriting();
    else
        context.beginReading();
    const std::variant<int, LoadResult> verdict = judgeSchema(context, migrations);
    if (const auto* refused = std::get_if<LoadResult>(&verdict))
        return *refused;
    const int version = std::get<int>(verdict);
    const int latest = static_cast<int>(migrations.size());
    // The step at index n leads from version n to n + 1: a store at version 1 with three
    // migrations runs indexes 1 and 2 and ends at 3. The number is written in the same transaction
    // as its step, so the two are kept or lost together.
    for (int step = version; step < latest; ++step) {
        migrations[static_cast<std::size_t>(step)](context);
        // user_version takes no bound parameter; the number is our own.
        context.execute(QStringLiteral("PRAGMA user_version = %1").arg(step + 1));
    }
    // A step that fails on this file's contents cannot bring it to the current schema.
    if (const std::optional<StoreFailure> failure = context.commit())
        return isEnvironmentFailure(failure->code) ? failedLoad(*failure) : unreadableLoad(failure->description);
    // Version 0 is a store just made, which is no migration to report.
    if (version > 0 && version < latest)
        qCInfo(persistenceLog) << "Store migrated to schema version" << latest;
    // The access is handed on so that the tasks' connections open the store the same way.
    return {LoadOutcome::loaded, {}, access};
}

// Returns nothing when the file may be loaded, otherwise the refusal.
std::optional<CoreDataService::LoadResult>
CoreDataService::checkStoreFile(const std::vector<SchemaMigration>& migrations, StoreConnection::Access access) const
{
    // A writable store is opened read-only here, so that the check does not write to a database
    // that may belong to another program.
    const StoreConnection::Access reading =
        access == StoreConnection::Access::readWrite ? StoreConnection::Access::readOnly : access;
    StoreConnection connection(m_storePath, m_busyTimeout, reading);
    if (!connection.isOpen())
        return failedLoad(connection.openError());
    StoreContext context(&connection);

    // The first read finds out whether it is a database.
    QStringList problems;
    context.beginReading();
    if (QSqlQuery* check = context.execute(QStringLiteral("PRAGMA quick_check"))) {
        // SQLite answers with the single row "ok" or with a row for each problem found.
        while (check->next()) {
            if (const QString line = check->value(0).toString(); line != QLatin1String("ok"))
                problems << line;
        }
    }
    // The schema is judged only when the check found nothing, so a damaged file is reported as
    // damaged and not as holding the wrong tables.
    if (problems.isEmpty()) {
        const std::variant<int, LoadResult> verdict = judgeSchema(context, migrations);
        if (const auto* refused = std::get_if<LoadResult>(&verdict))
            return *refused;
    }
    // Comes before the problems are reported: a read that failed on the way is sorted by its code,
    // and a passing obstacle is not taken for damage.
    if (const std::optional<StoreFailure> failure = context.commit())
        return failedLoad(*failure);
    if (!problems.isEmpty())
        return unreadableLoad(QStringLiteral("damaged: ") + problems.join(QLatin1String("; ")));
    return std::nullopt;
}

// Returns nothing when loading may go on, whether or not there was something to roll back.
std::optional<CoreDataService::LoadResult> CoreDataService::rollBackJournal() const
{
    StoreConnection connection(m_storePath, m_busyTimeout, StoreConnection::Access::readWrite);
    if (!connection.isOpen())
        return failedLoad(connection.openError());
    StoreContext context(&connection);
    // The first read of a writable connection rolls a hot journal back, as
    // SQLite does after any crash; a journal that is not hot is left alone.
    context.beginReading();
    // A small statement that has to read the database, which is what sets the rollback off.
    context.execute(QStringLiteral("PRAGMA schema_version"));
    if (const std::optional<StoreFailure> failure = context.commit())
        return failedLoad(*failure);
    // A journal still there was not hot, so the rollback is logged only when the file has gone.
    if (!QFileInfo::exists(m_storePath + QStringLiteral("-journal")))
        qCInfo(persistenceLog).noquote() << "Rolled back the write a stopped run left unfinished in" << m_storePath;
    return std::nullopt;
}

// Returns the store's new path, or nothing when the store or one of its log files could not be
// moved.
std::optional<QString> CoreDataService::moveStoreAside(const QString& reason) const
{
    const QFileInfo store(m_storePath);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = store.dir().filePath(CoreDataModel::modelName + QStringLiteral("-unreadable-") + stamp);
    QString target = base + QStringLiteral(".sqlite");
    // A leftover "-wal" takes a name too, since SQLite would pair it with a store moved there. The
    // second candidate ends in "-2.sqlite".
    for (int n = 2; QFile::exists(target) || QFile::exists(target + QStringLiteral("-wal")); ++n)
        target = base + QStringLiteral("-%1.sqlite").arg(n);

    // The store goes first: if it cannot be moved, its log files are still beside it and nothing
    // has changed.
    if (!QFile::rename(m_storePath, target)) {
        qCCritical(persistenceLog).noquote()
            << "The store" << m_storePath << "cannot be read (" + reason + ") and cannot be moved aside";
        return std::nullopt;
    }
    // The log files belong to the file they were found with, and one left beside
    // a fresh store would be replayed into it.
    for (const QLatin1StringView suffix : {QLatin1StringView("-wal"), QLatin1StringView("-shm"),
                                           QLatin1StringView("-journal")}) {
        if (QFile::exists(m_storePath + suffix) && !QFile::rename(m_storePath + suffix, target + suffix)) {
            qCCritical(persistenceLog).noquote() << "Cannot move" << m_storePath + suffix << "aside";
            return std::nullopt;
        }
    }
    return target;
}

} // namespace kestrow
