/*
 * Links the settings, the firmware update prompt and the install screen by giving each of the
 * first two a function that builds the next. A later screen is therefore built only when the one
 * before asks for it. These functions hold the system by reference and the options by copy, so the
 * system must outlive the screens while the caller's options need not.
 */
#include "screens/SettingsScreens.h"

#include "coordinator/KestrowSystem.h"
#include "screens/appsettings/AppSettingsScreen.h"
#include "screens/firmware/FirmwareInstallScreen.h"
#include "screens/firmware/FirmwareUpdatePromptScreen.h"

namespace kestrow {

namespace {

QWidget* makeFirmwareInstallScreen(KestrowSystem& system, const SettingsScreensOptions& options, Firmware version,
                                   const QString& notes, std::vector<std::uint8_t> image)
{
    // Fetched when the install screen is built, not when the settings open; releaseLink is the way
    // back, through which the screen gives the link up.
    FirmwareInstallLink& link = system.firmwareInstall();
    return new FirmwareInstallScreen(system.coordinator(), link.engine(),
                                     {.latestVersion = version,
                                      .notes = notes,
                                      .image = std::move(image),
                                      .verificationPeriod = options.verificationPeriod,
                                      .releaseLink = [&system] { system.releaseFirmwareInstall(); }});
}

QWidget* makeUpdatePrompt(KestrowSystem& system, const SettingsScreensOptions& options,
                          std::optional<Firmware> version)
{
    return new FirmwareUpdatePromptScreen(
        system.coordinator(), version,
        {.firmwareServerUrl = system.settings().firmwareServerUrl,
         .support = options.support,
         .openUrl = options.openUrl,
         .canOpenLinks = options.canOpenLinks,
         .makeInstallScreen =
             [&system, options](Firmware latest, const QString& notes, std::vector<std::uint8_t> image) {
                 // The image is moved on at each step, so the firmware bytes are not copied on
                 // their way to the install screen.
                 return makeFirmwareInstallScreen(system, options, latest, notes, std::move(image));
             },
         .bootloaderPoll = options.bootloaderPoll});
}

} // namespace

QWidget* makeAppSettingsScreen(KestrowSystem& system, SettingsScreensOptions options)
{
    return new AppSettingsScreen(
        system.coordinator(),
        {.firmwareServerUrl = system.settings().firmwareServerUrl,
         .makeUpdatePrompt = [&system, options](std::optional<Firmware> version) {
             return makeUpdatePrompt(system, options, version);
         },
         .survey = options.survey});
}

} // namespace kestrow
