/*
 * Plays a mixer's receiving side of a firmware transfer as a state machine. A start packet opens
 * it and resets the bookkeeping; each data or retry packet then goes through receive() into
 * store(), which files its bytes by sequence number and asks for the gaps it reveals. advance()
 * has to be called regularly, since it repeats requests and notices a stalled sender. Once the
 * packets are complete, finish() checks the CRC, and an intact image waits for reboot().
 */
#include "SimulatedFirmwareReceiver.h"

#include "model/Crc.h"
#include "network/UDPPacket.h"
#include "network/firmware/FirmwareTransferPackets.h"
#include "network/firmware/MixerFirmwareUpdateDataModel.h"

#include <algorithm>

namespace kestrow {

namespace {

using DataModel = MixerFirmwareUpdateDataModel;
using Completion = DataModel::FirmwareCompletionResponsePacket;

constexpr std::uint32_t packetCount = DataModel::numberOfPackets;
constexpr std::size_t bytesPerPacket = DataModel::imageBytesPerPacket;
constexpr std::size_t headerLength = FirmwareTransferPackets::headerLength;
constexpr std::uint16_t startSequenceField = 0xFFFF;
constexpr int versionMajor = 6;
constexpr int versionMinor = 7;
constexpr int crcHigh = 46;
constexpr int crcLow = 47;

std::uint16_t code(Completion completion)
{
    return static_cast<std::uint16_t>(completion);
}

std::uint16_t sequenceField(const Packet& packet)
{
    return static_cast<std::uint16_t>((packet[4] << 8) | packet[5]);
}

} // namespace

SimulatedFirmwareReceiver::SimulatedFirmwareReceiver(SimulatedFirmwareFault fault) : fault_(fault) {}

std::vector<std::uint16_t> SimulatedFirmwareReceiver::receive(const Packet& packet, Clock::time_point now)
{
    if (fault_ == SimulatedFirmwareFault::ignoresTransfer || packet.size() != FirmwareTransferPackets::packetLength)
        return {};
    const std::uint8_t type = packet[UDPPacket::PACKET_TYPE_INDEX];
    const std::uint16_t sequence = sequenceField(packet);
    const bool isRetry = type == UDPPacket::FIRMWARE_UPDATE_RETRY_PACKET_TYPE;

    // Retries are excluded, so a retry packet cannot open a transfer whatever its sequence field
    // holds.
    if (!isRetry && sequence == startSequenceField) {
        const Firmware version(packet[versionMajor], packet[versionMinor]);
        // The start packet comes more than once; only one after data starts over.
        if (phase_ != Phase::receiving || dataSinceStart_)
            begin(version, now);
        else
            version_ = version;
        return {};
    }
    if (phase_ != Phase::receiving) {
        // Reads the flag's old value while setting it: the first stray packet gets a code, later
        // ones silence until begin() or reboot() clears the flag.
        if (std::exchange(answeredOutOfMode_, true))
            return {};
        return {phase_ == Phase::waitingForReboot ? code(Completion::waitingForReboot)
                                                  : code(Completion::notInUpdateMode)};
    }
    if (sequence >= packetCount)
        return {};
    return store(sequence, packet, now);
}

std::vector<std::uint16_t> SimulatedFirmwareReceiver::advance(Clock::time_point now,
                                                              std::chrono::milliseconds repeatAfter)
{
    std::vector<std::uint16_t> out;
    if (phase_ != Phase::receiving)
        return out;
    for (auto& [sequence, askedAt] : missing_) {
        // Numbers not reached here keep their old time, so they are still due at the next call.
        if (out.size() == maximumRequestsAtOnce)
            return out;
        if (now - askedAt >= repeatAfter) {
            askedAt = now;
            out.push_back(sequence);
        }
    }
    // The packets stopped before the last one: ask for what should have followed.
    if (dataSinceStart_ && next_ < packetCount && now - lastHeard_ >= repeatAfter) {
        const auto to = static_cast<std::uint16_t>(std::min<std::uint32_t>(next_ + maximumRequestsAtOnce, packetCount));
        // With next_ at 100 and enough packets left, this asks for 100 to 163. next_ does not
        // move, so another call before new data finds them in missing_ and adds nothing; the loop
        // above repeats them.
        const std::vector<std::uint16_t> tail = request(static_cast<std::uint16_t>(next_), to, now);
        out.insert(out.end(), tail.begin(), tail.end());
    }
    return out;
}

// Abandons a transfer under way. The version, the image and the transfer result stay readable
// afterwards.
std::optional<Firmware> SimulatedFirmwareReceiver::reboot()
{
    const bool took = phase_ == Phase::waitingForReboot;
    phase_ = Phase::idle;
    answeredOutOfMode_ = false;
    missing_.clear();
    return took ? version_ : std::nullopt;
}

void SimulatedFirmwareReceiver::begin(Firmware version, Clock::time_point now)
{
    phase_ = Phase::receiving;
    version_ = version;
    image_.assign(static_cast<std::size_t>(DataModel::maximumImageSize), 0x00);
    received_.assign(packetCount, false);
    receivedCount_ = 0;
    next_ = 0;
    missing_.clear();
    crc_.reset();
    dataSinceStart_ = false;
    lastHeard_ = now;
    answeredOutOfMode_ = false;
    transferResult_.reset();
}

std::vector<std::uint16_t> SimulatedFirmwareReceiver::store(std::uint16_t sequence, const Packet& packet,
                                                            Clock::time_point now)
{
    lastHeard_ = now;
    dataSinceStart_ = true;
    const bool last = FirmwareTransferPackets::isLastPacket(sequence);
    // A duplicate still renews lastHeard_ but leaves the image, the count and the CRC alone.
    if (!received_[sequence]) {
        // The last packet ends with the CRC, so its share of the image is two bytes shorter.
        const std::size_t length = last ? bytesPerPacket - 2 : bytesPerPacket;
        std::copy_n(packet.begin() + headerLength, length, image_.begin() + std::ptrdiff_t(sequence * bytesPerPacket));
        received_[sequence] = true;
        ++receivedCount_;
        missing_.erase(sequence);
        // Like every packet, the last one is stored once: the first copy's CRC is the one checked.
        if (last)
            crc_ = static_cast<std::uint16_t>((packet[crcHigh] << 8) | packet[crcLow]);
    }
    std::vector<std::uint16_t> out;
    // Must run before next_ moves: with next_ at 5, packet 8 asks for 5, 6 and 7, then next_
    // becomes 9. A late packet 6 leaves it at 9.
    if (sequence > next_)
        out = request(static_cast<std::uint16_t>(next_), sequence, now);
    next_ = std::max<std::uint32_t>(next_, sequence + 1u);
    if (receivedCount_ == packetCount && crc_)
        return finish();
    return out;
}

std::vector<std::uint16_t> SimulatedFirmwareReceiver::request(std::uint16_t from, std::uint16_t to,
                                                              Clock::time_point now)
{
    std::vector<std::uint16_t> out;
    for (std::uint32_t sequence = from; sequence < to; ++sequence) {
        const auto number = static_cast<std::uint16_t>(sequence);
        if (received_[number] || missing_.contains(number))
            continue;
        // Beyond one burst, the rest wait for the next advance.
        const bool inBurst = out.size() < maximumRequestsAtOnce;
        // The default time is the clock's epoch, so advance() takes these as overdue. If 0 to 99
        // are missing, 0 to 63 go out now and 64 to 99 follow from advance().
        missing_.emplace(number, inBurst ? now : Clock::time_point{});
        if (inBurst)
            out.push_back(number);
    }
    return out;
}

std::vector<std::uint16_t> SimulatedFirmwareReceiver::finish()
{
    // Spoiled ahead of the calculation, so that the damage enters the CRC.
    if (fault_ == SimulatedFirmwareFault::corruptsImage)
        image_.front() ^= 0xFF;
    std::uint16_t crc = 0xFFFF;
    // Starts from 0xFFFF and runs over the whole buffer of maximumImageSize bytes.
    calculateCRCCCITT(crc, image_);
    const bool intact = crc == *crc_;
    // After a mismatch the receiver is idle again, and only a new start packet opens another try.
    phase_ = intact ? Phase::waitingForReboot : Phase::idle;
    missing_.clear();
    transferResult_ = intact ? code(Completion::firmwareReceived) : code(Completion::crcMismatch);
    return {*transferResult_};
}

} // namespace kestrow
