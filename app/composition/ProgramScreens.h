#pragma once

#include "screens/SettingsScreens.h"
#include "shell/ScreenFactory.h"

#include <QPointer>

namespace kestrow {

class DeviceListScreen;
class ControlSurfaceScreen;

// The program's own screens: the device list in the primary column (with the
// application settings behind its Settings button), and in the detail column
// the control surface of the mixer a user opened there.
class ProgramScreens final : public ScreenFactory {
public:
    // `settings`: what the settings and firmware screens take beside the system.
    explicit ProgramScreens(SettingsScreensOptions settings = {}) : settings_(std::move(settings)) {}

    QWidget* makePrimaryScreen(KestrowSystem& system) override;
    QWidget* makeSecondaryScreen(KestrowSystem& system) override;

private:
    // The list shows an opened mixer in the detail screen, whichever is made first.
    void connectDetail();

    const SettingsScreensOptions settings_;
    QPointer<DeviceListScreen> deviceList_;
    QPointer<ControlSurfaceScreen> detail_;
};

} // namespace kestrow
