#include "persistence/CoreDataService.h"

#include "persistence/CoreDataModel.h"
#include "persistence/PersistenceLog.h"
#include "persistence/SchemaShape.h"
#include "persistence/StoreConnection.h"
#include "persistence/StoreContext.h"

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

namespace {

// SQLite result codes whose cause lies outside the file (locks, memory, disk,
// permissions): such a store is not moved aside, it is merely unavailable now.
bool isEnvironmentFailure(int code)
{
    switch (code & 0xff) {
    case 3:  // SQLITE_PERM
    case 4:  // SQLITE_ABORT
    case 5:  // SQLITE_BUSY
    case 6:  // SQLITE_LOCKED
    case 7:  // SQLITE_NOMEM
    case 8:  // SQLITE_READONLY
    case 9:  // SQLITE_INTERRUPT
    case 10: // SQLITE_IOERR
    case 13: // SQLITE_FULL
    case 14: // SQLITE_CANTOPEN
    case 15: // SQLITE_PROTOCOL
    case 23: // SQLITE_AUTH
        return true;
    default:
        return false;
    }
}

// SQLite result codes that say the file's contents are damaged or not a database.
bool isDamage(int code)
{
    switch (code & 0xff) {
    case 11: // SQLITE_CORRUPT
    case 24: // SQLITE_FORMAT
    case 26: // SQLITE_NOTADB
        return true;
    default:
        return false;
    }
}

// SQLite result codes of a lock another connection holds.
bool isLock(int code)
{
    return (code & 0xff) == 5 || (code & 0xff) == 6; // SQLITE_BUSY, SQLITE_LOCKED
}

} // namespace

CoreDataService::CoreDataService(const QString& storeFolder, std::vector<SchemaMigration> migrations,
                                 std::chrono::milliseconds busyTimeout)
    : m_storePath(QDir(storeFolder).filePath(CoreDataModel::storeFileName)),
      m_busyTimeout(busyTimeout),
      m_backgroundPool(std::make_unique<QThreadPool>()),
      m_foreground(std::make_unique<QObject>())
{
    // Pool threads are kept for the life of the store, and with them their connections.
    m_backgroundPool->setExpiryTimeout(-1);
    m_backgroundPool->setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 2, 4));
    if (QCoreApplication* application = QCoreApplication::instance())
        m_foreground->moveToThread(application->thread());

    std::lock_guard lock(m_loadLock);
    if (QDir().mkpath(storeFolder)) {
        m_access = StoreConnection::accessTo(m_storePath);
        loadStore(migrations);
    } else {
        m_unavailableReason = QStringLiteral("cannot create the folder %1").arg(storeFolder);
    }
    if (!m_unavailableReason.isEmpty())
        qCCritical(persistenceLog).noquote()
            << QStringLiteral("Unresolved error %1, %2").arg(m_unavailableReason, m_storePath);
}

CoreDataService::~CoreDataService()
{
    m_backgroundPool->waitForDone();
    m_backgroundPool.reset();
    m_foreground.reset();
    std::lock_guard lock(m_connectionsLock);
    m_connections.clear();
}

void CoreDataService::performBackgroundTask(Task task)
{
    m_backgroundPool->start([this, task = std::move(task)] { runTask(task); });
}

void CoreDataService::performForegroundTask(Task task)
{
    QMetaObject::invokeMethod(
        m_foreground.get(), [this, task = std::move(task)] { runTask(task); }, Qt::QueuedConnection);
}

void CoreDataService::waitForBackgroundTasks()
{
    m_backgroundPool->waitForDone();
}

bool CoreDataService::isStoreLoaded() const
{
    std::lock_guard lock(m_loadLock);
    return m_unavailableReason.isEmpty();
}

QString CoreDataService::unavailableReasonAfterRetry()
{
    std::lock_guard lock(m_loadLock);
    if (!m_unavailableReason.isEmpty() && !m_migrationsToRetry.empty()) {
        const std::vector<SchemaMigration> migrations = m_migrationsToRetry;
        loadStore(migrations);
        if (m_unavailableReason.isEmpty())
            qCInfo(persistenceLog).noquote() << "The store" << m_storePath << "is free again and loaded";
    }
    return m_unavailableReason;
}

void CoreDataService::runTask(const Task& task)
{
    const QString unavailableReason = unavailableReasonAfterRetry();
    StoreContext context(unavailableReason.isEmpty() ? connectionForCurrentThread() : nullptr, unavailableReason);
    task(context);
}

StoreConnection* CoreDataService::connectionForCurrentThread()
{
    std::lock_guard lock(m_connectionsLock);
    std::unique_ptr<StoreConnection>& connection = m_connections[QThread::currentThread()];
    if (!connection)
        connection = std::make_unique<StoreConnection>(m_storePath, m_busyTimeout, m_access);
    return connection.get();
}

void CoreDataService::loadStore(const std::vector<SchemaMigration>& migrations)
{
    LoadResult result = loadStoreFile(migrations);
    if (result.outcome == LoadOutcome::unreadable) {
        if (moveStoreAside(result.reason))
            result = loadStoreFile(migrations);
        else
            result = {LoadOutcome::unavailable, result.reason + QStringLiteral("; it could not be moved aside"), 0};
    }
    m_unavailableReason = result.outcome == LoadOutcome::loaded ? QString() : result.reason;
    // Another program holding the file now may let go: a later task tries again.
    m_migrationsToRetry.clear();
    if (isLock(result.code))
        m_migrationsToRetry = migrations;
}

CoreDataService::LoadResult CoreDataService::loadStoreFile(const std::vector<SchemaMigration>& migrations) const
{
    const auto unreadable = [](QString reason) { return LoadResult{LoadOutcome::unreadable, std::move(reason), 0}; };
    const auto failed = [&](const StoreFailure& failure) {
        return isDamage(failure.code) ? unreadable(failure.description)
                                      : LoadResult{LoadOutcome::unavailable, failure.description, failure.code};
    };
    const int latest = static_cast<int>(migrations.size());
    // The version the file says it has, once its tables are those of that version.
    const auto judge = [&](StoreContext& context) -> std::variant<int, LoadResult> {
        int version = 0;
        if (QSqlQuery* query = context.execute(QStringLiteral("PRAGMA user_version")); query && query->next()) {
            version = query->value(0).toInt();
            // A statement left open would keep a migration step from dropping a table.
            query->finish();
        }
        const std::optional<QStringList> shape = SchemaShape::read(context);
        if (!shape)
            return failed(context.commit().value_or(StoreFailure{QStringLiteral("its tables cannot be read")}));
        if (version < 0 || version > latest)
            return unreadable(QStringLiteral("schema version %1 is unknown (this program knows up to %2)")
                                  .arg(version)
                                  .arg(latest));
        if (*shape != SchemaShape::ofVersion(migrations, version))
            return unreadable(version == 0 ? QStringLiteral("the file holds the tables of another program")
                                           : QStringLiteral("the file does not hold the tables of schema version %1")
                                                 .arg(version));
        return version;
    };

    StoreConnection connection(m_storePath, m_busyTimeout, m_access);
    if (!connection.isOpen()) {
        const QSqlError& error = connection.openError();
        return failed({error.text().trimmed(), error.nativeErrorCode().toInt()});
    }
    StoreContext context(&connection);

    // Nothing is written before the file has passed these checks, so that a file
    // moved aside keeps its bytes. The first read finds out whether it is a database.
    QStringList problems;
    context.beginReading();
    if (QSqlQuery* check = context.execute(QStringLiteral("PRAGMA quick_check"))) {
        while (check->next()) {
            if (const QString line = check->value(0).toString(); line != QLatin1String("ok"))
                problems << line;
        }
    }
    if (problems.isEmpty()) {
        const std::variant<int, LoadResult> verdict = judge(context);
        if (const auto* refused = std::get_if<LoadResult>(&verdict))
            return *refused;
    }
    if (const std::optional<StoreFailure> failure = context.commit())
        return failed(*failure);
    if (!problems.isEmpty())
        return unreadable(QStringLiteral("damaged: ") + problems.join(QLatin1String("; ")));

    // A store that cannot switch (a read-only file) is still read in the mode it has.
    context.execute(QStringLiteral("PRAGMA journal_mode = WAL"));
    if (const std::optional<StoreFailure> failure = context.commit())
        qCWarning(persistenceLog).noquote() << "The store stays in its journal mode:" << failure->description;

    // The version is judged again inside the transaction that migrates: another
    // copy opening the same folder has then either finished its steps, which are
    // seen here, or waits for ours.
    if (m_access == StoreConnection::Access::readWrite)
        context.beginWriting();
    else
        context.beginReading();
    const std::variant<int, LoadResult> verdict = judge(context);
    if (const auto* refused = std::get_if<LoadResult>(&verdict))
        return *refused;
    const int version = std::get<int>(verdict);
    for (int step = version; step < latest; ++step) {
        migrations[static_cast<std::size_t>(step)](context);
        // user_version takes no bound parameter; the number is our own.
        context.execute(QStringLiteral("PRAGMA user_version = %1").arg(step + 1));
    }
    // A step that fails on this file's contents cannot bring it to the current schema.
    if (const std::optional<StoreFailure> failure = context.commit())
        return isEnvironmentFailure(failure->code) ? failed(*failure) : unreadable(failure->description);
    if (version > 0 && version < latest)
        qCInfo(persistenceLog) << "Store migrated to schema version" << latest;
    return {LoadOutcome::loaded, {}, 0};
}

bool CoreDataService::moveStoreAside(const QString& reason) const
{
    const QFileInfo store(m_storePath);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = store.dir().filePath(CoreDataModel::modelName + QStringLiteral("-unreadable-") + stamp);
    QString target = base + QStringLiteral(".sqlite");
    for (int n = 2; QFile::exists(target) || QFile::exists(target + QStringLiteral("-wal")); ++n)
        target = base + QStringLiteral("-%1.sqlite").arg(n);

    if (!QFile::rename(m_storePath, target)) {
        qCCritical(persistenceLog).noquote()
            << "The store" << m_storePath << "cannot be read (" + reason + ") and cannot be moved aside";
        return false;
    }
    // A journal left beside a fresh store would be replayed into it.
    for (const QLatin1StringView suffix : {QLatin1StringView("-wal"), QLatin1StringView("-shm"),
                                           QLatin1StringView("-journal")}) {
        if (QFile::exists(m_storePath + suffix) && !QFile::rename(m_storePath + suffix, target + suffix)) {
            qCCritical(persistenceLog).noquote() << "Cannot move" << m_storePath + suffix << "aside";
            return false;
        }
    }
    qCWarning(persistenceLog).noquote() << "The store could not be read (" + reason + "); moved it aside to"
                                        << target << "and started a fresh store";
    return true;
}

} // namespace kestrow
