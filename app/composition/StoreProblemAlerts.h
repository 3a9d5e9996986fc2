#pragma once

#include <QStringList>

class QWidget;

namespace kestrow {

class SqliteStore;

// Says on screen, in the program's alerts, while saves to the store fail,
// until they work again; and once each, the notices of saved sessions that
// could not be read and were put aside at the start (`movedAside`). GUI
// thread; the alerts stand over `window` and go when read or when the trouble
// ends.
void showStoreProblems(SqliteStore& store, QWidget& window, const QStringList& movedAside);

} // namespace kestrow
