#include "persistence/SqliteStore.h"

#include "persistence/AsideName.h"
#include "persistence/StoreModel.h"
#include "persistence/PersistenceLog.h"
#include "persistence/SchemaShape.h"
#include "persistence/StoreConnection.h"
#include "persistence/StoreContext.h"
#include "persistence/StoreLogFiles.h"
#include "persistence/StoreProblem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <tuple>
#include <variant>

namespace kestrow {

SqliteStore::LoadResult SqliteStore::unreadableLoad(QString reason)
{
    return {LoadOutcome::unreadable, std::move(reason)};
}

SqliteStore::LoadResult SqliteStore::failedLoad(const StoreFailure& failure) const
{
    return isDamage(failure.code) ? unreadableLoad(failure.description)
                                  : LoadResult{.outcome = LoadOutcome::unavailable,
                                               .reason = storeProblemInWords(storePath_, failure),
                                               .sqliteText = failure.description};
}

SqliteStore::LoadResult SqliteStore::failedLoad(const QSqlError& error) const
{
    return failedLoad(StoreFailure{error.text().trimmed(), error.nativeErrorCode().toInt()});
}

std::variant<int, SqliteStore::LoadResult>
SqliteStore::judgeSchema(StoreContext& context, const std::vector<SchemaMigration>& migrations) const
{
    const int latest = static_cast<int>(migrations.size());
    int version = 0;
    if (QSqlQuery* query = context.execute(QStringLiteral("PRAGMA user_version")); query && query->next()) {
        version = query->value(0).toInt();
        // A statement left open would keep a migration step from dropping a table.
        query->finish();
    }
    const std::optional<QStringList> shape = SchemaShape::read(context);
    if (!shape)
        return failedLoad(context.commit().value_or(StoreFailure{QStringLiteral("its tables cannot be read")}));
    if (version < 0 || version > latest)
        return unreadableLoad(QStringLiteral("schema version %1 is unknown (this program knows up to %2)")
                                  .arg(version)
                                  .arg(latest));
    if (*shape != SchemaShape::ofVersion(migrations, version))
        return unreadableLoad(version == 0 ? QStringLiteral("the file holds the tables of another program")
                                           : QStringLiteral("the file does not hold the tables of schema version %1")
                                                 .arg(version));
    return version;
}

SqliteStore::SqliteStore(const QString& storeFolder, std::vector<SchemaMigration> migrations,
                                 std::chrono::milliseconds busyTimeout, LoadGate gate, TakeOver takeOver)
    : storePath_(QDir(storeFolder).filePath(StoreModel::storeFileName)),
      busyTimeout_(busyTimeout),
      gate_(std::move(gate)),
      takeOver_(std::move(takeOver)),
      migrations_(std::move(migrations)),
      backgroundPool_(std::make_unique<QThreadPool>()),
      foreground_(std::make_unique<QObject>()),
      rewriteTimer_(new QTimer(this))
{
    rewriteTimer_->setSingleShot(true);
    connect(rewriteTimer_, &QTimer::timeout, this, &SqliteStore::queueRewrites);
    // Pool threads are kept for the life of the store, and with them their connections.
    backgroundPool_->setExpiryTimeout(-1);
    // One writer at a time is all SQLite allows anyway; one thread keeps the order.
    backgroundPool_->setMaxThreadCount(1);
    if (QCoreApplication* application = QCoreApplication::instance())
        foreground_->moveToThread(application->thread());
    // A locked or slow store must not hold the thread that makes the service.
    loader_ = std::thread([this, storeFolder] { keepLoading(storeFolder); });
}

SqliteStore::~SqliteStore()
{
    rewriteTimer_->stop();
    {
        std::lock_guard lock(loadLock_);
        stopping_ = true;
    }
    loadChanged_.notify_all();
    loader_.join();
    finish();
    backgroundPool_.reset();
    foreground_.reset();
    std::lock_guard lock(connectionsLock_);
    connections_.clear();
}

void SqliteStore::performBackgroundTask(Task task)
{
    backgroundPool_->start([this, task = std::move(task)] { runTask(task, true); });
}

void SqliteStore::performWrite(QString what, Rewrite rewrite, Task task)
{
    std::uint64_t order = 0;
    {
        std::lock_guard lock(writeLock_);
        order = ++writesHandedOver_;
    }
    auto write = std::make_shared<const Write>(Write{std::move(what), rewrite, std::move(task), order});
    noteHandedOver(write);
    backgroundPool_->start([this, write = std::move(write)] { runTask(write->task, true, write); });
}

void SqliteStore::supersedeWritesHandedOver()
{
    std::lock_guard lock(writeLock_);
    supersededThrough_ = writesHandedOver_;
}

bool SqliteStore::isSuperseded(const Write& write) const
{
    std::lock_guard lock(writeLock_);
    return write.order <= supersededThrough_;
}

void SqliteStore::queueRewrites()
{
    {
        std::lock_guard lock(writeLock_);
        if (std::exchange(rewritesQueued_, true))
            return;
    }
    backgroundPool_->start([this] {
        std::vector<std::shared_ptr<const Write>> kept;
        {
            std::lock_guard lock(writeLock_);
            rewritesQueued_ = false;
            for (const auto& [what, write] : waiting_) {
                if (write->rewrite == Rewrite::byTheStore)
                    kept.push_back(write);
            }
        }
        for (const std::shared_ptr<const Write>& write : kept)
            runTask(write->task, true, write);
    });
}

void SqliteStore::scheduleRewrites()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (rewriteTimer_->isActive())
                return;
            std::chrono::milliseconds delay;
            {
                std::lock_guard lock(writeLock_);
                delay = rewriteDelay_;
                rewriteDelay_ = std::min(rewriteDelay_ * 2, longestRewriteDelay);
            }
            rewriteTimer_->start(delay);
        },
        Qt::QueuedConnection);
}

void SqliteStore::performForegroundTask(Task task)
{
    std::lock_guard lock(loadLock_);
    if (!firstAttemptEnded_) {
        waitingForegroundTasks_.push_back(std::move(task));
        return;
    }
    QMetaObject::invokeMethod(
        foreground_.get(), [this, task = std::move(task)] { runTask(task, false); }, Qt::QueuedConnection);
}

void SqliteStore::waitForBackgroundTasks()
{
    backgroundPool_->waitForDone();
}

QStringList SqliteStore::finish(std::chrono::milliseconds bound)
{
    if (!backgroundPool_->waitForDone(static_cast<int>(bound.count()))) {
        givingUp_ = true;
        backgroundPool_->waitForDone();
    }
    const QStringList unstored = waitingWrites();
    if (!unstored.isEmpty())
        qCCritical(persistenceLog).noquote() << "Kestrow ends without storing" << unstored.join(QLatin1String(" and "))
                                             << "in" << storePath_ + QLatin1Char(':') << writeFailure();
    return unstored;
}

bool SqliteStore::isStoreLoaded() const
{
    return loadedState().first.isEmpty();
}

QString SqliteStore::unavailableReason() const
{
    std::lock_guard lock(loadLock_);
    return unavailableReason_;
}

QString SqliteStore::writeFailure() const
{
    std::lock_guard lock(writeLock_);
    return writeFailure_;
}

QStringList SqliteStore::waitingWrites() const
{
    std::lock_guard lock(writeLock_);
    QStringList waiting;
    for (const auto& [what, write] : waiting_)
        waiting << what;
    return waiting;
}

std::pair<QString, StoreConnection::Access> SqliteStore::loadedState() const
{
    std::unique_lock lock(loadLock_);
    loadChanged_.wait(lock, [this] { return firstAttemptEnded_; });
    return {unavailableReason_, access_};
}

void SqliteStore::runTask(const Task& task, bool onWritingThread, const std::shared_ptr<const Write>& write)
{
    auto [unavailableReason, access] = loadedState();
    Refusal refusal;
    // Only the store's own thread turns a store loaded read-only to writing,
    // so only it waits for the other threads' tasks to let go (HeldConnection),
    // and the main thread never waits for it.
    if (unavailableReason.isEmpty() && access != StoreConnection::Access::readWrite)
        std::tie(access, refusal) = accessNow(access, onWritingThread);
    // Read before a take-over took in what another copy stored: what the
    // take-over handed over in its place holds all of it.
    if (write && isSuperseded(*write)) {
        StoreContext superseded(nullptr, QStringLiteral("not written: the save made as this copy took the data "
                                                        "folder holds it"));
        task(superseded);
        forget(write);
        return;
    }
    // A refused write fails for its refusal: on the connection loaded
    // read-only it would fail for that, a cause no longer true.
    const QString failsWith = !unavailableReason.isEmpty() ? unavailableReason : write ? refusal.words : QString();
    const bool loadedReadOnly = unavailableReason.isEmpty() && access != StoreConnection::Access::readWrite;
    const std::optional<StoreDisk> diskAtStart =
        loadedReadOnly ? std::optional(StoreDisk::holding(storePath_)) : std::nullopt;
    bool wrote = false;
    std::optional<StoreFailure> failure;
    {
        std::optional<HeldConnection> connection;
        if (failsWith.isEmpty())
            connection.emplace(*this, access);
        StoreContext context(connection ? connection->get() : nullptr, failsWith);
        task(context);
        wrote = context.hasWritten();
        failure = context.lastWriteFailure();
    }
    // While the store is unavailable, that is what the user is told.
    if (!unavailableReason.isEmpty())
        return;
    if (!wrote) {
        if (write)
            forget(write);
        return;
    }
    if (loadedReadOnly && refusal.isEmpty() && failure && isRefusalToWrite(failure->code)) {
        // Refused only for the access it was loaded with, the write may have
        // begun just before its folder took writes: the store as it is now
        // says the cause, as the next write would find it.
        const auto [now, refusedNow] = accessNow(access, onWritingThread);
        if (!refusedNow.isEmpty()) {
            refusal = refusedNow;
        } else if (now == StoreConnection::Access::readWrite) {
            // Taken over since: the take-over's save holds what this one wrote.
            if (write && isSuperseded(*write)) {
                forget(write);
                return;
            }
            refusal = {storeProblemInWords(storePath_, *failure, *diskAtStart), failure->description};
        }
    }
    noteWrite(failure, write, refusal);
}

std::pair<StoreConnection::Access, SqliteStore::Refusal> SqliteStore::accessNow(StoreConnection::Access loaded,
                                                                               bool onWritingThread)
{
    // Only the thread that writes takes the folder, and what another copy
    // stored there with it: the others read as loaded until it has.
    if (!onWritingThread || StoreConnection::accessTo(storePath_) != StoreConnection::Access::readWrite)
        return {loaded, {}};
    // Written only while the folder is held, as it is loaded.
    if (QString refusal = gate_ ? gate_() : QString(); !refusal.isEmpty())
        return {loaded, {refusal}};
    // Another program (a newer release, say) may have changed or replaced the file meanwhile.
    if (Refusal refusal = judgeBeforeWriting(); !refusal.isEmpty())
        return {loaded, refusal};
    if (takeOver_) {
        const HeldConnection connection(*this, StoreConnection::Access::readWrite);
        StoreContext context(connection.get());
        if (const std::optional<StoreFailure> failure = takeOver_(context, [this] { supersedeWritesHandedOver(); }))
            return {loaded, {storeProblemInWords(storePath_, *failure), failure->description}};
    }
    bool upgraded = false;
    {
        std::lock_guard lock(loadLock_);
        upgraded = std::exchange(access_, StoreConnection::Access::readWrite) != StoreConnection::Access::readWrite;
    }
    if (upgraded)
        qCInfo(persistenceLog).noquote() << "The store" << storePath_ << "can be written now";
    return {StoreConnection::Access::readWrite, {}};
}

SqliteStore::Refusal SqliteStore::judgeBeforeWriting()
{
    // None at all (moved away): a fresh one, as at a start.
    std::variant<int, LoadResult> verdict = 0;
    if (QFileInfo::exists(storePath_)) {
        // Read only: a connection that may write would wait for the reads
        // other threads run on the store as loaded.
        const HeldConnection reading(*this, StoreConnection::Access::readOnly);
        StoreContext context(reading.get());
        verdict = judgeFile(context, migrations_);
    }
    if (const int* version = std::get_if<int>(&verdict); version && *version < static_cast<int>(migrations_.size())) {
        const HeldConnection writing(*this, StoreConnection::Access::readWrite);
        StoreContext context(writing.get());
        // A fresh one (none was there) is made as a load makes it.
        context.execute(QStringLiteral("PRAGMA journal_mode = WAL"));
        context.commit();
        context.beginWriting();
        if (std::optional<LoadResult> refused = migrate(context, migrations_))
            verdict = *refused;
    }
    const auto* refused = std::get_if<LoadResult>(&verdict);
    if (!refused)
        return {};
    if (refused->outcome == LoadOutcome::unreadable)
        return {unreadableStoreInWords(storePath_, refused->reason)};
    return {refused->reason, refused->sqliteText};
}

void SqliteStore::noteHandedOver(const std::shared_ptr<const Write>& write)
{
    QString reason;
    {
        std::lock_guard lock(writeLock_);
        if (writeFailure_.isEmpty() || !waiting_.try_emplace(write->what, write).second)
            return;
        reason = writeFailure_;
    }
    tellWriting(reason);
}

void SqliteStore::forget(const std::shared_ptr<const Write>& write)
{
    QString reason;
    {
        std::lock_guard lock(writeLock_);
        // Only this write's own entry: a later one of the same name still waits.
        const auto found = waiting_.find(write->what);
        if (found == waiting_.end() || found->second != write)
            return;
        waiting_.erase(found);
        reason = writeFailure_;
    }
    tellWriting(reason);
}

void SqliteStore::tellWriting(const QString& reason)
{
    QMetaObject::invokeMethod(
        this, [this, reason] { emit writingChanged(reason.isEmpty(), reason); }, Qt::QueuedConnection);
}

void SqliteStore::noteWrite(const std::optional<StoreFailure>& failure, const std::shared_ptr<const Write>& write,
                            const Refusal& refusal)
{
    // A failure of the task's own making says nothing of the store, and
    // writing it again would fail the same way. A refused write failed for
    // the refusal, whatever its connection met (a damaged file, say).
    if (failure && refusal.isEmpty() && !isEnvironmentFailure(failure->code)) {
        if (write)
            forget(write);
        return;
    }
    // The cause as it holds at this failure.
    QString reason = !failure            ? QString()
        : !refusal.isEmpty() ? refusal.words
                             : storeProblemInWords(storePath_, *failure);
    // A write refused before it ran fails on its connection only for that reason.
    const QString sqliteText = !failure ? QString() : !refusal.isEmpty() ? refusal.sqliteText : failure->description;
    bool changed = false;
    bool anyKept = false;
    QStringList stillWaiting;
    {
        std::lock_guard lock(writeLock_);
        // What waits is told with the cause.
        if (write && failure)
            changed = waiting_.insert_or_assign(write->what, write).second;
        else if (write)
            changed = waiting_.erase(write->what) > 0;
        // Saves work again only once nothing waits; until then the last cause stands.
        if (!failure && !waiting_.empty())
            reason = writeFailure_;
        for (const auto& [what, waiting] : waiting_) {
            stillWaiting << what;
            anyKept = anyKept || waiting->rewrite == Rewrite::byTheStore;
        }
        if (!anyKept)
            rewriteDelay_ = firstRetryDelay;
        changed = changed || reason != writeFailure_;
        writeFailure_ = reason;
    }
    // Another write landed: the store may well take the kept ones now.
    if (anyKept && !failure)
        queueRewrites();
    else if (anyKept)
        scheduleRewrites();
    if (!changed)
        return;
    if (failure)
        qCCritical(persistenceLog).noquote()
            << "Saves to the store fail:"
            << reason + (sqliteText.isEmpty() ? QString() : QStringLiteral(" (SQLite: %1)").arg(sqliteText));
    else if (reason.isEmpty())
        qCInfo(persistenceLog).noquote() << "Saves to the store" << storePath_ << "work again";
    else
        qCInfo(persistenceLog).noquote() << "Stored" << write->what + QStringLiteral("; still waiting:")
                                         << stillWaiting.join(QLatin1String(" and "));
    tellWriting(reason);
}

void SqliteStore::keepLoading(const QString& storeFolder)
{
    std::chrono::milliseconds delay = firstRetryDelay;
    for (;;) {
        const QString refusal = gate_ ? gate_() : QString();
        const LoadResult result =
            !refusal.isEmpty()            ? LoadResult{LoadOutcome::unavailable, refusal}
            : QDir().mkpath(storeFolder) ? loadStore(migrations_)
                                         : LoadResult{LoadOutcome::unavailable,
                                                      QStringLiteral("cannot create the folder %1").arg(storeFolder)};
        const QString reason = result.outcome == LoadOutcome::loaded ? QString() : result.reason;
        bool changed = false;
        bool wasUnavailable = false;
        {
            std::lock_guard lock(loadLock_);
            changed = !firstAttemptEnded_ || reason != unavailableReason_;
            wasUnavailable = !unavailableReason_.isEmpty();
            unavailableReason_ = reason;
            access_ = result.access;
            if (!firstAttemptEnded_) {
                firstAttemptEnded_ = true;
                // Posted under the lock, so that tasks handed over later queue behind them.
                for (Task& task : waitingForegroundTasks_)
                    QMetaObject::invokeMethod(
                        foreground_.get(), [this, task = std::move(task)] { runTask(task, false); },
                        Qt::QueuedConnection);
                waitingForegroundTasks_.clear();
            }
        }
        loadChanged_.notify_all();
        if (!result.movedAsideNotice.isEmpty()) {
            QMetaObject::invokeMethod(
                this, [this, notice = result.movedAsideNotice] { emit movedAside(notice); }, Qt::QueuedConnection);
        }
        if (changed) {
            if (!reason.isEmpty())
                qCCritical(persistenceLog).noquote()
                    << "The store cannot be used:"
                    << reason + (result.sqliteText.isEmpty() ? QString()
                                                             : QStringLiteral(" (SQLite: %1)").arg(result.sqliteText));
            else if (wasUnavailable)
                qCInfo(persistenceLog).noquote() << "The store" << storePath_ << "can be read again and is loaded";
            // Emitted from the event loop of the service's thread, after whoever
            // made the service has connected to it.
            QMetaObject::invokeMethod(
                this, [this, reason] { emit availabilityChanged(reason.isEmpty(), reason); }, Qt::QueuedConnection);
        }
        if (reason.isEmpty())
            return;

        std::unique_lock lock(loadLock_);
        if (loadChanged_.wait_for(lock, delay, [this] { return stopping_; }))
            return;
        delay = std::min(delay * 2, longestRetryDelay);
    }
}

std::chrono::milliseconds SqliteStore::busyTimeoutWhileLoading() const
{
    return std::min(busyTimeout_, loadingBusyTimeout);
}

SqliteStore::HeldConnection::HeldConnection(SqliteStore& store, StoreConnection::Access access) : store_(store)
{
    using Access = StoreConnection::Access;
    std::unique_lock lock(store.connectionsLock_);
    ThreadConnection& own = store.connections_[QThread::currentThread()];
    const bool fits = own.connection && own.connection->isOpen() && own.connection->access() == access;
    // One that could not be set up (another program kept even readers out
    // then) would fail with that error for good, and one opened read-only
    // would refuse writes for good: it is opened afresh, unless a task further
    // up this thread's stack still uses it.
    if (!fits && own.tasksRunning == 0) {
        own.connection.reset();
        if (access == Access::readWrite) {
            store.connectionsReleased_.wait(lock, [&store] {
                bool readerInUse = false;
                for (auto& [thread, other] : store.connections_) {
                    if (!other.connection || other.connection->access() == Access::readWrite)
                        continue;
                    if (other.tasksRunning == 0)
                        other.connection.reset();
                    else
                        readerInUse = true;
                }
                return !readerInUse;
            });
        }
        own.connection = std::make_unique<StoreConnection>(store.storePath_, store.busyTimeout_, access,
                                                           &store.givingUp_);
    }
    ++own.tasksRunning;
    connection_ = own.connection.get();
}

SqliteStore::HeldConnection::~HeldConnection()
{
    {
        std::lock_guard lock(store_.connectionsLock_);
        --store_.connections_[QThread::currentThread()].tasksRunning;
    }
    store_.connectionsReleased_.notify_all();
}

SqliteStore::LoadResult SqliteStore::loadStore(const std::vector<SchemaMigration>& migrations) const
{
    const StoreLogFiles logFiles(storePath_);
    LoadResult result = loadStoreFile(migrations);
    if (result.outcome == LoadOutcome::unreadable) {
        const QString damage = result.reason;
        if (const std::optional<QString> movedTo = moveStoreAside(damage)) {
            result = loadStoreFile(migrations);
            result.movedAsideNotice =
                QStringLiteral("The saved session could not be read: Kestrow put the old file aside as %1 and "
                               "starts with an empty session. (%2)")
                    .arg(QDir::toNativeSeparators(*movedTo), damage);
            if (result.outcome == LoadOutcome::loaded)
                qCWarning(persistenceLog).noquote() << "The store could not be read (" + damage + "); moved it aside to"
                                                    << *movedTo << "and started a fresh store";
            else
                qCCritical(persistenceLog).noquote()
                    << "The store could not be read (" + damage + "); moved it aside to" << *movedTo
                    << "but no fresh store could be made:" << result.reason;
        } else {
            result = {LoadOutcome::unavailable, damage + QStringLiteral("; it could not be moved aside")};
        }
    }
    // A store not read leaves the folder as it was: a quit now changes nothing.
    if (result.outcome != LoadOutcome::loaded)
        logFiles.removeMadeSince();
    return result;
}

SqliteStore::LoadResult SqliteStore::loadStoreFile(const std::vector<SchemaMigration>& migrations) const
{
    const StoreConnection::Access access = StoreConnection::accessTo(storePath_);
    // Read without what the log holds, the store would give an older session
    // (or none), which the saves would store over it once the folder takes writes.
    if (access == StoreConnection::Access::readOnlyFolder && StoreConnection::logHoldsChangesWithoutIndex(storePath_))
        return {LoadOutcome::unavailable, unreadableLogInWords(storePath_)};
    if (access == StoreConnection::Access::readWrite && QFileInfo::exists(storePath_ + QStringLiteral("-journal"))) {
        if (std::optional<LoadResult> refused = rollBackJournal())
            return *refused;
    }
    if (QFileInfo::exists(storePath_)) {
        if (std::optional<LoadResult> refused = checkStoreFile(migrations, access))
            return *refused;
    }

    StoreConnection connection(storePath_, busyTimeoutWhileLoading(), access, &givingUp_);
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
    if (std::optional<LoadResult> refused = migrate(context, migrations))
        return *refused;
    return {LoadOutcome::loaded, {}, access};
}

std::optional<SqliteStore::LoadResult> SqliteStore::migrate(StoreContext& context,
                                                            const std::vector<SchemaMigration>& migrations) const
{
    const std::variant<int, LoadResult> verdict = judgeSchema(context, migrations);
    if (const auto* refused = std::get_if<LoadResult>(&verdict))
        return *refused;
    const int version = std::get<int>(verdict);
    const int latest = static_cast<int>(migrations.size());
    for (int step = version; step < latest; ++step) {
        migrations[static_cast<std::size_t>(step)](context);
        // user_version takes no bound parameter; the number is our own.
        context.execute(QStringLiteral("PRAGMA user_version = %1").arg(step + 1));
    }
    // A step that fails on this file's contents cannot bring it to the current schema.
    if (const std::optional<StoreFailure> failure = context.commit())
        return isEnvironmentFailure(failure->code) ? failedLoad(*failure) : unreadableLoad(failure->description);
    if (version > 0 && version < latest)
        qCInfo(persistenceLog) << "Store migrated to schema version" << latest;
    return std::nullopt;
}

std::optional<SqliteStore::LoadResult>
SqliteStore::checkStoreFile(const std::vector<SchemaMigration>& migrations, StoreConnection::Access access) const
{
    const StoreConnection::Access reading =
        access == StoreConnection::Access::readWrite ? StoreConnection::Access::readOnly : access;
    StoreConnection connection(storePath_, busyTimeoutWhileLoading(), reading, &givingUp_);
    if (!connection.isOpen())
        return failedLoad(connection.openError());
    StoreContext context(&connection);
    const std::variant<int, LoadResult> verdict = judgeFile(context, migrations);
    if (const auto* refused = std::get_if<LoadResult>(&verdict))
        return *refused;
    return std::nullopt;
}

std::variant<int, SqliteStore::LoadResult>
SqliteStore::judgeFile(StoreContext& context, const std::vector<SchemaMigration>& migrations) const
{
    // The first read finds out whether it is a database.
    QStringList problems;
    context.beginReading();
    if (QSqlQuery* check = context.execute(QStringLiteral("PRAGMA quick_check"))) {
        while (check->next()) {
            if (const QString line = check->value(0).toString(); line != QLatin1String("ok"))
                problems << line;
        }
    }
    int version = 0;
    if (problems.isEmpty()) {
        const std::variant<int, LoadResult> verdict = judgeSchema(context, migrations);
        if (std::holds_alternative<LoadResult>(verdict))
            return verdict;
        version = std::get<int>(verdict);
    }
    if (const std::optional<StoreFailure> failure = context.commit())
        return failedLoad(*failure);
    if (!problems.isEmpty())
        return unreadableLoad(QStringLiteral("damaged: ") + problems.join(QLatin1String("; ")));
    return version;
}

std::optional<SqliteStore::LoadResult> SqliteStore::rollBackJournal() const
{
    StoreConnection connection(storePath_, busyTimeoutWhileLoading(), StoreConnection::Access::readWrite,
                               &givingUp_);
    if (!connection.isOpen())
        return failedLoad(connection.openError());
    StoreContext context(&connection);
    // The first read of a writable connection rolls a hot journal back, as
    // SQLite does after any crash; a journal that is not hot is left alone.
    context.beginReading();
    context.execute(QStringLiteral("PRAGMA schema_version"));
    if (const std::optional<StoreFailure> failure = context.commit())
        return failedLoad(*failure);
    if (!QFileInfo::exists(storePath_ + QStringLiteral("-journal")))
        qCInfo(persistenceLog).noquote() << "Rolled back the write a stopped run left unfinished in" << storePath_;
    return std::nullopt;
}

std::optional<QString> SqliteStore::moveStoreAside(const QString& reason) const
{
    const QString target =
        asideName(storePath_, StoreModel::modelName, QStringLiteral(".sqlite"), {QStringLiteral("-wal")});

    if (!QFile::rename(storePath_, target)) {
        qCCritical(persistenceLog).noquote()
            << "The store" << storePath_ << "cannot be read (" + reason + ") and cannot be moved aside";
        return std::nullopt;
    }
    // The log files belong to the file they were found with, and one left beside
    // a fresh store would be replayed into it.
    for (const QLatin1StringView suffix : {QLatin1StringView("-wal"), QLatin1StringView("-shm"),
                                           QLatin1StringView("-journal")}) {
        if (QFile::exists(storePath_ + suffix) && !QFile::rename(storePath_ + suffix, target + suffix)) {
            qCCritical(persistenceLog).noquote() << "Cannot move" << storePath_ + suffix << "aside";
            return std::nullopt;
        }
    }
    return target;
}

} // namespace kestrow
