/*
 * Throws random datagrams of 0 to 70 bytes at a network filter whose session holds one mixer, one
 * hub and one submix. Bytes go in through filter(), where the return value is compared with a
 * prediction, or straight into a decoder, which skips that gate. Both random tests end by checking
 * the sizes and channel ranges of what reached the delegate. A last test feeds fixed bytes to find
 * the exact length at which a decoder starts to report.
 */
#include "support/SubmixAnswers.h"

#include <random>

namespace kestrow {
namespace {

using Datagram = HardwareResponseHandlerProtocol::Datagram;
using Decoder = void (NetworkFilter::*)(Datagram);

constexpr std::uint16_t knownMixerID = 0x0101;
constexpr std::uint16_t knownHubID = 0x0A0A;
constexpr std::uint8_t decodedTypes[] = {0x63, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0xFF};

// Predicts what filter() returns, which says only that the datagram was claimed: a 0x76 of 3 bytes
// counts as taken, although its decoder needs 5 bytes before it reports.
bool shouldTake(std::size_t length, std::uint8_t type)
{
    // The type is the third byte, so anything shorter has none.
    if (length < 3)
        return false;
    // Must come before the length test below, since this type is taken at lengths other than 48
    // and 65.
    if (type == 0x76)
        return true;
    const bool decoded = std::find(std::begin(decodedTypes), std::end(decodedTypes), type) != std::end(decodedTypes);
    return decoded && (length == 48 || length == 65);
}

class HostileDatagrams : public test::ReceiveTest {
protected:
    HostileDatagrams() : ReceiveTest(quickSettings())
    {
        Session session = source.session();
        session.mixers.push_back(test::knownMixer(knownMixerID));
        session.hubs[0] = Hub();
        session.hubs[0].id = knownHubID;
        session.submixes.push_back(test::heldSubmix({{1, 2, 3, 4}}));
        source.setSession(std::move(session));
    }
    // Static, so the constructor can call it for the base class's argument before this object's
    // own members exist.
    static NetworkFilter::Settings quickSettings()
    {
        NetworkFilter::Settings settings;
        settings.firmwareRequestThrottle = std::chrono::milliseconds(1);
        return settings;
    }

    // Random bytes from a small set of devices, half of them known to the
    // session, so the deeper paths run and the merged session stays small.
    std::vector<std::uint8_t> randomDatagram(std::size_t length, std::uint8_t type)
    {
        std::vector<std::uint8_t> bytes(length);
        for (std::uint8_t& byte : bytes)
            byte = static_cast<std::uint8_t>(rng());
        if (length >= 2) {
            const std::uint16_t others[] = {0x0000, 0xFFFF, 0x0102, 0x0103, 0x0A0B, 0x8000};
            // A quarter of the ids are the mixer's, a quarter the hub's, and the rest come from
            // the six others.
            const std::uint16_t id = rng() % 2 ? (rng() % 2 ? knownMixerID : knownHubID) : others[rng() % 6];
            bytes[0] = static_cast<std::uint8_t>(id >> 8);
            bytes[1] = static_cast<std::uint8_t>(id & 0xFF);
        }
        if (length >= 3)
            bytes[2] = type;
        // A purely random byte would fall below 18 only about 7% of the time, so small indexes are
        // forced now and then, including 16 and 17, just past sixteen entries.
        if (length >= 4 && rng() % 4 == 0)
            bytes[3] = static_cast<std::uint8_t>(rng() % 18); // a knob map or a submix slot
        return bytes;
    }

    // A failed ASSERT leaves only this helper; the calling test carries on.
    void expectSaneReports()
    {
        for (const Mixer& mixer : delegate.mixers())
            ASSERT_EQ(mixer.mix.channels.size(), 16u);
        for (const auto& names : delegate.names()) {
            ASSERT_GE(names.first, 0);
            // Two names from channel 126 end at 128 and pass; two from 127 would not.
            ASSERT_LE(names.first + names.count, 128);
            ASSERT_EQ(names.names.size(), names.count);
        }
        for (const auto& built : delegate.submixes())
            ASSERT_EQ(built.submix.slotList.size(), 16u);
        ASSERT_EQ(source.session().inputChannels.size(), 128u);
    }

    // The fixed seed repeats the same bytes in each run, so a failure can be reproduced. Each test
    // has its own fixture and starts the sequence afresh.
    std::mt19937 rng{20240613};
};

TEST_F(HostileDatagrams, EveryTypeAtEveryLengthThroughTheFilter)
{
    std::vector<std::uint8_t> types(std::begin(decodedTypes), std::end(decodedTypes));
    // Types outside the decoded table, which must be refused at all lengths, 48 and 65 included.
    types.insert(types.end(), {0x00, 0x42, 0x68, 0x70, 0x6B, 0x78, 0xFE});
    for (const std::uint8_t type : types) {
        for (std::size_t length = 0; length <= 70; ++length) {
            for (int round = 0; round < 24; ++round) {
                const auto bytes = randomDatagram(length, type);
                const QByteArray datagram(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(length));
                ASSERT_EQ(filter.filter(datagram), shouldTake(length, type))
                    << int(type) << " at " << length << " bytes";
            }
        }
    }
    expectSaneReports();
    // Guards against a hollow pass: without it, a filter that claimed datagrams and reported
    // nothing would satisfy the checks above.
    EXPECT_GT(delegate.reportCount(), 0u);
}

TEST_F(HostileDatagrams, EveryDecoderCalledDirectlyAtEveryLength)
{
    const std::pair<std::uint8_t, Decoder> decoders[] = {
        {0x63, &NetworkFilter::processInputChannelNamesPacket},
        {0x71, &NetworkFilter::processOldMixerLevelsResponse},
        {0x73, &NetworkFilter::processNewMixerLevelsResponse},
        {0x75, &NetworkFilter::processChannelMapAssignmentResponse},
        {0x77, &NetworkFilter::processSubmixLevelsResponse},
        {0x72, &NetworkFilter::processMixerInfoResponse},
        {0xFF, &NetworkFilter::processHubPacket},
        {0x76, &NetworkFilter::processFirmwareResponsePacket},
    };
    for (const auto& [type, decode] : decoders) {
        for (std::size_t length = 0; length <= 70; ++length) {
            for (int round = 0; round < 24; ++round) {
                // The buffer is exactly as long as the datagram, so an address sanitizer can catch
                // a decoder reading past the end.
                const auto bytes = randomDatagram(length, type);
                (filter.*decode)(Datagram(bytes.data(), bytes.size()));
            }
        }
    }
    expectSaneReports();
}

TEST_F(HostileDatagrams, DecodersDropWhatIsTooShortForThem)
{
    struct Case {
        Decoder decode;
        std::uint8_t type;
        std::size_t needed; // a datagram of this length is decoded, one byte less is not
    };
    // Lengths such as 37 or 11 never get through filter() for these types, so only a direct call
    // can reach these limits.
    const Case cases[] = {
        {&NetworkFilter::processNewMixerLevelsResponse, 0x73, 65},
        {&NetworkFilter::processOldMixerLevelsResponse, 0x71, 48},
        {&NetworkFilter::processHubPacket, 0xFF, 37},
        {&NetworkFilter::processMixerInfoResponse, 0x72, 11},
        {&NetworkFilter::processFirmwareResponsePacket, 0x76, 5},
    };
    // Firmware results land in a separate recorder, so both places are summed to count one report
    // whichever decoder ran.
    const auto reports = [&] { return delegate.reportCount() + firmware.completions.size() + firmware.missed.size(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type 0x" << std::hex << int(c.type));
        delegate.clear();
        firmware = test::FirmwareRecorder();
        std::vector<std::uint8_t> bytes(c.needed, 0);
        // A hub status from a mixer's id is refused: the hub's own id.
        const std::uint16_t id = c.type == 0xFF ? knownHubID : knownMixerID;
        bytes[0] = static_cast<std::uint8_t>(id >> 8);
        bytes[1] = static_cast<std::uint8_t>(id & 0xFF);
        bytes[2] = c.type;

        (filter.*c.decode)(Datagram(bytes.data(), bytes.size() - 1));
        // One byte short must give nothing and the full length exactly one report: for 0x71, none
        // at 47 bytes and one at 48.
        EXPECT_EQ(reports(), 0u);
        (filter.*c.decode)(Datagram(bytes.data(), bytes.size()));
        EXPECT_EQ(reports(), 1u);
    }
}

} // namespace
} // namespace kestrow
