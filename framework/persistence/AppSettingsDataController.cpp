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

void AppSettingsDataController::fetchSettings(SettingsCompletion completion)
{
    // The settings print the error itself, case and message.
    worker_->get({}, completions::first<AppSettingsModel>(std::move(completion), true));
}

void AppSettingsDataController::update(std::vector<AppSettingsModel> settings)
{
    {
        std::lock_guard guard(writes_->lock);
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
            std::lock_guard guard(writes->lock);
            next = std::exchange(writes->waiting, std::nullopt);
            writes->writing = next.has_value();
        }
        if (next)
            write(worker, writes, std::move(*next));
    });
}

} // namespace kestrow
