#pragma once

#include "persistence/StoreSchema.h"

#include <QStringList>

#include <optional>

namespace kestrow {

class StoreContext;

// The tables and columns of a store, each as "table.column" in a fixed order: how
// our store of some version is told from another program's file or from ours with
// a table gone, whatever its version number says.
struct SchemaShape {
    // The shape of the store `context` runs on; nothing when it cannot be read
    // (the context then holds the failure).
    static std::optional<QStringList> read(StoreContext& context);
    // The shape the first `version` steps of `migrations` make.
    static QStringList ofVersion(const std::vector<SchemaMigration>& migrations, int version);

    SchemaShape() = delete;
};

} // namespace kestrow
