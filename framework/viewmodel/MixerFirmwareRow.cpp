/*
 * Derives the firmware row from the connected mixers, the hub's version and the latest offered
 * version. redraw() picks the state and the count, look() turns both into text and style, and
 * updateAvailableFlag() reads the same result to decide about the stored flag. The searching and
 * network error states do not come from redraw(), so the caller has to choose them.
 */
#include "viewmodel/MixerFirmwareRow.h"

#include "model/Hub.h"

#include <algorithm>

namespace kestrow::mixer_firmware_row {

Look look(State state, int outOfDate)
{
    switch (state) {
    case State::searching:
        return {QStringLiteral("Searching for firmware updates..."), Tone::lightText, Accessory::none, false};
    case State::noMixers:
        return {QStringLiteral("No Mixers connected"), Tone::lightGray, Accessory::none, false};
    case State::noHub:
        return {QStringLiteral("Error: No Hub Detected. Try Again."), Tone::lightGray, Accessory::none, false};
    case State::upToDate:
        return {QStringLiteral("Mixer firmware up to date"), Tone::white, Accessory::none, false};
    case State::updateAvailable:
        return {QStringLiteral("Update Available for ") + QString::number(outOfDate)
                    + (outOfDate == 1 ? QStringLiteral(" Mixer") : QStringLiteral(" Mixers")),
                Tone::red, Accessory::disclosure, true};
    case State::networkError:
        return {QStringLiteral("Network Error!"), Tone::red, Accessory::detail, true};
    }
    return {};
}

Firmware minimumVersionFor(Firmware hubFirmware)
{
    return hubFirmware < Hub::v5_FW_MIN_VERSION ? Firmware{0, 0} : Hub::v5_FW_MIN_VERSION;
}

int outOfDateCount(const std::vector<Mixer>& connectedMixers, Firmware hubFirmware, std::optional<Firmware> latest)
{
    const bool oldHub = hubFirmware < Hub::v5_FW_MIN_VERSION;
    return static_cast<int>(std::count_if(connectedMixers.begin(), connectedMixers.end(), [&](const Mixer& mixer) {
        if (!mixer.firmware)
            return false;
        // This holds even when no latest version is known, and a mixer exactly at the minimum
        // counts too.
        if (oldHub && *mixer.firmware >= Mixer::v5_FW_MIN_VERSION)
            return true;
        // A mixer equal to the latest version is up to date; the check of `latest` has to come
        // first, since it guards the dereference.
        return latest && *mixer.firmware < *latest;
    }));
}

Redraw redraw(const std::vector<Mixer>& connectedMixers, std::optional<Firmware> hubFirmware,
              std::optional<Firmware> latest)
{
    // An empty list wins over a missing hub, so with neither present the row speaks of mixers.
    if (connectedMixers.empty())
        return {State::noMixers, 0};
    if (!hubFirmware)
        return {State::noHub, 0};
    const int count = outOfDateCount(connectedMixers, *hubFirmware, latest);
    return {count == 0 ? State::upToDate : State::updateAvailable, count};
}

bool anyLacksFirmware(const std::vector<Mixer>& connectedMixers)
{
    return std::any_of(connectedMixers.begin(), connectedMixers.end(),
                       [](const Mixer& mixer) { return !mixer.firmware; });
}

std::optional<bool> updateAvailableFlag(const Redraw& shown, const std::vector<Mixer>& connectedMixers)
{
    if (shown.state == State::updateAvailable)
        return true;
    // Up to date alone is not enough to clear the flag, because unknown versions count as up to
    // date. With one current mixer and one unreported, the count is 0 and the answer is none.
    if (shown.state == State::upToDate && !anyLacksFirmware(connectedMixers))
        return false;
    return std::nullopt;
}

} // namespace kestrow::mixer_firmware_row
