/*
 * Drives a firmware install as a paced loop on a serial queue, sending one packet or idling once
 * per pass. startFirmwareInstall resets the state and posts the loop; the loop takes missed
 * numbers first, then new packets, then counts idle passes. Reports from the mixers arrive on
 * another thread and reach the loop through the missed set, the result sets and atomic flags,
 * which it reads at the next pass. handOver emits the summary for both endings, and a stop leaves
 * a delayed follow-up on the same queue.
 */
#include "network/firmware/FirmwareTransferEngine.h"

#include "model/Crc.h"
#include "network/HardwareHeartbeats.h"
#include "network/NetworkScheduler.h"
#include "network/firmware/FirmwareTransferPackets.h"
#include "network/firmware/FirmwareUpdateLog.h"
#include "network/firmware/MixerFirmwareUpdateDataModel.h"

#include <algorithm>

namespace kestrow {

namespace {

constexpr std::uint16_t numberOfPackets = MixerFirmwareUpdateDataModel::numberOfPackets;

QString hex(unsigned value)
{
    return QString::number(value, 16).toUpper();
}

} // namespace

FirmwareTransferEngine::FirmwareTransferEngine(NetworkScheduler& firmwareScheduler, HardwareHeartbeats* heartbeats,
                                               Periods periods)
    : firmwareScheduler_(firmwareScheduler),
      heartbeats_(heartbeats),
      periods_(periods),
      firmwareUpdateQueue_(std::make_unique<SerialQueue>(QString::fromLatin1(NetworkRequirement::firmwareUpdateQueueLabel)))
{
}

FirmwareTransferEngine::~FirmwareTransferEngine()
{
    {
        // Setting the flag under the mutex that sleepUntil waits with means the wake-up cannot
        // fall between its check and its wait. The flag stays set, so the loop and a pending stop
        // follow-up both give up at their next sleep, and the reset below can join.
        std::lock_guard lock(sleepMutex_);
        closing_ = true;
    }
    wake_.notify_all();
    firmwareUpdateQueue_.reset();
}

std::optional<QString> FirmwareTransferEngine::startFirmwareInstall(std::vector<std::uint8_t> image, Firmware version,
                                                                    const std::vector<Mixer>& mixers)
{
    if (mixers.empty())
        return QStringLiteral("No connected mixer to install the firmware on");
    if (auto problem = FirmwareTransferPackets::imageProblem(image))
        return problem;
    // The running check and the reset share one lock, so two concurrent starts cannot both pass. A
    // refused start returns before anything of the running install is touched.
    std::lock_guard transition(transitionMutex_);
    if (transferring_)
        return QStringLiteral("A firmware install is already running");

    file_ = std::move(image);
    latestVersion_ = version;
    firmwareInstallTimeoutCounter_ = 0;
    {
        std::lock_guard lock(missedMutex_);
        missedSequence_.clear();
        // One slot per data packet. Reports are accepted only below sequenceNumber_, which stops
        // at numberOfPackets, so their indexes stay inside these vectors.
        resendCounts_.assign(numberOfPackets, 0);
        lastCopies_.assign(numberOfPackets, 0);
        lastQueued_ = 0;
    }
    {
        std::lock_guard lock(mixersMutex_);
        mixers_ = FirmwareInstallMixers{{mixers.begin(), mixers.end()}, {}, {}};
    }
    dataPacketsSent_ = 0;
    resendsSent_ = 0;
    idlePasses_ = 0;
    mixersFinished_ = false;
    requestToStopInstall_ = false;
    handedOver_ = false;
    transferring_ = true;
    sequenceNumber_ = 0;
    emit sequenceNumberChanged(0);

    // The loop carries its own number, so a follow-up it posts can later tell whether install_ has
    // moved on.
    const std::uint64_t install = ++install_;
    firmwareUpdateQueue_->async([this, install] { transferLoop(install); });
    return std::nullopt;
}

void FirmwareTransferEngine::requestStop()
{
    requestToStopInstall_ = true;
}

void FirmwareTransferEngine::finishInstall()
{
    // The loop tests this flag before the stop request, so it ends through handOver, without the
    // follow-up start packets and installStopped of a stop. If the summary has already gone out,
    // handOver does nothing.
    mixersFinished_ = true;
    requestToStopInstall_ = false;
}

double FirmwareTransferEngine::progress() const
{
    return static_cast<double>(sequenceNumber_) / numberOfPackets;
}

FirmwareInstallMixers FirmwareTransferEngine::mixers() const
{
    std::lock_guard lock(mixersMutex_);
    return mixers_;
}

FirmwareTransferEngine::Counts FirmwareTransferEngine::counts() const
{
    return Counts{dataPacketsSent_, resendsSent_, idlePasses_};
}

void FirmwareTransferEngine::transferLoop(std::uint64_t install)
{
    // Every copy of the last packet carries this, however early a mixer asks for it.
    imageCrc_ = FirmwareTransferPackets::imageCrc(file_);
    firmwareScheduler_.start();
    sendFirmwareStartPacket();
    Clock::time_point passStart = Clock::now();
    // This pause is cut short only by the destructor, in which case no summary is emitted.
    if (!sleepUntil(passStart + periods_.startPause)) {
        transferring_ = false;
        return;
    }
    for (;;) {
        passStart = Clock::now();
        // Tested before the stop request: when both are set, the install ends as finished.
        if (mixersFinished_) {
            handOver(FirmwareInstallSummary::Ending::everyMixerReported);
            break;
        }
        if (requestToStopInstall_) {
            stopFirmwareInstall(install);
            firmwareScheduler_.stop();
            emit installStopped();
            break;
        }
        bool missedEmpty = false;
        {
            std::lock_guard lock(missedMutex_);
            missedEmpty = missedSequence_.empty();
        }
        // A missed packet goes ahead of new ones. Once sequenceNumber_ reaches numberOfPackets,
        // every pass takes the second branch, which idles when nothing is missed; so idle passes
        // cannot begin before each data packet has been sent once.
        if (missedEmpty && sequenceNumber_ != numberOfPackets)
            sendNextFirmwarePacket();
        else
            resendMissedSequence();
        // Measured from the start of the pass, so a slow pass is never followed by a short one.
        if (!sleepUntil(passStart + periods_.pass))
            break;
    }
    transferring_ = false;
}

void FirmwareTransferEngine::sendFirmwareStartPacket()
{
    const Packet start = FirmwareTransferPackets::startPacket(latestVersion_);
    firmwareScheduler_.send(start, 1);
    firmwareScheduler_.send(start, 1);
}

void FirmwareTransferEngine::sendNextFirmwarePacket()
{
    const std::uint16_t sequence = sequenceNumber_;
    const std::vector<std::uint8_t> payload = FirmwareTransferPackets::payload(file_, sequence);
    if (FirmwareTransferPackets::isLastPacket(sequence))
        qCDebug(firmwareUpdateLog).noquote() << "CRC: 0x" + hex(imageCrc_);
    sendCopy(sequence, FirmwareTransferPackets::dataPacket(sequence, payload, imageCrc_));
    ++dataPacketsSent_;
    const auto next = static_cast<std::uint16_t>(sequence + 1);
    // Advanced only after sendCopy has noted the copy. mixerMissedSequence accepts numbers below
    // this value, so it finds the copy's queue number already in place; advancing earlier could
    // let a report read 0 and queue a needless resend.
    sequenceNumber_ = next;
    qCDebug(firmwareUpdateLog).noquote() << "Sequence #: " + hex(next);
    emit sequenceNumberChanged(next);
}

void FirmwareTransferEngine::resendMissedSequence()
{
    const std::optional<std::uint16_t> sequence = takeMissedSequence();
    if (!sequence) {
        // While copies still wait to leave, the mixers cannot have fallen silent:
        // a slow send queue must not time out an install it has not finished sending.
        if (firmwareScheduler_.hasLeft(lastQueuedCopy()))
            firmwareInstallTimeoutTick();
        return;
    }
    if (heartbeats_)
        heartbeats_->stopHeartbeat();
    qCDebug(firmwareUpdateLog).noquote() << "Resending Sequence #: " + hex(*sequence);
    if (FirmwareTransferPackets::isLastPacket(*sequence))
        qCDebug(firmwareUpdateLog).noquote() << "CRC: 0x" + hex(imageCrc_);
    const std::vector<std::uint8_t> payload = FirmwareTransferPackets::payload(file_, *sequence);
    sendCopy(*sequence, FirmwareTransferPackets::retryPacket(*sequence, payload, imageCrc_));
    ++resendsSent_;
    // A resend starts the idle count afresh, which gives the mixers the full silent period to
    // answer it.
    firmwareInstallTimeoutCounter_ = 0;
}

void FirmwareTransferEngine::firmwareInstallTimeoutTick()
{
    if (heartbeats_)
        heartbeats_->startHeartbeat();
    ++idlePasses_;
    ++firmwareInstallTimeoutCounter_;
    // With a limit of 1000, the 1001st idle pass hands over. The stop request is raised after
    // that, so summaryDue precedes installStopped, which the next pass emits.
    if (firmwareInstallTimeoutCounter_ > idlePassLimit) {
        qCDebug(firmwareUpdateLog) << "Firmware Install timeout";
        handOver(FirmwareInstallSummary::Ending::timedOut);
        requestToStopInstall_ = true;
    }
}

void FirmwareTransferEngine::stopFirmwareInstall(std::uint64_t install)
{
    // Runs after the loop on the same serial queue. The two start packets wait
    // in the stopped send queue and lead the next install, unless one has
    // begun meanwhile: then they would restart its mixers mid-transfer.
    firmwareUpdateQueue_->async([this, install] {
        if (!sleepUntil(Clock::now() + periods_.stopFollowUp))
            return;
        std::lock_guard transition(transitionMutex_);
        if (install_ != install)
            return;
        requestToStopInstall_ = false;
        mixersFinished_ = true;
        sendFirmwareStartPacket();
    });
}

void FirmwareTransferEngine::handOver(FirmwareInstallSummary::Ending ending)
{
    // The exchange lets the first ending win. If the last mixer reports just after a time-out, the
    // next pass comes here again and no second summary is emitted.
    if (handedOver_.exchange(true))
        return;
    emit summaryDue(FirmwareInstallSummary{ending, mixers()});
}

bool FirmwareTransferEngine::sleepUntil(Clock::time_point deadline)
{
    std::unique_lock lock(sleepMutex_);
    // The predicate form ignores spurious wake-ups and returns the value of closing_ at the end. A
    // deadline already past returns at once, so a slow pass adds no further wait.
    return !wake_.wait_until(lock, deadline, [this] { return closing_; });
}

std::optional<std::uint16_t> FirmwareTransferEngine::takeMissedSequence()
{
    std::lock_guard lock(missedMutex_);
    if (missedSequence_.empty())
        return std::nullopt;
    // The set yields the lowest number first and merges equal reports, so two mixers missing the
    // same waiting packet cost one resend.
    const std::uint16_t sequence = missedSequence_.extract(missedSequence_.begin()).value();
    ++resendCounts_[sequence];
    return sequence;
}

void FirmwareTransferEngine::sendCopy(std::uint16_t sequence, const Packet& packet)
{
    const std::optional<std::uint64_t> number = firmwareScheduler_.enqueueNumbered(packet);
    std::lock_guard lock(missedMutex_);
    // A copy the queue did not take is noted as 0, so the next report of it is not held back as
    // still waiting. lastQueued_ then keeps the last accepted copy, the one the idle test waits
    // for.
    lastCopies_[sequence] = number.value_or(0);
    if (number)
        lastQueued_ = *number;
}

std::uint64_t FirmwareTransferEngine::lastQueuedCopy() const
{
    std::lock_guard lock(missedMutex_);
    return lastQueued_;
}

void FirmwareTransferEngine::mixerCompletedFirmwareUpdate(bool success, const Mixer& mixer)
{
    std::size_t reported = 0;
    std::size_t updating = 0;
    {
        std::lock_guard lock(mixersMutex_);
        // Only the install's own mixers count, each once.
        if (!mixers_.updating.contains(mixer))
            return;
        if (mixers_.succeeded.contains(mixer) || mixers_.failed.contains(mixer)) {
            // A mixer that told both counts as failed, whichever came first.
            if (!success && mixers_.succeeded.erase(mixer) != 0)
                mixers_.failed.insert(mixer);
            return;
        }
        (success ? mixers_.succeeded : mixers_.failed).insert(mixer);
        reported = mixers_.reported();
        updating = mixers_.updating.size();
    }
    // A mixer moved from succeeded to failed returned above, since the total is unchanged. With
    // three updating, two successes and one failure make 3 of 3, and the loop hands over at its
    // next pass.
    if (reported == updating)
        mixersFinished_ = true;
    qCDebug(firmwareUpdateLog, "Mixers finished: %zu of %zu", reported, updating);
}

void FirmwareTransferEngine::mixerMissedSequence(std::uint16_t sequence, const Mixer& mixer)
{
    // Only a packet already sent can be missing: a number not sent yet, outside
    // the image or reported after the transfer has nothing to resend.
    if (sequence >= sequenceNumber_ || !transferring_ || mixersFinished_)
        return;
    std::uint64_t lastCopy = 0;
    {
        std::lock_guard lock(missedMutex_);
        lastCopy = lastCopies_[sequence];
    }
    // A copy still waiting in the send queue will answer this report; a mixer
    // that asks again before it arrives has lost nothing more.
    if (lastCopy != 0 && !firmwareScheduler_.hasLeft(lastCopy))
        return;
    {
        std::lock_guard lock(missedMutex_);
        // The count is per packet and shared by all mixers. At 31 the number is queued once more
        // and taking it makes 32; the next report then fails the mixer that sent it.
        if (resendCounts_[sequence] < maximumResendsPerPacket) {
            missedSequence_.insert(sequence);
            return;
        }
    }
    // Resent that often, the packet will not reach this mixer: it must not hold
    // the install open for ever.
    qCDebug(firmwareUpdateLog, "Mixer %04X still misses sequence #: %X", mixer.id, sequence);
    // Called with missedMutex_ released, so that mutex and mixersMutex_ are not held together.
    mixerCompletedFirmwareUpdate(false, mixer);
}

} // namespace kestrow
