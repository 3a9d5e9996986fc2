#pragma once

#include <functional>
#include <vector>

namespace kestrow {

class StoreContext;

// One migration step: run inside a write transaction, it brings the store from
// version n to n + 1. The version sits in PRAGMA user_version; a new store is 0.
using SchemaMigration = std::function<void(StoreContext&)>;

// The store's schema as a list of steps, version 1 first. A change to the schema
// appends a step; a step once shipped never changes.
struct StoreSchema {
    static std::vector<SchemaMigration> migrations();

    StoreSchema() = delete;
};

} // namespace kestrow
