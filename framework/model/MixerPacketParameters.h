#pragma once

#include "model/Firmware.h"
#include "model/KnobControl.h"

#include <cstdint>
#include <optional>

namespace kestrow {

// The parameter byte (byte 3) of a set-parameter packet. Knob parameters are
// computed from the knob's index and control; the named codes run 0x00-0x39.
struct MixerPacketParameters {
    std::uint8_t rawValue = 0;

    constexpr explicit MixerPacketParameters(std::uint8_t raw) : rawValue(raw) {}

    static constexpr std::uint8_t CH1VOL = 0x00;
    static constexpr std::uint8_t CH2VOL = 0x01;
    static constexpr std::uint8_t CH3VOL = 0x02;
    static constexpr std::uint8_t CH4VOL = 0x03;
    static constexpr std::uint8_t CH5VOL = 0x04;
    static constexpr std::uint8_t CH6VOL = 0x05;
    static constexpr std::uint8_t CH7VOL = 0x06;
    static constexpr std::uint8_t CH8VOL = 0x07;
    static constexpr std::uint8_t CH9VOL = 0x08;
    static constexpr std::uint8_t CH10VOL = 0x09;
    static constexpr std::uint8_t CH11VOL = 0x0A;
    static constexpr std::uint8_t CH12VOL = 0x0B;
    static constexpr std::uint8_t CH13VOL = 0x0C;
    static constexpr std::uint8_t CH14VOL = 0x0D;
    static constexpr std::uint8_t CH15VOL = 0x0E;
    static constexpr std::uint8_t CH16VOL = 0x0F;
    static constexpr std::uint8_t MASTERVOL = 0x10;
    static constexpr std::uint8_t AUXVOL = 0x11;
    static constexpr std::uint8_t CH1PAN = 0x12;
    static constexpr std::uint8_t CH2PAN = 0x13;
    static constexpr std::uint8_t CH3PAN = 0x14;
    static constexpr std::uint8_t CH4PAN = 0x15;
    static constexpr std::uint8_t CH5PAN = 0x16;
    static constexpr std::uint8_t CH6PAN = 0x17;
    static constexpr std::uint8_t CH7PAN = 0x18;
    static constexpr std::uint8_t CH8PAN = 0x19;
    static constexpr std::uint8_t CH9PAN = 0x1A;
    static constexpr std::uint8_t CH10PAN = 0x1B;
    static constexpr std::uint8_t CH11PAN = 0x1C;
    static constexpr std::uint8_t CH12PAN = 0x1D;
    static constexpr std::uint8_t CH13PAN = 0x1E;
    static constexpr std::uint8_t CH14PAN = 0x1F;
    static constexpr std::uint8_t CH15PAN = 0x20;
    static constexpr std::uint8_t CH16PAN = 0x21;
    static constexpr std::uint8_t WIDTH1 = 0x22;
    static constexpr std::uint8_t WIDTH2 = 0x23;
    static constexpr std::uint8_t WIDTH3 = 0x24;
    static constexpr std::uint8_t WIDTH4 = 0x25;
    static constexpr std::uint8_t WIDTH5 = 0x26;
    static constexpr std::uint8_t WIDTH6 = 0x27;
    static constexpr std::uint8_t WIDTH7 = 0x28;
    static constexpr std::uint8_t WIDTH8 = 0x29;
    static constexpr std::uint8_t LINK = 0x2A;
    static constexpr std::uint8_t ICOMVOL = 0x2B;
    static constexpr std::uint8_t ACTIONBYTE = 0x2C;
    static constexpr std::uint8_t BRIGHTNESSBYTE = 0x2D;
    static constexpr std::uint8_t GROUP = 0x2E;
    static constexpr std::uint8_t SOLO_LEVEL = 0x2F;
    static constexpr std::uint8_t WIDTH9 = 0x30;
    static constexpr std::uint8_t WIDTH10 = 0x31;
    static constexpr std::uint8_t WIDTH11 = 0x32;
    static constexpr std::uint8_t WIDTH12 = 0x33;
    static constexpr std::uint8_t WIDTH13 = 0x34;
    static constexpr std::uint8_t WIDTH14 = 0x35;
    static constexpr std::uint8_t WIDTH15 = 0x36;
    static constexpr std::uint8_t WIDTH16 = 0x37;
    static constexpr std::uint8_t CHANNELNAME = 0x38;
    static constexpr std::uint8_t TEXTMESSAGE = 0x39;

    // The pan of knob index n is panOffset + n. Widths come in two runs, with
    // LINK to SOLO_LEVEL between them: knobs 0-7 from widthLowerOffset, knobs
    // 8-15 from widthUpperOffset.
    static constexpr int panOffset = 18;
    static constexpr int widthLowerOffset = 34;
    static constexpr int widthUpperOffset = 48;

    // The parameter of channel knob `knobIndex` (0-15) for its current control.
    // Hubs older than 5.0 share one width code between knobs 2k and 2k+1; a hub
    // that has reported no firmware counts as new. None for an index out of range.
    static std::optional<MixerPacketParameters> channelKnob(int knobIndex, ChannelKnobControl control,
                                                            std::optional<Firmware> firstHubFirmware);

    // MASTERVOL, AUXVOL or ICOMVOL.
    static constexpr MixerPacketParameters masterKnob(MasterKnobControl control)
    {
        switch (control) {
        case MasterKnobControl::auxVolume:
            return MixerPacketParameters(AUXVOL);
        case MasterKnobControl::intercomVolume:
            return MixerPacketParameters(ICOMVOL);
        case MasterKnobControl::masterVolume:
            break;
        }
        return MixerPacketParameters(MASTERVOL);
    }

    friend constexpr bool operator==(const MixerPacketParameters&, const MixerPacketParameters&) = default;
};

} // namespace kestrow
