/*
 * Turns the switches of the settings screen into edits of one settings value held by the
 * coordinator's workspace. Each handler reads the whole value, changes one field and writes it
 * back through setAppSettings(), and some then act on the coordinator or the platform host. The
 * row layout is derived separately, from the first hub's firmware and whether it stores channel
 * names.
 */
#include "viewmodel/AppSettingsControllerProtocol.h"

#include "coordinator/Coordinator.h"

namespace kestrow {

AppSettingsControllerProtocol::AppSettingsControllerProtocol(Coordinator& coordinator)
    : coordinator_(coordinator)
{
}

AppSettingsModel AppSettingsControllerProtocol::appSettings() const
{
    // Until settings exist the handlers start from the defaults, so a switch compared with its old
    // state is compared with the default.
    return coordinator_.workspace().globalSettings().value_or(AppSettingsModel());
}

void AppSettingsControllerProtocol::setAppSettings(const AppSettingsModel& settings)
{
    coordinator_.workspace().changeGlobalSettings(settings);
}

void AppSettingsControllerProtocol::syncLinksSwitchToggled(bool on)
{
    AppSettingsModel settings = appSettings();
    settings.syncMixerLinksWithSources = on;
    setAppSettings(settings);
    // Follows the write, so the new setting is in the workspace before the links are pushed.
    // Switching off pushes nothing.
    if (on)
        coordinator_.syncMixerLinks(false);
}

void AppSettingsControllerProtocol::autoNamingSwitchToggled(bool on)
{
    AppSettingsModel settings = appSettings();
    if (settings.getNamesFromDevices == on)
        return;
    settings.getNamesFromDevices = on;
    setAppSettings(settings);
}

void AppSettingsControllerProtocol::screenLockSwitchToggled(bool on)
{
    AppSettingsModel settings = appSettings();
    settings.keepScreenFromDimming = on;
    setAppSettings(settings);
    // The host may be absent; the choice is stored all the same.
    if (PlatformHost* application = coordinator_.platformHost())
        application->setIdleTimerDisabled(on);
}

void AppSettingsControllerProtocol::mixerFirmwareUpdateFound(bool available)
{
    AppSettingsModel settings = appSettings();
    if (settings.mixerFirmwareUpdateAvailable == available)
        return;
    settings.mixerFirmwareUpdateAvailable = available;
    setAppSettings(settings);
}

QString AppSettingsControllerProtocol::autoNamingDescription(bool on)
{
    return on ? QStringLiteral("Upon initial Hub discovery, this app will be updated with the channel names stored on "
                               "the Hub. Recommended.")
              : QStringLiteral("Upon initial Hub discovery, the Hub will be updated with the channel names stored on "
                               "this app (if in Server mode).");
}

AppSettingsControllerProtocol::Rows AppSettingsControllerProtocol::rows(const Hub& firstHub)
{
    Rows rows;
    // A hub that has not reported its firmware counts as older than the minimum, which leaves all
    // three fields at their defaults.
    rows.secondRowIsAutoNaming = firstHub.firmware && *firstHub.firmware >= Hub::v5_FW_MIN_VERSION;
    rows.autoNamingShown = rows.secondRowIsAutoNaming && firstHub.storesChannelNames();
    if (rows.secondRowIsAutoNaming)
        rows.downgradeTitle = QStringLiteral("Downgrade system to Standard 16 CH Mode");
    return rows;
}

AppSettingsControllerProtocol::Rows AppSettingsControllerProtocol::rows() const
{
    const Session session = coordinator_.session();
    // Without a hub the rows are the same as for one with old firmware.
    return session.hubs.empty() ? Rows{} : rows(session.hubs.front());
}

} // namespace kestrow
