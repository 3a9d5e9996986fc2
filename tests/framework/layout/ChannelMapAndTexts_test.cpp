/*
 * Checks the text shown for channels and mixers. A session held in memory feeds the default
 * channel map, which has sixteen slots however many channels there are, and each slot takes its
 * caption from the channel at the same index. The mixer cell styles are checked as whole values of
 * text, font, colour and baseline. Dates are formatted with an explicit locale and time zone, so
 * the results don't depend on the machine.
 */
#include "layout/ChannelMapViewModel.h"
#include "layout/MixerCellStringStyle.h"
#include "support/InMemorySessionSource.h"

#include <gtest/gtest.h>

namespace kestrow {
namespace {

Session sessionWith(std::vector<InputChannel> channels)
{
    Session session;
    session.inputChannels = std::move(channels);
    return session;
}

TEST(ChannelMapViewModel, DefaultMappingNamesSixteenKnobsFromTheSession)
{
    // Four more than there are knobs: the surplus channels get no slot.
    std::vector<InputChannel> channels(20);
    channels[0].name = QStringLiteral("Kick");
    channels[1].name = QString();
    channels[2].channelNumber = 7;
    test::InMemorySessionSource source(sessionWith(channels));

    const ChannelMapViewModel model = ChannelMapViewModel::withDefaultMapping(Hub{}, source);
    ASSERT_EQ(model.channelSlots.size(), 16u);
    for (int i = 0; i < 16; ++i) {
        const auto& slot = model.channelSlots[static_cast<size_t>(i)];
        // Knob numbers count from 1 while the slots are indexed from 0; only the first slot starts
        // selected.
        EXPECT_EQ(slot.knobNumber, i + 1);
        EXPECT_TRUE(slot.isPopulated);
        EXPECT_FALSE(slot.containsMix);
        EXPECT_EQ(slot.isSelected, i == 0);
    }
    EXPECT_EQ(model.channelSlots[0].name, QStringLiteral("Kick"));
    // A name that is set but empty stays empty. Only a channel whose name was never set falls back
    // to "CH" and its number, which is -1 until assigned.
    EXPECT_EQ(model.channelSlots[1].name, QString());
    EXPECT_EQ(model.channelSlots[2].name, QStringLiteral("CH 7"));
    EXPECT_EQ(model.channelSlots[3].name, QStringLiteral("CH -1"));
}

TEST(ChannelMapViewModel, FewerThanSixteenChannelsGiveTheDefaultCaption)
{
    std::vector<InputChannel> channels(3);
    channels[0].name = QStringLiteral("Vox");
    test::InMemorySessionSource source(sessionWith(channels));
    const ChannelMapViewModel model = ChannelMapViewModel::withDefaultMapping(Hub{}, source);
    ASSERT_EQ(model.channelSlots.size(), 16u);
    EXPECT_EQ(model.channelSlots[0].name, QStringLiteral("Vox"));
    // Slot 15 has no channel behind it, yet it reads like one without a name or number and still
    // counts as populated.
    EXPECT_EQ(model.channelSlots[15].name, QStringLiteral("CH -1"));
    EXPECT_TRUE(model.channelSlots[15].isPopulated);
}

TEST(MixerCellStringStyle, TextsFontsColoursAndBaselines)
{
    namespace style = mixer_cell_string_style;
    struct Case {
        StyledText styled;
        QString text;
        qreal points;
        bool italic;
        std::optional<QColor> color;
        std::optional<int> baseline;
    };
    const QColor lightText = QColor::fromRgbF(1, 1, 1, 0.6f);
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QTimeZone utc = QTimeZone::utc();
    // IDs appear in upper-case hexadecimal without padding: 18 gives 12, 171 gives AB and 0 a
    // single digit.
    const Case cases[] = {
        {style::name("Drums", HardwareConnection::connected), "Drums", 15, false, QColor(Qt::white), std::nullopt},
        {style::name("", HardwareConnection::disconnected), "", 15, true, lightText, std::nullopt},
        {style::id(18), "ID:  12", 12, false, lightText, 3},
        {style::id(171), "ID:  AB", 12, false, lightText, 3},
        {style::id(0), "ID:  0", 12, false, lightText, 3},
        {style::id(0xFFFF), "ID:  FFFF", 12, false, lightText, 3},
        // 2021-03-05 15:07 UTC
        {style::lastConnectedDate(1614956820, us, utc), "Last Connected on Mar 5 at 3:07 PM", 11, true, std::nullopt, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.styled.text, c.text);
        EXPECT_DOUBLE_EQ(c.styled.font.pointSizeF(), c.points) << qPrintable(c.text);
        EXPECT_EQ(c.styled.font.italic(), c.italic) << qPrintable(c.text);
        EXPECT_EQ(c.styled.color, c.color) << qPrintable(c.text);
        EXPECT_EQ(c.styled.baselineOffset, c.baseline) << qPrintable(c.text);
    }
}

TEST(MixerCellStringStyle, DatesFollowTheUsersZoneAndLocale)
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QTimeZone newYork("America/New_York");
    // Second 0 is midnight UTC on January 1, 1970. New York was five hours behind, so there it is
    // still 7 PM on the day before.
    EXPECT_EQ(formatDateToString(0, us, newYork), QStringLiteral("Dec 31"));
    EXPECT_EQ(formatTimeToString(0, us, newYork), QStringLiteral("7:00 PM"));
    EXPECT_EQ(formatDateToString(0, us, QTimeZone::utc()), QStringLiteral("Jan 1"));
    const QLocale german(QLocale::German, QLocale::Germany);
    // The locale translates the month's name but leaves the order of month and day as it is.
    EXPECT_EQ(formatDateToString(1614956820, german, QTimeZone::utc()), QStringLiteral("März 5"));
}

} // namespace
} // namespace kestrow
