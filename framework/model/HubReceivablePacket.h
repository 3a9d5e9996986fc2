#pragma once

#include "model/ByteRange.h"

namespace kestrow {

// Payload offsets (datagram byte = offset + 3) of the two responses a hub sends.
struct HubReceivablePacket {
    // Hub status response, packet type 0xFF; offsets past 33 are not read.
    struct StatusMessageResponse {
        struct PacketRange {
            static constexpr int positionInHubChain = 0;
            static constexpr int numberOfChannels = 1;      // channel-count code
            static constexpr int temperature = 2;           // degrees Celsius
            static constexpr ByteRange meterInputLevels{3, 18};
            static constexpr int samplingRate = 19;
            static constexpr int inputSelect = 20;
            static constexpr int logoStatus = 21;           // carries the clock lock status
            static constexpr int firmwareVersionMajor = 22;
            static constexpr int firmwareVersionMinor = 23;
            static constexpr int links1to16 = 24;
            static constexpr int links17to32 = 25;
            static constexpr int links33to48 = 26;
            static constexpr int links49to64 = 27;
            static constexpr int links65to80 = 28;
            static constexpr int links81to96 = 29;
            static constexpr int links97to112 = 30;
            static constexpr int links113to128 = 31;
            static constexpr int selectedMeters = 32;
            static constexpr int clockSource = 33;
        };
    };

    // Input channel names response, packet type 0x63, 65 bytes: names of nine
    // UTF-8 bytes for consecutive channels from `offset`, each followed by a
    // reserved byte.
    struct InputChannelNamesResponse {
        struct PacketRange {
            static constexpr int offset = 0;
            static constexpr ByteRange name1{1, 9};
            static constexpr int name1_future = 10;
            static constexpr ByteRange name2{11, 19};
            static constexpr int name2_future = 20;
            static constexpr ByteRange name3{21, 29};
            static constexpr int name3_future = 30;
            static constexpr ByteRange name4{31, 39};
            static constexpr int name4_future = 40;
            static constexpr ByteRange name5{41, 49};
            static constexpr int name5_future = 50;
            static constexpr ByteRange name6{51, 59};
            static constexpr int name6_future = 60;
            static constexpr int future = 61;
        };

        // Names travel in blocks aligned on 32 absolute channels, six to a
        // packet; the last two of a block travel alone, at its offset 30.
        static constexpr int blockOfNames = 32;
        static constexpr int namesPerPacket = 6;
        static constexpr int shortPacketPlace = 30;
        // How many names the packet starting at channel `offset` carries.
        static constexpr int namesInPacketAt(int offset)
        {
            return offset % blockOfNames == shortPacketPlace ? 2 : namesPerPacket;
        }
    };
};

} // namespace kestrow
