#pragma once

#include "persistence/StoreContext.h"

#include <QString>

namespace kestrow {

// What the disk and the folder that hold a store say of it. SQLite reports a
// disk too full for its log files as an I/O error, a read-only mount as a
// refusal to write, and a log file that is a symbolic link (it opens none
// through one) as a file it cannot open, so they are asked before any of
// those is blamed.
struct StoreDisk {
    bool full = false;       // less room left than the store needs to grow
    bool readOnly = false;   // mounted read-only
    QString linkedLogFile{}; // a log file beside the store that is a symbolic link

    static StoreDisk holding(const QString& file);
};

// Why the store `file` cannot be used, in words its user can act on: the
// cause (a permission, a read-only or full disk, another program, a damaged
// file) and what to do. SQLite's own text is for the log alone.
QString storeProblemInWords(const QString& file, const StoreFailure& failure, const StoreDisk& disk);
// As above, with the disk that holds `file` as it is now.
QString storeProblemInWords(const QString& file, const StoreFailure& failure);

// Why the store `file`, in a folder that cannot be written, is not read yet:
// its log holds its latest changes, which cannot be read there without their
// index (StoreConnection::logHoldsChangesWithoutIndex).
QString unreadableLogInWords(const QString& file);

// Why the store `file`, read before another program changed it (a newer
// release, say), is not written: its contents, as a load would judge them
// (`damage`), cannot be read. It is left as it is.
QString unreadableStoreInWords(const QString& file, const QString& damage);

// Whether the failure is SQLite's refusal to write on a connection that may
// not (opened read-only, or on a read-only file or disk).
bool isRefusalToWrite(int code);

// Whether the failure says the file's contents are damaged or not a database.
bool isDamage(int code);

// Whether the failure's cause lies outside the file (locks, memory, disk,
// permissions): such a store is not damaged, it merely cannot be used now.
bool isEnvironmentFailure(int code);

} // namespace kestrow
