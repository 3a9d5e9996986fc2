#include "persistence/HubDataController.h"

#include "persistence/HubMO.h"

namespace kestrow {

HubDataController::HubDataController(std::shared_ptr<Worker> worker) : m_hubs(std::move(worker)) {}

void HubDataController::fetchHub(std::uint16_t deviceID, bool inBackground, HubCompletion completion)
{
    m_hubs.fetchDevice(deviceID, inBackground, std::move(completion));
}

void HubDataController::fetchHubs(FetchPredicate predicate, HubsCompletion completion)
{
    m_hubs.fetchDevices(std::move(predicate), std::move(completion));
}

void HubDataController::fetchHubs(HubsCompletion completion)
{
    m_hubs.fetchDevices(std::nullopt, std::move(completion));
}

void HubDataController::update(std::vector<Hub> hubs)
{
    m_hubs.update(std::move(hubs));
}

void HubDataController::remove(std::vector<Hub> hubs)
{
    m_hubs.remove(std::move(hubs));
}

void HubDataController::deleteAll()
{
    m_hubs.deleteAll();
}

} // namespace kestrow
