#pragma once

#include <QLockFile>
#include <QString>

#include <memory>
#include <mutex>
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
// (a crash, a power cut) is taken over, and so is one whose holder cannot be
// read (a power cut can leave it empty), and the guard a take-over ended
// midway leaves; one naming another computer is not, since a copy may run
// there on a shared folder. In a read-only folder an ended copy's lock stays
// and the folder is let through: nothing can be written there by anyone. On
// a full disk it stays too, and the folder is taken once the disk has room.
class DataFolderLock {
public:
    static constexpr const char* lockFileName = "Kestrow.lock";

    // Takes the folder, made if need be; throws DataFolderInUse, saying why,
    // while another copy holds it or an ended copy's lock cannot be removed. A folder where no lock file can be
    // made (read-only) is not held by anyone and is let through: nothing can
    // be written there anyway. One where it cannot be made, or an ended
    // copy's taken over, now (a full disk) is taken later, by take().
    explicit DataFolderLock(const QString& folder);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    // Takes the folder if the start could not, or once a folder let through
    // read-only can be written: empty once it is held (or let through while
    // it cannot be written), else why the store must not be used yet, worded
    // for the user. Another copy that took it meanwhile keeps it: this one
    // never does.
    QString take();
    bool isHeld() const;

private:
    // After a lock file that is not ours kept the folder: why this copy must
    // not use it, for good or only until its disk has room to take an ended
    // copy's lock over; no words once it is let through read-only. Under mutex_.
    struct Refusal {
        QString words;
        bool untilThereIsRoom = false;
    };
    Refusal refusalOrReadOnly();

    const QString folder_;
    mutable std::mutex mutex_;          // guards lock_ and letThrough_
    std::unique_ptr<QLockFile> lock_;
    bool letThrough_ = false;           // no lock file can be made there
};

} // namespace kestrow
