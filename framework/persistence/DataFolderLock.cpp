#include "persistence/DataFolderLock.h"

#include "persistence/PersistenceLog.h"

#include <QDir>

namespace kestrow {

namespace {

QString inUseMessage(QLockFile& lock, const QString& folder)
{
    qint64 pid = 0;
    QString host;
    QString application;
    const QString holder = lock.getLockInfo(&pid, &host, &application)
                               ? QStringLiteral(" (process %1 on %2)").arg(pid).arg(host)
                               : QString();
    return QStringLiteral("Another copy of Kestrow%1 is already using the data folder %2. "
                          "Quit that copy first, or start this one with another data folder.")
        .arg(holder, QDir::toNativeSeparators(folder));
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
    if (lock_->tryLock(0))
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
    if (lock_->tryLock(0)) {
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
