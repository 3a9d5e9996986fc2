#include "persistence/StoreConnection.h"

#include <QStringList>

#include <atomic>

namespace kestrow {

namespace {

QString nextConnectionName()
{
    static std::atomic<quint64> counter{0};
    return QStringLiteral("KestrowModel-%1").arg(++counter);
}

} // namespace

StoreConnection::StoreConnection(const QString& path, std::chrono::milliseconds busyTimeout)
    : m_name(nextConnectionName())
{
    m_database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    m_database.setDatabaseName(path);
    // A second writer waits for the first instead of failing at once.
    m_database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeout.count()));
    if (!m_database.open()) {
        m_openError = m_database.lastError();
        return;
    }
    // Foreign keys are off by default and per connection. NORMAL is safe in WAL
    // mode: a killed process loses nothing committed.
    for (const QString& pragma : {QStringLiteral("PRAGMA foreign_keys = ON"),
                                  QStringLiteral("PRAGMA synchronous = NORMAL")}) {
        QSqlQuery query(m_database);
        if (!query.exec(pragma)) {
            m_openError = query.lastError();
            return;
        }
    }
}

StoreConnection::~StoreConnection()
{
    m_statements.clear();
    m_database.close();
    m_database = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

QSqlQuery* StoreConnection::statement(const QString& sql, QSqlError& error)
{
    if (!isOpen()) {
        error = m_openError;
        return nullptr;
    }
    if (auto found = m_statements.find(sql); found != m_statements.end())
        return found->second.get();
    auto query = std::make_unique<QSqlQuery>(m_database);
    query->setForwardOnly(true);
    if (!query->prepare(sql)) {
        error = query->lastError();
        return nullptr;
    }
    return m_statements.emplace(sql, std::move(query)).first->second.get();
}

} // namespace kestrow
