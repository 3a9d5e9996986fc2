#pragma once

#include "persistence/CoreDataServiceProtocol.h"
#include "persistence/StoreConnection.h"
#include "persistence/StoreSchema.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class QThread;
class QThreadPool;

namespace kestrow {


// Opens the store "KestrowModel.sqlite" in a folder and hands out the contexts
// the worker runs in. The store is opened, checked and migrated in the
// constructor; a file that cannot be read is moved aside under a dated name and
// replaced by a fresh store. Each thread gets a connection of its own.
//
// Create and destroy it on the main thread (the thread of the application
// object); the destructor waits for the background tasks and drops foreground
// tasks that have not run yet.
class CoreDataService final : public CoreDataServiceProtocol {
public:
    explicit CoreDataService(const QString& storeFolder,
                             std::vector<SchemaMigration> migrations = StoreSchema::migrations(),
                             std::chrono::milliseconds busyTimeout = std::chrono::seconds(5));
    ~CoreDataService() override;
    CoreDataService(const CoreDataService&) = delete;
    CoreDataService& operator=(const CoreDataService&) = delete;


    void performBackgroundTask(Task task) override;
    void performForegroundTask(Task task) override;

    // Returns once every background task handed over so far has run, so that
    // no save is cut off when the program quits.
    void waitForBackgroundTasks();

    QString storePath() const { return m_storePath; }
    // False when the store could neither be opened nor replaced: every task then
    // fails with the reason. A store another program held locked is tried again
    // by each task until it loads.
    bool isStoreLoaded() const;

private:
    enum class LoadOutcome { loaded, unreadable, unavailable };
    struct LoadResult {
        LoadOutcome outcome;
        QString reason;
        int code; // SQLite's result code of the failure, 0 for none or our own
    };

    void loadStore(const std::vector<SchemaMigration>& migrations);
    LoadResult loadStoreFile(const std::vector<SchemaMigration>& migrations) const;
    bool moveStoreAside(const QString& reason) const;
    // Loads the store again first when a lock kept it from loading.
    QString unavailableReasonAfterRetry();
    void runTask(const Task& task);
    StoreConnection* connectionForCurrentThread();

    const QString m_storePath;
    const std::chrono::milliseconds m_busyTimeout;
    StoreConnection::Access m_access = StoreConnection::Access::readWrite; // set once in the constructor
    mutable std::mutex m_loadLock;
    QString m_unavailableReason;                     // guarded by m_loadLock
    std::vector<SchemaMigration> m_migrationsToRetry; // guarded by m_loadLock; empty: no retry
    std::unique_ptr<QThreadPool> m_backgroundPool;
    // Lives on the main thread; foreground tasks are queued to it and dropped with it.
    std::unique_ptr<QObject> m_foreground;

    std::mutex m_connectionsLock;
    // One per thread that ran a task; guarded by m_connectionsLock (each entry is
    // used only by its own thread).
    std::unordered_map<QThread*, std::unique_ptr<StoreConnection>> m_connections;
};

} // namespace kestrow
