/*
 * Forwards submix requests to one shared store worker, moving lists and completions along, so the
 * controller keeps no submixes of its own. fetchSubmixes and deleteAll give the worker completions
 * built by the completions helpers; update and remove pass on the caller's own.
 */
#include "persistence/SubmixDataController.h"

#include "persistence/StoreWorker.h"
#include "persistence/DataControllerCompletions.h"
#include "persistence/SubmixRecord.h"

namespace kestrow {

SubmixDataController::SubmixDataController(std::shared_ptr<Worker> worker)
    : worker_(std::move(worker))
{
}

void SubmixDataController::fetchSubmixes(SubmixesCompletion completion)
{
    worker_->get({}, completions::list<Submix>(std::move(completion)));
}

void SubmixDataController::update(std::vector<Submix> submixes, StoreCompletion completion)
{
    worker_->insert(std::move(submixes), std::move(completion));
}

void SubmixDataController::remove(std::vector<Submix> submixes, StoreCompletion completion)
{
    worker_->remove(std::move(submixes), std::move(completion));
}

void SubmixDataController::deleteAll()
{
    worker_->deleteAll(completions::printFailure<Submix>());
}

} // namespace kestrow
