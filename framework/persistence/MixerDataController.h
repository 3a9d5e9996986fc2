/*
 * Declares the front for stored mixers that puts the mixer protocol on top of the generic device
 * controller. It holds no state but that controller, and the caller supplies the worker through
 * the constructor.
 */
#pragma once

#include "persistence/StoreWorkerContract.h"
#include "persistence/DeviceDataController.h"
#include "persistence/MixerDataControllerProtocol.h"

#include <memory>

namespace kestrow {

class MixerDataController final : public MixerDataControllerProtocol {
public:
    using Worker = StoreWorkerContract<Mixer>;

    explicit MixerDataController(std::shared_ptr<Worker> worker);

    void fetchMixers(FetchPredicate predicate, MixersCompletion completion) override;
    void fetchMixer(std::uint16_t deviceID, bool inBackground, MixerCompletion completion) override;
    void fetchMixers(MixersCompletion completion) override;
    void update(std::vector<Mixer> mixers) override;
    void remove(std::vector<Mixer> mixers) override;
    void deleteAll() override;

private:
    DeviceDataController<Mixer> mixers_;
};

} // namespace kestrow
