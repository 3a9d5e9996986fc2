#pragma once

namespace kestrow {

// The states of the firmware install screen, in the order it goes through them.
enum class MixerFirmwareUpdateScreenState { readyToInstall, installing, readyToReboot, rebooting };

} // namespace kestrow
