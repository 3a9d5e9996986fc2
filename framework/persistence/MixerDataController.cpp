#include "persistence/MixerDataController.h"

#include "persistence/MixerMO.h"

namespace kestrow {

MixerDataController::MixerDataController(std::shared_ptr<Worker> worker) : m_mixers(std::move(worker)) {}

void MixerDataController::fetchMixers(FetchPredicate predicate, MixersCompletion completion)
{
    m_mixers.fetchDevices(std::move(predicate), std::move(completion));
}

void MixerDataController::fetchMixer(std::uint16_t deviceID, bool inBackground, MixerCompletion completion)
{
    m_mixers.fetchDevice(deviceID, inBackground, std::move(completion));
}

void MixerDataController::fetchMixers(MixersCompletion completion)
{
    m_mixers.fetchDevices(std::nullopt, std::move(completion));
}

void MixerDataController::update(std::vector<Mixer> mixers)
{
    m_mixers.update(std::move(mixers));
}

void MixerDataController::remove(std::vector<Mixer> mixers)
{
    m_mixers.remove(std::move(mixers));
}

void MixerDataController::deleteAll()
{
    m_mixers.deleteAll();
}

} // namespace kestrow
