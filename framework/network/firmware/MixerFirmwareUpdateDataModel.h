#pragma once

#include "model/Firmware.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace kestrow {

// The fixed facts of streaming a firmware image to the mixers over the link.
// The running CRC of the transfer is calculateCRCCCITT (model/Crc.h), seed 0xFFFF.
struct MixerFirmwareUpdateDataModel {
    MixerFirmwareUpdateDataModel() = delete;

    // Data packets per image, numbered 0 to numberOfPackets - 1.
    static constexpr std::uint16_t numberOfPackets = 15232;
    static constexpr int imageBytesPerPacket = 42;
    // The last packet gives its final two bytes to the CRC.
    static constexpr int maximumImageSize = numberOfPackets * imageBytesPerPacket - 2;

    // What a mixer answers at the end of an update; every other 16-bit code in
    // a firmware response is the sequence number of a missed packet.
    enum class FirmwareCompletionResponsePacket : std::uint16_t {
        excessiveMissingPackets = 0xFFFF,
        mixerTimedOut = 0xFFFD,
        missingFirstSequencePacket = 0xFFFC,
        notInUpdateMode = 0xFFFB,
        waitingForReboot = 0xFFFA,
        crcMismatch = 0xFFF9,
        bootloaderNotInUpdateMode = 0xFFF8,
        bootloaderMissingFirstSequencePacket = 0xFFF7,
        bootloaderSequenceNumberOutOfRange = 0xFFF6,
        bootloaderWaitingForReboot = 0xFFF5,
        bootloaderReceivedDuplicatePacket = 0xFFF4,
        firmwareReceived = 0xFFFE,
    };

    static std::optional<FirmwareCompletionResponsePacket> completionFromRawValue(std::uint16_t code);
    static bool success(FirmwareCompletionResponsePacket completion);
    static QString message(FirmwareCompletionResponsePacket completion);

    // The lowest bootloader a mixer needs for the hub it hangs on.
    static Firmware minimumRequiredMixerBootloaderVersion(Firmware hubFirmware);
};

} // namespace kestrow
