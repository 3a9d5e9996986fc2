#pragma once

#include "support/ReceiveFixture.h"

#include <vector>

namespace kestrow::test {

// One slot of a submix as a mixer holds it: an input channel and its levels.
struct HeldSlot {
    std::uint8_t channel;
    std::uint8_t volume;
    std::uint8_t pan;
    std::uint8_t width;
};

// The submix a mixer holds in its first slots, with the hash it reports.
inline Submix heldSubmix(const std::vector<HeldSlot>& held, const Session& session = Session())
{
    std::vector<std::optional<Submix::Slot>> slotList(Submix::maxNumSlots);
    for (std::size_t i = 0; i < held.size(); ++i) {
        const InputChannel& channel = session.inputChannels[held[i].channel];
        slotList[i] = Submix::Slot{channel, held[i].volume, held[i].pan, held[i].width, boolValue(channel.mode)};
    }
    return Submix(slotList);
}

// The channel-map answer for the submix on `knob`: its channels, 0xFF in the empty slots.
inline DatagramBytes channelsAnswer(std::uint16_t mixerID, int knob, const std::vector<HeldSlot>& held,
                                    std::size_t length = 65)
{
    DatagramBytes datagram(mixerID, 0x75, length);
    datagram.payload(0, {static_cast<std::uint8_t>(knob + 1)});
    for (int slot = 0; slot < Submix::maxNumSlots; ++slot) {
        const auto index = static_cast<std::size_t>(slot);
        datagram.payload(1 + slot, {index < held.size() ? held[index].channel : std::uint8_t{0xFF}});
    }
    return datagram;
}

// The submix-levels answer for the submix on `knob`.
inline DatagramBytes levelsAnswer(std::uint16_t mixerID, int knob, const std::vector<HeldSlot>& held,
                                  std::optional<std::uint16_t> replacing = std::nullopt, std::size_t length = 65)
{
    DatagramBytes datagram(mixerID, 0x77, length);
    datagram.payload(0, {static_cast<std::uint8_t>(knob + 1)});
    for (std::size_t i = 0; i < held.size(); ++i) {
        const int slot = static_cast<int>(i);
        datagram.payload(3 + slot, {held[i].volume}).payload(19 + slot, {held[i].pan}).payload(35 + slot, {held[i].width});
    }
    if (replacing)
        datagram.payload(58, {static_cast<std::uint8_t>(*replacing >> 8), static_cast<std::uint8_t>(*replacing & 0xFF)});
    return datagram;
}

// A mixer's own knob map: each knob's slot byte, and the hashes of knobs on submixes.
inline DatagramBytes knobMap(std::uint16_t mixerID, const std::vector<std::uint8_t>& slotBytes,
                             const std::vector<std::pair<int, std::uint16_t>>& hashes = {}, std::size_t length = 65)
{
    DatagramBytes datagram(mixerID, 0x75, length);
    for (std::size_t knob = 0; knob < slotBytes.size(); ++knob)
        datagram.payload(1 + static_cast<int>(knob), {slotBytes[knob]});
    for (const auto& [knob, hash] : hashes) {
        const int offset = 17 + 2 * knob;
        if (static_cast<std::size_t>(3 + offset + 1) < length)
            datagram.payload(offset, {static_cast<std::uint8_t>(hash >> 8), static_cast<std::uint8_t>(hash & 0xFF)});
    }
    return datagram;
}

} // namespace kestrow::test
