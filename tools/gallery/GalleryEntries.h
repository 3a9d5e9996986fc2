#pragma once

#include "GallerySheet.h"

namespace kestrow {

// Every drawing of the kit, each at two sizes and in its states.
[[nodiscard]] std::vector<GallerySection> galleryEntries();

} // namespace kestrow
