/*
 * Checks how a mixer's knob map is decoded, and how submixes the session does not know are read
 * back first. Packets go in through feed; decoded mixers and built submixes come out at the
 * delegate, and the requests sent in return at hardware. A map naming an unknown submix is held
 * back while that submix's channels and then its levels are requested. When the read-back
 * completes, fails or expires, the map is requested again, and the mixer is updated once that new
 * map arrives.
 */
#include "support/SubmixAnswers.h"

namespace kestrow {
namespace {

using test::HeldSlot;
using test::knobMap;
using test::levelsRequest;

constexpr std::uint16_t mixerID = 0x012C;
constexpr std::uint16_t otherMixerID = 0x0200;

// The selectors of the three requests the read-back of a submix makes.
std::uint8_t channelsOf(int knob) { return static_cast<std::uint8_t>(knob + 0x01); }
// For knob 3 the two selectors are 0x04 and 0x14. The ranges 0x01-0x10 and 0x11-0x20 adjoin, so
// knobs must stay within 0 to 15.
std::uint8_t levelsOf(int knob) { return static_cast<std::uint8_t>(knob + 0x11); }
constexpr std::uint8_t knobMapSelector = 0xFF;

// Twice each, as the read-back queues them.
std::vector<Packet> twice(std::initializer_list<Packet> packets)
{
    std::vector<Packet> result;
    for (const Packet& packet : packets)
        result.insert(result.end(), {packet, packet});
    return result;
}

class ChannelMapDecoder : public test::ReceiveTest {
protected:
    ChannelMapDecoder() : ReceiveTest(onTheTestsClock())
    {
        addMixer(test::knownMixer(mixerID));
        // The session is copied, changed and set back, so the filter starts out knowing the stored
        // submix but not the missing one.
        Session session = source.session();
        session.submixes.push_back(stored);
        source.setSession(std::move(session));
    }
    std::optional<MapsToKnob> sourceOf(const Mixer& mixer, int knob) const
    {
        return mixer.mix.channels[static_cast<std::size_t>(knob)].source;
    }
    static std::int64_t channelOf(const std::optional<MapsToKnob>& source)
    {
        // An empty source and a submix both give -1, so comparing with a channel number fails
        // cleanly instead of reading an empty optional.
        return source && source->inputChannel() ? source->slotID() : -1;
    }
    NetworkFilter::Settings onTheTestsClock()
    {
        NetworkFilter::Settings settings;
        // Captures the fixture and reads now at each call, so a test moves the filter's time just
        // by adding to now.
        settings.clock = [this] { return now; };
        return settings;
    }

    std::chrono::steady_clock::time_point now{};

    const Submix stored = test::heldSubmix({{1, 10, 20, 30}, {2, 40, 50, 60}});
    // Must stay above missing, whose hash is computed from these slots: members are initialised in
    // the order they are declared.
    const std::vector<HeldSlot> missingSlots{{3, 200, 10, 255}, {5, 100, 20, 128}};
    const std::uint16_t missing = test::heldSubmix(missingSlots).hashValue();
    // Knob 0 on channel 5, knobs 1 and 2 on nothing, knob 3 on a submix, the rest on channel 0.
    const std::vector<std::uint8_t> example{0x05, 0xFF, 0x80, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
};

TEST_F(ChannelMapDecoder, AMapWhoseSubmixesAreAllKnownGoesThrough)
{
    // Knob 5's slot byte is 0, an ordinary channel, so the unknown hash given for it starts no
    // read-back.
    feed(knobMap(mixerID, example, {{3, stored.hashValue()}, {5, missing}})); // knob 5's hash is no submix's
    const auto mixers = delegate.mixers();
    ASSERT_EQ(mixers.size(), 1u);
    const Mixer& mixer = mixers.front();
    EXPECT_EQ(channelOf(sourceOf(mixer, 0)), 5);
    EXPECT_FALSE(sourceOf(mixer, 1).has_value());
    EXPECT_FALSE(sourceOf(mixer, 2).has_value());
    ASSERT_TRUE(sourceOf(mixer, 3) && sourceOf(mixer, 3)->submix());
    EXPECT_EQ(sourceOf(mixer, 3)->slotID(), stored.hashValue());
    for (int knob = 4; knob < 16; ++knob)
        EXPECT_EQ(channelOf(sourceOf(mixer, knob)), 0);
    EXPECT_EQ(mixer.name, "Drums");
    EXPECT_EQ(mixer.lastResponseTime, 1000.0); // a knob map is not a sign of life
    EXPECT_TRUE(hardware.packets().empty());
}

// One submix at a time: the map asked for when it is read starts the next.
TEST_F(ChannelMapDecoder, UnknownSubmixesHoldTheMapBackAndAreReadFromTheMixer)
{
    // Two unknown submixes in one map, yet the request expected is for knob 3 alone.
    const std::uint16_t another = test::heldSubmix({{9, 1, 2, 3}}).hashValue();
    auto slotBytes = example;
    slotBytes[7] = 0xFE;
    feed(knobMap(mixerID, slotBytes, {{3, missing}, {7, another}}));
    EXPECT_TRUE(delegate.mixers().empty());
    EXPECT_EQ(hardware.packets(), twice({levelsRequest(mixerID, channelsOf(3))}));
}

// Walks the chain in the order it needs: the map triggers the channels request, the channels
// answer the levels request, and the levels answer completes the submix and asks for the map
// again, two copies each time. The hash passed with the levels comes back as the one being
// replaced, and knob index 3 gives the name "Submix 04".
TEST_F(ChannelMapDecoder, TheWholeReadBackEndsInTheMixersMap)
{
    const auto map = knobMap(mixerID, example, {{3, missing}});
    feed(map);
    feed(test::channelsAnswer(mixerID, 3, missingSlots));
    feed(test::levelsAnswer(mixerID, 3, missingSlots, stored.hashValue()));

    const auto built = delegate.submixes();
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(built.front().submix.hashValue(), missing);
    EXPECT_EQ(built.front().submix.name, "Submix 04");
    EXPECT_EQ(built.front().replacing, std::optional<std::uint16_t>(stored.hashValue()));
    EXPECT_EQ(hardware.packets(), twice({levelsRequest(mixerID, channelsOf(3)), levelsRequest(mixerID, levelsOf(3)),
                                       levelsRequest(mixerID, knobMapSelector)}));
    EXPECT_TRUE(delegate.mixers().empty());

    feed(map); // the mixer's answer to the last request
    const auto mixers = delegate.mixers();
    ASSERT_EQ(mixers.size(), 1u);
    EXPECT_EQ(sourceOf(mixers.front(), 3)->slotID(), missing);
    EXPECT_EQ(channelOf(sourceOf(mixers.front(), 0)), 5);
}

// Hashes 0x0000 and 0xFFFF start no read-back. The knob keeps the source it had, and the map is
// not held up for it.
TEST_F(ChannelMapDecoder, AnUnreadableSubmixKeepsItsStoredSourceAndTheRestGoesThrough)
{
    const std::optional<MapsToKnob> before = test::knownMixer(mixerID).mix.channels[3].source;
    for (const std::uint16_t unreadable : {std::uint16_t{0x0000}, std::uint16_t{0xFFFF}}) {
        delegate.clear();
        feed(knobMap(mixerID, example, {{3, unreadable}}));
        const auto mixers = delegate.mixers();
        ASSERT_EQ(mixers.size(), 1u);
        EXPECT_EQ(sourceOf(mixers.front(), 3), before);
        EXPECT_EQ(channelOf(sourceOf(mixers.front(), 0)), 5);
    }
    EXPECT_TRUE(hardware.packets().empty());
}

TEST_F(ChannelMapDecoder, AReadBackGivenUpOnLetsTheMapThrough)
{
    const auto map = knobMap(mixerID, example, {{3, missing}});
    feed(map);
    // Levels without channels cannot complete the submix. After this many such answers the builder
    // gives up and asks for the map, which then passes with the stored source on knob 3.
    for (int i = 0; i < SubmixBuilder::maximumChannelAssignmentRequests; ++i)
        feed(test::levelsAnswer(mixerID, 3, missingSlots)); // never completes: no channels were read
    EXPECT_EQ(hardware.packets().back(), levelsRequest(mixerID, knobMapSelector));

    feed(map);
    const auto mixers = delegate.mixers();
    ASSERT_EQ(mixers.size(), 1u);
    EXPECT_EQ(channelOf(sourceOf(mixers.front(), 0)), 5);
    EXPECT_EQ(sourceOf(mixers.front(), 3), test::knownMixer(mixerID).mix.channels[3].source);
}

// A read-back nobody answers holds the map back only until it expires: the
// map asked for then goes through with the stored source on that knob, and
// the submix is asked for again after a back-off. The deadlines pass on the
// clock: on a silent link no datagram has to arrive for either request.
TEST_F(ChannelMapDecoder, ASilentReadBackLetsTheMapThroughAndIsTriedAgainLater)
{
    const auto map = knobMap(mixerID, example, {{3, missing}});
    feed(map);
    EXPECT_TRUE(delegate.mixers().empty());
    hardware.clear();

    // Moving the clock by exactly the expiry is enough for the deadline to count as passed.
    now += SubmixBuilder::defaultExpiry;
    filter.checkDeadlines();
    EXPECT_EQ(hardware.packets(), twice({levelsRequest(mixerID, knobMapSelector)}));
    feed(map);
    const auto mixers = delegate.mixers();
    ASSERT_EQ(mixers.size(), 1u);
    EXPECT_EQ(channelOf(sourceOf(mixers.front(), 0)), 5);
    EXPECT_EQ(sourceOf(mixers.front(), 3), test::knownMixer(mixerID).mix.channels[3].source);

    hardware.clear();
    // A second expiry ends the back-off. The map is asked for once more, and this time its arrival
    // starts a new read-back of knob 3.
    now += SubmixBuilder::defaultExpiry;
    filter.checkDeadlines();
    EXPECT_EQ(hardware.packets(), twice({levelsRequest(mixerID, knobMapSelector)}));
    feed(map);
    EXPECT_EQ(hardware.packets().back(), levelsRequest(mixerID, channelsOf(3)));
}

// Two mixers name the same missing submix but one answers for it. Both maps were held back, so
// completing the submix must request both.
TEST_F(ChannelMapDecoder, EveryMixerWaitingOnASubmixIsAskedAgain)
{
    addMixer(test::knownMixer(otherMixerID));
    feed(knobMap(mixerID, example, {{3, missing}}));
    feed(knobMap(otherMixerID, example, {{3, missing}}));
    feed(test::channelsAnswer(mixerID, 3, missingSlots));
    feed(test::levelsAnswer(mixerID, 3, missingSlots));
    // A local copy, so that both iterators below belong to the same vector.
    const std::vector<Packet> sent = hardware.packets();
    const std::vector<Packet> lastFour(sent.end() - 4, sent.end());
    EXPECT_EQ(lastFour,
              twice({levelsRequest(mixerID, knobMapSelector), levelsRequest(otherMixerID, knobMapSelector)}));
}

TEST_F(ChannelMapDecoder, HashBytesCountOnlyUnderASubmixSlot)
{
    auto slotBytes = example;
    // Knob 3 now names channel 7 instead of a submix, which makes its hash bytes meaningless.
    slotBytes[3] = 0x07;
    feed(knobMap(mixerID, slotBytes, {{3, missing}, {4, missing}}));
    const auto mixers = delegate.mixers();
    ASSERT_EQ(mixers.size(), 1u);
    EXPECT_EQ(channelOf(sourceOf(mixers.front(), 3)), 7);
    EXPECT_TRUE(hardware.packets().empty());
}

// At 48 bytes the packet ends before the hashes of knobs 14 and 15. Their slots say submix but
// there is no hash to look up, so knob 15 keeps its stored source and the other knobs are still
// updated.
TEST_F(ChannelMapDecoder, AShortMapNeverReachesTheLastTwoHashes)
{
    std::vector<std::uint8_t> slotBytes(16, 0x02);
    slotBytes[14] = slotBytes[15] = 0xFE;
    feed(knobMap(mixerID, slotBytes, {{14, missing}, {15, missing}}, 48));
    const auto mixers = delegate.mixers();
    ASSERT_EQ(mixers.size(), 1u);
    EXPECT_EQ(sourceOf(mixers.front(), 15), test::knownMixer(mixerID).mix.channels[15].source);
    EXPECT_EQ(channelOf(sourceOf(mixers.front(), 13)), 2);
    EXPECT_TRUE(hardware.packets().empty());
}

TEST_F(ChannelMapDecoder, SubmixAnswersGoToTheBuilderAndOtherSlotsNowhere)
{
    // The example has nothing on knob 2; the 0xFE turns it into a submix slot, so that its hash
    // counts and a read-back starts.
    feed(knobMap(mixerID, example, {{2, missing}}).payload(3, {0xFE}));
    hardware.clear();
    feed(test::channelsAnswer(mixerID, 2, missingSlots)); // associated slot 3: the submix on knob 2
    EXPECT_EQ(hardware.packets(), twice({levelsRequest(mixerID, levelsOf(2))}));

    hardware.clear();
    // Associated slots are the knob plus one, so 1 to 16 are valid and 0x11 is the first beyond
    // them.
    feed(test::channelsAnswer(mixerID, 16, missingSlots)); // associated slot 0x11
    feed(test::channelsAnswer(0x0999, 2, missingSlots));   // a mixer we do not know
    EXPECT_TRUE(hardware.packets().empty());
    EXPECT_TRUE(delegate.mixers().empty());
}

TEST_F(ChannelMapDecoder, SubmixLevelsAreForwardedWhetherOrNotTheMixerIsKnown)
{
    feed(knobMap(mixerID, example, {{3, missing}}));
    Session session = source.session();
    session.mixers.clear();
    source.setSession(session);
    // Still two packets afterwards, the first channels request. The levels that follow find a
    // builder without channels, which asks for the channels again, making four.
    feed(test::channelsAnswer(mixerID, 3, missingSlots)); // dropped: the mixer is gone
    EXPECT_EQ(hardware.packets().size(), 2u);
    feed(test::levelsAnswer(mixerID, 3, missingSlots)); // reaches the builder all the same
    EXPECT_EQ(hardware.packets(), twice({levelsRequest(mixerID, channelsOf(3)), levelsRequest(mixerID, channelsOf(3))}));
}

} // namespace
} // namespace kestrow
