/*
 * Interprets the 16-bit codes a mixer sends back during a firmware update and picks the bootloader
 * version a mixer needs. A raw code goes through completionFromRawValue first: an empty result
 * means it is a missed packet's number, and a completion can then be passed to success and
 * message. The functions keep no state.
 */
#include "network/firmware/MixerFirmwareUpdateDataModel.h"

#include "model/Hub.h"

namespace kestrow {

using Completion = MixerFirmwareUpdateDataModel::FirmwareCompletionResponsePacket;

std::optional<Completion> MixerFirmwareUpdateDataModel::completionFromRawValue(std::uint16_t code)
{
    // The enumerators fill 0xFFF4 to 0xFFFF without a gap, so one lower bound is enough and the
    // cast below gives a named value. Packet numbers end at 15231 (0x3B7F), far below that range.
    if (code < 0xFFF4)
        return std::nullopt;
    return static_cast<Completion>(code);
}

bool MixerFirmwareUpdateDataModel::success(Completion completion)
{
    // The two waiting-for-reboot answers count as success because the firmware is already
    // installed, as their messages say.
    return completion == Completion::waitingForReboot || completion == Completion::bootloaderWaitingForReboot
        || completion == Completion::firmwareReceived;
}

QString MixerFirmwareUpdateDataModel::message(Completion completion)
{
    switch (completion) {
    case Completion::excessiveMissingPackets:
        return QStringLiteral("Mixer Update Failed -- Too Many Missing Packets");
    case Completion::mixerTimedOut:
        return QStringLiteral("Mixer Update Failed -- Timeout Packet Received");
    case Completion::missingFirstSequencePacket:
        return QStringLiteral("Mixer Update Failed -- First Packet Received was NOT the First Sequence");
    case Completion::notInUpdateMode:
        return QStringLiteral("Mixer Update Failed -- Received Retry Packet But Not in Update Mode");
    case Completion::waitingForReboot:
        return QStringLiteral("Firmware has already been installed, waiting for reboot");
    case Completion::crcMismatch:
        return QStringLiteral("Mixer Update Failed -- CRC does not match");
    case Completion::bootloaderNotInUpdateMode:
        return QStringLiteral("Mixer Update Failed -- Bootloader not in Update Mode");
    case Completion::bootloaderMissingFirstSequencePacket:
        return QStringLiteral("Mixer Update Failed -- First Packet Received was NOT the First Sequence on the Bootloader");
    case Completion::bootloaderSequenceNumberOutOfRange:
        return QStringLiteral("Mixer Update Failed -- Sequence Number out of range on Bootloader");
    case Completion::bootloaderWaitingForReboot:
        return QStringLiteral("Firmware already installed on Bootloader, waiting for reboot");
    case Completion::bootloaderReceivedDuplicatePacket:
        return QStringLiteral("Mixer Update Failed -- Bootloader received duplicate sequence number");
    case Completion::firmwareReceived:
        return QStringLiteral("Mixer Received Firmware");
    }
    // Reached only by a value outside the enum. With no default case, a compiler that checks enum
    // switches can point out an enumerator added without a text.
    return {};
}

Firmware MixerFirmwareUpdateDataModel::minimumRequiredMixerBootloaderVersion(Firmware hubFirmware)
{
    // The comparison is strict, so a hub at exactly the minimum v5 version already needs 2.24.
    return hubFirmware < Hub::v5_FW_MIN_VERSION ? Firmware{2, 17} : Firmware{2, 24};
}

} // namespace kestrow
