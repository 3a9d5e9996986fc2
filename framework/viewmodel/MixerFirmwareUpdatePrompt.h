#pragma once

#include "model/Firmware.h"
#include "model/Mixer.h"
#include "viewmodel/MixerFirmwareUpdateFlow.h"

#include <QString>

#include <optional>
#include <vector>

namespace kestrow {

// Who sends update cards. The number is written for people in the message
// and dialled as plain digits.
struct SupportContact {
    QString email;
    QString phone;         // as written for people
    QString phoneDigits;   // no separators
    QString extension;     // digits
};

// What the bootloader check concludes, the first rule that applies deciding.
enum class BootloaderCheckOutcome {
    compatible,           // the prompt stays open
    busy,                 // a mixer reports bootloader 0.0
    unknownHubFirmware,   // the prompt closes without a word
    tooOld,               // a mixer needs an update card first
};

// The update prompt before the install screen: its status texts, the
// bootloader check's rules and its messages, as pure functions.
namespace mixer_firmware_update_prompt {

QString versionText(Firmware version);        // "Version 5.24"
// Opened without a version: the version line and why nothing can be installed.
QString noFirmwareOffered();
QString nothingToInstall(std::optional<Firmware> hubFirmware);
QString findingFirmware();
QString readyToDownload();
QString fetchingFirmwareFile();
// "Downloading:  50%": the fraction in hundredths, rounded, not clamped.
QString downloading(float progress);
QString readyToInstall();
QString networkError();

// The connected mixers whose bootloader version is not known yet: the check
// keeps asking while there are any.
std::vector<Mixer> mixersLackingBootloader(const std::vector<Mixer>& connectedMixers);
// `hubFirmware`: the first hub's; none when unknown or when there is no hub.
// A mixer whose version is still unknown here (it came after the asking
// ended) is not held against the install.
BootloaderCheckOutcome evaluateBootloaders(const std::vector<Mixer>& connectedMixers,
                                           std::optional<Firmware> hubFirmware);

// The messages; `exit` closes the prompt.
FirmwareUpdateAlert checkingBootloaders();
FirmwareUpdateAlert connectionError();
FirmwareUpdateAlert bootloaderBusy();
FirmwareUpdateAlert updateCard(const SupportContact& contact, bool canEmail, bool canCall);
FirmwareUpdateAlert networkErrorAlert(const std::optional<QString>& title, const std::optional<QString>& message);

// The "mailto:" and "tel:" links of the update card, percent-encoded.
QString emailLink(const SupportContact& contact);
QString callLink(const SupportContact& contact);

} // namespace mixer_firmware_update_prompt

} // namespace kestrow
