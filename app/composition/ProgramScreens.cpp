/*
 * Makes the screens of the two columns and joins them. Either screen may be made first: each maker
 * stores its screen and then calls the joining step, which does nothing until both exist. The
 * callbacks given to the device list use the system, its peer link and this factory when they are
 * called, so all three must outlive their use there.
 */
#include "composition/ProgramScreens.h"

#include "coordinator/KestrowSystem.h"
#include "shell/KitDrawings.h"
#include "screens/HubAndMixerScreens.h"
#include "screens/SettingsScreens.h"
#include "screens/devicelist/DeviceListScreen.h"
#include "screens/surface/ControlSurfaceScreen.h"

namespace kestrow {

QWidget* ProgramScreens::makePrimaryScreen(KestrowSystem& system)
{
    PeerLink& peers = system.network().peerLink();
    deviceList_ = new DeviceListScreen(
        system.coordinator(),
        DeviceListOptions{.makeHubScreen = [&system] { return makeHubScreen(system); },
                          .makeMixerSettings = [&system](const Mixer& mixer) { return makeMixerSettingsScreen(system, mixer.id); },
                          .makeAppSettings = [&system, this] { return makeAppSettingsScreen(system, settings_); },
                          .peerRequests = {.becomeServer = [&peers] { peers.becomeServer(); },
                                           .resignServer = [&peers] { peers.resignServer(); }},
                          .checkmark = kitDrawings().checkmark});
    connectDetail();
    return deviceList_;
}

QWidget* ProgramScreens::makeSecondaryScreen(KestrowSystem& system)
{
    detail_ = new ControlSurfaceScreen(system.coordinator());
    connectDetail();
    return detail_;
}

void ProgramScreens::connectDetail()
{
    // A QPointer turns null when its screen is deleted, so a screen already gone is not joined.
    if (deviceList_ && detail_)
        deviceList_->setMixerDetail(detail_);
}

} // namespace kestrow
