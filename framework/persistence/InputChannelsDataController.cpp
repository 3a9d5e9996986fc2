/*
 * Passes the request to clear the stored input channels to the worker, with a completion that
 * prints a failure instead of returning it.
 */
#include "persistence/InputChannelsDataController.h"

#include "persistence/StoreWorker.h"
#include "persistence/DataControllerCompletions.h"
#include "persistence/InputChannelRecord.h"

namespace kestrow {

InputChannelsDataController::InputChannelsDataController(std::shared_ptr<Worker> worker)
    : worker_(std::move(worker))
{
}

void InputChannelsDataController::deleteAll()
{
    worker_->deleteAll(completions::printFailure<InputChannel>());
}

} // namespace kestrow
