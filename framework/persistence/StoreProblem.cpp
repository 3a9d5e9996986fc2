/*
 * Turns SQLite result codes into sentences a user can act on, and sorts them for callers that must
 * choose what to do next. A code is first reduced to a cause, which the state of the disk may then
 * override, because SQLite often reports only that a file could not be opened or written. The
 * cause picks the sentence, and the file's name is filled in last. The yes-or-no checks look at
 * the code alone and never at the disk.
 */
#include "persistence/StoreProblem.h"

#include <QFileInfo>
#include <QStorageInfo>

namespace kestrow {

namespace {

enum class Cause { permission, readOnlyDisk, full, linkedLogFile, busy, inputOutput, damaged, other };

// Below this the disk is taken as full: a save writes a log of the changed
// pages and its index beside the store before the store itself.
constexpr qint64 leastRoomToSave = 1024 * 1024;

constexpr int cantOpen = 14; // SQLITE_CANTOPEN

Cause causeOf(int code)
{
    // The low byte of an extended code is its primary code: 778 is 3 * 256 + 10, so it counts as
    // 10, an I/O error. Code 0, a failure that is not SQLite's, ends up as other.
    switch (code & 0xff) {
    case 3:  // SQLITE_PERM
    case 8:  // SQLITE_READONLY
    case 14: // SQLITE_CANTOPEN
    case 23: // SQLITE_AUTH
        return Cause::permission;
    case 13: // SQLITE_FULL
        return Cause::full;
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
        return Cause::busy;
    case 10: // SQLITE_IOERR
        return Cause::inputOutput;
    case 11: // SQLITE_CORRUPT
    case 24: // SQLITE_FORMAT
    case 26: // SQLITE_NOTADB
        return Cause::damaged;
    default:
        return Cause::other;
    }
}

// The cause SQLite reports, unless the disk tells a truer one.
Cause causeOf(int code, const StoreDisk& disk)
{
    const Cause reported = causeOf(code);
    // The link explains only a failure to open, so other codes keep their own cause even when a
    // link is there.
    if (!disk.linkedLogFile.isEmpty() && (code & 0xff) == cantOpen)
        return Cause::linkedLogFile;
    const bool diskWasBlamed = reported == Cause::inputOutput || reported == Cause::permission;
    if (disk.readOnly && diskWasBlamed)
        return Cause::readOnlyDisk;
    // Narrower than the read-only test above: on a full disk code 14 becomes full, but code 8
    // stays a matter of permission. A disk both read-only and full is reported as read-only for
    // code 14.
    if (disk.full && (reported == Cause::inputOutput || (code & 0xff) == cantOpen))
        return Cause::full;
    return reported;
}

} // namespace

StoreDisk StoreDisk::holding(const QString& file)
{
    StoreDisk disk;
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        // isSymLink() is also true for a link that points to nothing, which exists() would miss.
        // The first link found is the one named.
        if (const QFileInfo logFile(file + QLatin1StringView(suffix)); logFile.isSymLink()) {
            disk.linkedLogFile = logFile.filePath();
            break;
        }
    }
    // A store file mounted on its own is a disk of its own.
    const QStorageInfo storage(QFileInfo::exists(file) ? file : QFileInfo(file).absolutePath());
    // Without this check an invalid storage, whose available bytes are given as -1, would pass for
    // a full disk.
    if (storage.isValid()) {
        disk.full = storage.bytesAvailable() < leastRoomToSave;
        disk.readOnly = storage.isReadOnly();
    }
    return disk;
}

bool isRefusalToWrite(int code)
{
    return (code & 0xff) == 8; // SQLITE_READONLY
}

bool isDamage(int code)
{
    // True for primary codes 11, 24 and 26, and for their extended forms, such as 267 (256 + 11).
    return causeOf(code) == Cause::damaged;
}

bool isEnvironmentFailure(int code)
{
    // These failures come from the surroundings rather than the store's content, so damage,
    // constraint failures and code 0 give false. The list is wider than causeOf()'s: 4, 7, 9 and
    // 15 count here but have no sentence of their own.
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

QString unreadableLogInWords(const QString& file)
{
    // One arg() call fills all three places, so a file name that contains "%2" is not filled in
    // again.
    return QStringLiteral("The latest changes to %1 lie in %2 beside it, and without their index %3 they can be "
                          "read only where Kestrow can write, which it cannot in that folder. Mount its disk for "
                          "writing, or let your account write the folder.")
        .arg(file, file + QStringLiteral("-wal"), file + QStringLiteral("-shm"));
}

QString unreadableStoreInWords(const QString& file, const QString& damage)
{
    return QStringLiteral("%1 was changed by another program and can no longer be read, so Kestrow leaves it as it "
                          "is and saves nothing in it. (%2)")
        .arg(file, damage);
}

QString storeProblemInWords(const QString& file, const StoreFailure& failure)
{
    // The disk is looked at now, not when the failure happened, so space freed in between changes
    // the answer.
    return storeProblemInWords(file, failure, StoreDisk::holding(file));
}

QString storeProblemInWords(const QString& file, const StoreFailure& failure, const StoreDisk& disk)
{
    QString words;
    switch (causeOf(failure.code, disk)) {
    case Cause::permission:
        words = QStringLiteral("Kestrow is not allowed to write %1. Check that your account may write that file "
                               "and its folder.");
        break;
    case Cause::readOnlyDisk:
        words = QStringLiteral("The disk that holds %1 is mounted read-only, so nothing can be saved on it. "
                               "Mount it for writing.");
        break;
    case Cause::full:
        words = QStringLiteral("The disk that holds %1 is full. Free some space on it.");
        break;
    case Cause::linkedLogFile:
        // Returns at once because this sentence names two files, while the shared arg() at the end
        // fills in only one.
        return QStringLiteral("%1 cannot be opened, because %2 beside it is a symbolic link, and a store's log "
                              "files are never opened through one. Put the file it points to in its place, or "
                              "delete the link if it points to nothing.")
            .arg(file, disk.linkedLogFile);
    case Cause::busy:
        words = QStringLiteral("Another program is using %1. Close it, or wait until it is done.");
        break;
    case Cause::inputOutput:
        words = QStringLiteral("%1 could not be read or written: the disk reported an error. Check the disk "
                               "and that it is still connected.");
        break;
    case Cause::damaged:
        words = QStringLiteral("%1 is damaged or is not a Kestrow store.");
        break;
    case Cause::other:
        words = QStringLiteral("%1 cannot be used.");
        break;
    }
    return words.arg(file);
}

} // namespace kestrow
