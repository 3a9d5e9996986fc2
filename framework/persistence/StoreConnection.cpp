/*
 * Opens a store file through Qt's SQLite driver and keeps the statements prepared on it for reuse.
 * The access given to the constructor decides whether the file is opened for writing, read-only,
 * or as an immutable URI. A failure on the way lands in openError_, which isOpen() reads, so a
 * failed connection still exists and hands that error to whoever asks it for a statement. Qt and
 * native statements share the driver's one SQLite handle, and both kinds must be gone before the
 * destructor closes it.
 */
#include "persistence/StoreConnection.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlDriver>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <thread>

#include <sqlite3.h>
#include <unistd.h>

namespace kestrow {

namespace {

// Qt replaces an existing connection when another is added under its name, so each gets its own
// number, from KestrowModel-1 on. The counter is atomic because connections may be opened on
// several threads.
QString nextConnectionName()
{
    static std::atomic<quint64> counter{0};
    return QStringLiteral("KestrowModel-%1").arg(++counter);
}

bool isWritable(const QString& path)
{
    // access() also answers for root and for read-only mounts, unlike the mode bits.
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

// SQLite's busy handler: waits a step for the lock while the time lasts and
// the program does not end.
int waitForLock(void* context, int attempt)
{
    constexpr std::chrono::milliseconds step{10};
    const auto* wait = static_cast<const StoreConnection::BusyWait*>(context);
    // SQLite counts attempts from 0: with a timeout of 50 ms, attempts 0 to 4 sleep 10 ms each and
    // attempt 5 gives up, since 10 * 5 >= 50. Returning 0 lets the waiting statement fail as busy.
    if ((wait->givingUp && wait->givingUp->load()) || step * attempt >= wait->timeout)
        return 0;
    std::this_thread::sleep_for(step);
    return 1;
}

} // namespace

// The folder is tested first because SQLite makes its log files there: a writable file in a folder
// we cannot write still gives readOnlyFolder.
StoreConnection::Access StoreConnection::accessTo(const QString& path)
{
    const QFileInfo file(path);
    if (!isWritable(file.absolutePath()))
        return file.exists() ? Access::readOnlyFolder : Access::readWrite;
    return !file.exists() || isWritable(path) ? Access::readWrite : Access::readOnly;
}

bool StoreConnection::logHoldsChangesWithoutIndex(const QString& path)
{
    const QFileInfo log(path + QStringLiteral("-wal"));
    return log.exists() && log.size() > 0 && !QFileInfo::exists(path + QStringLiteral("-shm"));
}

StoreConnection::StoreConnection(const QString& path, std::chrono::milliseconds busyTimeout, Access access,
                                 const std::atomic<bool>* givingUp)
    : access_(access), busyWait_{busyTimeout, givingUp}, name_(nextConnectionName())
{
    database_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    // A second writer waits for the first instead of failing at once.
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeout.count());
    const auto exists = [&path](const char* suffix) { return QFileInfo::exists(path + QLatin1StringView(suffix)); };
    if (access == Access::readOnlyFolder && !(exists("-wal") && exists("-shm"))) {
        QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
        url.setQuery(QStringLiteral("immutable=1"));
        // Encoding keeps a '?' or '#' in a file name from being taken for the start of a query or
        // fragment.
        database_.setDatabaseName(url.toString(QUrl::FullyEncoded));
        options += QStringLiteral(";QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI");
    } else {
        database_.setDatabaseName(path);
        if (access != Access::readWrite)
            options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    }
    database_.setConnectOptions(options);
    if (!database_.open()) {
        openError_ = database_.lastError();
        return;
    }
    const QVariant driverHandle = database_.driver()->handle();
    // The variant holds the pointer itself, so constData() points to a sqlite3*. With another type
    // handle_ stays null, and nativeStatement() reports that.
    if (driverHandle.isValid() && qstrcmp(driverHandle.typeName(), "sqlite3*") == 0)
        handle_ = *static_cast<sqlite3* const*>(driverHandle.constData());
    // In place of the driver's busy timeout, which nothing can cut short.
    if (handle_ && givingUp)
        sqlite3_busy_handler(handle_, &waitForLock, &busyWait_);
    // Foreign keys are off by default and per connection. NORMAL is safe in WAL
    // mode: a killed process loses nothing committed.
    for (const QString& pragma : {QStringLiteral("PRAGMA foreign_keys = ON"),
                                  QStringLiteral("PRAGMA synchronous = NORMAL")}) {
        QSqlQuery query(database_);
        if (!query.exec(pragma)) {
            // isOpen() is false from here on although the database is open; the destructor still
            // closes it.
            openError_ = query.lastError();
            return;
        }
    }
}

StoreConnection::~StoreConnection()
{
    // The order matters: SQLite cannot fully close a connection with statements left, and
    // removeDatabase() expects no query or QSqlDatabase copy to use the name any more.
    for (const auto& [sql, statement] : nativeStatements_)
        sqlite3_finalize(statement);
    statements_.clear();
    database_.close();
    database_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
}

QSqlQuery* StoreConnection::statement(const QString& sql, QSqlError& error)
{
    if (!isOpen()) {
        error = openError_;
        return nullptr;
    }
    if (auto found = statements_.find(sql); found != statements_.end())
        return found->second.get();
    auto query = std::make_unique<QSqlQuery>(database_);
    query->setForwardOnly(true);
    if (!query->prepare(sql)) {
        error = query->lastError();
        return nullptr;
    }
    // The map holds a unique_ptr, so the returned pointer stays valid when later statements make
    // the map grow.
    return statements_.emplace(sql, std::move(query)).first->second.get();
}

sqlite3_stmt* StoreConnection::nativeStatement(const QString& sql, QSqlError& error)
{
    if (!isOpen()) {
        error = openError_;
        return nullptr;
    }
    if (auto found = nativeStatements_.find(sql); found != nativeStatements_.end())
        return found->second;
    if (!handle_) {
        error = QSqlError(QStringLiteral("the SQLite driver gives no handle"), {}, QSqlError::ConnectionError);
        return nullptr;
    }
    sqlite3_stmt* statement = nullptr;
    // The length is in bytes: 40 UTF-16 units give 80.
    const int result = sqlite3_prepare16_v3(handle_, sql.constData(), static_cast<int>(sql.size() * sizeof(QChar)),
                                            SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    if (result != SQLITE_OK) {
        sqlite3_finalize(statement);
        // As the driver words it: SQLite's message, then what failed.
        error = QSqlError(QCoreApplication::translate("QSQLiteResult", "Unable to execute statement"),
                          QString::fromUtf8(sqlite3_errmsg(handle_)), QSqlError::StatementError,
                          QString::number(result));
        return nullptr;
    }
    return nativeStatements_.emplace(sql, statement).first->second;
}

} // namespace kestrow
