/*
 * Checks which datagrams the receive filter takes, which decoder each one reaches, and when the
 * filter accepts anything at all. The dispatch tests replace the decoders with a recorder, so only
 * the choice by length and type byte is under test. The lifecycle tests use the real NetworkFilter
 * with an in-memory session, first through start and stop, then without a delegate. In both groups
 * the value returned by filter() says whether a datagram was taken, which does not imply that a
 * decoder ran or that anything was stored.
 */
#include "support/ReceiveFixture.h"

#include "network/HardwareResponseHandlerProtocol.h"

#include <string>

namespace kestrow {
namespace {

using test::DatagramBytes;

// Notes which decoder the receive filter chose, and the buffer it was given.
class DispatchRecorder final : public HardwareResponseHandlerProtocol {
public:
    bool isAcceptingPackets() const override { return accepting; }
    void processInputChannelNamesPacket(Datagram d) override { note("names", d); }
    void processOldMixerLevelsResponse(Datagram d) override { note("oldLevels", d); }
    void processNewMixerLevelsResponse(Datagram d) override { note("newLevels", d); }
    void processChannelMapAssignmentResponse(Datagram d) override { note("channelMap", d); }
    void processSubmixLevelsResponse(Datagram d) override { note("submixLevels", d); }
    void processMixerInfoResponse(Datagram d) override { note("info", d); }
    void processHubPacket(Datagram d) override { note("hub", d); }
    void processFirmwareResponsePacket(Datagram d) override { note("firmware", d); }

    // Stands for the filter's running state; set it to false before calling filter() to test
    // refusal.
    bool accepting = true;
    std::vector<std::string> calls;
    std::size_t lastLength = 0;

private:
    // Copies the name and size only, so the recorder holds no reference to the datagram once
    // filter() has returned.
    void note(const char* decoder, Datagram datagram)
    {
        calls.emplace_back(decoder);
        lastLength = datagram.size();
    }
};

TEST(ReceiveFilter, DispatchesByLengthAndTypeByte)
{
    struct Case {
        std::size_t length;
        std::uint8_t type;
        bool taken;
        const char* decoder; // nullptr: no decoder runs
    };
    // Apart from type 0x76, a datagram must be exactly 48 or 65 bytes long, so 10, 49 and 64 are
    // refused. Type 0x76 needs just the three header bytes: at 3 it is taken, while at 2 the type
    // byte itself is missing.
    const Case cases[] = {
        {48, 0x63, true, "names"},        {65, 0x63, true, "names"},
        {48, 0x71, true, "oldLevels"},    {48, 0x72, true, "info"},
        {48, 0x73, true, "newLevels"},    {65, 0x73, true, "newLevels"},
        {65, 0x75, true, "channelMap"},   {65, 0x77, true, "submixLevels"},
        {48, 0x76, true, "firmware"},     {65, 0xFF, true, "hub"},
        {48, 0x74, true, nullptr},        // solo mode: taken, nothing to decode
        {48, 0x68, false, nullptr},       // our own set-parameter coming back
        {48, 0x70, false, nullptr},       // our own levels request
        {48, 0x42, false, nullptr},       // a type with no decoder
        {65, 0x6B, false, nullptr},       {48, 0x00, false, nullptr}, // no such type
        {10, 0x76, true, "firmware"},     // firmware answers come at any length
        {3, 0x76, true, "firmware"},      {10, 0x72, false, nullptr},
        {64, 0xFF, false, nullptr},       {49, 0x73, false, nullptr},
        {2, 0x76, false, nullptr},        {0, 0x00, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " bytes, type 0x" << std::hex << int(c.type));
        // A new recorder for each case, so that a single call in it can only come from this
        // datagram.
        DispatchRecorder recorder;
        const DatagramBytes datagram(0x012C, c.type, c.length);
        EXPECT_EQ(recorder.filter(datagram.toByteArray()), c.taken);
        if (c.decoder) {
            ASSERT_EQ(recorder.calls.size(), 1u);
            EXPECT_EQ(recorder.calls.front(), c.decoder);
            // The decoder must get the datagram at its full length, header included, not just the
            // payload.
            EXPECT_EQ(recorder.lastLength, c.length);
        } else {
            EXPECT_TRUE(recorder.calls.empty());
        }
    }
}

TEST(ReceiveFilter, RefusesEverythingWhileNotAccepting)
{
    DispatchRecorder recorder;
    recorder.accepting = false;
    EXPECT_FALSE(recorder.filter(DatagramBytes(0x0001, 0xFF, 48).toByteArray()));
    // Firmware answers are exempt from the length rule but not from this one, so both are tried.
    EXPECT_FALSE(recorder.filter(DatagramBytes(0x0001, 0x76, 5).toByteArray()));
    EXPECT_TRUE(recorder.calls.empty());
}

TEST(NetworkFilterLifecycle, AcceptsOnlyBetweenStartAndStop)
{
    test::InMemorySessionSource source;
    test::MergingModelDelegate delegate;
    // Declared after the source and the delegate, so it is destroyed before them.
    NetworkFilter filter(source);
    filter.setDelegate(&delegate);
    const auto hubStatus = DatagramBytes(0x0042, 0xFF, 48).toByteArray();

    EXPECT_FALSE(filter.filter(hubStatus));
    filter.start();
    // A second start changes nothing: the filter still accepts, and one stop further down is
    // enough to end that.
    filter.start();
    EXPECT_TRUE(filter.filter(hubStatus));
    filter.stop();
    EXPECT_FALSE(filter.filter(hubStatus));
    EXPECT_FALSE(filter.filter(DatagramBytes(0x0042, 0x76, 5).toByteArray()));
    filter.start();
    EXPECT_TRUE(filter.filter(hubStatus));
    // One report for each of the two datagrams taken, before the stop and after the restart. The
    // refused ones left no trace.
    EXPECT_EQ(delegate.hubs().size(), 2u);
}

TEST(NetworkFilterLifecycle, WithoutADelegateRecordsAreDroppedAndTheSessionUntouched)
{
    test::InMemorySessionSource source;
    const Session before = source.session();
    NetworkFilter filter(source);
    filter.start();
    EXPECT_TRUE(filter.filter(DatagramBytes(0x012C, 0xFF, 48).payload(1, {0x03}).toByteArray()));
    EXPECT_TRUE(filter.filter(DatagramBytes(0x012C, 0x73, 65).toByteArray()));
    // The datagrams count as taken, but the filter does not write to the session itself; without a
    // delegate to merge them, the decoded records go nowhere.
    EXPECT_EQ(source.session(), before);
}

} // namespace
} // namespace kestrow
