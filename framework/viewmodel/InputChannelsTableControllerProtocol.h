#pragma once

#include "viewmodel/ScreenLifeline.h"

#include <set>

namespace kestrow {

class Coordinator;

// The contract of the table of input-channel names: it is told which channel
// to redraw. While the user is operating a control the redraws wait, and
// they follow, each channel once, when the interaction has ended.
class InputChannelsTableControllerProtocol {
public:
    explicit InputChannelsTableControllerProtocol(Coordinator& coordinator) : coordinator_(coordinator) {}
    virtual ~InputChannelsTableControllerProtocol() = default;

    InputChannelsTableControllerProtocol(const InputChannelsTableControllerProtocol&) = delete;
    InputChannelsTableControllerProtocol& operator=(const InputChannelsTableControllerProtocol&) = delete;

    void startObserving();
    void stopObserving();

    // On the GUI thread: that channel changed in the session.
    virtual void inputChannelChanged(int channelNumber) = 0;

private:
    void flushWaiting();

    Coordinator& coordinator_;
    std::set<int> waiting_;   // channels announced while the user interacted, GUI thread only
    ObserverRegistration observers_;
};

} // namespace kestrow
