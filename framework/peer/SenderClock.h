#pragma once

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <optional>

namespace kestrow {

// How late this copy reads a peer's frames. A frame that says when it was
// sent, on the sender's boot clock, gives the gap to its reading here: the
// two clocks' difference and the time on the way. The smallest gap of a
// connection is taken as the way without delay, so a frame read later than
// that (a thread that stalled, a computer that slept, a long queue) is known
// to be late by the rest. Boot clocks run on through a sleep and are never
// set, so a user's setting of the time does not make frames look late. One
// for each connection; not thread-safe.
class SenderClock {
public:
    // A frame sent at `sentAt` (the sender's boot clock, ms) and read at
    // `now` (ours): how much later it is read than the quickest.
    std::chrono::milliseconds read(double sentAt, qint64 now);

    // ms since this computer started, its sleeps included.
    static qint64 bootClock();
    // Which start of this computer the boot clock counts from; empty when
    // the system does not say.
    static QString bootId();

private:
    std::optional<double> quickest_;
};

} // namespace kestrow
