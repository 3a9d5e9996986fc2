#pragma once

#include "network/ReachabilityMonitor.h"

#include <vector>

namespace kestrow {

class NavigationController;

// How long the bars take to turn red or clear.
inline constexpr int reachabilityBannerFadeMs = 1000;

// Marks every screen of the stacks: without a local network each gets the
// pulsing icon in its title position and the bars fade to red; with one the
// icons go and the bars fade to clear.
void applyReachability(const std::vector<NavigationController*>& stacks, ReachabilityMonitor::Connection connection);

} // namespace kestrow
