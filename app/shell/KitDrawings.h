#pragma once

#include "shell/ShellDrawings.h"

namespace kestrow {

// The shell's drawings from the drawing kit: the launch logo, the network
// symbol with its unreachable marks, and the tick.
ShellDrawings kitDrawings();

} // namespace kestrow
