#include "SimulatedFirmwareReceiver.h"

#include "model/Crc.h"
#include "network/firmware/FirmwareTransferPackets.h"
#include "network/firmware/MixerFirmwareUpdateDataModel.h"

#include <gtest/gtest.h>

#include <set>

namespace kestrow {
namespace {

using namespace std::chrono_literals;
using Clock = SimulatedFirmwareReceiver::Clock;
using Phase = SimulatedFirmwareReceiver::Phase;
namespace Packets = FirmwareTransferPackets;

constexpr std::uint16_t packetCount = MixerFirmwareUpdateDataModel::numberOfPackets;
constexpr Firmware version{5, 24};
constexpr std::uint16_t firmwareReceived = 0xFFFE;
constexpr std::uint16_t crcMismatch = 0xFFF9;
constexpr std::uint16_t waitingForReboot = 0xFFFA;
constexpr std::uint16_t notInUpdateMode = 0xFFFB;

std::vector<std::uint8_t> image()
{
    std::vector<std::uint8_t> bytes(5000);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return bytes;
}

// The application's side, built by the real packet builders: the start
// packets, then every data packet not in `skipped`, the CRC running as the
// engine runs it. Returns every answer, in order.
struct Transfer {
    SimulatedFirmwareReceiver& mixer;
    Clock::time_point now = Clock::now();
    std::uint16_t crc = 0xFFFF;
    std::vector<std::uint16_t> answers;

    void hear(const Packet& packet)
    {
        const auto codes = mixer.receive(packet, now);
        answers.insert(answers.end(), codes.begin(), codes.end());
    }
    void start()
    {
        hear(Packets::startPacket(version));
        hear(Packets::startPacket(version));
    }
    void data(std::uint16_t from, std::uint16_t to, const std::set<std::uint16_t>& skipped = {})
    {
        for (std::uint32_t n = from; n < to; ++n) {
            const auto sequence = static_cast<std::uint16_t>(n);
            const auto payload = Packets::payload(image(), sequence);
            calculateCRCCCITT(crc, payload);
            if (!skipped.contains(sequence))
                hear(Packets::dataPacket(sequence, payload, crc));
        }
    }
    void retry(std::uint16_t sequence) { hear(Packets::retryPacket(sequence, Packets::payload(image(), sequence), crc)); }
};

TEST(SimulatedFirmwareReceiverTest, AsksForGapsTakesRetriesAndRunsTheImageAfterReboot)
{
    SimulatedFirmwareReceiver mixer;
    Transfer transfer{mixer, Clock::now(), 0xFFFF, {}};
    transfer.start();
    transfer.data(0, packetCount, {7, 8, 900});
    EXPECT_EQ(transfer.answers, (std::vector<std::uint16_t>{7, 8, 900}));
    EXPECT_EQ(mixer.phase(), Phase::receiving);

    transfer.retry(8);
    transfer.retry(8);   // a duplicate changes nothing
    transfer.retry(900);
    transfer.retry(7);
    EXPECT_EQ(transfer.answers.back(), firmwareReceived);
    EXPECT_EQ(mixer.phase(), Phase::waitingForReboot);
    std::vector<std::uint8_t> expected = image();
    expected.resize(static_cast<std::size_t>(MixerFirmwareUpdateDataModel::maximumImageSize), 0x00);
    EXPECT_TRUE(mixer.image() == expected);

    // More packets before the reboot: one waiting-for-reboot answer.
    transfer.retry(7);
    transfer.retry(8);
    EXPECT_EQ(std::count(transfer.answers.begin(), transfer.answers.end(), waitingForReboot), 1);
    EXPECT_EQ(mixer.reboot(), version);
    EXPECT_EQ(mixer.phase(), Phase::idle);
}

TEST(SimulatedFirmwareReceiverTest, EndsOrStaysSilentAsItsFaultSays)
{
    const struct {
        const char* what;
        SimulatedFirmwareFault fault;
        std::vector<std::uint16_t> answers;
        Phase phase;
    } cases[] = {
        {"intact", SimulatedFirmwareFault::none, {firmwareReceived}, Phase::waitingForReboot},
        {"spoils a byte", SimulatedFirmwareFault::corruptsImage, {crcMismatch}, Phase::idle},
        {"deaf", SimulatedFirmwareFault::ignoresTransfer, {}, Phase::idle},
    };
    for (const auto& c : cases) {
        SimulatedFirmwareReceiver mixer(c.fault);
        Transfer transfer{mixer, Clock::now(), 0xFFFF, {}};
        transfer.start();
        transfer.data(0, packetCount);
        EXPECT_EQ(transfer.answers, c.answers) << c.what;
        EXPECT_EQ(mixer.phase(), c.phase) << c.what;
        EXPECT_EQ(mixer.reboot().has_value(), c.phase == Phase::waitingForReboot) << c.what;
    }
}

// A mixer stores every packet once, the last one too: the CRC it checks is the
// one in the first copy of the last packet it hears, here a retry that comes
// before the tail of the image and its data packet, while one packet is still
// missing.
TEST(SimulatedFirmwareReceiverTest, ChecksTheCrcOfTheFirstCopyOfTheLastPacket)
{
    const std::uint16_t finalCrc = Packets::imageCrc(image());
    const struct {
        const char* what;
        bool retryWithFinalCrc;
        std::uint16_t answer;
    } cases[] = {
        {"an early retry carrying the CRC so far", false, crcMismatch},
        {"an early retry carrying the final CRC", true, firmwareReceived},
    };
    for (const auto& c : cases) {
        SimulatedFirmwareReceiver mixer;
        Transfer transfer{mixer, Clock::now(), 0xFFFF, {}};
        transfer.start();
        transfer.data(0, packetCount - 20);
        const std::uint16_t soFar = transfer.crc;
        transfer.crc = c.retryWithFinalCrc ? finalCrc : soFar;
        transfer.retry(packetCount - 1);
        transfer.crc = soFar;
        transfer.data(packetCount - 20, packetCount, {packetCount - 2});
        ASSERT_EQ(transfer.crc, finalCrc);
        EXPECT_EQ(mixer.transferResult(), std::nullopt) << c.what;
        transfer.retry(packetCount - 2);
        EXPECT_EQ(mixer.transferResult(), c.answer) << c.what;
    }
}

TEST(SimulatedFirmwareReceiverTest, WithoutAStartPacketSaysOnceItIsNotUpdating)
{
    SimulatedFirmwareReceiver mixer;
    Transfer transfer{mixer, Clock::now(), 0xFFFF, {}};
    transfer.data(0, 50);
    EXPECT_EQ(transfer.answers, (std::vector<std::uint16_t>{notInUpdateMode}));
}

// When the packets stop short, or a resend is lost, the mixer asks again
// after the repeat time, for at most one burst at a time.
TEST(SimulatedFirmwareReceiverTest, AsksAgainForWhatStillMissesWhenThePacketsStop)
{
    SimulatedFirmwareReceiver mixer;
    Transfer transfer{mixer, Clock::now(), 0xFFFF, {}};
    transfer.start();
    transfer.data(0, 1000, {10});
    ASSERT_EQ(transfer.answers, (std::vector<std::uint16_t>{10}));

    EXPECT_TRUE(mixer.advance(transfer.now + 50ms, 100ms).empty());
    const std::vector<std::uint16_t> asked = mixer.advance(transfer.now + 100ms, 100ms);
    ASSERT_EQ(asked.size(), 1u + SimulatedFirmwareReceiver::maximumRequestsAtOnce);
    EXPECT_EQ(asked.front(), 10);
    EXPECT_EQ(asked[1], 1000);
    EXPECT_EQ(asked.back(), 1000 + SimulatedFirmwareReceiver::maximumRequestsAtOnce - 1);
}

} // namespace
} // namespace kestrow
