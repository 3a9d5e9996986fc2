#include "persistence/CoreDataService.h"

#include "persistence/CoreDataModel.h"
#include "persistence/PersistenceLog.h"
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

    if (QDir().mkpath(storeFolder))
        loadStore(migrations);
    else
        m_unavailableReason = QStringLiteral("cannot create the folder %1").arg(storeFolder);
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

void CoreDataService::runTask(const Task& task)
{
    StoreContext context(isStoreLoaded() ? connectionForCurrentThread() : nullptr, m_unavailableReason);
    task(context);
}

StoreConnection* CoreDataService::connectionForCurrentThread()
{
    std::lock_guard lock(m_connectionsLock);
    std::unique_ptr<StoreConnection>& connection = m_connections[QThread::currentThread()];
    if (!connection)
        connection = std::make_unique<StoreConnection>(m_storePath, m_busyTimeout);
    return connection.get();
}

void CoreDataService::loadStore(const std::vector<SchemaMigration>& migrations)
{
    LoadResult result = loadStoreFile(migrations);
    if (result.outcome == LoadOutcome::unreadable) {
        if (moveStoreAside(result.reason))
            result = loadStoreFile(migrations);
        else
            result = {LoadOutcome::unavailable, result.reason + QStringLiteral("; it could not be moved aside")};
    }
    if (result.outcome != LoadOutcome::loaded)
        m_unavailableReason = result.reason;
}

CoreDataService::LoadResult CoreDataService::loadStoreFile(const std::vector<SchemaMigration>& migrations) const
{
    const auto unreadable = [](QString reason) { return LoadResult{LoadOutcome::unreadable, std::move(reason)}; };
    const auto unavailable = [](QString reason) { return LoadResult{LoadOutcome::unavailable, std::move(reason)}; };

    StoreConnection connection(m_storePath, m_busyTimeout);
    if (!connection.isOpen()) {
        const QSqlError& error = connection.openError();
        return isDamage(error.nativeErrorCode().toInt()) ? unreadable(error.text().trimmed())
                                                         : unavailable(error.text().trimmed());
    }
    StoreContext context(&connection);

    // Nothing is written before the file has passed these checks, so that a file
    // moved aside keeps its bytes. The first read finds out whether it is a database.
    int version = 0;
    QStringList problems;
    context.beginReading();
    if (QSqlQuery* check = context.execute(QStringLiteral("PRAGMA quick_check"))) {
        while (check->next()) {
            if (const QString line = check->value(0).toString(); line != QLatin1String("ok"))
                problems << line;
        }
    }
    if (QSqlQuery* query = context.execute(QStringLiteral("PRAGMA user_version")); query && query->next())
        version = query->value(0).toInt();
    int tables = 0;
    QSqlQuery* schema = context.execute(QStringLiteral("SELECT count(*) FROM sqlite_schema"));
    if (schema && schema->next())
        tables = schema->value(0).toInt();
    if (const std::optional<StoreFailure> failure = context.commit())
        return isDamage(failure->code) ? unreadable(failure->description) : unavailable(failure->description);
    if (!problems.isEmpty())
        return unreadable(QStringLiteral("damaged: ") + problems.join(QLatin1String("; ")));
    const int latest = static_cast<int>(migrations.size());
    if (version < 0 || version > latest)
        return unreadable(QStringLiteral("schema version %1 is unknown (this program knows up to %2)")
                              .arg(version)
                              .arg(latest));
    if (version == 0 && tables > 0)
        return unreadable(QStringLiteral("the file holds the tables of another program"));

    // A store that cannot switch (a read-only file) is still read in the mode it has.
    context.execute(QStringLiteral("PRAGMA journal_mode = WAL"));
    if (const std::optional<StoreFailure> failure = context.commit())
        qCWarning(persistenceLog).noquote() << "The store stays in its journal mode:" << failure->description;

    for (int step = version; step < latest; ++step) {
        context.beginWriting();
        migrations[static_cast<std::size_t>(step)](context);
        // user_version takes no bound parameter; the number is our own.
        context.execute(QStringLiteral("PRAGMA user_version = %1").arg(step + 1));
        // A step that fails on this file's contents cannot bring it to the current schema.
        if (const std::optional<StoreFailure> failure = context.commit())
            return isEnvironmentFailure(failure->code) ? unavailable(failure->description)
                                                       : unreadable(failure->description);
        if (version > 0)
            qCInfo(persistenceLog) << "Store migrated to schema version" << step + 1;
    }
    return {LoadOutcome::loaded, {}};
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
