/*
 * Runs a handler at steady-clock deadlines by driving a single-shot QTimer that lives on the
 * context's thread. start() and a reschedule post arm(), which turns the stored deadline into a
 * delay; the timeout enters tick(), which rechecks the state, runs the handler and arms again. The
 * state sits in a block held jointly by the timer object and its callbacks, so a timeout arriving
 * after destruction still finds valid memory, sees a null owner and returns.
 */
#include "runtime/TickTimer.h"

#include "runtime/ContextCalls.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <mutex>

namespace kestrow {

namespace {

QObject* contextOrApplication(QObject* context)
{
    // The constructor dereferences the result, so one of the two must exist before a timer is
    // built.
    QObject* result = context ? context : QCoreApplication::instance();
    Q_ASSERT_X(result, "TickTimer", "needs a context or a QCoreApplication");
    return result;
}

// Rounded up, so that a timer never wakes before its deadline.
std::chrono::milliseconds delayUntil(TickTimer::Clock::time_point deadline)
{
    const auto remaining = deadline - TickTimer::Clock::now();
    if (remaining <= TickTimer::Clock::duration::zero())
        return std::chrono::milliseconds(0);
    // With 1.2 ms left this gives 2 ms, where a plain cast would give 1 ms and an early wake.
    return std::chrono::ceil<std::chrono::milliseconds>(remaining);
}

} // namespace

struct TickTimer::Shared {
    std::mutex mutex; // guards every field below
    std::condition_variable tickFinished;
    TickTimer* owner = nullptr; // null once the timer is destroyed
    Handler handler;
    Clock::duration interval{};
    bool repeats = false;
    bool running = false;
    bool spent = false; // a one-shot timer that has ticked or been fired
    Clock::time_point deadline;
    // Raised by tick() around a handler call; the destructor waits for zero when it runs on
    // another thread.
    int ticksInFlight = 0;
};

TickTimer::TickTimer(Clock::duration interval, bool repeats, Handler handler, QObject* context)
    : repeats_(repeats), shared_(std::make_shared<Shared>()), timer_(new QTimer)
{
    shared_->owner = this;
    shared_->handler = std::move(handler);
    shared_->interval = interval;
    shared_->repeats = repeats;
    shared_->deadline = Clock::now() + interval;

    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    // The lambda holds the shared block and the QTimer but not `this`, because a timeout can still
    // be delivered after the TickTimer is gone.
    QObject::connect(timer_, &QTimer::timeout, timer_,
                     [shared = shared_, timer = timer_] { tick(shared, timer); });
    // Comes after the setup, since a QObject may only be pushed away from the thread it currently
    // lives on.
    timer_->moveToThread(contextOrApplication(context)->thread());
}

std::unique_ptr<TickTimer> TickTimer::repeaticTimer(Clock::duration interval, Handler handler,
                                                    QObject* context)
{
    return std::make_unique<TickTimer>(interval, true, std::move(handler), context);
}

TickTimer::~TickTimer()
{
    const bool onTimerThread = QThread::currentThread() == timer_->thread();
    bool insideTick = false;
    {
        std::unique_lock lock(shared_->mutex);
        shared_->owner = nullptr;
        shared_->running = false;
        // Ticks run on this thread, so a count above zero means a handler further up the same
        // stack is destroying its timer, and waiting for it would never end.
        if (onTimerThread)
            insideTick = shared_->ticksInFlight > 0;
        else
            shared_->tickFinished.wait(lock, [this] { return shared_->ticksInFlight == 0; });
    }
    // A timer cannot be deleted from another thread, nor inside its own timeout.
    if (onTimerThread && !insideTick)
        delete timer_;
    else
        timer_->deleteLater();
}

bool TickTimer::repeats() const
{
    return repeats_;
}

bool TickTimer::isRunning() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->running;
}

void TickTimer::post(std::function<void()> work) const
{
    runOn(timer_, std::move(work));
}

void TickTimer::start()
{
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->running)
            return;
        shared_->running = true;
    }
    // The deadline is not renewed: with a 100 ms interval, a timer suspended at 30 ms and started
    // again at 60 ms still ticks at 100 ms.
    post([shared = shared_, timer = timer_] { arm(shared, timer); });
}

void TickTimer::suspend()
{
    {
        std::lock_guard lock(shared_->mutex);
        if (!shared_->running)
            return;
        // Cleared before the stop is posted, so a timeout that gets in between is ignored by
        // tick().
        shared_->running = false;
    }
    post([timer = timer_] { timer->stop(); });
}

void TickTimer::fire()
{
    Handler handler;
    {
        std::lock_guard lock(shared_->mutex);
        // Copied so that the handler runs without the lock and may itself call suspend() or
        // rescheduleHandler(), which take the same non-recursive mutex.
        handler = shared_->handler;
        if (!repeats_)
            shared_->spent = true;
    }
    if (!repeats_)
        post([timer = timer_] { timer->stop(); });
    if (handler)
        handler(*this);
}

void TickTimer::rescheduleRepeating(Clock::duration interval)
{
    if (!repeats_)
        return;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->interval = interval;
        shared_->deadline = Clock::now() + interval;
    }
    // The waiting QTimer still counts toward the old deadline.
    post([shared = shared_, timer = timer_] { arm(shared, timer); });
}

void TickTimer::rescheduleHandler(Handler handler)
{
    std::lock_guard lock(shared_->mutex);
    shared_->handler = std::move(handler);
}

void TickTimer::arm(const std::shared_ptr<Shared>& shared, QTimer* timer)
{
    std::chrono::milliseconds delay;
    {
        std::lock_guard lock(shared->mutex);
        if (!shared->owner || !shared->running || shared->spent)
            return;
        delay = delayUntil(shared->deadline);
    }
    timer->start(delay);
}

void TickTimer::tick(const std::shared_ptr<Shared>& shared, QTimer* timer)
{
    TickTimer* owner = nullptr;
    Handler handler;
    {
        std::lock_guard lock(shared->mutex);
        if (!shared->owner || !shared->running || shared->spent)
            return;
        const auto now = Clock::now();
        // The deadline may have been moved later while this timeout was already on its way; the
        // QTimer then waits out the remainder.
        if (now < shared->deadline) {
            timer->start(delayUntil(shared->deadline));
            return;
        }
        owner = shared->owner;
        handler = shared->handler;
        // Counting from `now` shifts the schedule: with a 100 ms interval, a tick due at 100 but
        // run at 130 is followed by one at 230, not 200.
        if (shared->repeats)
            shared->deadline = now + shared->interval;
        else
            shared->spent = true;
        ++shared->ticksInFlight;
    }
    if (handler)
        handler(*owner);
    {
        std::lock_guard lock(shared->mutex);
        --shared->ticksInFlight;
    }
    shared->tickFinished.notify_all();
    // The handler may have suspended, rescheduled or destroyed the timer, so arm() reads the state
    // afresh. The QTimer is still valid even then, as deleteLater() takes effect only back in the
    // event loop.
    arm(shared, timer);
}

} // namespace kestrow
