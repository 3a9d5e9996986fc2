#pragma once

#include "model/Firmware.h"

#include <QString>

#include <optional>

namespace kestrow {

// The names on the firmware server and the reading of its released-firmware
// listing. Pure functions of text.
namespace FirmwareListing {

// "kestrow_mixer_v" + major + "_" + minor + ".bin", decimal, unpadded.
QString imageName(Firmware version);
// "release_notes_128.txt" for major 5 and above, else "release_notes.txt".
QString releaseNotesName(Firmware version);

// The highest version whose image the listing links to and that qualifies: not
// below `minimum`, and of the old generation (major below 5) when the minimum
// is. Without a minimum every listed version qualifies. Only a link target that
// is exactly an image name (as imageName() makes it, optionally after "./")
// counts; anything else, and a number above 255, is skipped.
std::optional<Firmware> highestQualifyingVersion(const QString& listing, std::optional<Firmware> minimum);

} // namespace FirmwareListing

} // namespace kestrow
