/*
 * Checks how two kinds of mixer answer are decoded: type 0x72, with versions, brightness and
 * lockouts, and type 0x76, with a firmware completion code or a missed sequence number. Both
 * fixtures first put mixer 0x012C in the session, because these answers are ignored for an id the
 * session lacks. A test feeds raw datagrams and reads the outcome from the recording delegate or
 * from `firmware`. Reported mixers are merged into the session, so what one datagram changes is
 * still there for the next.
 */
#include "support/ReceiveFixture.h"

#include "coordinator/SessionSets.h"

namespace kestrow {
namespace {

using test::DatagramBytes;

constexpr std::uint16_t infoMixerID = 0x012C;

class MixerInfoDecoder : public test::ReceiveTest {
protected:
    // `known` has a default member initializer, so it is already built when this body runs.
    MixerInfoDecoder() { addMixer(known); }

    Mixer decode(std::initializer_list<std::uint8_t> payload)
    {
        // Drops earlier reports, so that the count of one below covers this datagram alone.
        delegate.clear();
        feed(DatagramBytes(infoMixerID, 0x72, 48).payload(0, payload));
        const auto mixers = delegate.mixers();
        EXPECT_EQ(mixers.size(), 1u);
        return mixers.empty() ? Mixer() : mixers.front();
    }

    const Mixer known = [] {
        Mixer mixer = test::knownMixer(infoMixerID);
        // Disconnected on purpose: a decoder that took the answer for a sign of life would show up
        // as a change.
        mixer.setConnection(HardwareConnection::disconnected);
        return mixer;
    }();
};

TEST_F(MixerInfoDecoder, TakesVersionsBrightnessAndLockouts)
{
    // Versions are plain major and minor bytes, 0x05 0x18 being 5.24. Lockouts arrive inverted:
    // 0xDE is the complement of 0x21, and 0xE7 that of 0x18.
    const Mixer mixer = decode({0x05, 0x18, 0x02, 0x18, 0x00, 0x40, 0xDE, 0xE7});
    EXPECT_EQ(mixer.firmware, (Firmware{5, 24}));
    EXPECT_EQ(mixer.bootloaderFirmware, (Firmware{2, 24}));
    EXPECT_EQ(mixer.brightnessLevel, 0x40);
    EXPECT_EQ(mixer.lockout.set1.rawValue, 0x21);
    EXPECT_EQ(mixer.lockout.set2.rawValue, 0x18);
    // Not a sign of life, and nothing else changes.
    EXPECT_EQ(mixer.name, known.name);
    EXPECT_EQ(mixer.connection(), HardwareConnection::disconnected);
    EXPECT_EQ(mixer.lastResponseTime, known.lastResponseTime);
    EXPECT_EQ(mixer.mix, known.mix);
}

// 0.0 is the answer of a busy bootloader, kept as such in place of the version known before.
TEST_F(MixerInfoDecoder, ABootloaderOfZeroIsBusy)
{
    struct Case {
        std::uint8_t major;
        std::uint8_t minor;
        Firmware expected;
    };
    // 0.1 and 1.0 show that both bytes must be zero to mean busy.
    for (const Case c : {Case{0, 0, Mixer::bootloaderBusy}, Case{0, 1, {0, 1}}, Case{1, 0, {1, 0}}}) {
        SCOPED_TRACE(testing::Message() << int(c.major) << "." << int(c.minor));
        EXPECT_EQ(decode({0x05, 0x18, c.major, c.minor}).bootloaderFirmware, c.expected);
        Session session = source.session(); // undo the merge
        session_sets::updateWith(session.mixers, known);
        source.setSession(session);
    }
}

TEST_F(MixerInfoDecoder, LockoutBytesAreInverted)
{
    EXPECT_EQ(decode({5, 24, 2, 1, 0, 0, 0xFF, 0xFF}).lockout, Mixer::Lockout());
    const Mixer locked = decode({5, 24, 2, 1, 0, 0, 0x00, 0x00});
    EXPECT_EQ(locked.lockout.set1.rawValue, 0xFF);
    EXPECT_EQ(locked.lockout.set2.rawValue, 0xFF);
}

TEST_F(MixerInfoDecoder, AnUnknownMixerIsIgnored)
{
    feed(DatagramBytes(0x0777, 0x72, 65).payload(0, {5, 24}));
    EXPECT_TRUE(delegate.mixers().empty());
}

class FirmwareResponseDecoder : public test::ReceiveTest {
protected:
    FirmwareResponseDecoder() { addMixer(test::knownMixer(infoMixerID)); }
};

TEST_F(FirmwareResponseDecoder, CompletionCodesAndMissedSequences)
{
    struct Case {
        std::uint16_t value;
        std::optional<bool> success; // none: a missed sequence
    };
    // 0xFFF4 to 0xFFFF are completion codes, and of these 0xFFFE, 0xFFFA and 0xFFF5 mean success.
    // 0xFFF3, just below them, already counts as a sequence number.
    const Case cases[] = {
        {0xFFFE, true},  {0xFFFA, true},  {0xFFF5, true},  {0xFFFF, false}, {0xFFFD, false},
        {0xFFFC, false}, {0xFFFB, false}, {0xFFF9, false}, {0xFFF8, false}, {0xFFF7, false},
        {0xFFF6, false}, {0xFFF4, false}, {0x002A, {}},    {0x0000, {}},    {0xFFF3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.value);
        firmware = test::FirmwareRecorder();
        // Five bytes are the least that hold id, type and a 16-bit value. Each length must give
        // the same record, hence the three expected below.
        for (const std::size_t length : {5, 48, 65}) {
            feed(DatagramBytes(infoMixerID, 0x76, length)
                     .payload(0, {static_cast<std::uint8_t>(c.value >> 8), static_cast<std::uint8_t>(c.value & 0xFF)}));
        }
        if (c.success) {
            ASSERT_EQ(firmware.completions.size(), 3u);
            EXPECT_EQ(firmware.completions[0].success, *c.success);
            EXPECT_EQ(firmware.completions[0].mixerID, infoMixerID);
            EXPECT_TRUE(firmware.missed.empty());
        } else {
            EXPECT_EQ(firmware.missed, (std::vector<std::uint16_t>(3, c.value)));
            EXPECT_TRUE(firmware.completions.empty());
        }
    }
}

TEST_F(FirmwareResponseDecoder, NothingForAnUnknownMixerOrAShortAnswer)
{
    EXPECT_TRUE(feed(DatagramBytes(0x0777, 0x76, 48).payload(0, {0xFF, 0xFE})));
    // Four bytes leave room for only the high half of the value: the datagram is taken, but
    // nothing is recorded.
    EXPECT_TRUE(feed(DatagramBytes(infoMixerID, 0x76, 4).payload(0, {0xFF})));
    EXPECT_TRUE(firmware.completions.empty());
    EXPECT_TRUE(firmware.missed.empty());
    EXPECT_TRUE(delegate.mixers().empty());
}

} // namespace
} // namespace kestrow
