#include "persistence/DataFolderLock.h"

#include "persistence/PersistenceLog.h"

#include <QDir>

namespace kestrow {

DataFolderInUse::DataFolderInUse(const QString& message) : std::runtime_error(message.toStdString())
{
}

DataFolderLock::DataFolderLock(const QString& folder)
    : lock_(std::make_unique<QLockFile>(QDir(folder).filePath(QLatin1StringView(lockFileName))))
{
    QDir().mkpath(folder);
    // Only a holder that is no longer running makes the lock stale, however old it is.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0))
        return;
    if (lock_->error() != QLockFile::LockFailedError) {
        qCWarning(persistenceLog).noquote() << "The data folder" << folder
                                            << "cannot be locked; no other copy can write there either";
        return;
    }
    qint64 pid = 0;
    QString host;
    QString application;
    const QString holder = lock_->getLockInfo(&pid, &host, &application)
                               ? QStringLiteral(" (process %1 on %2)").arg(pid).arg(host)
                               : QString();
    throw DataFolderInUse(QStringLiteral("Another copy of Kestrow%1 is already using the data folder %2. "
                                         "Quit that copy first, or start this one with another data folder.")
                              .arg(holder, QDir::toNativeSeparators(folder)));
}

DataFolderLock::~DataFolderLock() = default;

} // namespace kestrow
