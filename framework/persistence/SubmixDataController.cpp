#include "persistence/SubmixDataController.h"

#include "persistence/CoreDataWorker.h"
#include "persistence/DataControllerCompletions.h"
#include "persistence/SubmixMO.h"

namespace kestrow {

SubmixDataController::SubmixDataController(std::shared_ptr<Worker> worker)
    : m_worker(std::move(worker))
{
}

void SubmixDataController::fetchSubmixes(SubmixesCompletion completion)
{
    m_worker->get({}, completions::list<Submix>(std::move(completion)));
}

void SubmixDataController::update(std::vector<Submix> submixes, StoreCompletion completion)
{
    m_worker->insert(std::move(submixes), std::move(completion));
}

void SubmixDataController::remove(std::vector<Submix> submixes, StoreCompletion completion)
{
    m_worker->remove(std::move(submixes), std::move(completion));
}

void SubmixDataController::deleteAll()
{
    m_worker->deleteAll(completions::printFailure<Submix>());
}

} // namespace kestrow
