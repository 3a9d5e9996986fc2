#pragma once

#include <thread>

namespace kestrow {

// Turns SIGINT and SIGTERM (a terminal's Ctrl-C, a session's logout) into an
// orderly quit of the application's event loop, so the quit's save runs.
// The signal is read on a thread of its own and the quit handed to the GUI
// thread ahead of the work it has waiting, so a busy program still answers
// at once. Make one, after the application object exists, and keep it for
// the program's life.
class QuitOnSignal {
public:
    QuitOnSignal();
    ~QuitOnSignal();

    QuitOnSignal(const QuitOnSignal&) = delete;
    QuitOnSignal& operator=(const QuitOnSignal&) = delete;

private:
    std::thread reader_;
};

} // namespace kestrow
