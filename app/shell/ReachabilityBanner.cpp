#include "shell/ReachabilityBanner.h"

#include "shell/NavigationBar.h"
#include "shell/NavigationController.h"

namespace kestrow {

void applyReachability(const std::vector<NavigationController*>& stacks, ReachabilityMonitor::Connection connection)
{
    // Only a local network reaches the hardware; a cellular link counts as none.
    const bool reachable = connection == ReachabilityMonitor::Connection::localNetwork;
    for (NavigationController* stack : stacks) {
        if (!stack)
            continue;
        stack->setShowsUnreachableBanner(!reachable);
        stack->navigationBar()->setBackgroundColor(reachable ? QColor(Qt::transparent) : QColor(Qt::red),
                                                   reachabilityBannerFadeMs);
    }
}

} // namespace kestrow
