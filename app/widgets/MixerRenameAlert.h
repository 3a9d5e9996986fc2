#pragma once

#include "model/Mixer.h"

#include <functional>

class QWidget;

namespace kestrow {

class AlertDialog;

// Opens the "Rename Mixer" alert that every screen renaming a mixer shows: its
// message names the mixer's current name, and `completion` receives the mixer
// under the name the user confirmed. The alert owns itself.
AlertDialog* openMixerRenameAlert(const Mixer& mixer, std::function<void(const Mixer&)> completion, QWidget* parent);

} // namespace kestrow
