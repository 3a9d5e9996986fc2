/*
 * Converts submixes to and from JSON and computes the CRC that identifies them. Decoding starts
 * from the private constructor, which does no naming or debug printing, then fills in the fields
 * and gives up at the first malformed one. The hash is worked out from the slots at each call and
 * not stored, so an edit to a slot can change the submix's identity while a name derived from the
 * old hash stays as it was.
 */
#include "model/Submix.h"

#include "model/Crc.h"
#include "model/JsonDecoding.h"
#include "model/ModelLog.h"

#include <QJsonArray>
#include <QStringList>

#include <algorithm>
#include <array>

namespace kestrow {

namespace {

QString describe(const std::optional<SubmixSlot>& slot)
{
    if (!slot)
        return QStringLiteral("nil");
    return QStringLiteral("Slot(channel: %1, volume: %2, pan: %3, width: %4, isStereo: %5)")
        .arg(slot->channel.channelNumber)
        .arg(slot->volume)
        .arg(slot->pan)
        .arg(slot->width)
        .arg(slot->isStereo ? QStringLiteral("true") : QStringLiteral("false"));
}

// A diagnostic of every submix made from slots: debug level, it comes often.
void printSlots(const std::vector<std::optional<SubmixSlot>>& slotList)
{
    QStringList entries;
    for (const auto& slot : slotList)
        entries << describe(slot);
    qCDebug(modelLog).noquote() << "slots?: [" + entries.join(QStringLiteral(", ")) + "]";
}

// JSON null for an absent value.
template <typename T>
QJsonValue orNull(const std::optional<T>& value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

bool isAbsent(const QJsonValue& value)
{
    // A missing key reads as undefined, so a field left out and an explicit null are treated
    // alike.
    return value.isUndefined() || value.isNull();
}

} // namespace

QJsonObject SubmixSlot::toJson() const
{
    return QJsonObject{
        {QStringLiteral("channel"), channel.toJson()},
        {QStringLiteral("volume"), volume},
        {QStringLiteral("pan"), pan},
        {QStringLiteral("width"), width},
        {QStringLiteral("isStereo"), isStereo},
    };
}

std::optional<SubmixSlot> SubmixSlot::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    const auto channel = InputChannel::fromJson(object.value(QStringLiteral("channel")));
    const auto volume = json::integer<std::uint8_t>(object, QStringLiteral("volume"));
    const auto pan = json::integer<std::uint8_t>(object, QStringLiteral("pan"));
    const auto width = json::integer<std::uint8_t>(object, QStringLiteral("width"));
    const auto isStereo = json::boolean(object, QStringLiteral("isStereo"));
    // The member defaults are not used as fallbacks: one value that fails to decode rejects the
    // whole slot.
    if (!channel || !volume || !pan || !width || !isStereo)
        return std::nullopt;
    return SubmixSlot{*channel, *volume, *pan, *width, *isStereo};
}

Submix::Submix(std::vector<std::optional<Slot>> filledSlots, std::optional<QString> givenName)
    : slotList(std::move(filledSlots))
{
    // slotList is already initialised here, so the hash covers the given slots. The hex digits are
    // not padded: a hash of 0x0A3F gives "0xA3F", and a submix without filled slots gives "0x0".
    // An empty given name is still a name and is kept.
    name = givenName ? *givenName : QStringLiteral("0x") + QString::number(hashValue(), 16).toUpper();
    printSlots(slotList);
}

std::uint16_t Submix::hashValue() const
{
    std::uint16_t crc = 0;
    for (const auto& slot : slotList) {
        if (!slot || slot->channel.channelNumber < 0 || slot->channel.channelNumber > 0xFF)
            continue;
        // The order of these four bytes is part of the identity. isStereo and the channel's name
        // are left out, so submixes that differ only there compare equal.
        const std::array<std::uint8_t, 4> bytes{static_cast<std::uint8_t>(slot->channel.channelNumber),
                                                slot->volume, slot->pan, slot->width};
        calculateCRCCCITT(crc, bytes);
    }
    return crc;
}

int Submix::numActiveSlots() const
{
    return static_cast<int>(std::count_if(slotList.begin(), slotList.end(),
                                          [](const auto& slot) { return slot.has_value(); }));
}

// Gaps are closed, so an index into the result is not a slot number: with slots 0 and 5 filled,
// slot 5's channel is at index 1.
std::vector<InputChannel> Submix::contents() const
{
    std::vector<InputChannel> channels;
    for (const auto& slot : slotList) {
        if (slot)
            channels.push_back(slot->channel);
    }
    return channels;
}

QJsonObject Submix::toJson() const
{
    QJsonArray slotArray;
    // Writing a null for an empty slot keeps the later slots at their positions when the array is
    // read back.
    for (const auto& slot : slotList)
        slotArray.append(slot ? QJsonValue(slot->toJson()) : QJsonValue(QJsonValue::Null));
    return QJsonObject{
        {QStringLiteral("timeBuilt"), orNull(timeBuilt)},
        {QStringLiteral("builtDuringSession"), orNull(builtDuringSesssion)},
        {QStringLiteral("mixerBuiltOn"),
         mixerBuiltOn ? QJsonValue(static_cast<int>(*mixerBuiltOn)) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("slots"), slotArray},
        {QStringLiteral("name"), name},
    };
}

std::optional<Submix> Submix::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();

    // Begins with no slots at all. The public constructor's default of sixteen empty slots would
    // leave the entries appended below at positions 16 and up.
    Submix submix{Decoded{}};
    const auto name = json::string(object, QStringLiteral("name"));
    const auto slotArray = json::array(object, QStringLiteral("slots"));
    if (!name || !slotArray)
        return std::nullopt;
    submix.name = *name;
    for (const QJsonValue& entry : *slotArray) {
        if (entry.isNull()) {
            submix.slotList.emplace_back();
            continue;
        }
        auto slot = SubmixSlot::fromJson(entry);
        // A bad entry rejects the submix: skipping it would move the later slots, and treating it
        // as empty could alter the hash.
        if (!slot)
            return std::nullopt;
        submix.slotList.emplace_back(std::move(*slot));
    }

    const QJsonValue timeBuilt = object.value(QStringLiteral("timeBuilt"));
    // This field and the two after it may be missing or null, but a value of the wrong type still
    // fails the decoding.
    if (!isAbsent(timeBuilt)) {
        if (!timeBuilt.isDouble())
            return std::nullopt;
        submix.timeBuilt = timeBuilt.toDouble();
    }
    const QJsonValue session = object.value(QStringLiteral("builtDuringSession"));
    if (!isAbsent(session)) {
        if (!session.isString())
            return std::nullopt;
        submix.builtDuringSesssion = json::wellFormed(session.toString());
    }
    const QJsonValue mixer = object.value(QStringLiteral("mixerBuiltOn"));
    if (!isAbsent(mixer)) {
        const auto id = json::integer<std::uint16_t>(mixer);
        if (!id)
            return std::nullopt;
        submix.mixerBuiltOn = *id;
    }
    return submix;
}

} // namespace kestrow
