#pragma once

#include "persistence/CoreDataWorker.h"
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
    using Worker = CoreDataWorkerProtocol<Device>;
    using DeviceCompletion = std::function<void(std::optional<Device>)>;
    using DevicesCompletion = std::function<void(std::optional<std::vector<Device>>)>;

    explicit DeviceDataController(std::shared_ptr<Worker> worker)
        : m_worker(std::move(worker))
    {
    }

    void fetchDevice(std::uint16_t deviceID, bool inBackground, DeviceCompletion completion) const
    {
        FetchRequest request{FetchPredicate::idEquals(deviceID), {}, 1};
        auto fetched = completions::first<Device>(std::move(completion));
        if (inBackground)
            m_worker->get_in_background(std::move(request), std::move(fetched));
        else
            m_worker->get(std::move(request), std::move(fetched));
    }

    void fetchDevices(std::optional<FetchPredicate> predicate, DevicesCompletion completion) const
    {
        m_worker->get(FetchRequest{std::move(predicate), {}, std::nullopt},
                      completions::list<Device>(std::move(completion)));
    }

    void update(std::vector<Device> devices) const { m_worker->insert(std::move(devices), completions::printError()); }
    void remove(std::vector<Device> devices) const { m_worker->remove(std::move(devices), completions::printError()); }
    void deleteAll() const { m_worker->deleteAll(completions::printFailure<Device>()); }

private:
    const std::shared_ptr<Worker> m_worker;
};

} // namespace kestrow
