/*
 * Maps a preset number from 1 to 4 to its action code: one helper checks the range for all three
 * lookups, then steps on from the code of preset 1.
 */
#include "model/MixerActionBytes.h"

#include "model/ModelLog.h"

namespace kestrow {

namespace {

// Codes of presets 1-4 lie `stride` apart from `first`.
std::optional<std::uint8_t> presetCode(int preset, std::uint8_t first, int stride)
{
    if (preset < 1 || preset > 4) {
        qCWarning(modelLog) << "No preset" << preset << "on a mixer; nothing sent";
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(first + (preset - 1) * stride);
}

} // namespace

std::optional<std::uint8_t> MixerActionBytes::recallPreset(int preset)
{
    return presetCode(preset, RECALL_PRESET_1, 1);
}

std::optional<std::uint8_t> MixerActionBytes::savePreset(int preset)
{
    return presetCode(preset, SAVE_PRESET_1, 1);
}

std::optional<std::uint8_t> MixerActionBytes::presetWriteProtect(int preset, bool writeProtected)
{
    // Lock and unlock codes alternate, hence the stride of 2: preset 3 gives 0x3F + 4 = 0x43
    // locked and 0x40 + 4 = 0x44 unlocked.
    return presetCode(preset, writeProtected ? LOCK_PRESET_1 : UNLOCK_PRESET_1, 2);
}

} // namespace kestrow
