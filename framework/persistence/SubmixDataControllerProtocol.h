#pragma once

#include "model/Submix.h"
#include "persistence/StoreError.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace kestrow {

// The store's front for submixes. Completions run later: a fetch on the main
// thread, a store or delete on a background thread.
class SubmixDataControllerProtocol {
public:
    using SubmixesCompletion = std::function<void(std::optional<std::vector<Submix>>)>;
    using StoreCompletion = std::function<void(std::optional<StoreError>)>;

    virtual ~SubmixDataControllerProtocol() = default;

    // Every stored submix; none after a failure, which prints the error.
    virtual void fetchSubmixes(SubmixesCompletion completion) = 0;
    virtual void update(std::vector<Submix> submixes, StoreCompletion completion) = 0;
    // The completion runs once per submix.
    virtual void remove(std::vector<Submix> submixes, StoreCompletion completion) = 0;
    virtual void deleteAll() = 0;

    // The stored submix with this hash; none when there is none or the fetch failed.
    void fetchSubmix(std::int64_t hash, std::function<void(std::optional<Submix>)> completion);
};

} // namespace kestrow
