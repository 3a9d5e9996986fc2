#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace kestrow::test {

// Another program holding the store's write lock in a process of its own,
// until it goes. One that holds it `exclusively` (SQLite's exclusive locking
// mode, as backup and database tools take it) keeps readers out as well; it
// can take it only while no other connection has the store open, and says
// whether it got it (held()).
class StoreWriteLock {
public:
    enum class Reach { writes, exclusively };

    explicit StoreWriteLock(const QTemporaryDir& folder, Reach reach = Reach::writes);
    // Lets go: the other program commits and ends.
    ~StoreWriteLock();
    StoreWriteLock(const StoreWriteLock&) = delete;
    StoreWriteLock& operator=(const StoreWriteLock&) = delete;

    bool held() const { return held_; }

private:
    QProcess holder_;
    bool held_ = false;
};

} // namespace kestrow::test
