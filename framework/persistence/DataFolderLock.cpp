#include "persistence/DataFolderLock.h"

#include "persistence/PersistenceLog.h"
#include "persistence/StoreProblem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kestrow {

namespace {

QString lockFilePath(const QString& folder)
{
    return QDir(folder).filePath(QLatin1StringView(DataFolderLock::lockFileName));
}

// The guard a take-over holds while it removes the lock, as Qt's own stale test does.
QString guardPath(const QString& folder)
{
    return lockFilePath(folder) + QStringLiteral(".rmlock");
}

struct LockInfo {
    bool named = false;
    qint64 pid = 0;
    QString host;
};

LockInfo lockInfo(QLockFile& lock)
{
    LockInfo info;
    QString application;
    info.named = lock.getLockInfo(&info.pid, &info.host, &application);
    return info;
}

bool namesAnotherComputer(const LockInfo& info)
{
    return info.named && !info.host.isEmpty() && info.host != QSysInfo::machineHostName();
}

// A running holder keeps a native lock on the file from the moment it makes
// it until it lets go, whatever the file says (nothing yet, or a pid used
// again since). A file that cannot be looked at counts as held.
bool heldByARunningProcess(const QString& file)
{
    const int descriptor = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return errno != ENOENT;
    const bool held = ::flock(descriptor, LOCK_SH | LOCK_NB) != 0;
    ::close(descriptor);
    return held;
}

// A take-over ended between making its guard and writing it leaves the guard
// empty, which Qt honours for 30 s: one no running process holds is removed.
// (A take-over caught between the making and its native lock, a few system
// calls, loses its guard too, and two copies then remove at once.)
bool removeAbandonedGuard(const QString& folder)
{
    const QString guard = guardPath(folder);
    QLockFile left(guard);
    if (!QFile::exists(guard) || lockInfo(left).named || heldByARunningProcess(guard) || !QFile::remove(guard))
        return false;
    qCWarning(persistenceLog).noquote() << "The guard" << guard
                                        << "was left by a take-over of the data folder that ended midway; it is removed";
    return true;
}

// A lock file whose holder cannot be read (empty, as a power cut can leave
// it between its making and its contents reaching the disk, or garbage)
// keeps no copy out. A live holder keeps a native lock on the file from its
// making, which the removal must take first; the guard keeps two copies from
// removing at once.
bool removeUnreadableLock(QLockFile& lock, const QString& folder)
{
    if (lockInfo(lock).named)
        return false;
    QLockFile removal(guardPath(folder));
    if (!removal.tryLock(0) || lockInfo(lock).named || !lock.removeStaleLockFile())
        return false;
    qCWarning(persistenceLog).noquote() << "The lock file" << lockFilePath(folder)
                                        << "named no copy that holds it (left by a power cut?); it is taken over";
    return true;
}

bool lockOrTakeOver(QLockFile& lock, const QString& folder)
{
    const auto failedOnAnotherLock = [&lock] { return lock.error() == QLockFile::LockFailedError; };
    if (lock.tryLock(0))
        return true;
    if (failedOnAnotherLock() && removeAbandonedGuard(folder) && lock.tryLock(0))
        return true;
    return failedOnAnotherLock() && removeUnreadableLock(lock, folder) && lock.tryLock(0);
}

QString anotherComputersMessage(const LockInfo& holder, const QString& folder)
{
    // A holder on another computer cannot be looked for from here: the user
    // is told which file keeps them out, and when to delete it.
    const QString file = QDir::toNativeSeparators(lockFilePath(folder));
    return QStringLiteral("The data folder %1 is held by a copy of Kestrow on the computer \"%2\" (process %3), "
                          "as its lock file %4 says. Quit that copy first, or start this one with another data "
                          "folder. If no copy of Kestrow runs on \"%2\" (the computer was renamed, or the disk "
                          "was moved after a crash), delete %4 and start Kestrow again.")
        .arg(QDir::toNativeSeparators(folder), holder.host)
        .arg(holder.pid)
        .arg(file);
}

QString named(const LockInfo& holder)
{
    return holder.named ? QStringLiteral(" (process %1 on %2)").arg(holder.pid).arg(holder.host) : QString();
}

QString runningCopysMessage(const QString& holder, const QString& folder)
{
    return QStringLiteral("Another copy of Kestrow%1 is already using the data folder %2. "
                          "Quit that copy first, or start this one with another data folder.")
        .arg(holder, QDir::toNativeSeparators(folder));
}

QString fullDisksMessage(const QString& folder)
{
    return QStringLiteral("The disk that holds the data folder %1 is full, so Kestrow cannot take over the lock "
                          "file %2 that a copy which ended without letting go left there. Free some space on it.")
        .arg(QDir::toNativeSeparators(folder), QDir::toNativeSeparators(lockFilePath(folder)));
}

QString endedCopysMessage(const LockInfo& holder, const QString& folder)
{
    const QString file = QDir::toNativeSeparators(lockFilePath(folder));
    return QStringLiteral("No other copy of Kestrow is using the data folder %1, but one that ended without "
                          "letting go%2 left its lock file %3 there, and this copy cannot remove it. "
                          "Delete %3 and start Kestrow again.")
        .arg(QDir::toNativeSeparators(folder), named(holder), file);
}

} // namespace

DataFolderInUse::DataFolderInUse(const QString& message) : std::runtime_error(message.toStdString())
{
}

DataFolderLock::DataFolderLock(const QString& folder)
    : folder_(folder), lock_(std::make_unique<QLockFile>(lockFilePath(folder)))
{
    QDir().mkpath(folder);
    // Only a holder that is no longer running makes the lock stale, however old it is.
    lock_->setStaleLockTime(0);
    if (lockOrTakeOver(*lock_, folder))
        return;
    switch (lock_->error()) {
    case QLockFile::LockFailedError:
        if (const Refusal refusal = refusalOrReadOnly(); refusal.untilThereIsRoom)
            qCWarning(persistenceLog).noquote() << refusal.words << "Its store waits until then.";
        else if (!refusal.words.isEmpty())
            throw DataFolderInUse(refusal.words);
        return;
    case QLockFile::PermissionError:
        letThrough_ = true;
        qCWarning(persistenceLog).noquote() << "The data folder" << folder
                                            << "cannot be locked; no other copy can write there either";
        return;
    default:
        qCWarning(persistenceLog).noquote() << "The data folder" << folder
                                            << "cannot be locked now; its store waits until it can be";
        return;
    }
}

DataFolderLock::~DataFolderLock() = default;

DataFolderLock::Refusal DataFolderLock::refusalOrReadOnly()
{
    const LockInfo holder = lockInfo(*lock_);
    if (namesAnotherComputer(holder))
        return {anotherComputersMessage(holder, folder_)};
    if (heldByARunningProcess(lockFilePath(folder_)))
        return {runningCopysMessage(named(holder), folder_)};
    // A copy taking the folder over holds the guard; the lock names the ended one still.
    if (heldByARunningProcess(guardPath(folder_)))
        return {runningCopysMessage(QString(), folder_)};
    // Where nothing can be written the ended copy's lock cannot be removed,
    // nor is it needed: no copy can write there either.
    if (!QFileInfo(folder_).isWritable()) {
        letThrough_ = true;
        qCWarning(persistenceLog).noquote() << "The data folder" << folder_ << "is read-only and its lock file names"
                                            << "no running copy; its store is read, and nothing is saved";
        return {};
    }
    // A take-over writes its guard first, which a full disk refuses.
    if (StoreDisk::holding(lockFilePath(folder_)).full)
        return {fullDisksMessage(folder_), true};
    return {endedCopysMessage(holder, folder_)};
}

QString DataFolderLock::take()
{
    std::lock_guard guard(mutex_);
    // A folder let through while nothing could be written there is taken
    // once it can be, before anything is written.
    if (lock_->isLocked() || (letThrough_ && !QFileInfo(folder_).isWritable()))
        return {};
    if (lockOrTakeOver(*lock_, folder_)) {
        letThrough_ = false;
        qCInfo(persistenceLog).noquote() << "The data folder" << folder_ << "is locked now";
        return {};
    }
    if (lock_->error() == QLockFile::LockFailedError)
        return refusalOrReadOnly().words;
    // The window that says this promises the start itself.
    return QStringLiteral("The data folder %1 cannot be locked, so no other copy of Kestrow is kept from it "
                          "(is its disk full?).")
        .arg(QDir::toNativeSeparators(folder_));
}

bool DataFolderLock::isHeld() const
{
    std::lock_guard guard(mutex_);
    return lock_->isLocked();
}

} // namespace kestrow
