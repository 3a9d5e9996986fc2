/*
 * Turns requests for devices into calls on a shared worker, wrapping the caller's callback so that
 * it receives plain optionals instead of store results. Fetches answer through that callback;
 * updates and removals take none, so their outcome reaches only the log.
 */
#pragma once

#include "persistence/StoreWorker.h"
#include "persistence/DataControllerCompletions.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestrow {

// What the hub and mixer controllers share: devices stored under their device
// id. Fetches complete on the main thread (in the background when asked);
// every failure is printed.
template <typename Device>
class DeviceDataController {
public:
    using Worker = StoreWorkerContract<Device>;
    using DeviceCompletion = std::function<void(std::optional<Device>)>;
    using DevicesCompletion = std::function<void(std::optional<std::vector<Device>>)>;

    explicit DeviceDataController(std::shared_ptr<Worker> worker)
        : worker_(std::move(worker))
    {
    }

    // Only the front of the fetched list is passed on. The caller gets no value both when no
    // device has the id and when the fetch failed; only the log tells the two apart.
    void fetchDevice(std::uint16_t deviceID, bool inBackground, DeviceCompletion completion) const
    {
        FetchRequest request{FetchPredicate::idEquals(deviceID), {}, 1};
        auto fetched = completions::first<Device>(std::move(completion));
        if (inBackground)
            worker_->get_in_background(std::move(request), std::move(fetched));
        else
            worker_->get(std::move(request), std::move(fetched));
    }

    void fetchDevices(std::optional<FetchPredicate> predicate, DevicesCompletion completion) const
    {
        // Here an empty list means that nothing matched, while no value means that the fetch
        // failed.
        worker_->get(FetchRequest{std::move(predicate), {}, std::nullopt},
                      completions::list<Device>(std::move(completion)));
    }

    void update(std::vector<Device> devices) const { worker_->insert(std::move(devices), completions::printError()); }
    void remove(std::vector<Device> devices) const { worker_->remove(std::move(devices), completions::printError()); }
    void deleteAll() const { worker_->deleteAll(completions::printFailure<Device>()); }

private:
    const std::shared_ptr<Worker> worker_;
};

} // namespace kestrow
