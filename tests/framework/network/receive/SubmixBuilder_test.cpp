/*
 * Drives a SubmixBuilder through the read-back of unknown submixes and checks the requests it
 * sends. insertUnfinished starts a read-back for a hash named by a mixer's knob; a channels answer
 * leads to a levels request, and once the gathered slots hash to the wanted value the delegate
 * gets the submix and the mixer's knob map is requested again. The fixture records requests and
 * reports in vectors and owns the clock, so deadlines, back-offs and budgets move when a test
 * advances it, and checkDeadlines must be called for lapsed ones to take effect.
 */
#include "support/SubmixAnswers.h"

#include "support/LogCapture.h"

namespace kestrow {
namespace {

using namespace std::chrono_literals;
using test::HeldSlot;

constexpr std::uint16_t mixerA = 0x0101;
constexpr std::uint16_t mixerB = 0x0202;

struct Request {
    LevelsRequestType type;
    std::uint16_t mixerID;
    friend bool operator==(const Request&, const Request&) = default;
};

// Keeps a copy of each finished submix, because the delegate call passes it by reference and the
// tests look at it after the call has returned.
class Finished final : public SubmixBuilderDelegate {
public:
    struct Report {
        Submix submix;
        std::uint16_t mixerID;
        int knob;
        std::optional<std::uint16_t> replacing;
    };
    void finishedBuilding(const Submix& submix, std::uint16_t mixerID, int knob,
                          std::optional<std::uint16_t> replacing) override
    {
        reports.push_back({submix, mixerID, knob, replacing});
    }
    std::vector<Report> reports;
};

std::vector<std::uint8_t> payloadOf(const test::DatagramBytes& datagram)
{
    const QByteArray bytes = datagram.toByteArray();
    // Skips the three header bytes, the two of the device ID and the one of the type; the builder
    // takes the ID as a separate argument.
    return std::vector<std::uint8_t>(bytes.begin() + 3, bytes.end());
}

Request channelsRequest(int knob, std::uint16_t id) { return {LevelsRequestType::submixChannelAssignments(knob), id}; }
Request levelsRequest(int knob, std::uint16_t id) { return {LevelsRequestType::submixChannelLevels(knob), id}; }
Request mapRequest(std::uint16_t id) { return {LevelsRequestType::mixChannelAssignments(), id}; }

class SubmixBuilderTest : public ::testing::Test {
protected:
    SubmixBuilderTest()
    {
        builder.setDelegate(&finished);
    }

    void channels(std::uint16_t id, int knob, const std::vector<HeldSlot>& held)
    {
        builder.receiveSubmixChannels(payloadOf(test::channelsAnswer(id, knob, held)), id, source.session());
    }
    void levels(std::uint16_t id, int knob, const std::vector<HeldSlot>& held,
                std::optional<std::uint16_t> replacing = std::nullopt)
    {
        builder.receiveSubmixLevels(payloadOf(test::levelsAnswer(id, knob, held, replacing)), id);
    }

    test::InMemorySessionSource source;
    // Stands still unless a test moves it, so calls without a step in between happen at the same
    // instant.
    std::chrono::steady_clock::time_point now{};
    std::vector<Request> requests;
    Finished finished;
    // Declared after the vector, clock and delegate it reaches through its callbacks and pointer,
    // so it is built after them and destroyed before them. The 5s is how long a read-back may stay
    // silent; the first back-off is as long.
    SubmixBuilder builder{[this](LevelsRequestType type, std::uint16_t id) { requests.push_back({type, id}); }, 5s,
                          [this] { return now; }};

    // The first number of a slot is its channel and the last its width. This member must stay
    // above hash, which is computed from it during initialization.
    const std::vector<HeldSlot> held{{3, 200, 10, 255}, {5, 100, 20, 128}};
    const std::uint16_t hash = test::heldSubmix(held).hashValue();
};

TEST_F(SubmixBuilderTest, ReadsChannelsThenLevelsAndAsksForTheKnobMapAgain)
{
    EXPECT_TRUE(builder.insertUnfinished(hash, mixerA, 4));
    EXPECT_EQ(requests, std::vector<Request>{channelsRequest(4, mixerA)});

    channels(mixerA, 4, held);
    EXPECT_EQ(requests.back(), levelsRequest(4, mixerA));
    EXPECT_TRUE(finished.reports.empty());

    // The replacing hash plays no part in matching the submix; it is handed through to the report.
    levels(mixerA, 4, held, 0x1234);
    ASSERT_EQ(finished.reports.size(), 1u);
    const Finished::Report& report = finished.reports.front();
    EXPECT_EQ(report.submix.hashValue(), hash);
    // Knobs count from 0 and names from 1, so knob 4 gives 05.
    EXPECT_EQ(report.submix.name, "Submix 05");
    EXPECT_EQ(report.mixerID, mixerA);
    EXPECT_EQ(report.knob, 4);
    EXPECT_EQ(report.replacing, std::optional<std::uint16_t>(0x1234));
    ASSERT_TRUE(report.submix.slotList[0].has_value());
    EXPECT_EQ(report.submix.slotList[0]->channel.channelNumber, 3);
    EXPECT_EQ(report.submix.slotList[1]->width, 128);
    EXPECT_FALSE(report.submix.slotList[2].has_value());
    EXPECT_EQ(requests.back(), mapRequest(mixerA));
    EXPECT_EQ(builder.unfinishedCount(), 0u);
}

TEST_F(SubmixBuilderTest, ChannelAnswersFillSlotsAndKeepTheLevelsOfFilledOnes)
{
    // Slot 1 plays at the levels a fresh slot starts with.
    const std::uint16_t target = test::heldSubmix({{3, 200, 10, 255}, {5, 0, 0x7F, 0xFF}}).hashValue();
    builder.insertUnfinished(target, mixerA, 4);

    channels(mixerA, 4, {{3, 0, 0, 0}, {0xFF, 0, 0, 0}, {200, 0, 0, 0}}); // one channel, two empty slots
    // Slot 0 takes 200, 10 and 255, but without slot 1 the hash misses the target, so the channels
    // are requested a second time.
    levels(mixerA, 4, {{3, 200, 10, 255}, {5, 9, 9, 9}});                 // slot 1 is empty: its levels drop
    EXPECT_TRUE(finished.reports.empty());
    // Slot 0 keeps its levels and slot 1 starts at 0, 0x7F and 0xFF, which is the target. The
    // submix therefore finishes on a channels answer, with no second levels request.
    channels(mixerA, 4, {{3, 0, 0, 0}, {5, 0, 0, 0}});
    ASSERT_EQ(finished.reports.size(), 1u);
    EXPECT_EQ(finished.reports.front().submix.hashValue(), target);
    EXPECT_EQ(requests, (std::vector<Request>{channelsRequest(4, mixerA), levelsRequest(4, mixerA),
                                              channelsRequest(4, mixerA), mapRequest(mixerA)}));
}

TEST_F(SubmixBuilderTest, HashesItCannotReadAreRefused)
{
    EXPECT_FALSE(builder.insertUnfinished(0x0000, mixerA, 0));
    EXPECT_FALSE(builder.insertUnfinished(0xFFFF, mixerA, 0));
    // The hash is readable here; the knob is what is refused, as knobs run from 0 to 15.
    EXPECT_FALSE(builder.insertUnfinished(hash, mixerA, 16));
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(builder.unfinishedCount(), 0u);
}

TEST_F(SubmixBuilderTest, OneReadBackPerHashWhoeverAsks)
{
    EXPECT_TRUE(builder.insertUnfinished(hash, mixerA, 4));
    EXPECT_TRUE(builder.insertUnfinished(hash, mixerA, 4));
    // Accepted without a request of its own: the hash is already being read from mixer A.
    EXPECT_TRUE(builder.insertUnfinished(hash, mixerB, 7));
    EXPECT_EQ(builder.unfinishedCount(), 1u);
    EXPECT_EQ(requests, std::vector<Request>{channelsRequest(4, mixerA)});

    // Mixer B's knob 7 waited on mixer A's read-back: both hear of the result.
    channels(mixerA, 4, held);
    levels(mixerA, 4, held);
    ASSERT_EQ(finished.reports.size(), 1u);
    EXPECT_EQ(std::vector<Request>(requests.end() - 2, requests.end()),
              (std::vector<Request>{mapRequest(mixerA), mapRequest(mixerB)}));
}

TEST_F(SubmixBuilderTest, AKnobThatChangesSubmixDropsItsOlderReadBack)
{
    builder.insertUnfinished(hash, mixerA, 4);
    builder.insertUnfinished(0x0BAD, mixerB, 1);
    requests.clear();
    // Knob 4 of mixer A now names the hash mixer B is being read for.
    EXPECT_TRUE(builder.insertUnfinished(0x0BAD, mixerA, 4));
    // The read-back left is mixer B's; the one for the knob's former hash is gone.
    EXPECT_EQ(builder.unfinishedCount(), 1u);
    EXPECT_TRUE(requests.empty());
    channels(mixerA, 4, held); // no read-back of its own any more
    EXPECT_TRUE(requests.empty());
}

TEST_F(SubmixBuilderTest, AKnobThatChangesToASubmixNobodyReadsStartsItsReadBack)
{
    builder.insertUnfinished(hash, mixerA, 4);
    requests.clear();
    EXPECT_TRUE(builder.insertUnfinished(0x0BAD, mixerA, 4));
    EXPECT_EQ(builder.unfinishedCount(), 1u);
    EXPECT_EQ(requests, std::vector<Request>{channelsRequest(4, mixerA)});
    // An answer names its mixer and knob but no hash, so the late one is credited to the new
    // read-back. Its slots do not hash to 0x0BAD, and the builder simply goes on to the levels.
    channels(mixerA, 4, held); // the older read-back's answer: 0x0BAD is still unfinished
    EXPECT_EQ(requests.back(), levelsRequest(4, mixerA));
}

TEST_F(SubmixBuilderTest, LevelsBeforeChannelsAskForTheChannelsAgain)
{
    builder.insertUnfinished(hash, mixerA, 4);
    // No slot is filled yet, so these levels have nowhere to go and the builder returns to the
    // first step.
    levels(mixerA, 4, held);
    EXPECT_EQ(requests, (std::vector<Request>{channelsRequest(4, mixerA), channelsRequest(4, mixerA)}));
    EXPECT_TRUE(finished.reports.empty());
}

TEST_F(SubmixBuilderTest, GivesUpAfterTenFruitlessLevelsAnswersAndAsksForTheMapOnce)
{
    builder.insertUnfinished(hash, mixerA, 4);
    for (int i = 0; i < 9; ++i)
        levels(mixerA, 4, held);
    // One request from the start plus one for each of the nine levels answers.
    EXPECT_EQ(requests.size(), 10u);
    EXPECT_EQ(requests.back(), channelsRequest(4, mixerA));

    levels(mixerA, 4, held); // the tenth
    EXPECT_EQ(builder.unfinishedCount(), 0u);
    EXPECT_EQ(requests.back(), mapRequest(mixerA));
    // From here on, answers for the abandoned read-back must cause no traffic, or a mixer that
    // keeps answering would keep the exchange alive.
    const std::size_t sent = requests.size();
    channels(mixerA, 4, held);
    levels(mixerA, 4, held);
    EXPECT_EQ(requests.size(), sent);

    // For a while the knob's hash counts as unreadable; then it is tried afresh.
    EXPECT_FALSE(builder.insertUnfinished(hash, mixerA, 4));
    now += 5s;
    EXPECT_TRUE(builder.insertUnfinished(hash, mixerA, 4));
    EXPECT_EQ(requests.back(), channelsRequest(4, mixerA));
}

// A silent read-back is given up: the knob keeps its stored source (the maps
// asked for at once now go through), and the mixer is asked again after a
// back-off that doubles while the submix stays silent.
TEST_F(SubmixBuilderTest, ASilentReadBackLetsTheMapsThroughAndIsTriedAgainLater)
{
    builder.insertUnfinished(hash, mixerA, 4);
    now += 4s;
    channels(mixerA, 4, {{3, 0, 0, 0}}); // an answer keeps it alive
    now += 4s;
    // Joining at 8 s does not extend the deadline. The last answer came at 4 s, so the read-back
    // lapses at 9 s, which the next step reaches.
    EXPECT_TRUE(builder.insertUnfinished(hash, mixerB, 2));
    EXPECT_EQ(builder.unfinishedCount(), 1u);
    requests.clear();

    now += 1s;
    builder.checkDeadlines();
    EXPECT_EQ(builder.unfinishedCount(), 0u);
    // The mixer that merely waited on the read-back gets its map request as well.
    EXPECT_EQ(requests, (std::vector<Request>{mapRequest(mixerA), mapRequest(mixerB)}));
    EXPECT_FALSE(builder.insertUnfinished(hash, mixerA, 4)) << "the map must go through without it";
    requests.clear();

    // The wait runs from each give-up. The first was at 9 s, so the map is due at 14 s; the
    // read-back restarted there lapses at 19 s, and the doubled wait ends at 29 s.
    for (const auto backOff : {5s, 10s}) {
        now += backOff - 1ms;
        builder.checkDeadlines();
        EXPECT_TRUE(requests.empty()) << "asked again before the back-off of " << backOff.count() << " s";
        now += 1ms;
        builder.checkDeadlines();
        EXPECT_EQ(requests, std::vector<Request>{mapRequest(mixerA)});
        // The mixer's answer starts the read-back afresh, and it is silent again.
        EXPECT_TRUE(builder.insertUnfinished(hash, mixerA, 4));
        EXPECT_EQ(requests.back(), channelsRequest(4, mixerA));
        now += 5s;
        builder.checkDeadlines();
        EXPECT_EQ(requests.back(), mapRequest(mixerA));
        requests.clear();
    }
}

// However many unknown submixes the network names, a mixer is read one
// submix at a time, and only a few are started a second.
TEST_F(SubmixBuilderTest, ReadBacksAreBoundedPerMixerAndPerSecond)
{
    // The call returns true for knobs that have to wait too; knob 0's is the one read-back mixer A
    // starts.
    for (int knob = 0; knob < 16; ++knob)
        EXPECT_TRUE(builder.insertUnfinished(static_cast<std::uint16_t>(0x1000 + knob), mixerA, knob));
    EXPECT_TRUE(builder.insertUnfinished(0x2000, mixerB, 0));
    EXPECT_EQ(requests, (std::vector<Request>{channelsRequest(0, mixerA), channelsRequest(0, mixerB)}));
    EXPECT_EQ(builder.unfinishedCount(), 2u);

    // A knob that names a new submix at every map replaces its read-back, within the budget.
    requests.clear();
    for (std::uint16_t round = 1; round <= 10; ++round)
        EXPECT_TRUE(builder.insertUnfinished(static_cast<std::uint16_t>(0x3000 + round), mixerA, 0));
    // Knob 0's first start above already used one of this second's budget, and the clock has not
    // moved since.
    EXPECT_EQ(requests.size(), std::size_t(SubmixBuilder::maximumReadBacksPerMixerPerSecond - 1));
    requests.clear();
    // The budget's second began with the first start, so 999 ms is still inside it. At the full
    // second one map request goes out for the knobs held back.
    now += 999ms;
    builder.checkDeadlines();
    EXPECT_TRUE(requests.empty());
    now += 1ms;
    builder.checkDeadlines();
    EXPECT_EQ(requests, std::vector<Request>{mapRequest(mixerA)});
}

TEST_F(SubmixBuilderTest, NamesTheSubmixAfterItsKnob)
{
    // The pairs sit on both sides of the step from a padded digit to two digits, and at both ends
    // of the knob range.
    for (const auto& [knob, name] : {std::pair{0, "Submix 01"}, {8, "Submix 09"}, {9, "Submix 10"}, {15, "Submix 16"}}) {
        SCOPED_TRACE(name);
        finished.reports.clear();
        // Using the knob as the channel number gives every round a submix of its own. The clock
        // stands still, so the four starts share mixer A's budget for one second.
        const std::vector<HeldSlot> one{{static_cast<std::uint8_t>(knob), 9, 9, 9}};
        builder.insertUnfinished(test::heldSubmix(one).hashValue(), mixerA, knob);
        channels(mixerA, knob, one);
        levels(mixerA, knob, one);
        ASSERT_EQ(finished.reports.size(), 1u);
        EXPECT_EQ(finished.reports.front().submix.name, name);
    }
}

// However many mixers start read-backs, their starts cost one line a period,
// which counts the starts it stands for.
TEST_F(SubmixBuilderTest, StartsAreLoggedAtMostOnceAPeriodWithACount)
{
    test::LogCapture log("kestrow.submixbuilder");
    const auto starts = [&] {
        std::vector<QString> lines;
        for (const auto& entry : log.entries())
            if (entry.message.startsWith(QStringLiteral("Starting build process")))
                lines.push_back(entry.message);
        return lines;
    };
    // Every start has its own mixer and hash, so neither the shared read-back nor the limits per
    // mixer hold one back.
    for (std::uint16_t mixer = 1; mixer <= 200; ++mixer)
        EXPECT_TRUE(builder.insertUnfinished(static_cast<std::uint16_t>(0x4000 + mixer), mixer, 0));
    EXPECT_EQ(builder.unfinishedCount(), 200u);
    EXPECT_EQ(starts().size(), 1u);
    now += RefusalLog::defaultPeriod;
    // The first start was logged at once and the other 199 were only counted; this one opens a new
    // period and its line reports them.
    builder.insertUnfinished(0x5000, 0x0300, 0);
    ASSERT_EQ(starts().size(), 2u);
    EXPECT_TRUE(starts().back().endsWith(QStringLiteral("(and 199 more started since the last report)")))
        << starts().back().toStdString();
}

} // namespace
} // namespace kestrow
