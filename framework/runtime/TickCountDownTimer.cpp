/*
 * Counts the ticks of a repeating TickTimer down from a fixed number. countTick lowers the count
 * and passes what is left to the handler; reCountDown resets that same count.
 */
#include "runtime/TickCountDownTimer.h"

namespace kestrow {

TickCountDownTimer::TickCountDownTimer(TickTimer::Clock::duration interval, std::int64_t times, Handler handler,
                                       QObject* context)
    : leftTimes_(times),
      originalTimes_(times),
      handler_(std::move(handler)),
      internalTimer_(TickTimer::repeaticTimer(interval, [this](TickTimer&) { countTick(); }, context))
{
}

void TickCountDownTimer::start()
{
    internalTimer_->start();
}

void TickCountDownTimer::suspend()
{
    internalTimer_->suspend();
}

void TickCountDownTimer::reCountDown()
{
    leftTimes_ = originalTimes_;
}

void TickCountDownTimer::countTick()
{
    // With 3 times the handler gets 2, 1 and 0, and the fourth tick suspends the timer. With 0 or
    // fewer the first tick does so, without calling the handler.
    if (leftTimes_ < 1) {
        internalTimer_->suspend();
        return;
    }
    const std::int64_t left = --leftTimes_;
    // Last: the handler may destroy this timer.
    if (handler_)
        handler_(*this, left);
}

} // namespace kestrow
