#pragma once

#include "model/InputChannel.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kestrow {

// One filled slot of a submix: an input channel with its own level bytes.
struct SubmixSlot {
    InputChannel channel;
    std::uint8_t volume = 127;
    std::uint8_t pan = 127;     // 127 is the centre
    std::uint8_t width = 255;
    bool isStereo = false;

    friend bool operator==(const SubmixSlot&, const SubmixSlot&) = default;

    // {"channel": {...}, "volume": n, "pan": n, "width": n, "isStereo": b}
    QJsonObject toJson() const;
    static std::optional<SubmixSlot> fromJson(const QJsonValue& json);
};

// A stored mix of up to sixteen input channels that a mixer plays on a single
// knob. It is identified by a CRC-16/CCITT over its filled slots, the same
// value the mixer reports for the knob.
class Submix {
public:
    using Slot = SubmixSlot;
    static constexpr int maxNumSlots = 16;

    std::optional<double> timeBuilt;              // seconds since 1970
    std::optional<QString> builtDuringSesssion;   // JSON key "builtDuringSession"
    std::optional<std::uint16_t> mixerBuiltOn;
    // Slot k of the submix, an empty slot being absent. ("slots" is a Qt keyword.)
    std::vector<std::optional<Slot>> slotList = std::vector<std::optional<Slot>>(maxNumSlots);
    QString name;

    // Without a name the submix is called "0x" and its hash in hex.
    explicit Submix(std::vector<std::optional<Slot>> filledSlots = std::vector<std::optional<Slot>>(maxNumSlots),
                    std::optional<QString> name = std::nullopt);

    // CRC over channel number, volume, pan and width of each filled slot in
    // slot order; empty slots, and slots whose channel number does not fit a
    // byte, add nothing.
    std::uint16_t hashValue() const;
    std::int64_t slotID() const { return hashValue(); }
    int numActiveSlots() const;

    // As a knob source: the input channels of the filled slots, in slot order.
    std::vector<InputChannel> contents() const;
    const QString& slotName() const { return name; }

    // The hash is the identity: names, times and slot positions do not count.
    friend bool operator==(const Submix& a, const Submix& b) { return a.hashValue() == b.hashValue(); }

    // Absent optionals are written as null; empty slots as null entries.
    QJsonObject toJson() const;
    static std::optional<Submix> fromJson(const QJsonValue& json);

private:
    struct Decoded {};
    explicit Submix(Decoded) : slotList() {}
};

} // namespace kestrow
