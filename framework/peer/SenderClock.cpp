/*
 * Measures lateness against the smallest gap seen so far, which read lowers as quicker frames
 * arrive, so an answer depends on the frames read before it.
 */
#include "peer/SenderClock.h"

#include "peer/PeerMessages.h"

#include <QFile>

#include <algorithm>
#include <cmath>

#include <time.h>

namespace kestrow {

std::chrono::milliseconds SenderClock::read(double sentAt, qint64 now)
{
    const double gap = static_cast<double>(now) - sentAt;
    // Clocks that far apart (a forged 1e300, NaN) say nothing of the way.
    constexpr double farApart = 1e13;   // ms: three centuries
    if (!(std::abs(gap) < farApart))
        return std::chrono::milliseconds(0);
    // The first frame sets the mark and is 0 late. Gaps of 500, 530 and 490 give 0, 30 and 0, and
    // later ones count from 490.
    quickest_ = std::min(quickest_.value_or(gap), gap);
    const double late = std::min(gap - *quickest_, static_cast<double>(peer_messages::maximumEditAge.count()));
    return std::chrono::milliseconds(static_cast<qint64>(late));
}

qint64 SenderClock::bootClock()
{
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<qint64>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

QString SenderClock::bootId()
{
    QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.read(64)).trimmed();
}

} // namespace kestrow
