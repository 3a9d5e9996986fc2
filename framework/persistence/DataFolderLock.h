#pragma once

#include <QLockFile>
#include <QString>

#include <memory>
#include <stdexcept>

namespace kestrow {

// Another running copy holds the data folder: this one must not read or write
// its store, or the last of the two to save would erase the other's work.
class DataFolderInUse : public std::runtime_error {
public:
    explicit DataFolderInUse(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

// Holds the data folder for this process while it lives, through the lock file
// "Kestrow.lock" in it. A lock left by a copy that ended without letting go
// (a crash, a power cut) is taken over.
class DataFolderLock {
public:
    static constexpr const char* lockFileName = "Kestrow.lock";

    // Takes the folder, made if need be; throws DataFolderInUse, naming the
    // holder, while another copy holds it. A folder where no lock file can be
    // made (read-only) is not held by anyone and is let through: nothing can
    // be written there anyway.
    explicit DataFolderLock(const QString& folder);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    bool isHeld() const { return lock_->isLocked(); }

private:
    std::unique_ptr<QLockFile> lock_;
};

} // namespace kestrow
