#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QObject;
class QTimer;

namespace kestrow {

// A one-shot or repeating timer whose handler runs on the thread of a context
// object (the application's main thread by default, or a SerialQueue's
// context()). It is created stopped; its first deadline is one interval after
// construction, so a timer started after that deadline ticks at once.
//
// A repeating timer never ticks sooner than one interval after its previous
// tick began: a late tick moves the following ones instead of being caught up,
// which keeps the hardware's packet spacing when the thread was busy.
//
// start(), suspend(), rescheduleRepeating() and rescheduleHandler() may be
// called from any thread.
// Only the context's thread matters to a timer: that thread must outlive it.
class TickTimer {
public:
    using Clock = std::chrono::steady_clock;
    using Handler = std::function<void(TickTimer&)>;

    TickTimer(Clock::duration interval, bool repeats, Handler handler, QObject* context = nullptr);
    static std::unique_ptr<TickTimer> repeaticTimer(Clock::duration interval, Handler handler,
                                                    QObject* context = nullptr);
    // A tick already running on another thread finishes before this returns.
    ~TickTimer();

    TickTimer(const TickTimer&) = delete;
    TickTimer& operator=(const TickTimer&) = delete;

    bool repeats() const;
    bool isRunning() const;

    void start();
    void suspend();
    // Runs the handler now on the calling thread. A one-shot timer is spent
    // afterwards and never ticks; a repeating one keeps its schedule.
    void fire();
    // A repeating timer ticks next `interval` from now and then every
    // `interval`; a one-shot timer keeps its schedule.
    void rescheduleRepeating(Clock::duration interval);
    void rescheduleHandler(Handler handler);

private:
    struct Shared;

    void post(std::function<void()> work) const;
    static void arm(const std::shared_ptr<Shared>& shared, QTimer* timer);
    static void tick(const std::shared_ptr<Shared>& shared, QTimer* timer);

    const bool repeats_;
    std::shared_ptr<Shared> shared_;
    // Lives on the context's thread; deleted there.
    QTimer* timer_;
};

} // namespace kestrow
