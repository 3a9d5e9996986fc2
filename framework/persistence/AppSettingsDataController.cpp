#include "persistence/AppSettingsDataController.h"

#include "persistence/AppSettingsModelMO.h"
#include "persistence/CoreDataWorker.h"
#include "persistence/DataControllerCompletions.h"

#include <utility>

namespace kestrow {

AppSettingsDataController::AppSettingsDataController(std::shared_ptr<Worker> worker)
    : m_worker(std::move(worker))
{
}

void AppSettingsDataController::fetchSettings(SettingsCompletion completion)
{
    // The settings print the error itself, case and message.
    m_worker->get({}, completions::first<AppSettingsModel>(std::move(completion), true));
}

void AppSettingsDataController::update(std::vector<AppSettingsModel> settings)
{
    {
        std::lock_guard guard(m_writes->lock);
        if (m_writes->writing) {
            m_writes->waiting = std::move(settings);
            return;
        }
        m_writes->writing = true;
    }
    write(m_worker, m_writes, std::move(settings));
}

void AppSettingsDataController::write(std::shared_ptr<Worker> worker, std::shared_ptr<Writes> writes,
                                      std::vector<AppSettingsModel> settings)
{
    worker->insert(std::move(settings), [worker, writes](std::optional<CoreDataWorkerError> error) {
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
