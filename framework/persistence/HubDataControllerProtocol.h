#pragma once

#include "model/Hub.h"
#include "persistence/FetchRequest.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace kestrow {

// The store's front for hubs. Fetches complete on the main thread, or on a
// background thread when asked; every failure is printed and ends here.
class HubDataControllerProtocol {
public:
    using HubCompletion = std::function<void(std::optional<Hub>)>;
    using HubsCompletion = std::function<void(std::optional<std::vector<Hub>>)>;

    virtual ~HubDataControllerProtocol() = default;

    // The stored hub with this device id; none when there is none or on failure.
    virtual void fetchHub(std::uint16_t deviceID, bool inBackground, HubCompletion completion) = 0;
    // The stored hubs the predicate selects; none on failure.
    virtual void fetchHubs(FetchPredicate predicate, HubsCompletion completion) = 0;
    virtual void fetchHubs(HubsCompletion completion) = 0;
    virtual void update(std::vector<Hub> hubs) = 0;
    virtual void remove(std::vector<Hub> hubs) = 0;
    virtual void deleteAll() = 0;
};

} // namespace kestrow
