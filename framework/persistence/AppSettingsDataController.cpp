#include "persistence/AppSettingsDataController.h"

#include "persistence/AppSettingsModelMO.h"
#include "persistence/CoreDataWorker.h"
#include "persistence/DataControllerCompletions.h"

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
    m_worker->insert(std::move(settings), completions::printError(true));
}

} // namespace kestrow
