#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <chrono>

namespace kestrow::test {

// Spins the event loop until `condition` holds or the generous bound passes.
// Tests wait for conditions, never for exact times: the bound only ends a
// hang, and a loaded machine's suite may take ten seconds for what one
// quiet test does in one.
template <typename Condition>
bool waitFor(Condition condition, std::chrono::milliseconds bound = std::chrono::seconds(60))
{
    QDeadlineTimer deadline(bound);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Lets the event loop run for `duration`, for a test that shows nothing came
// in a period or lets a period's work happen.
inline void runEventsFor(std::chrono::milliseconds duration)
{
    waitFor([] { return false; }, duration);
}

} // namespace kestrow::test
