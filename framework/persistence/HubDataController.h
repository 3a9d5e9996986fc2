/*
 * Declares the hub front as a thin layer over the generic device controller, so hub calls need no
 * logic of their own. The worker comes in as a contract, which lets a caller supply another
 * implementation of it.
 */
#pragma once

#include "persistence/StoreWorkerContract.h"
#include "persistence/DeviceDataController.h"
#include "persistence/HubDataControllerProtocol.h"

#include <memory>

namespace kestrow {

class HubDataController final : public HubDataControllerProtocol {
public:
    using Worker = StoreWorkerContract<Hub>;

    explicit HubDataController(std::shared_ptr<Worker> worker);

    void fetchHub(std::uint16_t deviceID, bool inBackground, HubCompletion completion) override;
    void fetchHubs(FetchPredicate predicate, HubsCompletion completion) override;
    void fetchHubs(HubsCompletion completion) override;
    void update(std::vector<Hub> hubs) override;
    void remove(std::vector<Hub> hubs) override;
    void deleteAll() override;

private:
    DeviceDataController<Hub> hubs_;
};

} // namespace kestrow
