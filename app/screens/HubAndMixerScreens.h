#pragma once

#include <cstdint>

class QWidget;

namespace kestrow {

class KestrowSystem;

// The screens the device list opens, made for the running system; the caller
// pushes each onto its navigation stack, which owns it from then on.

// The hub screen: hub status, meters, identify and the input channel names.
QWidget* makeHubScreen(KestrowSystem& system);
// A mixer's settings, which lead on to its lockouts; a mixer the session does
// not hold gives a screen that shows and sends nothing.
QWidget* makeMixerSettingsScreen(KestrowSystem& system, std::uint16_t mixerId);

} // namespace kestrow
