#pragma once

#include "model/Firmware.h"
#include "model/Mixer.h"

#include <QString>

#include <optional>
#include <vector>

namespace kestrow {

// What the settings screen's firmware row shows, as pure functions of the
// session and the version the firmware server offers.
namespace mixer_firmware_row {

enum class State { searching, noMixers, noHub, upToDate, updateAvailable, networkError };
enum class Tone { lightText, lightGray, white, red };
enum class Accessory { none, disclosure, detail };

struct Look {
    QString text;
    Tone tone = Tone::lightText;
    Accessory accessory = Accessory::none;
    bool takesTouches = false;
    friend bool operator==(const Look&, const Look&) = default;
};

// `outOfDate` counts only in `updateAvailable`.
Look look(State state, int outOfDate = 0);

// The version the server is asked for: 0.0 behind an old hub, 5.0 behind a new one.
Firmware minimumVersionFor(Firmware hubFirmware);

// A mixer is out of date behind an old hub when it runs the new generation,
// else when it runs below `latest`. A mixer whose version is not known yet, or
// a missing `latest`, counts as up to date: the row never guesses.
int outOfDateCount(const std::vector<Mixer>& connectedMixers, Firmware hubFirmware, std::optional<Firmware> latest);

struct Redraw {
    State state = State::noMixers;
    int outOfDate = 0;
    friend bool operator==(const Redraw&, const Redraw&) = default;
};
Redraw redraw(const std::vector<Mixer>& connectedMixers, std::optional<Firmware> hubFirmware,
              std::optional<Firmware> latest);

// The connected mixers that have not reported their firmware yet: the survey
// asks while there are any.
bool anyLacksFirmware(const std::vector<Mixer>& connectedMixers);

// What a redraw says of the stored flag of waiting mixer firmware: set when
// an update waits for a connected mixer, cleared when none does and every
// connected mixer's version is known; none when the row cannot tell.
std::optional<bool> updateAvailableFlag(const Redraw& shown, const std::vector<Mixer>& connectedMixers);

} // namespace mixer_firmware_row

} // namespace kestrow
