#pragma once

#include "model/Firmware.h"
#include "model/MixerLockout.h"
#include "model/MixerState.h"
#include "model/ProductType.h"
#include "network/packets/Packet.h"

#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace kestrow {

// One filled slot of a submix as a mixer stores it: an input channel and the
// mixer's own level bytes.
struct SimulatedSubmixSlot {
    std::uint8_t channel = 0;   // input channel 0-127
    std::uint8_t volume = 0xC0;
    std::uint8_t pan = 0x7F;    // the centre
    std::uint8_t width = 0xFF;

    friend bool operator==(const SimulatedSubmixSlot&, const SimulatedSubmixSlot&) = default;
};

// A submix on a knob: up to sixteen filled slots, packed to the front as the
// mixer reports them.
struct SimulatedSubmix {
    static constexpr int maxSlots = 16;

    QString name;
    std::vector<SimulatedSubmixSlot> slotList;   // ("slots" is a Qt keyword)

    // The identity the mixer reports: CRC-16/CCITT from seed 0 over channel,
    // volume, pan and width of every slot in order.
    std::uint16_t hash() const;

    friend bool operator==(const SimulatedSubmix&, const SimulatedSubmix&) = default;
};

// What one knob plays.
struct SimulatedKnobSource {
    enum class Kind { none, input, submix };

    Kind kind = Kind::none;
    std::uint8_t channel = 0;        // Kind::input: the input channel 0-127
    SimulatedSubmix submix;          // Kind::submix
    // Hash of the submix this knob held before its current one; 0 for none.
    // The submix-levels answer reports it so the application can replace it.
    std::uint16_t replacedSubmixHash = 0;

    static SimulatedKnobSource none() { return {}; }
    static SimulatedKnobSource input(std::uint8_t inputChannel);
    static SimulatedKnobSource submixOf(SimulatedSubmix submix, std::uint16_t replacing = 0);

    friend bool operator==(const SimulatedKnobSource&, const SimulatedKnobSource&) = default;
};

// One channel knob: its source and its three level bytes.
struct SimulatedKnob {
    SimulatedKnobSource source;
    std::uint8_t volume = 0;
    std::uint8_t pan = 0x7F;
    std::uint8_t width = 0xFF;

    friend bool operator==(const SimulatedKnob&, const SimulatedKnob&) = default;
};

// Everything a mixer plays, as level bytes.
struct SimulatedMix {
    static constexpr int knobCount = 16;

    std::array<SimulatedKnob, knobCount> knobs{};
    std::uint8_t master = 0xC0;
    std::uint8_t aux = 0;
    std::uint8_t intercom = 0xBF;
    std::uint8_t links = 0;   // bit k links knobs 2k and 2k+1

    friend bool operator==(const SimulatedMix&, const SimulatedMix&) = default;
};

// One simulated mixer: what it is configured with, and what the application
// has told it since. A plain value: the simulator copies it out for inspection.
struct SimulatedMixer {
    // Mixers from this firmware on honour levels subscriptions; older ones
    // answer a subscription request once, like an immediate one.
    static constexpr Firmware subscriptionMinimumFirmware{5, 24};
    // From this firmware on a mixer can answer in the new levels format.
    static constexpr Firmware newLevelsFormatMinimumFirmware{5, 0};

    std::uint16_t id = 0x0101;
    QString name = QStringLiteral("Mixer");
    MixerType model = MixerType::KestrowMixer;   // a card also reports the card flag of page 2
    Firmware firmware{5, 24};
    std::optional<Firmware> bootloaderFirmware = Firmware{2, 24};   // none: reported as 0.0
    std::uint8_t bootedPartition = 0;
    std::uint8_t group = 0;
    std::uint8_t brightness = 0x80;
    std::uint8_t savedBrightness = 0x80;
    std::uint16_t audioSourceHub = 0;
    // Bank byte of the new levels format: 0 for the mix itself.
    std::uint8_t bank = 0;
    SimulatedMix mix;
    // Status pages; the marker bits are added when a page is sent, so only the
    // flag bits matter here.
    MixerState state;
    MixerLockout lockout;   // a set flag is locked, as in the model; inverted on the wire
    std::array<std::optional<SimulatedMix>, 4> presets{};

    // What the application has sent that has no place in the mix.
    bool identifying = false;
    QString textMessage;
    std::map<int, QString> inputChannelNames;   // channel number to name
    std::optional<int> soloKnob;
    int rebootCount = 0;
    // An unplugged mixer: it hears nothing and answers nothing.
    bool silent = false;

    // Applies one set-parameter packet's parameter and value (not names, text
    // or information requests: see the packet forms below). Old hubs share one
    // width code between the knobs of a pair.
    void applyParameter(std::uint8_t parameter, std::uint8_t value, bool hubSharesWidths);
    void applyAction(std::uint8_t action);
    // CHANNELNAME packet: an input channel name, a submix name or the mixer's name.
    void applyName(const Packet& datagram);
    void applyTextMessage(const Packet& datagram);
    // Whole-mix packets, old (0x69) and new (0x6B) form.
    void applyOldWholeMix(const Packet& datagram);
    void applyNewWholeMix(const Packet& datagram);
    // Channel-map packet (0x6A): the knob map, or the channels of a submix on a knob.
    void applyChannelMap(const Packet& datagram);
    // Submix-levels packet (0x6D): the levels and name of the submix on a knob.
    void applySubmixLevels(const Packet& datagram);

    // The status byte of page 0-3 as sent: marker bits and flags.
    std::uint8_t statusByte(int page) const;

private:
    // Submix channels announced by a channel-map packet, waiting for their levels.
    std::map<int, std::vector<std::uint8_t>> pendingSubmixChannels_;
};

} // namespace kestrow
