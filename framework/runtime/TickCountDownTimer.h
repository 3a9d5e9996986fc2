#pragma once

#include "runtime/TickTimer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QObject;

namespace kestrow {

// A repeating timer that reports a fixed number of ticks, each with the count
// still left (times - 1 down to 0), and suspends itself on the tick after the
// last one. It is created stopped; reCountDown() then start() counts again.
//
// start(), suspend() and reCountDown() may be called from any thread; the
// handler runs on the context's thread (the application's main thread by
// default), like a TickTimer's.
class TickCountDownTimer {
public:
    using Handler = std::function<void(TickCountDownTimer&, std::int64_t leftTimes)>;

    TickCountDownTimer(TickTimer::Clock::duration interval, std::int64_t times, Handler handler,
                       QObject* context = nullptr);

    TickCountDownTimer(const TickCountDownTimer&) = delete;
    TickCountDownTimer& operator=(const TickCountDownTimer&) = delete;

    void start();
    void suspend();
    // Sets the count back to `times`; neither starts nor stops the timer.
    void reCountDown();

private:
    void countTick();

    std::atomic<std::int64_t> leftTimes_;
    const std::int64_t originalTimes_;
    const Handler handler_;
    // Last, so that it is gone (and its ticks finished) before the count.
    const std::unique_ptr<TickTimer> internalTimer_;
};

} // namespace kestrow
