/*
 * Reads the settings through a store worker and funnels writes so that one insert runs while at
 * most one more set of settings waits. update() either starts write() or parks what it was given;
 * write() goes on from its own completion until nothing waits. The lock covers only the handover
 * between the two and is released before the worker is called.
 */
#include "persistence/AppSettingsDataController.h"

#include "persistence/AppSettingsRecord.h"
#include "persistence/StoreWorker.h"
#include "persistence/DataControllerCompletions.h"

#include <utility>

namespace kestrow {

AppSettingsDataController::AppSettingsDataController(std::shared_ptr<Worker> worker)
    : worker_(std::move(worker))
{
}

void AppSettingsDataController::fetchSettings(SettingsCompletion completion, std::function<void()> failed)
{
    // The settings print the error itself, case and message.
    auto found = completions::first<AppSettingsModel>(std::move(completion), true);
    if (!failed) {
        worker_->get({}, std::move(found));
        return;
    }
    worker_->get({}, [found = std::move(found), failed = std::move(failed)](StoreResult<std::vector<AppSettingsModel>> result) {
        if (result.isSuccess()) {
            found(std::move(result));
            return;
        }
        qCWarning(persistenceLog).noquote() << result.error().description();
        failed();
    });
}

void AppSettingsDataController::update(std::vector<AppSettingsModel> settings)
{
    {
        std::lock_guard guard(writes_->lock);
        // If A is being written when B and then C arrive, C replaces B, and the store gets A, then
        // C.
        if (writes_->writing) {
            writes_->waiting = std::move(settings);
            return;
        }
        writes_->writing = true;
    }
    write(worker_, writes_, std::move(settings));
}

void AppSettingsDataController::write(std::shared_ptr<Worker> worker, std::shared_ptr<Writes> writes,
                                      std::vector<AppSettingsModel> settings)
{
    worker->insert(std::move(settings), [worker, writes](std::optional<StoreError> error) {
        completions::printError(true)(error);
        std::optional<std::vector<AppSettingsModel>> next;
        {
            // Taking what waits and resetting `writing` under one lock leaves no gap in which
            // update() could park settings that no completion would pick up.
            std::lock_guard guard(writes->lock);
            next = std::exchange(writes->waiting, std::nullopt);
            writes->writing = next.has_value();
        }
        if (next)
            write(worker, writes, std::move(*next));
    });
}

} // namespace kestrow
