#pragma once

#include <QString>
#include <QStringList>

namespace kestrow::test {

// What another program leaves beside a store as it ends, run as a process of
// its own on the store in a folder: the store's write-ahead log and its index.
enum class LeftBeside {
    // A program that only read the store may not remove them: an empty log
    // and its index.
    readersEmptyLog,
    // A writer killed (kill -9, as a crash or a power cut ends it) after it
    // committed `statements`: a log that holds them, not yet in the store
    // itself, and its index.
    killedWritersLog,
};

// Runs that program and waits for its end; false, with the test failed, when
// it did not end so or left no such files.
bool leaveLogFiles(const QString& folder, LeftBeside left, const QStringList& statements = {});

} // namespace kestrow::test
