#pragma once

#include "persistence/StoreError.h"
#include "persistence/StoreResult.h"
#include "persistence/FetchRequest.h"

#include <functional>
#include <optional>
#include <vector>

namespace kestrow {

class StoreContext;

// Fetches, stores and deletes values of one stored type. Every operation returns
// at once; its completion runs later: a foreground fetch (get) on the main
// thread, everything else on the background thread of its own task.
template <typename Entity>
class StoreWorkerContract {
public:
    using Entities = std::vector<Entity>;
    using FetchCompletion = std::function<void(StoreResult<Entities>)>;
    using StoreCompletion = std::function<void(std::optional<StoreError>)>;

    virtual ~StoreWorkerContract() = default;

    virtual void get_in_background(FetchRequest request, FetchCompletion completion) = 0;
    virtual void get(FetchRequest request, FetchCompletion completion) = 0;
    // Stores the values in one transaction: all of them or, on failure, none.
    virtual void insert(Entities entities, StoreCompletion completion) = 0;
    // Runs `writing` in one transaction, reported as a store is: all of its
    // statements land or, on failure, none.
    virtual void write(std::function<void(StoreContext&)> writing, StoreCompletion completion) = 0;
    // Deletes each value by its identifier, each in its own transaction; the
    // completion runs once per value, in order.
    virtual void remove(Entities entities, StoreCompletion completion) = 0;
    // Deletes every stored value of the type; success carries no value.
    virtual void deleteAll(FetchCompletion completion) = 0;
};

} // namespace kestrow
