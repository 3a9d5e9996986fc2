#pragma once

#include "viewmodel/MixerFirmwareUpdatePrompt.h"
#include "viewmodel/MixerVersionPoll.h"

#include <QUrl>

#include <chrono>
#include <functional>

class QWidget;

namespace kestrow {

class KestrowSystem;

// What the settings and firmware screens take beside the running system.
struct SettingsScreensOptions {
    // Who sends bootloader update cards (the program's settings; nothing built in).
    SupportContact support;
    // Opens a mail or telephone link; the desktop's URL handler in the program.
    std::function<void(const QUrl&)> openUrl{};
    // Whether the desktop has a program for a scheme's links ("mailto", "tel").
    std::function<bool(const QString& scheme)> canOpenLinks{};
    std::chrono::milliseconds verificationPeriod{1000};
    MixerVersionPoll::Settings survey{};
    MixerVersionPoll::Settings bootloaderPoll{std::chrono::milliseconds(1000), 1, 6};
};

// The application settings, which lead on to the firmware update prompt and
// from there to the install screen; the install screen holds the system's
// firmware install link while it is open. The caller pushes the settings onto
// its stack, which owns it from then on.
QWidget* makeAppSettingsScreen(KestrowSystem& system, SettingsScreensOptions options);

} // namespace kestrow
