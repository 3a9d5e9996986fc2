#pragma once

namespace kestrow {

// The application-wide switches, kept in the store beside the session.
struct AppSettingsModel {
    // A newly found hub is asked for its channel names (else it is sent ours).
    bool getNamesFromDevices = true;
    // The stereo links of input channels 0-15 are pushed to the mixers.
    bool syncMixerLinksWithSources = true;
    bool keepScreenFromDimming = true;
    // Written by the settings screen; nothing in the library acts on it.
    bool mixerFirmwareUpdateAvailable = false;

    bool operator==(const AppSettingsModel&) const = default;
};

} // namespace kestrow
