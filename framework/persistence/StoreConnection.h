#pragma once

#include "persistence/SubmixSlotTexts.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace kestrow {

// One SQLite connection to the store file, with its prepared statements and
// the submix slot texts it wrote last.
// A connection is opened on one thread and used only there (Qt SQL and SQLite's
// multi-thread mode both require it); it may be closed from another thread once
// its own thread can no longer touch it.
class StoreConnection {
public:
    // How the file may be opened: a file we cannot write is read only. One in a
    // folder we cannot write is read through its write-ahead log while the log and
    // its index are there; without them (an empty log at most) it is taken as
    // unchanging, since SQLite cannot make the files a WAL store is otherwise
    // read with. A log that holds changes without its index is not read there.
    enum class Access { readWrite, readOnly, readOnlyFolder };
    // The access this process has to the store at `path` now.
    static Access accessTo(const QString& path);
    // Whether the log beside the store at `path` holds changes but has no
    // index: SQLite reads a log only through its index, and where it cannot
    // make one (a folder we cannot write) it would read the store as it was
    // before them.
    static bool logHoldsChangesWithoutIndex(const QString& path);

    // A statement waits up to `busyTimeout` for another connection's lock, and
    // not at all once `givingUp` is set (the program ends).
    StoreConnection(const QString& path, std::chrono::milliseconds busyTimeout, Access access = Access::readWrite,
                    const std::atomic<bool>* givingUp = nullptr);
    ~StoreConnection();
    StoreConnection(const StoreConnection&) = delete;
    StoreConnection& operator=(const StoreConnection&) = delete;

    bool isOpen() const { return !openError_.isValid(); }
    Access access() const { return access_; }
    const QSqlError& openError() const { return openError_; }

    // The statement for `sql`, prepared on first use and kept; nullptr with `error`
    // set when it cannot be prepared. Values are always bound, never spliced in.
    QSqlQuery* statement(const QString& sql, QSqlError& error);
    // The same for a statement run through SQLite's own interface on this
    // connection, which binds by position: Qt's binding names every value.
    sqlite3_stmt* nativeStatement(const QString& sql, QSqlError& error);
    sqlite3* handle() const { return handle_; }
    SubmixSlotTexts& submixSlotTexts() { return submixSlotTexts_; }

    // How long a statement still waits for a lock, and whether it gives up.
    struct BusyWait {
        std::chrono::milliseconds timeout;
        const std::atomic<bool>* givingUp;
    };

private:
    Access access_;
    BusyWait busyWait_;
    QString name_;
    QSqlDatabase database_;
    QSqlError openError_;
    std::unordered_map<QString, std::unique_ptr<QSqlQuery>> statements_;
    sqlite3* handle_ = nullptr; // the driver's, while open
    std::unordered_map<QString, sqlite3_stmt*> nativeStatements_;
    SubmixSlotTexts submixSlotTexts_;
};

} // namespace kestrow
