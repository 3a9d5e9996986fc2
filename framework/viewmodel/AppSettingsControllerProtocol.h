#pragma once

#include "model/AppSettingsModel.h"
#include "model/Hub.h"

#include <QString>

namespace kestrow {

class Coordinator;

// The contract of the application settings screen. Every switch change is a
// read-modify-write of the whole settings value: into the workspace at once
// and into the store once the stored settings have been read, the other
// fields as they were. The screen-lock switch
// also applies itself to the running program, and turning link sync on pushes
// the session's stereo links to every mixer.
class AppSettingsControllerProtocol {
public:
    explicit AppSettingsControllerProtocol(Coordinator& coordinator);
    virtual ~AppSettingsControllerProtocol() = default;

    AppSettingsControllerProtocol(const AppSettingsControllerProtocol&) = delete;
    AppSettingsControllerProtocol& operator=(const AppSettingsControllerProtocol&) = delete;

    // The workspace's settings; the defaults until they are loaded.
    AppSettingsModel appSettings() const;
    void setAppSettings(const AppSettingsModel& settings);

    void syncLinksSwitchToggled(bool on);
    // Writes only when the stored value differs.
    void autoNamingSwitchToggled(bool on);
    void screenLockSwitchToggled(bool on);
    // What the firmware check learned: whether newer firmware waits for a
    // connected mixer. Written only when it differs.
    void mixerFirmwareUpdateFound(bool available);

    static QString autoNamingDescription(bool on);

    // Which switch the second row of the switches holds, from the first hub.
    struct Rows {
        bool secondRowIsAutoNaming = false;   // a hub of 5.0 or newer
        bool autoNamingShown = false;         // a hub that keeps the channel names
        QString downgradeTitle;
    };
    static Rows rows(const Hub& firstHub);
    Rows rows() const;

protected:
    Coordinator& coordinator() const { return coordinator_; }

private:
    Coordinator& coordinator_;
};

} // namespace kestrow
