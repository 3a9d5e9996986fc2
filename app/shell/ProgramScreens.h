#pragma once

#include "shell/ScreenFactory.h"

#include <QPointer>

namespace kestrow {

class DeviceListScreen;
class OpenedMixerScreen;

// The program's own screens: the device list in the primary column, and in
// the detail column the screen that shows the mixer a user opened there.
class ProgramScreens final : public ScreenFactory {
public:
    QWidget* makePrimaryScreen(KestrowSystem& system) override;
    QWidget* makeSecondaryScreen(KestrowSystem& system) override;

private:
    // The list shows an opened mixer in the detail screen, whichever is made first.
    void connectDetail();

    QPointer<DeviceListScreen> deviceList_;
    QPointer<OpenedMixerScreen> detail_;
};

} // namespace kestrow
