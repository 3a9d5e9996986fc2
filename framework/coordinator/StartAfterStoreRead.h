#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace kestrow {

class SqliteStore;
class WorkspaceController;

// Reads the stored settings and the stored session into the workspace before
// anything that acts on them runs, then starts those parts (`start`), once.
// While the store cannot be opened it says why and waits: the store tries
// again itself. A read that fails on a store that opened (another program
// took it in between) is read again after a pause that doubles up to
// `longestRereadDelay`. Nothing is written meanwhile but what the read needs:
// a session is stored as new only once the store was read and held none.
// Main thread.
class StartAfterStoreRead final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds firstRereadDelay{250};
    static constexpr std::chrono::milliseconds longestRereadDelay{5'000};

    StartAfterStoreRead(SqliteStore& store, WorkspaceController& workspace, std::function<void()> start);

    bool hasStarted() const { return started_; }
    // Why it waits, worded for the user (which file, and why); empty while the
    // first read runs and once started.
    QString waitReason() const { return waitReason_; }

signals:
    // The reason it waits changed; never after started().
    void waiting(const QString& reason);
    // The session and settings are in place and the parts that act on them run.
    void started();

private:
    void read();
    // `step`, run on the main thread while this lives.
    std::function<void(bool)> onMainThread(std::function<void(bool)> step);
    void start();
    void readFailed();
    void storeAvailabilityChanged(bool loaded, const QString& reason);
    void setWaitReason(const QString& reason);

    SqliteStore& store_;
    WorkspaceController& workspace_;
    const std::function<void()> start_;
    bool reading_ = false;
    bool rereadDue_ = false;   // a pause before the next read runs
    bool started_ = false;
    std::chrono::milliseconds rereadDelay_ = firstRereadDelay;
    QString waitReason_;
    const std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

} // namespace kestrow
