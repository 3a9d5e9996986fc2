#include "persistence/StoreLogFiles.h"

#include "persistence/PersistenceLog.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace kestrow {

namespace {

const QString logSuffix = QStringLiteral("-wal");
const QString indexSuffix = QStringLiteral("-shm");

// SQLite's lock bytes of a database file (os_unix.c): every connection in
// WAL mode holds a read lock on this range while it has the store open.
constexpr off_t sharedFirst = 0x40000000 + 2;
constexpr off_t sharedSize = 510;

// Holds the store as SQLite's exclusive lock does while it lives, if it can
// be had at once.
class ExclusiveHold {
public:
    explicit ExclusiveHold(const QString& storePath)
        : descriptor_(::open(QFile::encodeName(storePath).constData(), O_RDWR | O_CLOEXEC))
    {
        held_ = descriptor_ >= 0 && lock(F_WRLCK);
    }
    ~ExclusiveHold()
    {
        if (held_)
            lock(F_UNLCK);
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }
    ExclusiveHold(const ExclusiveHold&) = delete;
    ExclusiveHold& operator=(const ExclusiveHold&) = delete;

    bool held() const { return held_; }

private:
    bool lock(short type) const
    {
        struct flock range {};
        range.l_type = type;
        range.l_whence = SEEK_SET;
        range.l_start = sharedFirst;
        range.l_len = sharedSize;
        return ::fcntl(descriptor_, F_SETLK, &range) == 0;
    }

    int descriptor_;
    bool held_ = false;
};

// Also a symbolic link that points nowhere: it is someone else's.
bool isThere(const QString& path)
{
    const QFileInfo file(path);
    return file.exists() || file.isSymLink();
}

} // namespace

StoreLogFiles::StoreLogFiles(QString storePath)
    : storePath_(std::move(storePath)),
      logExisted_(isThere(storePath_ + logSuffix)),
      indexExisted_(isThere(storePath_ + indexSuffix))
{
}

void StoreLogFiles::removeMadeSince() const
{
    const QFileInfo log(storePath_ + logSuffix);
    if (logExisted_ || !log.exists() || log.size() != 0)
        return;
    const ExclusiveHold hold(storePath_);
    if (!hold.held())
        return;
    QFile::remove(log.filePath());
    if (!indexExisted_)
        QFile::remove(storePath_ + indexSuffix);
    qCInfo(persistenceLog).noquote() << "Removed the empty log files an attempt to read" << storePath_ << "left";
}

} // namespace kestrow
