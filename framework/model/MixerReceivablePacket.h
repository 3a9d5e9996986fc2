#pragma once

#include "model/ByteRange.h"

namespace kestrow {

// Where each field of a mixer's responses lies. Every offset is a payload
// index: payload index n is datagram byte n + 3 (bytes 0-1 are the device id,
// byte 2 the packet type). Multi-byte fields are big-endian.
struct MixerReceivablePacket {
    // Packet type 0x71, a 48-byte datagram (payload 0-44).
    struct OldMixResponse {
        struct PacketRange {
            static constexpr ByteRange channelVolumes{0, 15};
            static constexpr int masterVolume = 16;
            static constexpr int auxVolume = 17;
            // Pan of the even knobs; for an odd knob its pan, or the pair's
            // width when the pair's bit in `links` is set.
            static constexpr ByteRange pansAndWidths{18, 33};
            static constexpr int links = 34;
            static constexpr int icomVol = 35;
            static constexpr int rmsLevel = 36;
            static constexpr int group = 37; // bits 0-6
            static constexpr ByteRange unusedRange{38, 43};
            static constexpr int actionByte = 44; // a status page byte
        };
    };

    // Packet type 0x73, a 65-byte datagram (payload 0-61).
    struct NewMixResponse {
        struct PacketRange {
            static constexpr ByteRange channelVolumes{0, 15};
            static constexpr int masterVolume = 16;
            static constexpr int auxVolume = 17;
            static constexpr ByteRange pans{18, 33};
            static constexpr ByteRange widths{34, 49};
            static constexpr int bank = 50; // 0 for the mix itself
            static constexpr int icomVol = 51;
            static constexpr int rmsLevel = 52;
            static constexpr int group = 53; // bits 0-6
            static constexpr ByteRange unusedRange{54, 60};
            static constexpr int actionByte = 61; // a status page byte
        };
    };

    // Packet type 0x75, a 65-byte datagram (payload 0-61).
    struct ChannelMapResponse {
        struct PacketRange {
            // 0: the mixer's own knob map; 1-16: the submix on that knob.
            static constexpr int associatedSlot = 0;
            // Knob map: a channel below 0x80, 0xFE for a submix, else nothing.
            // Submix: the channel of each slot, 0x80 and up for an empty slot.
            static constexpr ByteRange slotAssignments{1, 16};
            // Knob n (1-16) at 15 + 2n (high) and 16 + 2n (low).
            static constexpr ByteRange submixHashes{17, 48};
            static constexpr ByteRange submixName{49, 57}; // UTF-8, zero-filled
            static constexpr ByteRange unusedRange{58, 61};
        };
    };

    // Packet type 0x77, a 65-byte datagram (payload 0-61).
    struct SubmixLevelsResponse {
        struct PacketRange {
            static constexpr int associatedSlot = 0; // knob 1-16
            static constexpr int hashHighByte = 1;
            static constexpr int hashLowByte = 2;
            static constexpr ByteRange volumeLevels{3, 18};
            static constexpr ByteRange panLevels{19, 34};
            static constexpr ByteRange widthLevels{35, 50};
            static constexpr ByteRange unusedRange{51, 57};
            static constexpr int oldHashHighByte = 58;
            static constexpr int oldHashLowByte = 59;
            static constexpr int reserved = 60;
            static constexpr int statusBits = 61;
        };
    };

    // Packet type 0x72, the answer to MIXER_FIRMWARE_VERSION_REQUEST (payload 0-21).
    struct InfoResponse {
        static constexpr int firmwareVersionMajor = 0;
        static constexpr int firmwareVersionMinor = 1;
        // A bootloader version of 0.0 means the response carries none.
        static constexpr int bootloaderFWVersionMajor = 2;
        static constexpr int bootloaderFWVersionMinor = 3;
        static constexpr int bootedPartition = 4;
        static constexpr int brightnessLevel = 5;
        // Inverted on the wire: a clear bit is locked.
        static constexpr int lockoutsByte1 = 6;
        static constexpr int lockoutsByte2 = 7;
        static constexpr ByteRange audioSourceHub{8, 9};
        static constexpr ByteRange mixerName{10, 21};
    };
};

} // namespace kestrow
