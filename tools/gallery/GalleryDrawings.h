#pragma once

#include "GallerySheet.h"

namespace kestrow {

// The device icons, the no-mixers-found picture and the firmware install faces, each
// at two sizes, the cached images beside the drawings they come from.
[[nodiscard]] std::vector<GallerySection> deviceAndFirmwareSections();

} // namespace kestrow
