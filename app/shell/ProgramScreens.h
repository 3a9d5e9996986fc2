#pragma once

#include "shell/ScreenFactory.h"

#include <QPointer>

namespace kestrow {

class DeviceListScreen;
class ControlSurfaceScreen;

// The program's own screens: the device list in the primary column, and in
// the detail column the control surface of the mixer a user opened there.
class ProgramScreens final : public ScreenFactory {
public:
    QWidget* makePrimaryScreen(KestrowSystem& system) override;
    QWidget* makeSecondaryScreen(KestrowSystem& system) override;

private:
    // The list shows an opened mixer in the detail screen, whichever is made first.
    void connectDetail();

    QPointer<DeviceListScreen> deviceList_;
    QPointer<ControlSurfaceScreen> detail_;
};

} // namespace kestrow
