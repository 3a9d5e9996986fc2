#include "persistence/InputChannelsDataController.h"

#include "persistence/CoreDataWorker.h"
#include "persistence/DataControllerCompletions.h"
#include "persistence/InputChannelMO.h"

namespace kestrow {

InputChannelsDataController::InputChannelsDataController(std::shared_ptr<Worker> worker)
    : m_worker(std::move(worker))
{
}

void InputChannelsDataController::deleteAll()
{
    m_worker->deleteAll(completions::printFailure<InputChannel>());
}

} // namespace kestrow
