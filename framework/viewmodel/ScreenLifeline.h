#pragma once

#include <QObject>

#include <bitset>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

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

// The announcements of one signal gathered on the thread that makes them,
// until the registration's thread takes them: each device once, in the order
// first announced, however often it was announced meanwhile. Only the first
// announcement after a take posts the take, so a flood of reports costs the
// screen's thread one call per turn of its event loop and never a backlog.
template <typename Change>
class AnnouncementBatch : public std::enable_shared_from_this<AnnouncementBatch<Change>> {
public:
    using Handler = std::function<void(const std::vector<Change>&)>;

    AnnouncementBatch(QObject* target, Handler handler) : target_(target), handler_(std::move(handler)) {}

    // Any thread.
    void add(const Change& change)
    {
        std::lock_guard lock(mutex_);
        if (!target_)
            return;
        const bool first = pending_.empty();
        if (!held_[change.id]) {
            held_[change.id] = true;
            pending_.push_back(change);
        }
        // The take holds the batch: a handler may drop the registration that owns it.
        if (first)
            QMetaObject::invokeMethod(target_, [self = this->shared_from_this()] { self->take(); }, Qt::QueuedConnection);
    }

    // On the target's thread, before the target goes: nothing is posted afterwards.
    void close()
    {
        std::lock_guard lock(mutex_);
        target_ = nullptr;
        pending_.clear();
    }

private:
    void take()
    {
        std::vector<Change> taken;
        {
            std::lock_guard lock(mutex_);
            taken.swap(pending_);
            for (const Change& change : taken)
                held_[change.id] = false;
        }
        if (!taken.empty())
            handler_(taken);
    }

    std::mutex mutex_;
    QObject* target_;
    Handler handler_;
    std::vector<Change> pending_;
    std::bitset<65536> held_;   // by device id: which are pending
};

// The registration of a screen's observers: they are connected to it, and
// dropping it disconnects them and discards what they had queued.
class ObserverRegistration {
public:
    ObserverRegistration() = default;
    ~ObserverRegistration() { clear(); }
    ObserverRegistration(const ObserverRegistration&) = delete;
    ObserverRegistration& operator=(const ObserverRegistration&) = delete;

    bool isActive() const { return receiver_ != nullptr; }
    void clear()
    {
        for (const std::function<void()>& close : closes_)
            close();
        closes_.clear();
        receiver_.reset();
    }

    // Connects `handler` to `signal` of `sender`, delivered queued on the
    // thread that made the registration, for as long as the registration lives.
    template <typename Sender, typename Signal, typename Handler>
    void observe(const Sender* sender, Signal signal, Handler handler)
    {
        QObject::connect(sender, signal, receiver(), std::move(handler), Qt::QueuedConnection);
    }

    // Like observe(), for announcements of devices by id: `handler` gets, once
    // per turn of the registration's thread, every device announced since
    // (see AnnouncementBatch).
    template <typename Sender, typename Change>
    void observeBatches(const Sender* sender, void (Sender::*signal)(Change),
                        typename AnnouncementBatch<Change>::Handler handler)
    {
        auto batch = std::make_shared<AnnouncementBatch<Change>>(receiver(), std::move(handler));
        closes_.push_back([batch] { batch->close(); });
        // Runs on the announcing thread; the connection holds the batch while it runs.
        QObject::connect(sender, signal, receiver(), [batch](Change change) { batch->add(change); },
                         Qt::DirectConnection);
    }

private:
    QObject* receiver()
    {
        if (!receiver_)
            receiver_ = std::make_unique<QObject>();
        return receiver_.get();
    }

    std::unique_ptr<QObject> receiver_;
    std::vector<std::function<void()>> closes_;
};

} // namespace kestrow
