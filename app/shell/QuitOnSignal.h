#pragma once

namespace kestrow {

// Turns SIGINT and SIGTERM (a terminal's Ctrl-C, a session's logout) into an
// orderly quit of the application's event loop, so the quit's save runs.
// Call once, after the application object exists.
void quitOnTerminationSignals();

} // namespace kestrow
