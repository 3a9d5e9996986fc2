#pragma once

#include <QString>

namespace kestrow {

// The write-ahead log and its index beside a store, as they were before an
// attempt to read it. Opening a store in WAL mode makes both, and an attempt
// that fails half-way (a disk too full for the index) leaves them behind,
// where no later connection of ours would tidy them away.
class StoreLogFiles {
public:
    explicit StoreLogFiles(QString storePath);

    // Removes the log and its index made since, while the log holds nothing
    // and no connection has the store open: the same test SQLite's last
    // connection makes before it removes them, the store's lock taken the way
    // it takes it, so no reader starts meanwhile.
    void removeMadeSince() const;

private:
    const QString storePath_;
    const bool logExisted_;
    const bool indexExisted_;
};

} // namespace kestrow
