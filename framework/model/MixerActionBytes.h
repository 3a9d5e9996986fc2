/*
 * Names the one-byte codes of a mixer's commands and works out the ones that depend on a preset
 * number. The three functions name only the first code of a run and step on from it, so the order
 * and spacing of the preset codes are part of how they work. Moving or regrouping one of those
 * constants changes what the functions return without any compile error. Their result is empty for
 * a number with no code, so a caller has to test it before sending.
 */
#pragma once

#include <cstdint>
#include <optional>

namespace kestrow {

// Action codes: commands without a level, sent as the value byte of the
// ACTIONBYTE set-parameter. 0x0D-0x0F and 0x31 are unassigned; nothing above 0x5F.
struct MixerActionBytes {
    static constexpr std::uint8_t REFRESH_LEDS = 0x00;
    static constexpr std::uint8_t PAN_MODE = 0x01;
    static constexpr std::uint8_t VOLUME_MODE = 0x02;
    // From here to 0x0C the codes come in pairs, with the odd code switching a mode on and the
    // even code after it switching it off.
    static constexpr std::uint8_t IDENTIFY_MODE_ON = 0x03;
    static constexpr std::uint8_t IDENTIFY_MODE_OFF = 0x04;
    static constexpr std::uint8_t AUX_MODE_ON = 0x05;
    static constexpr std::uint8_t AUX_MODE_OFF = 0x06;
    static constexpr std::uint8_t ICOM_MODE_ON = 0x07;
    static constexpr std::uint8_t ICOM_MODE_OFF = 0x08;
    static constexpr std::uint8_t LINK_MODE_ON = 0x09;
    static constexpr std::uint8_t LINK_MODE_OFF = 0x0A;
    static constexpr std::uint8_t SIGNAL_MODE_ON = 0x0B;
    static constexpr std::uint8_t SIGNAL_MODE_OFF = 0x0C;
    // One off code serves all sixteen channels. It sits just below the run, so the on code of
    // channel n is 0x10 + n: channel 16 gives 0x10 + 16 = 0x20.
    static constexpr std::uint8_t SOLO_MODE_OFF = 0x10;
    static constexpr std::uint8_t SOLO_CH1_ON = 0x11;
    static constexpr std::uint8_t SOLO_CH2_ON = 0x12;
    static constexpr std::uint8_t SOLO_CH3_ON = 0x13;
    static constexpr std::uint8_t SOLO_CH4_ON = 0x14;
    static constexpr std::uint8_t SOLO_CH5_ON = 0x15;
    static constexpr std::uint8_t SOLO_CH6_ON = 0x16;
    static constexpr std::uint8_t SOLO_CH7_ON = 0x17;
    static constexpr std::uint8_t SOLO_CH8_ON = 0x18;
    static constexpr std::uint8_t SOLO_CH9_ON = 0x19;
    static constexpr std::uint8_t SOLO_CH10_ON = 0x1A;
    static constexpr std::uint8_t SOLO_CH11_ON = 0x1B;
    static constexpr std::uint8_t SOLO_CH12_ON = 0x1C;
    static constexpr std::uint8_t SOLO_CH13_ON = 0x1D;
    static constexpr std::uint8_t SOLO_CH14_ON = 0x1E;
    static constexpr std::uint8_t SOLO_CH15_ON = 0x1F;
    static constexpr std::uint8_t SOLO_CH16_ON = 0x20;
    // recallPreset() adds the preset number less one to this code, so preset 3 gives 0x21 + 2 =
    // 0x23. The save codes follow without a gap: a preset 5 let through would give 0x25, which
    // saves over preset 1 instead of recalling.
    static constexpr std::uint8_t RECALL_PRESET_1 = 0x21;
    static constexpr std::uint8_t RECALL_PRESET_2 = 0x22;
    static constexpr std::uint8_t RECALL_PRESET_3 = 0x23;
    static constexpr std::uint8_t RECALL_PRESET_4 = 0x24;
    // Start of the run that savePreset() steps through: preset 4 gives 0x25 + 3 = 0x28, and one
    // step further would be BLANK_PRESET.
    static constexpr std::uint8_t SAVE_PRESET_1 = 0x25;
    static constexpr std::uint8_t SAVE_PRESET_2 = 0x26;
    static constexpr std::uint8_t SAVE_PRESET_3 = 0x27;
    static constexpr std::uint8_t SAVE_PRESET_4 = 0x28;
    static constexpr std::uint8_t BLANK_PRESET = 0x29;
    // In the two setting pairs the even code enables and the odd code after it disables.
    static constexpr std::uint8_t ENABLE_ICOM_SETTING = 0x2A;
    static constexpr std::uint8_t DISABLE_ICOM_SETTING = 0x2B;
    static constexpr std::uint8_t ENABLE_FOOTSWITCH_SETTING = 0x2C;
    static constexpr std::uint8_t DISABLE_FOOTSWITCH_SETTING = 0x2D;
    static constexpr std::uint8_t MIXER_FIRMWARE_VERSION_REQUEST = 0x2E;
    static constexpr std::uint8_t MIXER_REBOOT = 0x2F;
    static constexpr std::uint8_t COPY_INTERNAL_PARTITION_2_TO_EXTERNAL_CARD = 0x30;
    static constexpr std::uint8_t SAVE_BRIGHTNESS_LEVEL = 0x32;
    // From here to 0x48 each lock is an odd code and its unlock the even code after it.
    static constexpr std::uint8_t LOCK_PAN = 0x33;
    static constexpr std::uint8_t UNLOCK_PAN = 0x34;
    static constexpr std::uint8_t LOCK_AUX = 0x35;
    static constexpr std::uint8_t UNLOCK_AUX = 0x36;
    // Carries no preset number. presetWriteProtect() uses the numbered pairs from 0x3F on, not
    // this pair.
    static constexpr std::uint8_t LOCK_PRESET = 0x37;
    static constexpr std::uint8_t UNLOCK_PRESET = 0x38;
    static constexpr std::uint8_t LOCK_INTERCOM = 0x39;
    static constexpr std::uint8_t UNLOCK_INTERCOM = 0x3A;
    static constexpr std::uint8_t LOCK_CHANNEL_KNOBS = 0x3B;
    static constexpr std::uint8_t UNLOCK_CHANNEL_KNOBS = 0x3C;
    static constexpr std::uint8_t LOCK_MASTER_KNOB = 0x3D;
    static constexpr std::uint8_t UNLOCK_MASTER_KNOB = 0x3E;
    // Lock and unlock alternate per preset, and presetWriteProtect() relies on that by stepping
    // two codes at a time. Listing the four locks first and the four unlocks after them would make
    // it return the wrong commands.
    static constexpr std::uint8_t LOCK_PRESET_1 = 0x3F;
    static constexpr std::uint8_t UNLOCK_PRESET_1 = 0x40;
    static constexpr std::uint8_t LOCK_PRESET_2 = 0x41;
    static constexpr std::uint8_t UNLOCK_PRESET_2 = 0x42;
    static constexpr std::uint8_t LOCK_PRESET_3 = 0x43;
    static constexpr std::uint8_t UNLOCK_PRESET_3 = 0x44;
    static constexpr std::uint8_t LOCK_PRESET_4 = 0x45;
    static constexpr std::uint8_t UNLOCK_PRESET_4 = 0x46;
    static constexpr std::uint8_t LOCK_ADVANCED_FUNCTIONS = 0x47;
    static constexpr std::uint8_t UNLOCK_ADVANCED_FUNCTIONS = 0x48;
    static constexpr std::uint8_t WIDTH_MODE = 0x49;
    // The code for submix n is 0x49 + n, so submix 16 gives 0x49 + 16 = 0x59.
    static constexpr std::uint8_t SAVE_SUBMIX_1 = 0x4A;
    static constexpr std::uint8_t SAVE_SUBMIX_2 = 0x4B;
    static constexpr std::uint8_t SAVE_SUBMIX_3 = 0x4C;
    static constexpr std::uint8_t SAVE_SUBMIX_4 = 0x4D;
    static constexpr std::uint8_t SAVE_SUBMIX_5 = 0x4E;
    static constexpr std::uint8_t SAVE_SUBMIX_6 = 0x4F;
    static constexpr std::uint8_t SAVE_SUBMIX_7 = 0x50;
    static constexpr std::uint8_t SAVE_SUBMIX_8 = 0x51;
    static constexpr std::uint8_t SAVE_SUBMIX_9 = 0x52;
    static constexpr std::uint8_t SAVE_SUBMIX_10 = 0x53;
    static constexpr std::uint8_t SAVE_SUBMIX_11 = 0x54;
    static constexpr std::uint8_t SAVE_SUBMIX_12 = 0x55;
    static constexpr std::uint8_t SAVE_SUBMIX_13 = 0x56;
    static constexpr std::uint8_t SAVE_SUBMIX_14 = 0x57;
    static constexpr std::uint8_t SAVE_SUBMIX_15 = 0x58;
    static constexpr std::uint8_t SAVE_SUBMIX_16 = 0x59;
    static constexpr std::uint8_t ENTER_SUBMIX_EDIT_MODE = 0x5A;
    static constexpr std::uint8_t EXIT_SUBMIX_EDIT_MODE = 0x5B;
    static constexpr std::uint8_t ENABLE_MASTER_VOL_GROUP_SYNC = 0x5C;
    static constexpr std::uint8_t DISABLE_MASTER_VOL_GROUP_SYNC = 0x5D;
    static constexpr std::uint8_t ENABLE_AUX_VOL_GROUP_SYNC = 0x5E;
    static constexpr std::uint8_t DISABLE_AUX_VOL_GROUP_SYNC = 0x5F;

    // The code for preset 1-4; none for any other number.
    static std::optional<std::uint8_t> recallPreset(int preset);
    static std::optional<std::uint8_t> savePreset(int preset);
    // LOCK_PRESET_n when `writeProtected`, else UNLOCK_PRESET_n; none outside 1-4.
    static std::optional<std::uint8_t> presetWriteProtect(int preset, bool writeProtected);
};

} // namespace kestrow
