#pragma once

#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

struct sqlite3_stmt;

#include <initializer_list>
#include <optional>
#include <vector>

namespace kestrow {

class RowStatement;
class StoreConnection;
class SubmixSlotTexts;

// Why a task's statements failed: the store's own description, and SQLite's
// extended result code (0 when the failure is not SQLite's).
struct StoreFailure {
    QString description;
    int code = 0;
};

// The store as one task sees it: a transaction on the calling thread's connection.
// Every statement binds its values; the first failure is kept, later statements
// are skipped, and commit() then rolls the whole transaction back, so a task's
// writes land completely or not at all.
class StoreContext {
public:
    // `connection` is null when the store could not be loaded: every statement
    // then fails with `unavailableReason`.
    StoreContext(StoreConnection* connection, QString unavailableReason = {});
    ~StoreContext();
    StoreContext(const StoreContext&) = delete;
    StoreContext& operator=(const StoreContext&) = delete;

    // BEGIN IMMEDIATE: takes the write lock up front, so two writers queue
    // instead of deadlocking on a lock upgrade.
    void beginWriting();
    // BEGIN: one consistent snapshot for all the selects of a read.
    void beginReading();
    // Ends the transaction: commits, or rolls back after a failure. Returns that
    // failure and clears it, so the context can start the next transaction.
    std::optional<StoreFailure> commit();

    // Runs one statement with `values` bound to its placeholders in order. The
    // returned query is positioned before its first row and stays valid until the
    // same statement runs again. nullptr after a failure (this one or an earlier).
    QSqlQuery* execute(const QString& sql, std::initializer_list<QVariant> values = {});
    QSqlQuery* execute(const QString& sql, const QVariantList& values);

    // Runs one statement that returns no rows, binding `values` by position
    // through SQLite's own interface, as execute() would bind them. False after
    // a failure (this one or an earlier). A statement run for many rows is a
    // RowStatement.
    bool write(const QString& sql, const QVariantList& values);

    // The slot texts this connection keeps; none while the store is unavailable.
    SubmixSlotTexts* submixSlotTexts();

    // Fails the task for a reason of its own (a request it cannot run).
    void fail(const QString& description);

    // Whether a write transaction has ended in this context, and how the last one did.
    bool hasWritten() const { return hasWritten_; }
    const std::optional<StoreFailure>& lastWriteFailure() const { return lastWriteFailure_; }

private:
    friend class RowStatement;

    QSqlQuery* execute(const QString& sql, const QVariant* values, qsizetype count);
    // The statement for `sql` on SQLite's own interface; nullptr after a failure
    // (this one or an earlier).
    sqlite3_stmt* nativeStatement(const QString& sql);
    // Fails the task with SQLite's last message, worded as the driver words it.
    // Returns false.
    bool failNative(const char* what, int code);
    bool hasFailed() const { return failure_.has_value(); }
    QSqlQuery* run(const QString& sql, const QVariant* values, qsizetype count, QSqlError* error);
    QSqlQuery* run(const QString& sql, QSqlError* error = nullptr) { return run(sql, nullptr, 0, error); }
    // Resets every statement this context ran: a statement left part-way through
    // its rows would keep the connection's read snapshot alive past the task.
    void finishStatements();
    void fail(const QSqlError& error);

    StoreConnection* connection_;
    QString unavailableReason_;
    bool inTransaction_ = false;
    bool writing_ = false;
    bool hasWritten_ = false;
    std::optional<StoreFailure> lastWriteFailure_;
    std::optional<StoreFailure> failure_;
    std::vector<QSqlQuery*> statements_;
};

} // namespace kestrow
