#include "widgets/FrameTimer.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace kestrow {

namespace {

// The GUI thread's clock: it runs while any frame timer is started.
class FrameClock final : public QTimer {
public:
    static FrameClock& shared()
    {
        // Owned by the application, so it goes with it (a test may make another).
        static QPointer<FrameClock> clock;
        if (!clock)
            clock = new FrameClock(QCoreApplication::instance());
        return *clock;
    }

    void join()
    {
        if (listeners_++ == 0)
            start();
    }

    void leave()
    {
        if (--listeners_ == 0)
            stop();
    }

private:
    explicit FrameClock(QObject* parent) : QTimer(parent) { setInterval(FrameTimer::interval); }

    int listeners_ = 0;
};

} // namespace

FrameTimer::~FrameTimer()
{
    stop();
}

void FrameTimer::start()
{
    if (isActive())
        return;
    FrameClock& clock = FrameClock::shared();
    clock_ = &clock;
    connect(&clock, &QTimer::timeout, this, &FrameTimer::timeout);
    clock.join();
}

void FrameTimer::stop()
{
    // A clock gone with the application has nobody to leave.
    if (auto* clock = static_cast<FrameClock*>(clock_.data())) {
        clock_.clear();
        disconnect(clock, &QTimer::timeout, this, &FrameTimer::timeout);
        clock->leave();
    }
}

} // namespace kestrow
