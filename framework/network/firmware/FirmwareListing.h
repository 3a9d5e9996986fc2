#pragma once

#include "model/Firmware.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace kestrow {

// The names on the firmware server and the reading of its released-firmware
// listing. Pure functions of text.
namespace FirmwareListing {

// "kestrow_mixer_v" + major + "_" + minor + ".bin", decimal, unpadded.
QString imageName(Firmware version);
// "release_notes_128.txt" for major 5 and above, else "release_notes.txt".
QString releaseNotesName(Firmware version);

// The highest version whose image the listing at `listingUrl` links to and
// that qualifies. Only a link (outside comments) that leads to an image name
// in the listing's own folder counts, as imageName() makes it and however the
// link spells the folder; anything else, and a number above 255, is skipped.
// Qualifying is tested on the major and the minor apart, not as an ordering:
// with a minimum, a version is dropped when the minimum is of the old
// generation (major below 5) and the version of the new one, when its major is
// below the minimum's, or when its minor is not above the minimum's. So x.0
// releases never qualify against the minima 0.0 and 5.0. Without a minimum
// every listed version qualifies.
std::optional<Firmware> highestQualifyingVersion(const QString& listing, std::optional<Firmware> minimum,
                                                 const QUrl& listingUrl);

} // namespace FirmwareListing

} // namespace kestrow
