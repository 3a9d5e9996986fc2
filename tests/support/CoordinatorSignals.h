/*
 * Connects five of the coordinator's signals to an EventLog, so that changes of different kinds
 * end up in one ordered list of short texts. The coordinator is both sender and context of each
 * connection, so there is nothing to disconnect by hand.
 */
#pragma once

#include "coordinator/Coordinator.h"
#include "support/EventLog.h"

#include <string>

namespace kestrow::test {

// Writes every signal of `coordinator` to `log` on the thread that emits it,
// as "mixer 257", "hub 1", "channel 4", "submix 4660", "role server" or
// "role client".
inline void logSignals(Coordinator& coordinator, EventLog& log)
{
    auto* c = &coordinator;
    // Holds the log by reference, and each slot below keeps its own copy of this lambda: the log
    // must outlive the last signal the coordinator emits.
    const auto add = [&log](std::string event) { log.add(std::move(event)); };
    QObject::connect(c, &Coordinator::mixerDataChanged, c,
                     [add](MixerUpdated change) { add("mixer " + std::to_string(change.id)); }, Qt::DirectConnection);
    QObject::connect(c, &Coordinator::hubDataChanged, c,
                     [add](HubUpdated change) { add("hub " + std::to_string(change.id)); }, Qt::DirectConnection);
    QObject::connect(c, &Coordinator::inputChannelChanged, c,
                     [add](InputChannelUpdated change) { add("channel " + std::to_string(change.channelNumber)); },
                     Qt::DirectConnection);
    QObject::connect(c, &Coordinator::submixChanged, c,
                     [add](SubmixUpdated change) { add("submix " + std::to_string(change.slotID)); },
                     Qt::DirectConnection);
    QObject::connect(c, &Coordinator::deviceRoleChanged, c,
                     [add](DeviceRoleChanged change) {
                         // The std::string comes first because two plain character pointers cannot
                         // be joined with +.
                         add(std::string("role ") + (change.state.isServer() ? "server" : "client"));
                     },
                     Qt::DirectConnection);
}

} // namespace kestrow::test
