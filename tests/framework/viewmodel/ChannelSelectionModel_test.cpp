/*
 * Checks the two lists from which a knob's source is picked, input channels and submixes. A model
 * is built from a session, the number of channels the hubs carry, the knob's present source and,
 * where needed, an expanded source, and is then asked for its rows, marks, heights and the source
 * that a selection would give. Rows and channel numbers part ways as soon as a stereo pair is
 * merged into one row, so the tests keep the two apart. The last test puts a chosen source on a
 * mixer's knob.
 */
#include "viewmodel/ChannelSelectionModel.h"

#include "support/ModelBuilders.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace kestrow::test {
namespace {

using Segment = ChannelSourceSegment;

// Channels come first here so that submixes and mixers can be left out; the Session constructor
// takes mixers, submixes and channels in that order.
Session sessionWith(std::vector<InputChannel> channels, std::vector<Submix> submixes = {},
                    std::vector<Mixer> mixers = {})
{
    return Session(QStringLiteral("S"), Session::defaultHubs(), std::move(mixers), std::move(submixes),
                   std::move(channels));
}

// `count` unnamed mono channels, those in `stereo` set to stereo.
std::vector<InputChannel> channels(int count, const std::vector<int>& stereo = {})
{
    // Positions count from 0 while the shown texts count from 1, so `stereo` {2, 3} is the pair
    // shown as CH 3/4.
    std::vector<InputChannel> all(static_cast<size_t>(count));
    for (int n : stereo)
        all[static_cast<size_t>(n)].mode = ChannelMode::stereo;
    return all;
}

// Sets the number directly, for use as a knob's source or where a list must not be numbered by
// position.
InputChannel channelNumbered(std::int64_t n, ChannelMode mode = ChannelMode::mono)
{
    InputChannel channel;
    channel.channelNumber = n;
    channel.mode = mode;
    return channel;
}

// Collects the texts in row order, so a whole list can be compared at once.
std::vector<QString> numberTexts(const ChannelSelectionModel& model)
{
    std::vector<QString> texts;
    for (const InputChannelSourceRow& row : model.inputRows())
        texts.push_back(row.numberText);
    return texts;
}

// Returns channel numbers, not row indices, and gathers all marked rows, so a second row marked by
// mistake fails the comparison too.
std::vector<std::int64_t> markedChannels(const ChannelSelectionModel& model)
{
    std::vector<std::int64_t> marked;
    for (const InputChannelSourceRow& row : model.inputRows()) {
        if (row.isCurrentSource)
            marked.push_back(row.channel.channelNumber);
    }
    return marked;
}

// The row count is the smaller of the carried and the session's channels, with a negative count
// taken as 0, less one for each hidden second half. Whether a second half is hidden depends on its
// own mode: of four channels, {3} gives three rows, while {2} gives four, with CH 3/4 followed by
// CH 4.
TEST(ChannelSelectionModel, InputRowsAreTheCarriedChannelsWithPairsMerged)
{
    struct Case {
        const char* what;
        int channelCount;
        std::vector<int> stereo;
        // What the hubs report, which may be more or fewer than the session holds, or negative.
        int carried;
        int expectedRows;
        // Just the beginning of the list; when empty, the case checks the row count alone.
        std::vector<QString> firstTexts;
    };
    const Case cases[] = {
        {"hubs report no channels", 128, {}, 0, 0, {}},
        {"two 128-channel hubs over the session's 128", 128, {}, 256, 128, {"CH 1", "CH 2", "CH 3"}},
        {"a negative count carries nothing", 16, {}, -16, 0, {}},
        {"pair 2/3 among sixteen", 16, {2, 3}, 16, 15, {"CH 1", "CH 2", "CH 3/4", "CH 5"}},
        {"pair 0/1, then two mono", 4, {0, 1}, 4, 3, {"CH 1/2", "CH 3", "CH 4"}},
        {"only the carried half of the list", 32, {}, 16, 16, {"CH 1"}},
        {"a pair whose second half is mono shows both", 4, {2}, 4, 4, {"CH 1", "CH 2", "CH 3/4", "CH 4"}},
        {"a pair whose first half is mono hides the second", 4, {3}, 4, 3, {"CH 1", "CH 2", "CH 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ChannelSelectionModel model(sessionWith(channels(c.channelCount, c.stereo)), c.carried, std::nullopt);
        EXPECT_EQ(model.rowCount(Segment::inputChannels), c.expectedRows);
        // Must stop the test on a mismatch, since the slice below takes as many texts as
        // firstTexts holds and would run past the end of a shorter list.
        ASSERT_EQ(model.inputRows().size(), static_cast<size_t>(c.expectedRows));
        const std::vector<QString> texts = numberTexts(model);
        EXPECT_EQ(std::vector<QString>(texts.begin(), texts.begin() + static_cast<long>(c.firstTexts.size())),
                  c.firstTexts);
    }
}

// An empty name counts as no name. The replacement counts from 1 like the number texts, so
// position 1 becomes Input 2 and the unnamed pair 2/3 becomes Input 3/4.
TEST(ChannelSelectionModel, InputNamesFallBackToTheChannelNumbers)
{
    std::vector<InputChannel> list = channels(6, {2, 3});
    list[0].name = QStringLiteral("Kick");
    list[1].name = QString();
    list[4].name = QStringLiteral("Vox");
    const ChannelSelectionModel model(sessionWith(list), 6, std::nullopt);
    std::vector<QString> names;
    for (const InputChannelSourceRow& row : model.inputRows())
        names.push_back(row.nameText);
    EXPECT_EQ(names, (std::vector<QString>{"Kick", "Input 2", "Input 3/4", "Vox", "Input 6"}));
    // The row of a pair carries the pair's first channel, here number 2 in row 2.
    EXPECT_EQ(model.inputRows()[2].channel.channelNumber, 2);
}

// The text is the channel number plus one, so -1 reads CH 0. When stereo, channel -1 gets no row,
// which leaves one row and puts channel 0, read as CH 1, in front.
TEST(ChannelSelectionModel, UnassignedChannelIsListedOnlyWhenMono)
{
    // The session numbers its channels by position; a source list built elsewhere may not.
    for (const ChannelMode mode : {ChannelMode::mono, ChannelMode::stereo}) {
        Session session = sessionWith(channels(2));
        // Replaced after the session is built, because numbering by position would otherwise do
        // away with the -1.
        session.inputChannels = {channelNumbered(-1, mode), channelNumbered(0)};
        const ChannelSelectionModel model(session, 2, std::nullopt);
        EXPECT_EQ(model.rowCount(Segment::inputChannels), mode == ChannelMode::mono ? 2 : 1);
        EXPECT_EQ(model.inputRows().front().numberText, mode == ChannelMode::mono ? "CH 0" : "CH 1");
    }
}

TEST(ChannelSelectionModel, CurrentSourceMarksItsRowAndTheRowOfItsPair)
{
    struct Case {
        const char* what;
        std::optional<std::int64_t> source;
        // Channel numbers here, but a row index in the next field: for source 7 they are 7 and 6,
        // since the merged pair takes one row fewer.
        std::vector<std::int64_t> marked;
        std::optional<int> currentRow;
    };
    // Sixteen channels, pair 4/5 stereo: rows 0-4 are channels 0-4, row 5 is channel 6.
    const Case cases[] = {
        {"no source", std::nullopt, {}, std::nullopt},
        {"the pair's second channel marks the pair's row", 5, {4}, 4},
        {"the pair's first channel", 4, {4}, 4},
        {"a mono channel marks only itself", 7, {7}, 6},
        {"a channel the hubs do not carry", 20, {}, std::nullopt},
        {"a channel the session does not hold", 300, {}, std::nullopt},
    };
    // The session holds 32 channels while the models are told of 16. That separates channel 20,
    // held but not carried, from channel 300, which is not held at all.
    const Session session = sessionWith(channels(32, {4, 5}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<MapsToKnob> source
            = c.source ? std::optional<MapsToKnob>(channelNumbered(*c.source)) : std::nullopt;
        const ChannelSelectionModel model(session, 16, source);
        EXPECT_EQ(markedChannels(model), c.marked);
        EXPECT_EQ(model.currentInputRow(), c.currentRow);
        // Holds for the case without a source too: an empty knob belongs to the input segment.
        EXPECT_EQ(ChannelSelectionModel::segmentFor(source), Segment::inputChannels);
    }
}

// Channel 3 and the submix hashed to 3 have equal identifiers, so only the kind of source tells
// them apart. The test plays each in turn and looks for a false mark on the other.
TEST(ChannelSelectionModel, ChannelAndSubmixSharingAnIdentifierAreNeverTakenForOneAnother)
{
    const Submix hashed3 = submixHashed(3);
    // Without this equality the rest would prove nothing, so the test stops here if it does not
    // hold.
    ASSERT_EQ(hashed3.slotID(), 3);
    const Session session = sessionWith(channels(16), {hashed3, submixHashed(900)});

    const ChannelSelectionModel playingChannel(session, 16, MapsToKnob(channelNumbered(3)));
    EXPECT_EQ(markedChannels(playingChannel), (std::vector<std::int64_t>{3}));
    for (const SubmixSourceRow& row : playingChannel.submixRows())
        EXPECT_FALSE(row.isCurrentSource);
    // Looks the row up instead of assuming an order for the two submixes; 1 - submixRow is then
    // the other one.
    const int submixRow = playingChannel.submixRows()[0].submix.slotID() == 3 ? 0 : 1;
    // Tapping the submix replaces the channel instead of clearing the knob.
    const std::optional<MapsToKnob> chosen = playingChannel.sourceAfterSelecting(Segment::submixes, submixRow);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->contentType(), MapsToKnobContentType::submix);

    const ChannelSelectionModel playingSubmix(session, 16, MapsToKnob(hashed3));
    EXPECT_TRUE(markedChannels(playingSubmix).empty());
    EXPECT_EQ(playingSubmix.currentInputRow(), std::nullopt);
    EXPECT_TRUE(playingSubmix.submixRows()[static_cast<size_t>(submixRow)].isCurrentSource);
    EXPECT_FALSE(playingSubmix.submixRows()[static_cast<size_t>(1 - submixRow)].isCurrentSource);
    EXPECT_EQ(ChannelSelectionModel::segmentFor(MapsToKnob(hashed3)), Segment::submixes);
    // No pair is merged in this session, so row 3 is channel 3.
    const std::optional<MapsToKnob> channel3 = playingSubmix.sourceAfterSelecting(Segment::inputChannels, 3);
    ASSERT_TRUE(channel3);
    EXPECT_EQ(channel3->contentType(), MapsToKnobContentType::input);

    // An expanded channel is no expanded submix.
    const ChannelSelectionModel expandedChannel(session, 16, std::nullopt, MapsToKnob(channelNumbered(3)));
    EXPECT_EQ(expandedChannel.heightOfRow(Segment::submixes, submixRow), ChannelSelectionModel::rowHeight);
}

// The result is the knob's whole next source, and nullopt means that the knob is cleared. A row
// that does not exist must therefore give back the present source, not nullopt. Sixteen channels
// with one merged pair make rows 0 to 14, so row 15 is the first one past the end.
TEST(ChannelSelectionModel, SelectingTogglesTheRowsOwnSource)
{
    const Session session = sessionWith(channels(16, {4, 5}), {submixHashed(77)});
    const ChannelSelectionModel model(session, 16, MapsToKnob(channelNumbered(2)));

    EXPECT_EQ(model.sourceAfterSelecting(Segment::inputChannels, 2), std::nullopt);   // the current row clears
    EXPECT_EQ(model.sourceAfterSelecting(Segment::inputChannels, 0), MapsToKnob(channelNumbered(0)));
    EXPECT_EQ(model.sourceAfterSelecting(Segment::submixes, 0), MapsToKnob(submixHashed(77)));
    // Rows the list does not hold change nothing.
    EXPECT_EQ(model.sourceAfterSelecting(Segment::inputChannels, 15), MapsToKnob(channelNumbered(2)));
    EXPECT_EQ(model.sourceAfterSelecting(Segment::submixes, -1), MapsToKnob(channelNumbered(2)));

    // The marked row of a pair whose second channel plays makes its first channel the source.
    const ChannelSelectionModel playingSecond(session, 16, MapsToKnob(channelNumbered(5)));
    EXPECT_EQ(playingSecond.sourceAfterSelecting(Segment::inputChannels, 4), MapsToKnob(channelNumbered(4)));

    const ChannelSelectionModel nothing(session, 16, std::nullopt);
    EXPECT_EQ(nothing.sourceAfterSelecting(Segment::submixes, 0), MapsToKnob(submixHashed(77)));
    // Without a segment there are no rows, even though the session has channels and a submix.
    EXPECT_EQ(nothing.rowCount(std::nullopt), 0);
}

// A submix without a build time sorts before those that have one, so the order is none, 100, 200,
// 300 and March 5. The text names mixer and day only when both are known: "no time" has a mixer
// but no time, onlyTime the reverse, and both read "Created on a Mixer". A mixer the session no
// longer holds is named by its hexadecimal id.
TEST(ChannelSelectionModel, SubmixRowsOldestFirstWithWhereAndWhenTheyWereBuilt)
{
    const QTimeZone utc = QTimeZone::utc();
    // Noon in UTC; the model below is given UTC and an English locale as well, so the expected
    // dates do not depend on the machine's settings.
    const double march5 = QDateTime(QDate(2024, 3, 5), QTime(12, 0), utc).toSecsSinceEpoch();

    Submix built300 = submixHashed(300);
    built300.timeBuilt = 300;
    built300.name = QStringLiteral("late");
    Submix builtNever = submixHashed(301);
    builtNever.name = QStringLiteral("no time");
    builtNever.mixerBuiltOn = 0x01A2;
    Submix built100 = submixHashed(302);
    built100.timeBuilt = 100;
    built100.mixerBuiltOn = 0x00A5;   // no longer in the session
    Submix builtOnDrums = submixHashed(303);
    builtOnDrums.timeBuilt = march5;
    builtOnDrums.mixerBuiltOn = 0x01A2;
    // Two of sixteen slots are filled. The row's mixValues leave out the empty ones and keep slot
    // order, which gives {10, 200}.
    builtOnDrums.slotList = std::vector<std::optional<SubmixSlot>>(16);
    builtOnDrums.slotList[1] = SubmixSlot{channelNumbered(1), 10, 127, 255, false};
    builtOnDrums.slotList[7] = SubmixSlot{channelNumbered(7), 200, 127, 255, false};
    Submix onlyTime = submixHashed(304);
    onlyTime.timeBuilt = 200;

    const Mixer drums(QStringLiteral("Drums"), MixerType::KestrowMixer, 0x01A2);
    // The submixes go in out of order, so the order of the rows can only come from the model.
    const Session session = sessionWith(channels(16), {built300, builtOnDrums, builtNever, built100, onlyTime}, {drums});
    const ChannelSelectionModel model(session, 16, std::nullopt, MapsToKnob(built100), QLocale(QLocale::English), utc);

    ASSERT_EQ(model.rowCount(Segment::submixes), 5);
    const std::vector<SubmixSourceRow>& rows = model.submixRows();
    EXPECT_EQ(rows[0].submix.name, "no time");
    EXPECT_EQ(rows[0].infoText, "Created on a Mixer");
    EXPECT_EQ(rows[1].infoText, "Created using Mixer 0xA5 on Jan 1");
    EXPECT_EQ(rows[2].infoText, "Created on a Mixer");
    EXPECT_EQ(rows[3].submix.name, "late");
    EXPECT_EQ(rows[4].infoText, "Created using Drums on Mar 5");
    EXPECT_EQ(rows[4].mixValues, (std::vector<std::uint8_t>{10, 200}));
    EXPECT_EQ(rows[0].mixValues.size(), 1u);

    // Row 1 is built100, which the model was given as expanded, so it alone has the tall height.
    // The two checks after the loop show that input row 1 is not affected and that a row past the
    // end gets the plain height.
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(model.heightOfRow(Segment::submixes, row), row == 1 ? 132.0 : 44.0) << row;
    EXPECT_EQ(model.heightOfRow(Segment::inputChannels, 1), 44.0);
    EXPECT_EQ(model.heightOfRow(Segment::submixes, 9), 44.0);

    // A list of slots that are all empty yields no values, not sixteen zeros.
    Submix empty;
    empty.slotList = std::vector<std::optional<SubmixSlot>>(16);
    const ChannelSelectionModel emptyOnly(sessionWith(channels(2), {empty}), 2, std::nullopt);
    EXPECT_TRUE(emptyOnly.submixRows()[0].mixValues.empty());
}

// withKnobSource hands back a mixer in which one knob has the new source. The checks on knobs 8
// and 9 compare it with the mixer as it was, so a lost volume or a changed neighbour is noticed.
TEST(ChannelSelectionModel, ChosenSourceGoesOnOneKnobAndKeepsItsLevels)
{
    Mixer mixer(QStringLiteral("M"), MixerType::KestrowMixer, 7);
    mixer.mix.channels[8].volume = MixerChannel::Volume{0.25f};
    const Mixer before = mixer;

    const std::optional<Mixer> cleared = ChannelSelectionModel::withKnobSource(mixer, 8, std::nullopt);
    ASSERT_TRUE(cleared);
    EXPECT_FALSE(cleared->mix.channels[8].source);
    EXPECT_EQ(cleared->mix.channels[8].volume, before.mix.channels[8].volume);
    EXPECT_EQ(cleared->mix.channels[9], before.mix.channels[9]);

    const std::optional<Mixer> onSubmix = ChannelSelectionModel::withKnobSource(mixer, 0, MapsToKnob(submixHashed(5)));
    ASSERT_TRUE(onSubmix);
    EXPECT_EQ(onSubmix->mix.channels[0].source, MapsToKnob(submixHashed(5)));

    // Knobs run from 0 to 15, and these two lie just outside. No mixer at all means the knob was
    // refused, while a cleared knob still comes back inside a mixer.
    EXPECT_FALSE(ChannelSelectionModel::withKnobSource(mixer, 16, std::nullopt));
    EXPECT_FALSE(ChannelSelectionModel::withKnobSource(mixer, -1, std::nullopt));
}

} // namespace
} // namespace kestrow::test
