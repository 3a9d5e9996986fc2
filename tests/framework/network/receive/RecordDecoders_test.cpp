/*
 * Feeds hand-built datagrams to the mix record decoders and checks what they return. Bytes pass
 * through spanOf into frameOf, which yields a device ID and payload or nothing; the frame then
 * goes, with a Session, to the decoder of the new or the old format. The session acts as a
 * snapshot of what was known beforehand, so the same bytes give different answers for different
 * mixers in it.
 */
#include "network/RecordDecoders.h"

#include "support/ReceiveFixture.h"

#include <gtest/gtest.h>

namespace kestrow {
namespace {

using test::DatagramBytes;

decoders::Datagram spanOf(const QByteArray& bytes)
{
    // constData() neither copies nor detaches, so the pointer holds while the array lives
    // unchanged; the left() temporaries below last until their full expression ends.
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

TEST(RecordDecoders, FrameNeedsTheLengthItsDecoderReads)
{
    const QByteArray bytes = DatagramBytes(0x0102, 0x73, 65).toByteArray();
    const auto frame = decoders::frameOf(spanOf(bytes), decoders::MinimumLength::newMix);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->deviceID, 0x0102);
    // Of the 65 bytes three are header, two for the ID and one for the type, which leaves 62.
    EXPECT_EQ(frame->payload.size(), 62u);
    EXPECT_FALSE(decoders::frameOf(spanOf(bytes.left(int(decoders::MinimumLength::newMix) - 1)),
                                   decoders::MinimumLength::newMix));
    // Even with a minimum of 0, two bytes are too few for a frame.
    EXPECT_FALSE(decoders::frameOf(spanOf(bytes.left(2)), 0));
}

// The levels decoders build the whole record from the snapshot and the bytes
// and only say what the intake should ask for; the snapshot stays as it was.
TEST(RecordDecoders, LevelsTellWhatTheRecordWasBefore)
{
    Session session;
    Mixer silent = test::knownMixer(0x0202, session);
    // The connection is the one thing changed here, yet the 0x0202 row expects lacksFirmware as
    // well as wasSilent.
    silent.setConnection(HardwareConnection::disconnected);
    Mixer noVersion = test::knownMixer(0x0203, session);
    noVersion.bootloaderFirmware.reset();
    Mixer busy = test::knownMixer(0x0204, session);
    // The busy marker sits in the firmware field itself and must not read as missing firmware: the
    // 0x0204 row has lacksFirmware false.
    busy.bootloaderFirmware = Mixer::bootloaderBusy;
    session.mixers = {test::knownMixer(0x0201, session), silent, noVersion, busy};
    const Session before = session;

    struct Case {
        std::uint16_t id;
        bool wasSilent;
        bool lacksFirmware;
        bool bootloaderBusy;
        const char* name;
    };
    // Mixer 0x0299 is not in the session: it gets the default name and lacks firmware, but does
    // not count as having been silent.
    const Case cases[] = {
        {0x0201, false, false, false, "Drums"},
        {0x0202, true, true, false, "Drums"},
        {0x0203, false, true, false, "Drums"},
        {0x0204, false, false, true, "Drums"},
        {0x0299, false, true, false, "New Mixer"},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = DatagramBytes(c.id, 0x73, 65).payload(0, {0x40}).toByteArray();
        const auto frame = decoders::frameOf(spanOf(bytes), decoders::MinimumLength::newMix);
        ASSERT_TRUE(frame);
        const auto levels = decoders::newMixerLevels(*frame, session, 2000.0);
        ASSERT_TRUE(levels) << c.id;
        EXPECT_EQ(levels->wasSilent, c.wasSilent) << c.id;
        EXPECT_EQ(levels->lacksFirmware, c.lacksFirmware) << c.id;
        EXPECT_EQ(levels->bootloaderBusy, c.bootloaderBusy) << c.id;
        // The old format keeps a busy bootloader's answer too.
        const QByteArray old = DatagramBytes(c.id, 0x71, 48).toByteArray();
        const auto oldFrame = decoders::frameOf(spanOf(old), decoders::MinimumLength::oldMix);
        ASSERT_TRUE(oldFrame);
        EXPECT_EQ(decoders::oldMixerLevels(*oldFrame, session, 0, 2000.0).bootloaderBusy, c.bootloaderBusy) << c.id;
        EXPECT_EQ(levels->mixer.name, QString::fromLatin1(c.name)) << c.id;
        EXPECT_EQ(levels->mixer.connection(), HardwareConnection::connected) << c.id;
        EXPECT_EQ(levels->mixer.lastResponseTime, 2000.0) << c.id;
    }
    EXPECT_EQ(session, before);
    EXPECT_EQ(session.mixer(0x0202)->connection(), HardwareConnection::disconnected);
}

TEST(RecordDecoders, OldLinksFollowTheSessionOnlyBehindAnOldHubWhenAsked)
{
    Session oldHub;
    oldHub.hubs[0].firmware = Firmware{4, 9};
    oldHub.inputChannels[0].mode = ChannelMode::stereo;   // links bit 0
    // Copied after the stereo mode is set, so the two sessions differ in nothing but the hub's
    // firmware.
    Session newHub = oldHub;
    newHub.hubs[0].firmware = Firmware{5, 0};
    const QByteArray bytes = DatagramBytes(0x0201, 0x71, 48).toByteArray();   // the mixer says no links
    const auto frame = decoders::frameOf(spanOf(bytes), decoders::MinimumLength::oldMix);
    ASSERT_TRUE(frame);

    struct Case {
        const Session* session;
        bool sync;
        std::uint8_t links;
        bool tell;
    };
    // In the first row the session's 0x01 differs from the mixer's 0x00; without sync, or behind
    // firmware 5.0, the mixer's own 0x00 stands.
    const Case cases[] = {{&oldHub, true, 0x01, true}, {&oldHub, false, 0x00, false}, {&newHub, true, 0x00, false}};
    for (const Case& c : cases) {
        const decoders::OldMixLinks links = decoders::oldMixLinks(*frame, *c.session, c.sync);
        EXPECT_EQ(links.links, c.links);
        EXPECT_EQ(links.differsFromTheMixer, c.tell);
    }
}

} // namespace
} // namespace kestrow
