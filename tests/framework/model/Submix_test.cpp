/*
 * Pins down how a Submix is identified: a 16-bit CRC over four bytes per filled slot (channel,
 * volume, pan, width) serves as its hash, its slotID, its default name and its equality. Empty
 * slots add nothing, so only the sequence of filled ones matters. The helpers build a known input,
 * channel 1 with default levels, whose hash 0x841A recurs as the reference value. Other tests
 * cover a Submix as a knob source and its JSON form.
 */
#include "model/Crc.h"
#include "model/DeviceProtocols.h"
#include "model/MapsToKnob.h"
#include "model/Preset.h"
#include "model/Session.h"
#include "model/Submix.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <array>

using namespace kestrow;

static_assert(UserNameable<Submix>);
static_assert(UserNameable<Preset>);

namespace {

using Slots = std::vector<std::optional<Submix::Slot>>;

// The defaults supply the bytes 7F 7F FF after the channel byte, so changing them breaks the fixed
// 0x841A expectations.
Submix::Slot slot(std::int64_t channelNumber, std::uint8_t volume = 127, std::uint8_t pan = 127,
                  std::uint8_t width = 255)
{
    return Submix::Slot{InputChannel{std::nullopt, ChannelMode::mono, channelNumber}, volume, pan, width, false};
}

// The position must be below Submix::maxNumSlots, as the subscript is unchecked.
Slots slotsWith(std::size_t position, Submix::Slot filled)
{
    Slots entries(Submix::maxNumSlots);
    entries[position] = std::move(filled);
    return entries;
}

} // namespace

TEST(Submix, HashAndDefaultName)
{
    const Submix empty;
    EXPECT_EQ(empty.hashValue(), 0);
    EXPECT_EQ(empty.name, "0x0");
    EXPECT_EQ(empty.numActiveSlots(), 0);

    // Bytes 01 7F 7F FF.
    const Submix one(slotsWith(0, slot(1)));
    EXPECT_EQ(one.hashValue(), 0x841A);
    EXPECT_EQ(one.slotID(), 33818);
    EXPECT_EQ(one.name, "0x841A");
    EXPECT_EQ(one.numActiveSlots(), 1);

    EXPECT_EQ(Submix(slotsWith(0, slot(1)), QString()).name, QString());   // a given empty name stays
}

TEST(Submix, NameHasNoLeadingZeros)
{
    // Tries volumes until the CRC falls below 0x1000, where padding to four digits would show as a
    // zero after the 0x. The first hit ends the test and finding none fails it, so it cannot pass
    // without having compared a name.
    for (int volume = 0; volume < 256; ++volume) {
        std::uint16_t crc = 0;
        const std::array<std::uint8_t, 4> bytes{2, static_cast<std::uint8_t>(volume), 127, 255};
        // The call updates crc in place as well as returning it, which is why crc restarts at 0
        // for each volume.
        if (calculateCRCCCITT(crc, bytes) >= 0x1000)
            continue;
        const Submix submix(slotsWith(0, slot(2, bytes[1])));
        EXPECT_EQ(submix.hashValue(), crc);
        EXPECT_EQ(submix.name, "0x" + QString::number(crc, 16).toUpper());
        EXPECT_FALSE(submix.name.startsWith("0x0"));
        return;
    }
    FAIL() << "no hash below 0x1000";
}

TEST(Submix, OnlyTheOrderOfFilledSlotsCounts)
{
    // Positions 0 and 5 against 3 and 11: the gaps differ, but channel 1 still precedes channel 9,
    // so the CRC runs over the same eight bytes. Swapping the two slots changes the byte order and
    // with it the hash.
    Slots first = slotsWith(0, slot(1));
    first[5] = slot(9, 10, 20, 30);
    Slots moved = slotsWith(3, slot(1));
    moved[11] = slot(9, 10, 20, 30);
    EXPECT_EQ(Submix(first).hashValue(), Submix(moved).hashValue());

    Slots swapped = slotsWith(0, slot(9, 10, 20, 30));
    swapped[5] = slot(1);
    EXPECT_NE(Submix(first).hashValue(), Submix(swapped).hashValue());
}

TEST(Submix, EqualityIsTheHash)
{
    const Submix a(slotsWith(0, slot(1)), QStringLiteral("Drums"));
    // Position, name and build time all differ from a, and none of them enters the hash.
    Submix b(slotsWith(7, slot(1)), QStringLiteral("Other"));
    b.timeBuilt = 5.0;
    EXPECT_EQ(a, b);
    EXPECT_NE(a, Submix(slotsWith(0, slot(2))));
}

TEST(Submix, ChannelNumbersThatDoNotFitAByteAddNothing)
{
    Slots entries = slotsWith(0, slot(1));
    // Both -1 and 300 lie outside 0 to 255. Such a slot adds none of its four bytes, not even its
    // volume, yet still counts as active.
    entries[1] = slot(-1);
    entries[2] = slot(300);
    EXPECT_EQ(Submix(entries).hashValue(), 0x841A);
    EXPECT_EQ(Submix(entries).numActiveSlots(), 3);
}

TEST(Submix, KnobSourceValues)
{
    // Contents skip empty slots and keep slot order, so channel 7 at position 2 comes before
    // channel 3 at position 9.
    Slots entries = slotsWith(2, slot(7));
    entries[9] = slot(3);
    const MapsToKnob source(Submix(entries, QStringLiteral("Horns")));
    EXPECT_EQ(source.contentType(), MapsToKnobContentType::submix);
    EXPECT_EQ(source.slotName(Session()), "Horns");
    ASSERT_TRUE(source.contents());
    ASSERT_EQ(source.contents()->size(), 2u);
    EXPECT_EQ(source.contents()->at(0).slotID(), 7);
    EXPECT_EQ(source.contents()->at(1).slotID(), 3);
}

TEST(Submix, JsonRoundTripWritesNulls)
{
    Submix submix(slotsWith(4, slot(1)), QStringLiteral("Vocals"));
    QJsonObject json = submix.toJson();
    EXPECT_TRUE(json.value("timeBuilt").isNull());
    EXPECT_TRUE(json.value("builtDuringSession").isNull());
    EXPECT_TRUE(json.value("mixerBuiltOn").isNull());
    EXPECT_FALSE(json.contains("sessions"));

    // The half second is exact in a double, so the value read back can be compared for plain
    // equality.
    submix.timeBuilt = 1700000000.5;
    submix.builtDuringSesssion = QStringLiteral("A1B2");
    submix.mixerBuiltOn = 0xFFFE;
    json = submix.toJson();
    const auto back = Submix::fromJson(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, "Vocals");
    EXPECT_EQ(back->timeBuilt, 1700000000.5);
    EXPECT_EQ(back->builtDuringSesssion, QStringLiteral("A1B2"));
    EXPECT_EQ(back->mixerBuiltOn, 0xFFFE);
    EXPECT_EQ(back->slotList, submix.slotList);
    EXPECT_EQ(back->hashValue(), 0x841A);
}

TEST(Submix, JsonDecodeOptionalsAndFailures)
{
    const QJsonObject slotJson = slot(1).toJson();
    const QJsonObject minimal{{"name", "x"}, {"slots", QJsonArray{QJsonValue::Null, slotJson}}};
    const auto decoded = Submix::fromJson(minimal);
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->timeBuilt);
    EXPECT_EQ(decoded->slotList.size(), 2u);   // any length is taken as sent
    EXPECT_FALSE(decoded->slotList[0]);

    QJsonObject loudSlot = slotJson;
    // 256 is one above what a uint8_t holds; a narrowing cast would turn it into 0. In the same
    // way 70000 below would become 4464 as a 16-bit id.
    loudSlot.insert("volume", 256);
    QJsonObject slotWithoutStereo = slotJson;
    slotWithoutStereo.remove("isStereo");
    const QJsonObject rejected[] = {
        QJsonObject{{"slots", QJsonArray{}}},
        QJsonObject{{"name", "x"}},
        QJsonObject{{"name", "x"}, {"slots", QJsonArray{loudSlot}}},
        QJsonObject{{"name", "x"}, {"slots", QJsonArray{slotWithoutStereo}}},
        QJsonObject{{"name", "x"}, {"slots", QJsonArray{}}, {"mixerBuiltOn", 70000}},
        QJsonObject{{"name", "x"}, {"slots", QJsonArray{}}, {"timeBuilt", "yesterday"}},
    };
    for (const QJsonObject& json : rejected)
        EXPECT_FALSE(Submix::fromJson(json)) << QJsonDocument(json).toJson(QJsonDocument::Compact).constData();
}
