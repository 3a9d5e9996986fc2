#pragma once

#include "model/Hub.h"
#include "model/Mixer.h"
#include "model/Submix.h"

#include <QStringList>

#include <cstdint>
#include <optional>

namespace kestrow {

// What the packet decoder hands the coordinator: complete records, never a
// change to the session. Every call arrives on the thread that runs the
// receive filter, one datagram at a time; the coordinator merges and announces.
class NetworkModelUpdateDelegate {
public:
    virtual ~NetworkModelUpdateDelegate() = default;

    // A mixer as heard: a changed copy of the session's, or a new record ("New
    // Mixer") once it has answered what this copy asked it.
    virtual void receivedMixerData(const Mixer& mixer) = 0;
    // A submix read back from a mixer; `replacing` is the hash the mixer says it replaces.
    virtual void receivedSubmixData(const Submix& submix, std::optional<std::uint16_t> replacing) = 0;
    // A hub's status: a new record or a changed copy of the session's.
    virtual void receivedHubData(const Hub& hub) = 0;
    // `count` names for the input channels first .. first + count - 1, all
    // inside 0-127. Names are as they came: NUL padding and spaces untrimmed.
    virtual void receivedInputChannelNames(int first, int count, const QStringList& names) = 0;
};

} // namespace kestrow
