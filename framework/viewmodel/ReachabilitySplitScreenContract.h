#pragma once

#include "network/ReachabilityMonitor.h"

#include <QMetaObject>

#include <memory>

namespace kestrow {

// The contract of the split view that holds the whole interface: it follows
// a reachability monitor of its own, for its no-network banner.
class ReachabilitySplitScreenContract {
public:
    explicit ReachabilitySplitScreenContract(std::unique_ptr<ReachabilityMonitor> reachability)
        : reachability_(std::move(reachability)) {}
    virtual ~ReachabilitySplitScreenContract()
    {
        // Unsubscribed first: the screen's part of this object is already gone.
        QObject::disconnect(subscription_);
        if (reachability_)
            reachability_->stop();
    }

    ReachabilitySplitScreenContract(const ReachabilitySplitScreenContract&) = delete;
    ReachabilitySplitScreenContract& operator=(const ReachabilitySplitScreenContract&) = delete;

    ReachabilityMonitor* reachability() const { return reachability_.get(); }

    // Subscribes, then starts the monitor; a monitor that cannot start is
    // unsubscribed again and the failure dropped.
    void startObserving()
    {
        if (!reachability_)
            return;
        QObject::disconnect(subscription_);
        subscription_ = QObject::connect(reachability_.get(), &ReachabilityMonitor::connectionChanged,
                                         [this](ReachabilityMonitor::Connection connection) { reachabilityChanged(connection); });
        if (!reachability_->start())
            stopObserving();
    }

    void stopObserving()
    {
        if (reachability_)
            reachability_->stop();
        QObject::disconnect(subscription_);
    }

    // On the monitor's thread, at every announcement.
    virtual void reachabilityChanged(ReachabilityMonitor::Connection connection) = 0;

private:
    std::unique_ptr<ReachabilityMonitor> reachability_;
    QMetaObject::Connection subscription_;
};

} // namespace kestrow
