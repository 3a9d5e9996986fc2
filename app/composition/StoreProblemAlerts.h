#pragma once

class QWidget;

namespace kestrow {

class SqliteStore;

// Says on screen, in the program's alerts, while the store cannot be read (it
// is tried again meanwhile) and while saves to it fail, until they work again;
// and once, that a saved session that could not be read was put aside. GUI
// thread; the alerts stand over `window` and go when read or when the trouble
// ends.
void showStoreProblems(SqliteStore& store, QWidget& window);

} // namespace kestrow
