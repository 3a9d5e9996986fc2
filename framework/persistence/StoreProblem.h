#pragma once

#include "persistence/StoreContext.h"

#include <QString>

namespace kestrow {

// Why the store `file` cannot be used, in words its user can act on: the
// cause (a permission, a full disk, another program, a damaged file) and what
// to do, then SQLite's own text for whoever looks further.
QString storeProblemInWords(const QString& file, const StoreFailure& failure);

// Whether the failure says the file's contents are damaged or not a database.
bool isDamage(int code);

// Whether the failure's cause lies outside the file (locks, memory, disk,
// permissions): such a store is not damaged, it merely cannot be used now.
bool isEnvironmentFailure(int code);

} // namespace kestrow
