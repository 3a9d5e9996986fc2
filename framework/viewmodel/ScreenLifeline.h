#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace kestrow {

// What ties a screen's callbacks to the screen: work posted here runs later
// on the thread that made the screen (the GUI thread), in the order posted,
// and never once the screen is gone.
class ScreenLifeline {
public:
    ScreenLifeline() = default;
    ScreenLifeline(const ScreenLifeline&) = delete;
    ScreenLifeline& operator=(const ScreenLifeline&) = delete;

    // Always queued, also when posted from the GUI thread itself.
    void post(std::function<void()> work)
    {
        QMetaObject::invokeMethod(context_.get(), std::move(work), Qt::QueuedConnection);
    }

    // Expires with the lifeline: a contract checks it between two calls of its
    // screen, since a screen may delete itself inside a callback.
    std::weak_ptr<const void> liveness() const { return alive_; }

private:
    const std::unique_ptr<QObject> context_ = std::make_unique<QObject>();
    const std::shared_ptr<const void> alive_ = std::make_shared<int>(0);
};

// The registration of a screen's observers: they are connected to it, and
// dropping it disconnects them and discards what they had queued.
class ObserverRegistration {
public:
    ObserverRegistration() = default;

    bool isActive() const { return receiver_ != nullptr; }
    void clear() { receiver_.reset(); }

    // Connects `handler` to `signal` of `sender`, delivered queued on the
    // thread that made the registration, for as long as the registration lives.
    template <typename Sender, typename Signal, typename Handler>
    void observe(const Sender* sender, Signal signal, Handler handler)
    {
        if (!receiver_)
            receiver_ = std::make_unique<QObject>();
        QObject::connect(sender, signal, receiver_.get(), std::move(handler), Qt::QueuedConnection);
    }

private:
    std::unique_ptr<QObject> receiver_;
};

} // namespace kestrow
