/*
 * Builds the packets of a firmware transfer and cuts the image into their payloads. Start, data
 * and retry packets share one header and are zero-filled to one length; data and retry differ only
 * in the type byte. The caller computes imageCrc once, takes payload for a sequence number and
 * passes both on, and the CRC is written only into the last packet. The functions hold no state.
 */
#include "network/firmware/FirmwareTransferPackets.h"

#include "model/Crc.h"
#include "network/UDPPacket.h"
#include "network/firmware/MixerFirmwareUpdateDataModel.h"

#include <algorithm>
#include <array>

namespace kestrow::FirmwareTransferPackets {

namespace {

using DataModel = MixerFirmwareUpdateDataModel;

constexpr std::uint16_t allMixers = 0xFFFF;
// Lies above the highest data sequence, 15231, so a start packet, which shares its type with data
// packets, cannot be taken for one of them.
constexpr std::uint16_t startSequenceField = 0xFFFF;
// The last packet gives up two image bytes to make room for the CRC.
constexpr std::size_t lastPayloadLength = DataModel::imageBytesPerPacket - 2;

Packet header(std::uint8_t type, std::uint16_t sequence)
{
    // Both 16-bit fields go out high byte first: sequence 0x0102 becomes 01 02.
    Packet packet{static_cast<std::uint8_t>(allMixers >> 8), static_cast<std::uint8_t>(allMixers & 0xFF), type,
                  transferMarker, static_cast<std::uint8_t>(sequence >> 8), static_cast<std::uint8_t>(sequence & 0xFF)};
    packet.reserve(packetLength);
    return packet;
}

Packet transferPacket(std::uint8_t type, std::uint16_t sequence, std::span<const std::uint8_t> payload,
                      std::uint16_t crc)
{
    Packet packet = header(type, sequence);
    packet.insert(packet.end(), payload.begin(), payload.end());
    if (isLastPacket(sequence)) {
        packet.push_back(static_cast<std::uint8_t>(crc >> 8));
        packet.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    }
    packet.resize(packetLength, 0x00);
    return packet;
}

} // namespace

std::optional<QString> imageProblem(std::span<const std::uint8_t> image)
{
    if (image.empty())
        return QStringLiteral("The firmware image is empty");
    if (image.size() > static_cast<std::size_t>(DataModel::maximumImageSize))
        return QStringLiteral("The firmware image holds %1 bytes; at most %2 fit the transfer")
            .arg(image.size())
            .arg(DataModel::maximumImageSize);
    return std::nullopt;
}

bool isLastPacket(std::uint16_t sequence)
{
    return sequence == DataModel::numberOfPackets - 1;
}

std::uint16_t imageCrc(std::span<const std::uint8_t> image)
{
    const auto carried = static_cast<std::size_t>(DataModel::maximumImageSize);
    std::uint16_t crc = 0xFFFF;
    calculateCRCCCITT(crc, image.first(std::min(image.size(), carried)));
    // The CRC covers the full carried size, not just the image, because payload() sends zeros past
    // the image's end. The zeros are fed in blocks, the final one cut to what remains.
    static constexpr std::array<std::uint8_t, DataModel::imageBytesPerPacket> zeros{};
    for (std::size_t filled = image.size(); filled < carried; filled += zeros.size())
        calculateCRCCCITT(crc, std::span(zeros).first(std::min(zeros.size(), carried - filled)));
    return crc;
}

// An image of one and a half packets fills sequence 0, half of sequence 1 with zeros behind it,
// and leaves later payloads all zero. A sequence beyond the last packet yields an empty vector.
std::vector<std::uint8_t> payload(std::span<const std::uint8_t> image, std::uint16_t sequence)
{
    if (sequence >= DataModel::numberOfPackets)
        return {};
    const std::size_t length = isLastPacket(sequence) ? lastPayloadLength : DataModel::imageBytesPerPacket;
    const std::size_t offset = std::size_t{sequence} * DataModel::imageBytesPerPacket;
    std::vector<std::uint8_t> bytes(length, 0x00);
    // Without this test the unsigned subtraction below would wrap for packets wholly past the
    // image.
    if (offset < image.size()) {
        const std::size_t available = std::min(length, image.size() - offset);
        std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(offset), available, bytes.begin());
    }
    return bytes;
}

Packet startPacket(Firmware version)
{
    Packet packet = header(UDPPacket::FIRMWARE_UPDATE_PACKET_TYPE, startSequenceField);
    packet.push_back(version.major);
    packet.push_back(version.minor);
    packet.resize(packetLength, 0x00);
    return packet;
}

Packet dataPacket(std::uint16_t sequence, std::span<const std::uint8_t> payload, std::uint16_t crc)
{
    return transferPacket(UDPPacket::FIRMWARE_UPDATE_PACKET_TYPE, sequence, payload, crc);
}

Packet retryPacket(std::uint16_t sequence, std::span<const std::uint8_t> payload, std::uint16_t crc)
{
    return transferPacket(UDPPacket::FIRMWARE_UPDATE_RETRY_PACKET_TYPE, sequence, payload, crc);
}

} // namespace kestrow::FirmwareTransferPackets
