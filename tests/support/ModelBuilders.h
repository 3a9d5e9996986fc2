#pragma once

#include "model/Hub.h"
#include "model/Submix.h"

#include <cstdint>

namespace kestrow::test {

inline Hub hubAt(std::uint8_t position, std::uint16_t id, Hub::ChannelCount count)
{
    Hub hub;
    hub.positionInHubChain = position;
    hub.id = id;
    hub.channelCount = count;
    return hub;
}

// A submix of one slot whose hash is `hash`: a knob source that shares its
// number with an input channel. Two free bytes reach every hash of the CRC.
inline Submix submixHashed(std::uint16_t hash)
{
    Submix submix;
    SubmixSlot slot;
    slot.channel.channelNumber = 0;
    for (int volume = 0; volume < 256; ++volume) {
        for (int pan = 0; pan < 256; ++pan) {
            slot.volume = static_cast<std::uint8_t>(volume);
            slot.pan = static_cast<std::uint8_t>(pan);
            submix.slotList[0] = slot;
            if (submix.hashValue() == hash)
                return submix;
        }
    }
    return submix;
}

} // namespace kestrow::test
