/*
 * Hands each hub request to the shared device controller, which works through the worker given at
 * construction. Results come back through the caller's completion, which is moved along rather
 * than called here.
 */
#include "persistence/HubDataController.h"

#include "persistence/HubRecord.h"

namespace kestrow {

HubDataController::HubDataController(std::shared_ptr<Worker> worker) : hubs_(std::move(worker)) {}

void HubDataController::fetchHub(std::uint16_t deviceID, bool inBackground, HubCompletion completion)
{
    hubs_.fetchDevice(deviceID, inBackground, std::move(completion));
}

void HubDataController::fetchHubs(FetchPredicate predicate, HubsCompletion completion)
{
    hubs_.fetchDevices(std::move(predicate), std::move(completion));
}

void HubDataController::fetchHubs(HubsCompletion completion)
{
    // Without a predicate there is no condition, so the whole table is asked for.
    hubs_.fetchDevices(std::nullopt, std::move(completion));
}

void HubDataController::update(std::vector<Hub> hubs)
{
    hubs_.update(std::move(hubs));
}

void HubDataController::remove(std::vector<Hub> hubs)
{
    hubs_.remove(std::move(hubs));
}

void HubDataController::deleteAll()
{
    hubs_.deleteAll();
}

} // namespace kestrow
