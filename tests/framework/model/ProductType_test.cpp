/*
 * Checks the small value types that identify a device: mixer model, connection state and product
 * type. Conversions from raw numbers and from JSON return an empty optional for anything that
 * isn't one of the cases, so callers must test before use. The mixer model also decides which
 * group numbers a device may take.
 */
#include "model/HardwareConnection.h"
#include "model/ProductType.h"

#include <QJsonValue>

#include <gtest/gtest.h>

using namespace kestrow;

TEST(ProductType, RawValuesNameOnlyTheirCases)
{
    EXPECT_EQ(mixerTypeFromRaw(0), MixerType::KestrowMixer);
    EXPECT_EQ(mixerTypeFromRaw(1), MixerType::KestrowMixerCard);
    EXPECT_EQ(mixerTypeFromRaw(2), std::nullopt);
    EXPECT_EQ(mixerTypeFromRaw(-1), std::nullopt);

    EXPECT_EQ(hardwareConnectionFromRaw(1), HardwareConnection::connected);
    EXPECT_EQ(hardwareConnectionFromRaw(0), HardwareConnection::disconnected);
    EXPECT_EQ(hardwareConnectionFromRaw(2), std::nullopt);
    EXPECT_TRUE(boolValue(HardwareConnection::connected));
    EXPECT_FALSE(boolValue(HardwareConnection::disconnected));
}

TEST(ProductType, GroupRangesMeetAtThirtyTwo)
{
    struct Case { std::int64_t group; bool mixer; bool card; };
    // The ranges are half-open and adjoin: 31 belongs to the mixer and 32 to the card, so no group
    // fits both. 95 is the last for a card; 96 and -1 fit neither.
    const Case cases[] = {{0, true, false}, {31, true, false}, {32, false, true}, {95, false, true},
                          {96, false, false}, {-1, false, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(groupRange(MixerType::KestrowMixer).contains(c.group), c.mixer) << c.group;
        EXPECT_EQ(groupRange(MixerType::KestrowMixerCard).contains(c.group), c.card) << c.group;
    }
    EXPECT_EQ(titleString(MixerType::KestrowMixerCard), "Kestrow Mixer Card");
}

TEST(ProductType, JsonIsTheBareRawValue)
{
    EXPECT_EQ(mixerTypeFromJson(QJsonValue(1)), MixerType::KestrowMixerCard);
    EXPECT_EQ(mixerTypeFromJson(QJsonValue(0)), MixerType::KestrowMixer);
    EXPECT_EQ(hardwareConnectionFromJson(QJsonValue(1)), HardwareConnection::connected);
    EXPECT_EQ(hardwareConnectionFromJson(QJsonValue(0)), HardwareConnection::disconnected);
    EXPECT_EQ(toJson(MixerType::KestrowMixerCard), QJsonValue(1));
    EXPECT_EQ(toJson(HardwareConnection::disconnected), QJsonValue(0));

    // Strict parsing: 0.5 isn't rounded, and "1", true and null aren't converted to numbers,
    // although each could pass for 0 or 1 under a looser reading.
    const QJsonValue rejected[] = {QJsonValue(2), QJsonValue(-1), QJsonValue(0.5), QJsonValue(70000),
                                   QJsonValue("1"), QJsonValue(true), QJsonValue()};
    for (const QJsonValue& value : rejected) {
        EXPECT_FALSE(mixerTypeFromJson(value)) << value.toVariant().toString().toStdString();
        EXPECT_FALSE(hardwareConnectionFromJson(value)) << value.toVariant().toString().toStdString();
    }
}

TEST(ProductType, MixerCarriesItsModelAndHubCarriesNone)
{
    const ProductType card = ProductType::mixer(MixerType::KestrowMixerCard);
    EXPECT_TRUE(card.isMixer());
    EXPECT_EQ(card.mixerType(), MixerType::KestrowMixerCard);
    // Equality includes the model, so two mixer products of different models differ.
    EXPECT_NE(card, ProductType::mixer(MixerType::KestrowMixer));
    EXPECT_TRUE(ProductType::hub().isHub());
    // Asking a hub for its mixer model is allowed and gives an empty optional.
    EXPECT_EQ(ProductType::hub().mixerType(), std::nullopt);
    EXPECT_NE(card, ProductType::hub());
}
