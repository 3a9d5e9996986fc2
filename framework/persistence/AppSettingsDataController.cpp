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
    if (settings.empty())
        return;
    updateStored([latest = settings.back()](AppSettingsModel) { return latest; });
}

void AppSettingsDataController::updateStored(Change change)
{
    {
        std::lock_guard guard(writes_->lock);
        if (writes_->writing) {
            writes_->waiting = writes_->waiting ? [first = std::move(writes_->waiting), then = std::move(change)](
                                                      AppSettingsModel stored) { return then(first(std::move(stored))); }
                                                : std::move(change);
            return;
        }
        writes_->writing = true;
    }
    write(worker_, writes_, std::move(change));
}

void AppSettingsDataController::write(std::shared_ptr<Worker> worker, std::shared_ptr<Writes> writes, Change change)
{
    worker->write(
        [change = std::move(change)](StoreContext& context) {
            AppSettingsModel settings;
            for (const AppSettingsRecord& stored : AppSettingsRecord::fetch(context, {})) {
                if (const std::optional<AppSettingsModel> read = stored.toEntity())
                    settings = *read;
            }
            RecordConvertible<AppSettingsModel>::toRecord(change(settings), context);
        },
        [worker, writes](std::optional<StoreError> error) {
            completions::printError(true)(error);
            Change next;
            {
                std::lock_guard guard(writes->lock);
                next = std::exchange(writes->waiting, nullptr);
                writes->writing = static_cast<bool>(next);
            }
            if (next)
                write(worker, writes, std::move(next));
        });
}

} // namespace kestrow
