#pragma once

#include "coordinator/KestrowAppDelegate.h"
#include "support/EventLog.h"

#include <string>

namespace kestrow::test {

// Writes every signal of `coordinator` to `log` on the thread that emits it,
// as "mixer 257", "hub 1", "channel 4", "submix 4660", "role server" or
// "role client".
inline void logSignals(KestrowAppDelegate& coordinator, EventLog& log)
{
    auto* c = &coordinator;
    const auto add = [&log](std::string event) { log.add(std::move(event)); };
    QObject::connect(c, &KestrowAppDelegate::mixerDataChanged, c,
                     [add](MixerUpdated change) { add("mixer " + std::to_string(change.id)); }, Qt::DirectConnection);
    QObject::connect(c, &KestrowAppDelegate::hubDataChanged, c,
                     [add](HubUpdated change) { add("hub " + std::to_string(change.id)); }, Qt::DirectConnection);
    QObject::connect(c, &KestrowAppDelegate::inputChannelChanged, c,
                     [add](InputChannelUpdated change) { add("channel " + std::to_string(change.channelNumber)); },
                     Qt::DirectConnection);
    QObject::connect(c, &KestrowAppDelegate::submixChanged, c,
                     [add](SubmixUpdated change) { add("submix " + std::to_string(change.slotID)); },
                     Qt::DirectConnection);
    QObject::connect(c, &KestrowAppDelegate::deviceRoleChanged, c,
                     [add](DeviceRoleChanged change) {
                         add(std::string("role ") + (change.state.isServer() ? "server" : "client"));
                     },
                     Qt::DirectConnection);
}

} // namespace kestrow::test
