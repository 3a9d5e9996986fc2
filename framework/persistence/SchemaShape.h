#pragma once

#include "persistence/StoreSchema.h"

#include <QStringList>

#include <optional>

namespace kestrow {

class StoreContext;

// The tables of a store with their columns' declared types and constraints,
// their references, indexes and triggers, each as a line in a fixed order: how
// our store of some version is told from another program's file, from ours with
// a table gone or from a file that holds our names under other rules, whatever
// its version number says.
struct SchemaShape {
    // The shape of the store `context` runs on; nothing when it cannot be read
    // (the context then holds the failure).
    static std::optional<QStringList> read(StoreContext& context);
    // The shape the first `version` steps of `migrations` make.
    static QStringList ofVersion(const std::vector<SchemaMigration>& migrations, int version);

    SchemaShape() = delete;
};

} // namespace kestrow
