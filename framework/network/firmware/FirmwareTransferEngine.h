#pragma once

#include "model/Firmware.h"
#include "model/Mixer.h"
#include "network/NetworkFirmwareResponsePacketDelegate.h"
#include "network/NetworkRequirement.h"
#include "network/firmware/FirmwareInstallSummary.h"
#include "network/packets/Packet.h"
#include "runtime/SerialQueue.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace kestrow {

class HardwareHeartbeats;
class NetworkScheduler;

struct FirmwareTransferPeriods {
    // One packet per pass, and at least this long per pass.
    std::chrono::microseconds pass{NetworkRequirement::packetSpacingInMicroseconds};
    // The start packets go out during this pause.
    std::chrono::milliseconds startPause{1000};
    // After a stop, two start packets wait this long, then lead the next install.
    std::chrono::milliseconds stopFollowUp{1000};
};

// Streams one firmware image to every mixer at once and collects each mixer's
// result: two start packets, a pause, then one packet per pass: a resend of a
// number a mixer reported missing, else the next of the 15232 data packets
// (the last one, and every resend of it, carries the CRC of the whole image),
// else an idle pass. A mixer may only report packets already sent, and a
// report made while a copy of that packet still waits in the send queue is
// answered by that copy: a slow link never counts as a lost packet. A mixer
// that still misses a packet resent maximumResendsPerPacket times has failed.
// The install ends when every mixer of it has reported, on a stop request, or
// after more than idlePassLimit idle passes.
//
// Threads: the transfer loop runs on the engine's own serial queue
// ("kestrow.FirmwareUpdateQueue") and sleeps between passes; the
// decoder reports on its filter thread through NetworkFirmwareResponsePacketDelegate;
// the owner (the install screen) calls the rest from its thread. Signals come
// from the loop's or the decoder's thread: connect them queued.
class FirmwareTransferEngine final : public QObject, public NetworkFirmwareResponsePacketDelegate {
    Q_OBJECT

public:
    using Periods = FirmwareTransferPeriods;

    // The time-out comes at the first idle pass beyond this many in a row.
    static constexpr int idlePassLimit = 1000;
    // Resends of one packet; a mixer that still misses it after these fails.
    static constexpr int maximumResendsPerPacket = 32;

    struct Counts {
        std::uint64_t dataPackets = 0;   // sent for the first time
        std::uint64_t resends = 0;       // retry packets
        std::uint64_t idlePasses = 0;
    };

    // `firmwareScheduler` is the install's own paced send queue on the link's
    // socket (its tick shorter than a pass); the engine starts and stops it.
    // `heartbeats` may be null; a resend stops them, an idle pass restarts them.
    FirmwareTransferEngine(NetworkScheduler& firmwareScheduler, HardwareHeartbeats* heartbeats,
                           Periods periods = {});
    // Ends a running loop without a hand-over and waits for it. Clear the
    // decoder's firmware delegate first.
    ~FirmwareTransferEngine() override;

    FirmwareTransferEngine(const FirmwareTransferEngine&) = delete;
    FirmwareTransferEngine& operator=(const FirmwareTransferEngine&) = delete;

    // Entering `installing`: resets the transfer and starts it with `mixers`
    // (the connected ones) as the install's set. Returns at once. Refused,
    // with the reason, when a transfer still runs, no mixer is given or the
    // image is empty or larger than the packets carry.
    std::optional<QString> startFirmwareInstall(std::vector<std::uint8_t> image, Firmware version,
                                                const std::vector<Mixer>& mixers);
    // Entering `readyToInstall`: the loop stops at its next pass.
    void requestStop();
    // Entering `readyToReboot`: the loop, if any, ends at its next pass.
    void finishInstall();

    // NetworkFirmwareResponsePacketDelegate, on the decoder's thread.
    void mixerCompletedFirmwareUpdate(bool success, const Mixer& mixer) override;
    void mixerMissedSequence(std::uint16_t sequence, const Mixer& mixer) override;

    // Any thread.
    std::uint16_t sequenceNumber() const { return sequenceNumber_; }
    // Sequence number over the packet count, 0 to 1.
    double progress() const;
    bool isTransferring() const { return transferring_; }
    FirmwareInstallMixers mixers() const;
    Counts counts() const;

signals:
    // Every change of the sequence number: the progress display.
    void sequenceNumberChanged(quint16 sequenceNumber);
    // Once per install: every mixer reported, or the time-out (which also
    // raises the stop request).
    void summaryDue(const kestrow::FirmwareInstallSummary& summary);
    // The loop carried out a stop request; the install is back to ready.
    void installStopped();

private:
    using Clock = std::chrono::steady_clock;

    // On the firmware update queue.
    void transferLoop(std::uint64_t install);
    void sendFirmwareStartPacket();
    void sendNextFirmwarePacket();
    void resendMissedSequence();
    void firmwareInstallTimeoutTick();
    void stopFirmwareInstall(std::uint64_t install);
    void handOver(FirmwareInstallSummary::Ending ending);
    // Sleeps until `deadline`; false when the engine is going away.
    bool sleepUntil(Clock::time_point deadline);
    std::optional<std::uint16_t> takeMissedSequence();
    // Queues a data or retry copy of `sequence` and notes its place in the queue.
    void sendCopy(std::uint16_t sequence, const Packet& packet);
    std::uint64_t lastQueuedCopy() const;

    NetworkScheduler& firmwareScheduler_;
    HardwareHeartbeats* const heartbeats_;
    const Periods periods_;

    // Held by startFirmwareInstall's reset and by the stop follow-up, so the
    // follow-up of an old install never touches a new one.
    std::mutex transitionMutex_;
    // Written by startFirmwareInstall (under transitionMutex_, no loop running)
    // before the loop is posted; then read by the loop and the stop follow-up.
    std::vector<std::uint8_t> file_;
    Firmware latestVersion_;
    // Owned by the loop (reset by startFirmwareInstall while no loop runs).
    std::uint16_t imageCrc_ = 0xFFFF;
    int firmwareInstallTimeoutCounter_ = 0;

    std::atomic<std::uint16_t> sequenceNumber_{0};
    std::atomic<bool> requestToStopInstall_{false};
    std::atomic<bool> mixersFinished_{false};
    // From startFirmwareInstall until the loop's work item ends.
    std::atomic<bool> transferring_{false};
    std::atomic<bool> handedOver_{false};
    // Numbers each install; a stop follow-up acts only for its own install.
    std::atomic<std::uint64_t> install_{0};

    mutable std::mutex missedMutex_;
    std::set<std::uint16_t> missedSequence_;   // guarded by missedMutex_
    std::vector<std::uint8_t> resendCounts_;   // by sequence number; guarded by missedMutex_
    // By sequence number: the send queue's number of its latest copy, 0 for
    // none or a dropped one; guarded by missedMutex_.
    std::vector<std::uint64_t> lastCopies_;
    // The send queue's number of the latest copy it took; guarded by missedMutex_.
    std::uint64_t lastQueued_ = 0;

    mutable std::mutex mixersMutex_;
    FirmwareInstallMixers mixers_;             // guarded by mixersMutex_

    std::atomic<std::uint64_t> dataPacketsSent_{0};
    std::atomic<std::uint64_t> resendsSent_{0};
    std::atomic<std::uint64_t> idlePasses_{0};

    std::mutex sleepMutex_;
    std::condition_variable wake_;
    bool closing_ = false;                     // guarded by sleepMutex_

    // Last: it joins its thread first when the engine goes.
    std::unique_ptr<SerialQueue> firmwareUpdateQueue_;
};

} // namespace kestrow
