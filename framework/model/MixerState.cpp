/*
 * Files each incoming status byte under the page its top two bits name, and converts the four
 * pages to and from JSON.
 */
#include "model/MixerState.h"

#include "model/LevelConversion.h"

namespace kestrow {

void MixerState::storeStatusByte(std::uint8_t statusByte, ResponseFormat format)
{
    // Page 3 must be tested first, because its marker holds both other markers: 0xE0 would also
    // pass the page 2 test, which is where the old format puts it. A byte with neither marker bit
    // is page 0.
    if (format == ResponseFormat::newMix && hasAllBits(statusByte, Page3::PAGE3))
        page3 = Page3(statusByte);
    else if (hasAllBits(statusByte, Page2::PAGE2))
        page2 = Page2(statusByte);
    else if (hasAllBits(statusByte, Page1::PAGE1))
        page1 = Page1(statusByte);
    else
        page0 = Page0(statusByte);
}

QJsonObject MixerState::toJson() const
{
    return QJsonObject{
        {"page0", page0.toJson()},
        {"page1", page1.toJson()},
        {"page2", page2.toJson()},
        {"page3", page3.toJson()},
    };
}

std::optional<MixerState> MixerState::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    const auto first = Page0::fromJson(object.value("page0"));
    const auto second = Page1::fromJson(object.value("page1"));
    const auto third = Page2::fromJson(object.value("page2"));
    const auto fourth = Page3::fromJson(object.value("page3"));
    // One page that fails to decode rejects the state, so no page is silently replaced by a
    // default.
    if (!first || !second || !third || !fourth)
        return std::nullopt;
    return MixerState{*first, *second, *third, *fourth};
}

} // namespace kestrow
