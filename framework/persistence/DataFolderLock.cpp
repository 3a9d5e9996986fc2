#include "persistence/DataFolderLock.h"

#include "persistence/PersistenceLog.h"

#include <QDir>
#include <QSysInfo>

namespace kestrow {

namespace {

QString inUseMessage(QLockFile& lock, const QString& folder)
{
    qint64 pid = 0;
    QString host;
    QString application;
    const bool named = lock.getLockInfo(&pid, &host, &application);
    // A holder on another computer cannot be looked for from here: the user
    // is told which file keeps them out, and when to delete it.
    if (named && !host.isEmpty() && host != QSysInfo::machineHostName()) {
        const QString file = QDir::toNativeSeparators(QDir(folder).filePath(QLatin1StringView(DataFolderLock::lockFileName)));
        return QStringLiteral("The data folder %1 is held by a copy of Kestrow on the computer \"%2\" (process %3), "
                              "as its lock file %4 says. Quit that copy first, or start this one with another data "
                              "folder. If no copy of Kestrow runs on \"%2\" (the computer was renamed, or the disk "
                              "was moved after a crash), delete %4 and start Kestrow again.")
            .arg(QDir::toNativeSeparators(folder), host)
            .arg(pid)
            .arg(file);
    }
    const QString holder = named ? QStringLiteral(" (process %1 on %2)").arg(pid).arg(host) : QString();
    return QStringLiteral("Another copy of Kestrow%1 is already using the data folder %2. "
                          "Quit that copy first, or start this one with another data folder.")
        .arg(holder, QDir::toNativeSeparators(folder));
}

// A lock file whose holder cannot be read (empty, as a power cut can leave
// it between its making and its contents reaching the disk, or garbage)
// keeps no copy out. A live holder keeps a native lock on the file from its
// making, which the removal must take first; the ".rmlock" keeps two copies
// from removing at once, as Qt's own stale test does.
bool removeUnreadableLock(QLockFile& lock, const QString& folder)
{
    qint64 pid = 0;
    QString host;
    QString application;
    if (lock.getLockInfo(&pid, &host, &application))
        return false;
    const QString file = QDir(folder).filePath(QLatin1StringView(DataFolderLock::lockFileName));
    QLockFile removal(file + QStringLiteral(".rmlock"));
    if (!removal.tryLock(0) || lock.getLockInfo(&pid, &host, &application) || !lock.removeStaleLockFile())
        return false;
    qCWarning(persistenceLog).noquote() << "The lock file" << file
                                        << "named no copy that holds it (left by a power cut?); it is taken over";
    return true;
}

bool lockOrTakeOver(QLockFile& lock, const QString& folder)
{
    return lock.tryLock(0)
        || (lock.error() == QLockFile::LockFailedError && removeUnreadableLock(lock, folder) && lock.tryLock(0));
}

} // namespace

DataFolderInUse::DataFolderInUse(const QString& message) : std::runtime_error(message.toStdString())
{
}

DataFolderLock::DataFolderLock(const QString& folder)
    : folder_(folder), lock_(std::make_unique<QLockFile>(QDir(folder).filePath(QLatin1StringView(lockFileName))))
{
    QDir().mkpath(folder);
    // Only a holder that is no longer running makes the lock stale, however old it is.
    lock_->setStaleLockTime(0);
    if (lockOrTakeOver(*lock_, folder))
        return;
    switch (lock_->error()) {
    case QLockFile::LockFailedError:
        throw DataFolderInUse(inUseMessage(*lock_, folder));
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

QString DataFolderLock::take()
{
    std::lock_guard guard(mutex_);
    if (letThrough_ || lock_->isLocked())
        return {};
    if (lockOrTakeOver(*lock_, folder_)) {
        qCInfo(persistenceLog).noquote() << "The data folder" << folder_ << "is locked now";
        return {};
    }
    if (lock_->error() == QLockFile::LockFailedError)
        return inUseMessage(*lock_, folder_);
    return QStringLiteral("The data folder %1 cannot be locked, so no other copy of Kestrow is kept from it "
                          "(is its disk full?). Kestrow keeps trying and loads the saved session once it can.")
        .arg(QDir::toNativeSeparators(folder_));
}

bool DataFolderLock::isHeld() const
{
    std::lock_guard guard(mutex_);
    return lock_->isLocked();
}

} // namespace kestrow
