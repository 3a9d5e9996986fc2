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
        settings.askedByIDKeptForNewMixers = 1;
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
    // Up to the cap new mixers join (each answering what it was asked);
    // past it only the ones the session holds are heard.
    for (std::uint16_t id = 0x0200; id < 0x0210; ++id) {
        feed(DatagramBytes(id, formats[id % 2].type, formats[id % 2].length));
        answerVersions(id);
        now += NetworkFilter::Settings().askBudgetPeriod;
    }
    EXPECT_EQ(source.session().mixers.size(), 1 + cap);
    EXPECT_TRUE(sessionHolds(0x0200) && sessionHolds(0x0201));
    delegate.clear();
    for (const Format& format : formats) {
        feed(DatagramBytes(knownID, format.type, format.length));
        feed(DatagramBytes(0x0201, format.type, format.length));
    }
    EXPECT_EQ(delegate.reportCount(), 4u);
    EXPECT_EQ(source.session().mixers.size(), 1 + cap);
}

// A mixer joins only by answering a request this copy sent to its id, once
// that request has left: an answer nobody asked for, one that overtakes its
// request, one to an id past the asking budget and a firmware answer outside
// an install confirm nothing, so forged levels-plus-answer pairs never fill
// the session.
TEST_F(DeviceCap, AnAnswerThisCopyDidNotAskForConfirmsNothing)
{
    constexpr std::uint8_t firmwareAnswerType = 0x76;
    constexpr std::uint16_t firstForged = 0x4000;
    for (std::uint16_t id = firstForged; id < firstForged + 1100; ++id) {
        feed(DatagramBytes(id, formats[id % 2].type, formats[id % 2].length));
        feed(DatagramBytes(id, infoType, 48));
        feed(DatagramBytes(id, firmwareAnswerType, 48));
    }
    feed(DatagramBytes(0x0300, infoType, 48)); // never heard
    EXPECT_EQ(delegate.reportCount(), 0u);
    EXPECT_EQ(source.session().mixers.size(), 1u);

    // The requests leave; of the ids held, only those asked may answer now.
    requestsLeave();
    const auto requests = hardware.packets();
    std::size_t asked = 0;
    for (std::uint16_t id = firstForged; id < firstForged + 1100; ++id) {
        asked += std::count_if(requests.begin(), requests.end(),
                               [&](const Packet& packet) { return isVersionRequestTo(packet, id); });
        feed(DatagramBytes(id, firmwareAnswerType, 48));
        feed(DatagramBytes(id, infoType, 48));
    }
    EXPECT_EQ(asked, askedByID);
    EXPECT_LE(source.session().mixers.size(), 1 + askedByID);
}

// Stored mixers that have not answered in this run do not count: a store
// filled by an earlier run leaves room for a real mixer.
TEST_F(DeviceCap, StoredMixersDoNotKeepANewOneOut)
{
    Session session = source.session();
    for (std::uint16_t id = 0x5000; id < 0x5000 + 2 * cap; ++id)
        session.mixers.push_back(test::knownMixer(id));
    source.setSession(std::move(session));
    constexpr std::uint16_t realID = 0x0300;
    feed(DatagramBytes(realID, formats[1].type, formats[1].length));
    answerVersions(realID);
    EXPECT_TRUE(sessionHolds(realID));
}

// Session mixers back from silence are asked again for their versions by id
// only from what the asking budget spares beyond the share kept for new ids
// (the rest hear the request to every mixer), so a new mixer heard among a
// crowd of them is still asked by its id at once.
TEST_F(DeviceCap, MixersBackFromSilenceLeaveTheAskingBudgetToNewMixers)
{
    Session session = source.session();
    for (std::uint16_t id = 0x5000; id < 0x5000 + 20; ++id) {
        Mixer stored = test::knownMixer(id);
        stored.setConnection(HardwareConnection::disconnected);
        session.mixers.push_back(stored);
    }
    source.setSession(std::move(session));
    for (std::uint16_t id = 0x5000; id < 0x5000 + 20; ++id)
        feed(DatagramBytes(id, formats[1].type, formats[1].length));
    constexpr std::uint16_t newID = 0x0300;
    feed(DatagramBytes(newID, formats[1].type, formats[1].length));

    const auto packets = hardware.packets();
    const auto askedByIDAmong = [&](std::uint16_t first, std::uint16_t last) {
        return std::count_if(packets.begin(), packets.end(), [&](const Packet& packet) {
            const int to = packet[0] << 8 | packet[1];
            return to >= first && to <= last && isVersionRequestTo(packet, static_cast<std::uint16_t>(to));
        });
    };
    EXPECT_EQ(askedByIDAmong(0x5000, 0x5000 + 19), static_cast<long>(askedByID - 1));
    EXPECT_EQ(askedByIDAmong(newID, newID), 1);
}

// Ever-new forged ids are held apart from the session: none is reported (no
// change of the session per id), none past the first few is asked anything,
// and a real mixer that has talked among them for two seconds is asked at the
// next deadline check, answers and joins. Ids that fall silent are given up.
TEST_F(DeviceCap, EverNewIdsStayOutOfTheSessionAndARealMixerAmongThemJoins)
{
    constexpr std::uint16_t firstForged = 0x4000;
    constexpr std::uint16_t realID = 0x0300;
    for (std::uint16_t id = firstForged; id < firstForged + 1100; ++id) {
        feed(DatagramBytes(id, formats[id % 2].type, formats[id % 2].length));
        if (id % 100 == 0) {
            feed(DatagramBytes(realID, formats[1].type, formats[1].length));
            now += 250ms;
        }
    }
    EXPECT_EQ(delegate.reportCount(), 0u);
    EXPECT_EQ(source.session().mixers.size(), 1u);
    EXPECT_LE(filter.unconfirmedMixers().size(), unconfirmedCap);
    const auto packets = hardware.packets();
    EXPECT_EQ(packets.size(), askedByID) << "forged ids asked one by one past the first few";

    now += NetworkFilter::Settings().askBudgetPeriod / 2;
    filter.checkDeadlines();
    answerVersions(realID);
    EXPECT_TRUE(sessionHolds(realID));
    EXPECT_EQ(delegate.mixers().size(), 1u);

    now += NetworkFilter::Settings().unconfirmedMixerLifetime;
    filter.checkDeadlines();
    EXPECT_EQ(filter.unconfirmedMixers().size(), 0u);
}

// A mixer held apart that the session gains meanwhile (a peer shares its
// record) is no longer held: it is heard as
// the session's own, and its late answer changes nothing.
TEST_F(DeviceCap, AHeldMixerTheSessionGainsIsHeardAsItsOwn)
{
    constexpr std::uint16_t laterID = 0x0300;
    feed(DatagramBytes(laterID, formats[1].type, formats[1].length));
    EXPECT_TRUE(filter.unconfirmedMixers().contains(laterID));
    addMixer(test::knownMixer(laterID));
    feed(DatagramBytes(laterID, formats[1].type, formats[1].length));
    EXPECT_FALSE(filter.unconfirmedMixers().contains(laterID));
    ASSERT_EQ(delegate.mixers().size(), 1u);
    EXPECT_EQ(delegate.mixers().back().name, QStringLiteral("Drums"));
}

// A knob map from an id held apart starts no read-back: forged ids naming
// unknown submixes would otherwise fill the follow-up lane ahead of the real
// mixers' requests. A real mixer is asked for its map once it answers, and
// that map is read back.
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
    now += NetworkFilter::Settings().askBudgetPeriod;
    for (int heartbeat = 0; heartbeat < 3; ++heartbeat, now += 1s)
        feed(DatagramBytes(realID, formats[1].type, formats[1].length));
    filter.checkDeadlines();
    feed(test::knobMap(realID, allSubmixes, unknownSubmixes(0x8000)));
    EXPECT_EQ(requestsWithSelector(realID, knobMapSelector), 0);
    answerVersions(realID);
    EXPECT_GT(requestsWithSelector(realID, knobMapSelector), 0);
    EXPECT_EQ(requestsWithSelector(realID, firstKnobChannelsSelector), 0);
    feed(test::knobMap(realID, allSubmixes, unknownSubmixes(0x8000)));
    EXPECT_GT(requestsWithSelector(realID, firstKnobChannelsSelector), 0);
}

TEST_F(DeviceCap, RefusalsAreLoggedAtMostOnceAPeriod)
{
    test::LogCapture log("kestrow.network");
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
