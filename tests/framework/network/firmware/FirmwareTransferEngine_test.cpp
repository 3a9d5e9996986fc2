#include "support/FirmwareTestLink.h"

#include "network/firmware/FirmwareTransferEngine.h"
#include "network/firmware/MixerFirmwareUpdateDataModel.h"
#include "runtime/SerialQueue.h"
#include "support/StampedUdpReceiver.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace kestrow {
namespace {

using namespace std::chrono_literals;
using Ending = FirmwareInstallSummary::Ending;

constexpr std::uint16_t packetCount = MixerFirmwareUpdateDataModel::numberOfPackets;
constexpr std::size_t fullSize = 639742;
constexpr Firmware version{5, 24};

// The start packet for 5.24: all mixers, 0x67, 0xAA, sequence field 0xFFFF,
// version 5.24, 40 zeros.
const Packet startFor524 = [] {
    Packet packet{0xFF, 0xFF, 0x67, 0xAA, 0xFF, 0xFF, 0x05, 0x18};
    packet.resize(48, 0x00);
    return packet;
}();

Packet withPayload(std::vector<std::uint8_t> header, std::vector<std::uint8_t> payload)
{
    header.insert(header.end(), payload.begin(), payload.end());
    header.resize(48, 0x00);
    return header;
}

std::vector<std::uint8_t> run(std::uint8_t first, std::size_t count)
{
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(first + i);
    return bytes;
}

std::uint16_t sequenceOf(const Packet& packet)
{
    return static_cast<std::uint16_t>((packet[4] << 8) | packet[5]);
}

bool isData(const Packet& packet)
{
    return packet[2] == 0x67 && sequenceOf(packet) != 0xFFFF;
}

std::vector<Packet> ofType(const std::vector<Packet>& packets, std::uint8_t type, std::uint16_t sequence)
{
    std::vector<Packet> found;
    std::copy_if(packets.begin(), packets.end(), std::back_inserter(found),
                 [&](const Packet& p) { return p[2] == type && sequenceOf(p) == sequence; });
    return found;
}

Mixer mixer(std::uint16_t id)
{
    return Mixer(QStringLiteral("Mixer %1").arg(id), MixerType::KestrowMixer, id);
}

// The engine against a real send queue on a socket of its own thread,
// sending to a loopback port nobody reads. Passes are short and the queue
// ticks as fast as its thread turns, so a whole image takes a few seconds.
class FirmwareTransferEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sink.isBound());
        link.sync([&] {
            socket = std::make_unique<QUdpSocket>();
            bound = socket->bind(QHostAddress::LocalHost, 0);
        });
        ASSERT_TRUE(bound);
        queue = std::make_unique<test::FirmwareSendQueue>(socket.get(), 0ms, QHostAddress(QHostAddress::LocalHost),
                                                         sink.port());
    }

    void TearDown() override
    {
        recorder.reset();
        engine.reset();
        queue.reset();
        link.sync([&] { socket.reset(); });
    }

    void makeEngine(FirmwareTransferPeriods periods = fast())
    {
        engine = std::make_unique<FirmwareTransferEngine>(queue->scheduler(), nullptr, periods);
        recorder = std::make_unique<test::EngineRecorder>(*engine);
    }

    static FirmwareTransferPeriods fast()
    {
        return {.pass = 100us, .startPause = 20ms, .stopFollowUp = 20ms};
    }

    bool allDataSent() const
    {
        return test::waitFor([&] { return engine->sequenceNumber() == packetCount; }, 60s);
    }

    // Waits until the queue has sent what the engine handed it.
    std::vector<Packet> sentOnceSettled(std::size_t atLeast)
    {
        EXPECT_TRUE(test::waitFor([&] { return queue->sentCount() >= atLeast; }, 60s));
        return queue->sent();
    }

    SerialQueue link{QStringLiteral("firmware-test-link")};
    std::unique_ptr<QUdpSocket> socket;   // lives on link
    bool bound = false;
    test::StampedUdpReceiver sink;
    std::unique_ptr<test::FirmwareSendQueue> queue;
    std::unique_ptr<FirmwareTransferEngine> engine;
    std::unique_ptr<test::EngineRecorder> recorder;
};

TEST_F(FirmwareTransferEngineTest, RefusesAnInstallThatCannotSucceed)
{
    makeEngine();
    const struct {
        const char* what;
        std::size_t imageSize;
        std::vector<Mixer> mixers;
    } cases[] = {
        {"no connected mixer", 100, {}},
        {"an empty image", 0, {mixer(0x0101)}},
        {"an image beyond the packets", fullSize + 1, {mixer(0x0101)}},
    };
    for (const auto& c : cases) {
        const auto refusal = engine->startFirmwareInstall(test::patternImage(c.imageSize), version, c.mixers);
        EXPECT_TRUE(refusal.has_value()) << c.what;
        EXPECT_FALSE(engine->isTransferring()) << c.what;
    }
    test::waitFor([] { return false; }, 100ms);
    EXPECT_EQ(queue->sentCount(), 0u);

    ASSERT_FALSE(engine->startFirmwareInstall(test::patternImage(100), version, {mixer(0x0101)}));
    EXPECT_TRUE(engine->startFirmwareInstall(test::patternImage(100), version, {mixer(0x0101)}).has_value())
        << "a second install while one runs";
}

// A full-size image: every data packet once and in order, packet 300 and the
// last one byte for byte, a retry for a reported number, and the CRC of the
// whole image in every copy of the last packet.
TEST_F(FirmwareTransferEngineTest, SendsAFullImageWithItsCrcAndResendsWhatIsMissed)
{
    makeEngine();
    const Mixer only = mixer(0x0101);
    ASSERT_FALSE(engine->startFirmwareInstall(test::patternImage(fullSize), version, {only}));
    ASSERT_TRUE(test::waitFor([&] { return engine->sequenceNumber() > 400; }, 60s));
    ASSERT_TRUE(test::waitFor([&] { return queue->sentCount() > 2 + 300; }, 60s));   // 300 has left
    engine->mixerMissedSequence(300, only);
    engine->mixerMissedSequence(300, only);               // reported twice: resent once, or twice when the
                                                          // first resend left between the two reports
    engine->mixerMissedSequence(packetCount - 1, only);   // not sent yet: nothing to resend
    engine->mixerMissedSequence(packetCount, only);       // beyond the image: nothing to resend
    engine->mixerMissedSequence(0xC000, only);
    ASSERT_TRUE(allDataSent());
    const std::uint64_t resendsBefore = engine->counts().resends;
    // Reported once every copy, the resends of 300 queued before the last packet included, has left:
    // a copy still waiting would answer it instead.
    ASSERT_TRUE(test::waitFor([&] { return queue->sentCount() >= 2 + packetCount + resendsBefore; }, 60s));
    engine->mixerMissedSequence(packetCount - 1, only);   // sent by now: resent
    ASSERT_TRUE(test::waitFor([&] { return engine->counts().resends == resendsBefore + 1; }));
    // Reported at once: idle passes from here on lead to the time-out.
    engine->mixerCompletedFirmwareUpdate(true, only);
    ASSERT_TRUE(test::waitFor([&] { return !recorder->summaries().empty(); }));
    EXPECT_EQ(recorder->summaries().front().ending, Ending::everyMixerReported);

    const std::vector<Packet> sent = sentOnceSettled(2 + packetCount + 2);
    ASSERT_GE(sent.size(), 2u + packetCount + 2);
    EXPECT_EQ(sent[0], startFor524);
    EXPECT_EQ(sent[1], startFor524);
    std::vector<std::uint16_t> dataOrder;
    for (const Packet& packet : sent) {
        if (isData(packet))
            dataOrder.push_back(sequenceOf(packet));
    }
    ASSERT_EQ(dataOrder.size(), packetCount);
    for (std::uint16_t n = 0; n < packetCount; ++n)
        ASSERT_EQ(dataOrder[n], n);

    // Packet 300: sequence bytes 0x01 0x2C; image bytes 12600-12641, which hold 50-91.
    const Packet data300 = withPayload({0xFF, 0xFF, 0x67, 0xAA, 0x01, 0x2C}, run(50, 42));
    EXPECT_EQ(ofType(sent, 0x67, 300), std::vector<Packet>{data300});
    // Its retry differs in the type byte alone.
    Packet retry300 = data300;
    retry300[2] = 0x65;
    const std::vector<Packet> retries300 = ofType(sent, 0x65, 300);
    ASSERT_TRUE(!retries300.empty() && retries300.size() <= 2u);
    for (const Packet& retry : retries300)
        EXPECT_EQ(retry, retry300);
    EXPECT_EQ(engine->counts().resends, retries300.size() + 1);

    // The last packet: sequence 0x3B 0x7F; image bytes 639702-639741 (154-193),
    // then the CRC-16/CCITT-FALSE of the whole image, 0x259F.
    std::vector<std::uint8_t> lastPayload = run(154, 40);
    lastPayload.push_back(0x25);
    lastPayload.push_back(0x9F);
    EXPECT_EQ(ofType(sent, 0x67, packetCount - 1),
              std::vector<Packet>{withPayload({0xFF, 0xFF, 0x67, 0xAA, 0x3B, 0x7F}, lastPayload)});
    EXPECT_EQ(ofType(sent, 0x65, packetCount - 1),
              std::vector<Packet>{withPayload({0xFF, 0xFF, 0x65, 0xAA, 0x3B, 0x7F}, lastPayload)})
        << "the one resend of the last packet, asked for once it was sent, carries the final CRC";
}

// A mixer that keeps asking for one packet is sent it a bounded number of
// times, then counts as failed, so the install ends when the others report;
// numbers not sent yet are never resent.
TEST_F(FirmwareTransferEngineTest, MissedReportsCountOnlyForSentPacketsAndResendsAreBounded)
{
    makeEngine({.pass = 500us, .startPause = 20ms, .stopFollowUp = 20ms});
    const Mixer stuck = mixer(0x0101);
    const Mixer healthy = mixer(0x0102);
    ASSERT_FALSE(engine->startFirmwareInstall(test::patternImage(100), version, {stuck, healthy}));
    ASSERT_TRUE(test::waitFor([&] { return engine->sequenceNumber() > 200; }, 60s));

    for (int i = 0; i < 1000; ++i) {
        engine->mixerMissedSequence(packetCount - 1, stuck);
        engine->mixerMissedSequence(static_cast<std::uint16_t>(engine->sequenceNumber() + 5), healthy);
    }
    test::waitFor([] { return false; }, 20ms);
    EXPECT_EQ(engine->counts().resends, 0u) << "numbers not sent yet";

    // Each report comes once the packet's last copy has left the queue, or that copy would answer it.
    const auto copiesSent = [&](std::uint8_t type) { return ofType(queue->sent(), type, 150).size(); };
    ASSERT_TRUE(test::waitFor([&] { return copiesSent(0x67) == 1; }));
    for (std::uint64_t resent = 1; resent <= FirmwareTransferEngine::maximumResendsPerPacket; ++resent) {
        engine->mixerMissedSequence(150, stuck);
        ASSERT_TRUE(test::waitFor([&] { return copiesSent(0x65) == resent; })) << resent;
    }
    EXPECT_TRUE(engine->mixers().failed.empty());
    engine->mixerMissedSequence(150, stuck);
    EXPECT_EQ(engine->mixers().failed, (std::unordered_set<Mixer>{stuck}));
    test::waitFor([] { return false; }, 20ms);
    EXPECT_EQ(engine->counts().resends, std::uint64_t{FirmwareTransferEngine::maximumResendsPerPacket});
    EXPECT_TRUE(recorder->summaries().empty()) << "the other mixer has not reported";

    engine->mixerCompletedFirmwareUpdate(true, healthy);
    ASSERT_TRUE(test::waitFor([&] { return !recorder->summaries().empty(); }));
    const FirmwareInstallSummary summary = recorder->summaries().front();
    EXPECT_EQ(summary.ending, Ending::everyMixerReported);
    EXPECT_EQ(summary.mixers.succeeded, (std::unordered_set<Mixer>{healthy}));
    EXPECT_EQ(summary.mixers.failed, (std::unordered_set<Mixer>{stuck}));
    EXPECT_LT(engine->sequenceNumber(), packetCount);
}

// A link slower than the engine: the queue sends a packet every 20 ms while
// the engine hands one over every pass. A mixer that asks again and again for
// a packet whose copy still waits in the queue is answered by that copy: it
// is neither resent nor counted against the mixer. Once the copy has left, a
// report is resent, and asked for again while that resend waits, not again.
TEST_F(FirmwareTransferEngineTest, ReportsWhileACopyStillWaitsInASlowQueueAreNotResends)
{
    queue = std::make_unique<test::FirmwareSendQueue>(socket.get(), 20ms, QHostAddress(QHostAddress::LocalHost),
                                                     sink.port());
    makeEngine({.pass = 1ms, .startPause = 20ms, .stopFollowUp = 20ms});
    const Mixer slow = mixer(0x0101);
    ASSERT_FALSE(engine->startFirmwareInstall(test::patternImage(100), version, {slow}));
    ASSERT_TRUE(test::waitFor([&] { return engine->sequenceNumber() > 300; }, 60s));

    const auto waiting = static_cast<std::uint16_t>(engine->sequenceNumber() - 1);
    for (int i = 0; i < FirmwareTransferEngine::maximumResendsPerPacket + 8; ++i) {
        engine->mixerMissedSequence(waiting, slow);
        test::waitFor([] { return false; }, 2ms);
    }
    ASSERT_LT(queue->sentCount(), std::size_t{2} + waiting) << "the packet was still on its way";
    EXPECT_EQ(engine->counts().resends, 0u);
    EXPECT_TRUE(engine->mixers().failed.empty());

    ASSERT_TRUE(test::waitFor([&] { return queue->sentCount() > 2 + 5; }));
    engine->mixerMissedSequence(5, slow);
    ASSERT_TRUE(test::waitFor([&] { return engine->counts().resends == 1; }));
    for (int i = 0; i < 10; ++i) {
        engine->mixerMissedSequence(5, slow);
        test::waitFor([] { return false; }, 2ms);
    }
    EXPECT_EQ(engine->counts().resends, 1u);
    EXPECT_TRUE(engine->isTransferring());
}

// A 100-byte image travels in three packets' worth of bytes and zeros after;
// with nobody answering, the idle passes end in one time-out hand-over and
// the stop path.
TEST_F(FirmwareTransferEngineTest, PadsAShortImageAndTimesOutOnceWhenNobodyAnswers)
{
    makeEngine();
    ASSERT_FALSE(engine->startFirmwareInstall(test::patternImage(100), version, {mixer(0x0101), mixer(0x0102)}));
    ASSERT_TRUE(test::waitFor([&] { return recorder->stops() == 1; }, 60s));
    test::waitFor([] { return false; }, 50ms);

    const std::vector<FirmwareInstallSummary> summaries = recorder->summaries();
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].ending, Ending::timedOut);
    EXPECT_EQ(summaries[0].mixers.updating.size(), 2u);
    EXPECT_TRUE(summaries[0].mixers.succeeded.empty() && summaries[0].mixers.failed.empty());
    EXPECT_EQ(engine->counts().idlePasses, std::uint64_t{FirmwareTransferEngine::idlePassLimit} + 1);
    EXPECT_FALSE(engine->isTransferring());

    // Packet 2 holds bytes 84-99, then 26 zeros.
    const std::vector<Packet> sent = queue->sent();
    EXPECT_EQ(ofType(sent, 0x67, 2),
              std::vector<Packet>{withPayload({0xFF, 0xFF, 0x67, 0xAA, 0x00, 0x02}, run(84, 16))});
}

// A send queue held up as the last packets reach it is drained before the
// mixers' silence counts: a slow link must not time out an install it has not
// finished sending, and the stop that follows the time-out drops nothing.
TEST_F(FirmwareTransferEngineTest, SilenceCountsOnlyOnceTheSendQueueHasDrained)
{
    makeEngine();
    ASSERT_FALSE(engine->startFirmwareInstall(test::patternImage(100), version, {mixer(0x0101)}));
    ASSERT_TRUE(test::waitFor([&] { return engine->sequenceNumber() >= packetCount - 100; }, 60s));
    link.async([] { std::this_thread::sleep_for(2s); });
    ASSERT_TRUE(test::waitFor([&] { return recorder->stops() == 1; }, 60s));

    const std::vector<FirmwareInstallSummary> summaries = recorder->summaries();
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].ending, Ending::timedOut);
    EXPECT_EQ(ofType(queue->sent(), 0x67, packetCount - 1).size(), 1u);
}

TEST_F(FirmwareTransferEngineTest, LastPacketOfAShortImageCarriesTheCrcOfThePaddedImage)
{
    makeEngine();
    ASSERT_FALSE(engine->startFirmwareInstall(test::patternImage(100), version, {mixer(0x0101)}));
    ASSERT_TRUE(allDataSent());
    engine->mixerCompletedFirmwareUpdate(true, mixer(0x0101));
    const std::vector<Packet> sent = sentOnceSettled(2 + packetCount);
    // Zeros after the hundredth byte, and 0x84C5 over all 639742 bytes.
    std::vector<std::uint8_t> lastPayload(40, 0x00);
    lastPayload.push_back(0x84);
    lastPayload.push_back(0xC5);
    EXPECT_EQ(ofType(sent, 0x67, packetCount - 1),
              std::vector<Packet>{withPayload({0xFF, 0xFF, 0x67, 0xAA, 0x3B, 0x7F}, lastPayload)});
}

// Completion counts each mixer of the install once: reports from outside it
// and second reports do not count again, and a mixer that told both outcomes
// stands as failed.
TEST_F(FirmwareTransferEngineTest, CompletesWhenEveryMixerOfTheInstallHasReportedOnce)
{
    makeEngine();
    ASSERT_FALSE(engine->startFirmwareInstall(test::patternImage(100), version, {mixer(0x0101), mixer(0x0102)}));
    ASSERT_TRUE(test::waitFor([&] { return engine->sequenceNumber() > 10; }));
    engine->mixerCompletedFirmwareUpdate(true, mixer(0x0101));
    engine->mixerCompletedFirmwareUpdate(false, mixer(0x0101));
    engine->mixerCompletedFirmwareUpdate(true, mixer(0x0101));
    engine->mixerCompletedFirmwareUpdate(true, mixer(0x0999));
    EXPECT_EQ(engine->mixers().failed, (std::unordered_set<Mixer>{mixer(0x0101)}));
    EXPECT_TRUE(engine->mixers().succeeded.empty());
    test::waitFor([] { return false; }, 50ms);
    EXPECT_TRUE(recorder->summaries().empty());
    EXPECT_TRUE(engine->isTransferring());

    engine->mixerCompletedFirmwareUpdate(true, mixer(0x0102));
    ASSERT_TRUE(test::waitFor([&] { return !recorder->summaries().empty(); }));
    ASSERT_TRUE(test::waitFor([&] { return !engine->isTransferring(); }));
    const FirmwareInstallSummary summary = recorder->summaries().front();
    EXPECT_EQ(summary.ending, Ending::everyMixerReported);
    EXPECT_EQ(summary.mixers.succeeded, (std::unordered_set<Mixer>{mixer(0x0102)}));
    EXPECT_EQ(summary.mixers.failed, (std::unordered_set<Mixer>{mixer(0x0101)}));
    EXPECT_LT(engine->sequenceNumber(), packetCount) << "the rest of the image is never sent";
    EXPECT_EQ(recorder->summaries().size(), 1u);

    // After the install, a report of a missing number has nothing to resend.
    const std::uint64_t resends = engine->counts().resends;
    engine->mixerMissedSequence(5, mixer(0x0101));
    EXPECT_EQ(engine->counts().resends, resends);
}

// A stop during the start pause sends no data, and the follow-up of that stop
// does not end an install started before it ran (a long follow-up makes sure
// the next start comes first, however slow the machine).
TEST_F(FirmwareTransferEngineTest, StopDuringThePauseSendsNoDataAndLetsTheNextInstallRun)
{
    makeEngine({.pass = 100us, .startPause = 200ms, .stopFollowUp = 5s});
    ASSERT_FALSE(engine->startFirmwareInstall(test::patternImage(100), version, {mixer(0x0101)}));
    engine->requestStop();
    ASSERT_TRUE(test::waitFor([&] { return recorder->stops() == 1; }));
    test::waitFor([] { return false; }, 50ms);
    EXPECT_EQ(queue->sent(), (std::vector<Packet>{startFor524, startFor524}));
    EXPECT_EQ(engine->sequenceNumber(), 0);

    ASSERT_FALSE(engine->startFirmwareInstall(test::patternImage(100), version, {mixer(0x0101)}));
    ASSERT_TRUE(test::waitFor([&] { return engine->sequenceNumber() > 1000; }, 60s));
    EXPECT_TRUE(recorder->summaries().empty());
    EXPECT_TRUE(engine->isTransferring());
    const std::vector<Packet> sent = queue->sent();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), startFor524), 4);
}

// Once a stop's follow-up has run, its two start packets wait in the stopped
// queue and lead the next install.
TEST_F(FirmwareTransferEngineTest, AStopsFollowUpStartPacketsLeadTheNextInstall)
{
    makeEngine({.pass = 100us, .startPause = 20ms, .stopFollowUp = 20ms});
    ASSERT_FALSE(engine->startFirmwareInstall(test::patternImage(100), version, {mixer(0x0101)}));
    ASSERT_TRUE(test::waitFor([&] { return engine->sequenceNumber() > 10; }));
    engine->requestStop();
    ASSERT_TRUE(test::waitFor([&] { return recorder->stops() == 1; }));
    // The follow-up runs 20 ms after the stop; a loaded machine gets there well within this.
    test::waitFor([] { return false; }, 2s);
    const std::size_t before = queue->sentCount();
    ASSERT_FALSE(engine->startFirmwareInstall(test::patternImage(100), version, {mixer(0x0101)}));
    ASSERT_TRUE(test::waitFor([&] { return queue->sentCount() >= before + 5; }));
    const std::vector<Packet> next = queue->sent();
    for (std::size_t i = before; i < before + 4; ++i)
        EXPECT_EQ(next[i], startFor524) << i;
    EXPECT_TRUE(isData(next[before + 4]));
}

} // namespace
} // namespace kestrow
