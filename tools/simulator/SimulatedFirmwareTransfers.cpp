/*
 * Connects firmware datagrams with the receivers of the simulated mixers. The first one that
 * reaches a mixer creates its Inbound, a fault injector paired with a receiver, which later calls
 * find by mixer id. receive() passes a datagram through each mixer's own faults, so one mixer may
 * miss what another hears; advance() releases held packets and repeats requests. Codes from the
 * receivers leave as response packets through answer(), and reboot() writes a version that was
 * taken into the mixer.
 */
#include "SimulatedFirmwareTransfers.h"

#include "SimulatorLog.h"

#include "network/UDPPacket.h"
#include "network/firmware/FirmwareTransferPackets.h"
#include "network/firmware/MixerFirmwareUpdateDataModel.h"

namespace kestrow {

namespace {

constexpr std::size_t responseLength = UDPPacket::EXPECTED_16CH_RESPONSE_PACKET_LENGTH;

// Both count as missed because a receiver ignores a packet of any length but packetLength, so a
// truncated one is as lost as a dropped one.
std::uint64_t missedByFaults(const FaultStatistics& statistics)
{
    return statistics.dropped + statistics.truncated;
}

} // namespace

SimulatedFirmwareTransfers::SimulatedFirmwareTransfers(SimulatedFirmwareOptions options, std::uint64_t seed)
    : options_(std::move(options)), seed_(seed)
{
}

bool SimulatedFirmwareTransfers::isFirmwarePacket(const Packet& datagram)
{
    if (datagram.size() != FirmwareTransferPackets::packetLength)
        return false;
    const std::uint8_t type = datagram[UDPPacket::PACKET_TYPE_INDEX];
    return type == UDPPacket::FIRMWARE_UPDATE_PACKET_TYPE || type == UDPPacket::FIRMWARE_UPDATE_RETRY_PACKET_TYPE;
}

Packet SimulatedFirmwareTransfers::response(std::uint16_t mixerId, std::uint16_t code)
{
    Packet packet(responseLength, 0x00);
    packet[0] = static_cast<std::uint8_t>(mixerId >> 8);
    packet[1] = static_cast<std::uint8_t>(mixerId & 0xFF);
    packet[UDPPacket::PACKET_TYPE_INDEX] = UDPPacket::MIXER_MISSING_FIRMWARE_PACKET_RESPONSE_PACKET_TYPE;
    packet[3] = static_cast<std::uint8_t>(code >> 8);
    packet[4] = static_cast<std::uint8_t>(code & 0xFF);
    return packet;
}

// Missed sequence numbers and completion codes share one packet form, so only the value in bytes 3
// and 4 tells them apart.
bool SimulatedFirmwareTransfers::isCompletion(const Packet& answer)
{
    return answer.size() == responseLength
        && answer[UDPPacket::PACKET_TYPE_INDEX] == UDPPacket::MIXER_MISSING_FIRMWARE_PACKET_RESPONSE_PACKET_TYPE
        && MixerFirmwareUpdateDataModel::completionFromRawValue(static_cast<std::uint16_t>((answer[3] << 8) | answer[4]));
}

std::vector<Packet> SimulatedFirmwareTransfers::receive(const Packet& datagram,
                                                        const std::vector<SimulatedMixer*>& mixers,
                                                        Clock::time_point now)
{
    // Counted once per datagram, however many mixers hear it. The datagram must be one
    // isFirmwarePacket accepts, as its type byte is read without a length test.
    ++statistics_.packetsHeard;
    if (datagram[UDPPacket::PACKET_TYPE_INDEX] == UDPPacket::FIRMWARE_UPDATE_RETRY_PACKET_TYPE)
        ++statistics_.retriesHeard;
    std::vector<Packet> out;
    bool lost = false;
    for (const SimulatedMixer* mixer : mixers) {
        Inbound& inbound = inboundOf(mixer->id);
        // A counter that differs after process() means this mixer missed the datagram. Several
        // mixers missing it still add just one to packetsLost.
        const std::uint64_t missedBefore = missedByFaults(inbound.faults.statistics());
        for (const Packet& heard : inbound.faults.process(datagram))
            answer(mixer->id, inbound.receiver.receive(heard, now), out);
        lost = lost || missedByFaults(inbound.faults.statistics()) != missedBefore;
    }
    if (lost)
        ++statistics_.packetsLost;
    return out;
}

std::vector<Packet> SimulatedFirmwareTransfers::advance(const std::vector<SimulatedMixer*>& mixers,
                                                        Clock::time_point now)
{
    std::vector<Packet> out;
    for (const SimulatedMixer* mixer : mixers) {
        const auto found = inbound_.find(mixer->id);
        if (found == inbound_.end())
            continue;
        Inbound& inbound = found->second;
        // Flushed first, so that a held packet is stored before the receiver asks again for what
        // is missing.
        for (const Packet& held : inbound.faults.flush())
            answer(mixer->id, inbound.receiver.receive(held, now), out);
        answer(mixer->id, inbound.receiver.advance(now, options_.repeatRequestsAfter), out);
    }
    return out;
}

void SimulatedFirmwareTransfers::reboot(SimulatedMixer& mixer)
{
    const auto found = inbound_.find(mixer.id);
    if (found == inbound_.end())
        return;
    // Empty unless an intact image was waiting; the mixer then keeps the firmware it has.
    if (const std::optional<Firmware> taken = found->second.receiver.reboot()) {
        qCDebug(simulatorLog, "mixer 0x%04X reboots into %d.%d", mixer.id, taken->major, taken->minor);
        mixer.firmware = *taken;
    }
}

const SimulatedFirmwareReceiver* SimulatedFirmwareTransfers::receiver(std::uint16_t mixerId) const
{
    const auto found = inbound_.find(mixerId);
    return found == inbound_.end() ? nullptr : &found->second.receiver;
}

SimulatedFirmwareTransfers::Inbound& SimulatedFirmwareTransfers::inboundOf(std::uint16_t mixerId)
{
    auto found = inbound_.find(mixerId);
    if (found == inbound_.end()) {
        const auto fault = options_.faults.find(mixerId);
        // The id goes into bits 32 to 47, so mixers draw from different seeds under one base seed:
        // id 0x0102 flips bits 33 and 40.
        Inbound inbound{FaultInjector(seed_ ^ (std::uint64_t{mixerId} << 32), options_.inbound),
                        SimulatedFirmwareReceiver(fault == options_.faults.end() ? SimulatedFirmwareFault::none
                                                                                 : fault->second)};
        found = inbound_.emplace(mixerId, std::move(inbound)).first;
    }
    return found->second;
}

void SimulatedFirmwareTransfers::answer(std::uint16_t mixerId, const std::vector<std::uint16_t>& codes,
                                        std::vector<Packet>& out)
{
    for (const std::uint16_t code : codes) {
        // A code that is no completion is a sequence number being asked for, so it counts as a
        // request.
        if (!MixerFirmwareUpdateDataModel::completionFromRawValue(code))
            ++statistics_.requestsSent;
        out.push_back(response(mixerId, code));
    }
}

} // namespace kestrow
