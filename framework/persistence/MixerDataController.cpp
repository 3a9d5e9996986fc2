/*
 * Passes each mixer call on to a DeviceDataController<Mixer>, which is handed the worker when this
 * object is built. Nothing is checked, cached or reported here: predicates, completions and mixer
 * lists are moved along, and results reach the caller through the completion it gave.
 */
#include "persistence/MixerDataController.h"

#include "persistence/MixerRecord.h"

namespace kestrow {

MixerDataController::MixerDataController(std::shared_ptr<Worker> worker) : mixers_(std::move(worker)) {}

void MixerDataController::fetchMixers(FetchPredicate predicate, MixersCompletion completion)
{
    mixers_.fetchDevices(std::move(predicate), std::move(completion));
}

void MixerDataController::fetchMixer(std::uint16_t deviceID, bool inBackground, MixerCompletion completion)
{
    mixers_.fetchDevice(deviceID, inBackground, std::move(completion));
}

void MixerDataController::fetchMixers(MixersCompletion completion)
{
    mixers_.fetchDevices(std::nullopt, std::move(completion));
}

void MixerDataController::update(std::vector<Mixer> mixers)
{
    mixers_.update(std::move(mixers));
}

void MixerDataController::remove(std::vector<Mixer> mixers)
{
    mixers_.remove(std::move(mixers));
}

void MixerDataController::deleteAll()
{
    mixers_.deleteAll();
}

} // namespace kestrow
