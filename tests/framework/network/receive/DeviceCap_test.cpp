#include "support/ReceiveFixture.h"

#include "network/NetworkLog.h"
#include "support/LogCapture.h"
#include "support/SubmixAnswers.h"

#include <algorithm>

namespace kestrow {
namespace {

using namespace std::chrono_literals;
using test::DatagramBytes;

constexpr std::uint16_t knownID = 0x0101;
constexpr std::uint16_t hubID = 0x0A0A;
constexpr std::size_t cap = 3;
constexpr std::uint8_t infoType = 0x72;
constexpr std::size_t unconfirmedCap = 4;
constexpr std::size_t askedByID = 2;

// The request for a mixer's versions, addressed to `id`.
bool isVersionRequestTo(const Packet& packet, std::uint16_t id)
{
    return packet.size() > 4 && (packet[0] << 8 | packet[1]) == id && packet[2] == 0x68 && packet[3] == 0x2C
        && packet[4] == 0x2E;
}

// Levels answers are the only datagrams that add a mixer to the session.
struct Format {
    const char* name;
    std::uint8_t type;
    std::size_t length;
};
constexpr Format formats[] = {{"old", 0x71, 48}, {"new", 0x73, 65}};

class DeviceCap : public test::ReceiveTest {
protected:
    DeviceCap() : ReceiveTest(settings())
    {
        Session session = source.session();
        session.hubs.front().id = hubID;
        session.mixers.push_back(test::knownMixer(knownID));
        source.setSession(std::move(session));
    }
    NetworkFilter::Settings settings()
    {
        NetworkFilter::Settings settings;
        settings.maximumMixers = cap;
        settings.maximumUnconfirmedMixers = unconfirmedCap;
        settings.maximumMixersAskedByID = askedByID;
        settings.clock = [this] { return now; };
        return settings;
    }
    bool sessionHolds(std::uint16_t id) const { return source.session().mixer(id) != nullptr; }

    std::chrono::steady_clock::time_point now{};
};

TEST_F(DeviceCap, NoMixerForAnIdNoMixerHasAndNoneBeyondTheCap)
{
    for (const Format& format : formats) {
        SCOPED_TRACE(format.name);
        delegate.clear();
        hardware.clear();
        for (const std::uint16_t id : {std::uint16_t{0x0000}, std::uint16_t{0xFFFF}, hubID})
            feed(DatagramBytes(id, format.type, format.length));
        EXPECT_EQ(delegate.reportCount(), 0u);
        EXPECT_TRUE(hardware.packets().empty()) << "a refused id asked for something";
    }
    // Up to the cap new mixers join (each confirmed by its information answer);
    // past it only the ones the session holds are heard.
    for (std::uint16_t id = 0x0200; id < 0x0210; ++id) {
        feed(DatagramBytes(id, formats[id % 2].type, formats[id % 2].length));
        feed(DatagramBytes(id, infoType, 48));
    }
    EXPECT_EQ(source.session().mixers.size(), cap);
    EXPECT_TRUE(sessionHolds(0x0200) && sessionHolds(0x0201));
    delegate.clear();
    for (const Format& format : formats) {
        feed(DatagramBytes(knownID, format.type, format.length));
        feed(DatagramBytes(0x0201, format.type, format.length));
    }
    EXPECT_EQ(delegate.reportCount(), 4u);
    EXPECT_EQ(source.session().mixers.size(), cap);
}

// Forged ids never lock a real mixer out: only a mixer that answers what was
// sent to it counts toward the cap and may be stored; the unconfirmed ones
// give way, the one heard longest ago first, and are dropped when they never
// answer. However many forged ids arrive, only the first few are asked by
// their ids; the rest share the throttled request to every mixer.
TEST_F(DeviceCap, ForgedIdsNeverFillTheCapAndGiveWayToRealMixers)
{
    constexpr std::uint16_t firstForged = 0x4000;
    constexpr std::uint16_t forgedCount = 1100;
    constexpr std::uint16_t realA = 0x0300;
    constexpr std::uint16_t realB = 0x0301;
    for (std::uint16_t id = firstForged; id < firstForged + forgedCount; ++id)
        feed(DatagramBytes(id, formats[id % 2].type, formats[id % 2].length));
    EXPECT_LE(source.session().mixers.size(), 1 + unconfirmedCap);
    const auto packets = hardware.packets();
    for (const Packet& packet : packets)
        EXPECT_TRUE(isVersionRequestTo(packet, packet[0] << 8 | packet[1])) << "a forged id was asked for more";
    EXPECT_EQ(packets.size(), askedByID) << "forged ids asked one by one past the budget";

    // Real mixers join, answer and count; the forged ones heard longest ago made room.
    for (const std::uint16_t id : {realA, realB}) {
        feed(DatagramBytes(id, formats[0].type, formats[0].length));
        feed(DatagramBytes(id, infoType, 48));
        EXPECT_TRUE(sessionHolds(id));
    }
    EXPECT_FALSE(sessionHolds(firstForged));
    EXPECT_FALSE(delegate.dropped().empty());
    EXPECT_LE(source.session().mixers.size(), 3 + unconfirmedCap);

    // What may be stored: the confirmed mixers alone.
    Session stored = source.session();
    filter.unconfirmedMixers()->removeFrom(stored);
    std::vector<std::uint16_t> storedIDs;
    for (const Mixer& mixer : stored.mixers)
        storedIDs.push_back(mixer.id);
    std::sort(storedIDs.begin(), storedIDs.end());
    EXPECT_EQ(storedIDs, (std::vector<std::uint16_t>{knownID, realA, realB}));

    // The cap is full of confirmed mixers now: a newcomer waits outside.
    feed(DatagramBytes(0x0302, formats[0].type, formats[0].length));
    EXPECT_FALSE(sessionHolds(0x0302));

    // Forged ids that never answer are dropped after their time.
    now += NetworkFilter::Settings().unconfirmedMixerLifetime;
    filter.checkDeadlines();
    EXPECT_EQ(source.session().mixers.size(), 3u);
}

// A newly heard mixer is asked for its versions by its own id, for as long as
// it has not answered, and only by the copy that polls the rig: another copy
// hears the answers to the poller's requests. A record a peer shared, versions
// and all, makes the mixer confirmed without an answer of its own.
TEST_F(DeviceCap, OnlyTheCopyThatPollsAsksANewMixerToConfirmItself)
{
    constexpr std::uint16_t newID = 0x0300;
    for (const bool polls : {true, false}) {
        SCOPED_TRACE(polls ? "polls" : "does not poll");
        filter.setPollsHardware(polls);
        hardware.clear();
        for (const Format& format : formats)
            feed(DatagramBytes(newID, format.type, format.length));
        const auto packets = hardware.packets();
        EXPECT_EQ(std::count_if(packets.begin(), packets.end(),
                                [](const Packet& packet) { return isVersionRequestTo(packet, newID); }),
                  polls ? 2 : 0);
        EXPECT_TRUE(filter.unconfirmedMixers()->contains(newID));
    }

    // A peer's record arrives; the mixer is heard again and stays past its time.
    Session session = source.session();
    for (Mixer& mixer : session.mixers) {
        if (mixer.id == newID)
            mixer.firmware = Firmware{5, 24};
    }
    source.setSession(std::move(session));
    feed(DatagramBytes(newID, formats[1].type, formats[1].length));
    EXPECT_FALSE(filter.unconfirmedMixers()->contains(newID));
    now += NetworkFilter::Settings().unconfirmedMixerLifetime;
    filter.checkDeadlines();
    EXPECT_TRUE(sessionHolds(newID));
    EXPECT_TRUE(delegate.dropped().empty());
}

// A knob map from an id that has not answered starts no read-back: forged
// ids naming unknown submixes would otherwise fill the follow-up lane ahead of
// the real mixers' requests. A real mixer's map held back so is asked for again
// once the mixer answers, and then read back.
TEST_F(DeviceCap, KnobMapsOfUnconfirmedMixersStartNoReadBack)
{
    const std::vector<std::uint8_t> allSubmixes(16, 0xFE);
    const auto unknownSubmixes = [](std::uint16_t first) {
        std::vector<std::pair<int, std::uint16_t>> hashes;
        for (int knob = 0; knob < 16; ++knob)
            hashes.emplace_back(knob, static_cast<std::uint16_t>(first + knob));
        return hashes;
    };
    const auto requestsWithSelector = [&](std::uint16_t id, std::uint8_t selector) {
        const auto packets = hardware.packets();
        return std::count_if(packets.begin(), packets.end(), [&](const Packet& packet) {
            return (packet[0] << 8 | packet[1]) == id && packet[2] == 0x70 && packet.back() == selector;
        });
    };
    constexpr std::uint8_t knobMapSelector = 0xFF;
    constexpr std::uint8_t firstKnobChannelsSelector = 0x01;

    for (std::uint16_t id = 0x4000; id < 0x4000 + 100; ++id) {
        feed(DatagramBytes(id, formats[1].type, formats[1].length));
        feed(test::knobMap(id, allSubmixes, unknownSubmixes(static_cast<std::uint16_t>(0x1000 + 16 * (id - 0x4000)))));
    }
    for (const Packet& packet : hardware.packets())
        EXPECT_TRUE(isVersionRequestTo(packet, packet[0] << 8 | packet[1])) << "an unconfirmed mixer was read back";

    constexpr std::uint16_t realID = 0x0300;
    feed(DatagramBytes(realID, formats[1].type, formats[1].length));
    feed(test::knobMap(realID, allSubmixes, unknownSubmixes(0x8000)));
    EXPECT_EQ(requestsWithSelector(realID, knobMapSelector), 0);
    feed(DatagramBytes(realID, infoType, 48));
    EXPECT_GT(requestsWithSelector(realID, knobMapSelector), 0);
    EXPECT_EQ(requestsWithSelector(realID, firstKnobChannelsSelector), 0);
    feed(test::knobMap(realID, allSubmixes, unknownSubmixes(0x8000)));
    EXPECT_GT(requestsWithSelector(realID, firstKnobChannelsSelector), 0);
}

TEST_F(DeviceCap, RefusalsAreLoggedAtMostOnceAPeriod)
{
    test::LogCapture log("com.Kestrow.Quenvar.network");
    const auto refusals = [&] {
        int lines = 0;
        for (const auto& entry : log.entries())
            lines += entry.type == QtWarningMsg && entry.message.startsWith(QStringLiteral("Refused"));
        return lines;
    };
    for (int i = 0; i < 100; ++i)
        feed(DatagramBytes(0xFFFF, 0x73, 65));
    EXPECT_EQ(refusals(), 1);
    now += RefusalLog::defaultPeriod;
    feed(DatagramBytes(0x0000, 0x73, 65));
    EXPECT_EQ(refusals(), 2);
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("and 99 more refused"))) << log.text().toStdString();
}

} // namespace
} // namespace kestrow
