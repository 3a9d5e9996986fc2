/*
 * Checks how the two level reports, type 0x71 in 48 bytes and type 0x73 in 65, become a mixer's
 * mix, state and connection, and which requests they set off. A test prepares the session, feeds a
 * datagram, then reads the merged mixer from the delegate and the outgoing packets from
 * `hardware`. The first hub's firmware matters for the old format, since it decides whose link
 * bits count. A mixer the session lacks is held back until it answers a versions request, so tests
 * of new mixers must call answerVersions before they look for a report.
 */
#include "support/ReceiveFixture.h"

#include "support/WaitFor.h"

namespace kestrow {
namespace {

using test::bytes;
using test::DatagramBytes;

constexpr std::uint16_t levelsMixerID = 0x012C;
constexpr std::uint8_t oldLevels = 0x71;
constexpr std::uint8_t newLevels = 0x73;

const Packet firmwareRequestToAll = bytes({0xFF, 0xFF, // every mixer
                                           0x68,       // set parameter
                                           0x2C, 0x2E}, // ACTIONBYTE, MIXER_FIRMWARE_VERSION_REQUEST
                                          48);
// The same request for one mixer: the id 0x012C goes first, high byte before low.
const Packet firmwareRequestToMixer = bytes({0x01, 0x2C, 0x68, 0x2C, 0x2E}, 48);
const Packet knobMapRequest = test::levelsRequest(levelsMixerID, 0xFF); // the knob map

class MixerLevelsDecoder : public test::ReceiveTest {
protected:
    MixerLevelsDecoder() : ReceiveTest(shortThrottle()) {}

    // Static because it supplies the base constructor's argument, at a time when this object's own
    // members do not exist yet.
    static NetworkFilter::Settings shortThrottle()
    {
        NetworkFilter::Settings settings;
        // Short enough to wait for in a test, but still long enough for several datagrams to be
        // fed, and the absence of a request checked, before the period ends.
        settings.firmwareRequestThrottle = std::chrono::milliseconds(50);
        return settings;
    }
    // Gives the latest report, so a test may feed several datagrams without clearing the delegate
    // in between.
    Mixer reported()
    {
        const auto mixers = delegate.mixers();
        EXPECT_FALSE(mixers.empty());
        return mixers.empty() ? Mixer() : mixers.back();
    }
    // Pass std::nullopt for a hub whose firmware is not known. The session must already hold a
    // hub, since front() is used unchecked.
    void setFirstHubFirmware(std::optional<Firmware> firmware)
    {
        Session session = source.session();
        session.hubs.front().firmware = firmware;
        source.setSession(std::move(session));
    }
    // Takes zero-based channel indices, not pairs: channel 1 belongs to pair 0 (channels 0 and 1),
    // channel 2 to pair 1 (channels 2 and 3).
    void setStereoChannels(std::initializer_list<int> channels)
    {
        Session session = source.session();
        for (const int channel : channels)
            session.inputChannels[static_cast<std::size_t>(channel)].mode = ChannelMode::stereo;
        source.setSession(std::move(session));
    }
};

TEST_F(MixerLevelsDecoder, OldFormatLinkBitsChooseBetweenPanAndWidth)
{
    // With hub firmware 5.0 the link bits are taken from the datagram itself, which is what this
    // test varies.
    setFirstHubFirmware(Firmware{5, 0});
    addMixer(test::knownMixer(levelsMixerID));
    const auto datagram = [](std::uint8_t links) {
        // Volumes start at payload byte 0, pans at 18, and the link bits are at 34. Channel 1 thus
        // has volume 32 and 192 as its second value, which the link bit turns into either pan or
        // width.
        return DatagramBytes(levelsMixerID, oldLevels, 48).payload(0, {0x80, 0x20}).payload(18, {0x40, 0xC0}).payload(34, {links});
    };

    feed(datagram(0x01));
    Mix mix = reported().mix;
    EXPECT_EQ(mix.links, 0x01);
    EXPECT_FLOAT_EQ(mix.channels[0].volume.level, 128 / 255.0f);
    EXPECT_FLOAT_EQ(mix.channels[0].pan.level, 64 / 255.0f);
    EXPECT_FLOAT_EQ(mix.channels[1].volume.level, 128 / 255.0f); // the partner's, not 32
    EXPECT_FLOAT_EQ(mix.channels[1].width.level, 192 / 255.0f);
    // Its pan byte was used up as width, so a linked second channel is put in the centre.
    EXPECT_FLOAT_EQ(mix.channels[1].pan.level, 0.5f);

    feed(datagram(0x00));
    mix = reported().mix;
    EXPECT_FLOAT_EQ(mix.channels[1].volume.level, 32 / 255.0f);
    EXPECT_FLOAT_EQ(mix.channels[1].pan.level, 192 / 255.0f);
    // Unlinked again, the channel goes back to full width; the 192/255 merged from the previous
    // datagram must not linger.
    EXPECT_FLOAT_EQ(mix.channels[1].width.level, 1.0f);
    // The old format starts from the default map, not the mixer's own.
    EXPECT_EQ(mix.channels[0].source->slotID(), 0);
    EXPECT_TRUE(hardware.packets().empty());
}

TEST_F(MixerLevelsDecoder, StatusByteAndGroupInBothFormats)
{
    setFirstHubFirmware(Firmware{5, 0});
    addMixer(test::knownMixer(levelsMixerID));
    struct Case {
        std::uint8_t type;
        std::size_t length;
        int statusOffset;
        int groupOffset;
    };
    // Payload offsets count from behind the three header bytes, so the status byte is the last one
    // in both formats: 44 + 3 = 47 of 48 bytes, and 61 + 3 = 64 of 65.
    for (const Case c : {Case{oldLevels, 48, 44, 37}, Case{newLevels, 65, 61, 53}}) {
        SCOPED_TRACE(testing::Message() << "type 0x" << std::hex << int(c.type));
        // The top two bits of the status byte choose the page: 0xC5 is 1100 0101, page 3. The
        // group byte 0x85 has its top bit set as well, which must not end up in the group number
        // 5.
        feed(DatagramBytes(levelsMixerID, c.type, c.length).payload(c.statusOffset, {0xC5}).payload(c.groupOffset, {0x85}));
        Mixer mixer = reported();
        EXPECT_EQ(mixer.state.page3.rawValue, 0xC5); // page bits 11: page 3, in both formats
        EXPECT_EQ(mixer.group, 5);

        feed(DatagramBytes(levelsMixerID, c.type, c.length).payload(c.statusOffset, {0x84}));
        mixer = reported();
        EXPECT_EQ(mixer.state.page2.rawValue, 0x84);
        // 0x84 is 1000 0100, page 2. Only that page is replaced; page 3 keeps what the previous
        // datagram brought.
        EXPECT_EQ(mixer.state.page3.rawValue, 0xC5);
        EXPECT_EQ(mixer.mixerType, MixerType::KestrowMixerCard);
        EXPECT_EQ(mixer.name, "Drums");
        EXPECT_EQ(mixer.connection(), HardwareConnection::connected);
    }
}

TEST_F(MixerLevelsDecoder, OldFormatAsksEveryMixerForFirmwareAtMostOncePerPeriod)
{
    setFirstHubFirmware(Firmware{5, 0});
    Mixer mixer = test::knownMixer(levelsMixerID);
    // A version of 0.0 counts as missing, which is what makes the old format ask at all.
    mixer.firmware = Firmware{0, 0};
    addMixer(mixer);

    for (int i = 0; i < 5; ++i)
        feed(DatagramBytes(levelsMixerID, oldLevels, 48));
    EXPECT_FALSE(reported().firmware.has_value()); // 0.0 means unknown
    EXPECT_EQ(reported().bootloaderFirmware, (Firmware{2, 1}));
    EXPECT_TRUE(hardware.packets().empty()); // not before the period is over
    ASSERT_TRUE(test::waitFor([&] { return !hardware.packets().empty(); }));
    // Five datagrams lacked the version, yet one request addressed to every mixer goes out.
    EXPECT_EQ(hardware.packets(), std::vector<Packet>{firmwareRequestToAll});
}

TEST_F(MixerLevelsDecoder, OldFormatBehindAnOldHubTakesTheSessionsLinks)
{
    setStereoChannels({1, 2}); // pairs 0 and 1
    addMixer(test::knownMixer(levelsMixerID));
    // The datagram says that nothing is linked while the session's stereo channels say 0x03, so
    // the result shows which side was believed.
    const auto datagram = DatagramBytes(levelsMixerID, oldLevels, 48).payload(0, {10, 20, 30, 40}).payload(34, {0x00});
    const Packet linkPacket = bytes({0x01, 0x2C, 0x68, 0x2A, 0x03}, 48); // LINK 0x03

    struct Case {
        std::optional<Firmware> hubFirmware;
        std::optional<AppSettingsModel> settings;
        std::uint8_t links;
    };
    AppSettingsModel noSync;
    noSync.syncMixerLinksWithSources = false;
    // The session's links win only if the hub is older than 5.0 or unknown, and the settings are
    // loaded, and syncing is on. The cases share one session, so the third also shows that the
    // 0x03 merged before it is not kept.
    const Case cases[] = {
        {Firmware{4, 9}, AppSettingsModel(), 0x03},
        {std::nullopt, AppSettingsModel(), 0x03},
        {Firmware{5, 0}, AppSettingsModel(), 0x00},
        {Firmware{4, 9}, noSync, 0x00},
        {Firmware{4, 9}, std::nullopt, 0x00}, // settings not loaded yet
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "links " << int(c.links));
        setFirstHubFirmware(c.hubFirmware);
        source.setGlobalSettings(c.settings);
        hardware.clear();
        feed(datagram);
        const Mix mix = reported().mix;
        EXPECT_EQ(mix.links, c.links);
        if (c.links == 0x03) {
            // Channel 3 is the second of pair 1: linked, it takes channel 2's 30 in place of its
            // own 40.
            EXPECT_FLOAT_EQ(mix.channels[3].volume.level, 30 / 255.0f); // decoded as linked
            // The mixer is told the links it should have, and the packet goes out twice.
            EXPECT_EQ(hardware.packets(), (std::vector<Packet>{linkPacket, linkPacket}));
        } else {
            EXPECT_FLOAT_EQ(mix.channels[3].volume.level, 40 / 255.0f);
            EXPECT_TRUE(hardware.packets().empty());
        }
    }
}

TEST_F(MixerLevelsDecoder, NewFormatOtherBankOnlyFlagsAKnownMixer)
{
    // A 1 at payload byte 50 marks the other bank. From an unknown mixer such a report neither
    // creates a record nor starts a versions request.
    feed(DatagramBytes(levelsMixerID, newLevels, 65).payload(50, {1}));
    EXPECT_TRUE(delegate.mixers().empty());
    EXPECT_TRUE(hardware.packets().empty());

    Mixer mixer = test::knownMixer(levelsMixerID);
    mixer.setConnection(HardwareConnection::disconnected);
    addMixer(mixer);
    feed(DatagramBytes(levelsMixerID, newLevels, 65).payload(0, {0xFF}).payload(50, {1}));
    const Mixer flagged = reported();
    EXPECT_TRUE(flagged.state.page2.contains(Mixer::State::Page2::submixEditMode));
    EXPECT_TRUE(flagged.state.page3.contains(Mixer::State::Page3::channelMode128));
    // The volume byte 0xFF was fed as well, so an equal mix proves that the levels of the other
    // bank are not applied.
    EXPECT_EQ(flagged.mix, mixer.mix);
    EXPECT_EQ(flagged.connection(), HardwareConnection::connected);
    // A mixer that reconnects with an ordinary report is asked for its versions and knob map; this
    // report asks for neither.
    EXPECT_TRUE(hardware.packets().empty());
}

TEST_F(MixerLevelsDecoder, NewFormatKeepsTheMixersSourcesAndLinks)
{
    Mixer mixer = test::knownMixer(levelsMixerID);
    // 0x05 links pairs 0 and 2. The new format uses payload byte 34 for width, so the links must
    // come from the mixer already known.
    mixer.mix.links = 0x05;
    addMixer(mixer);
    // Levels are bytes divided by 255: 51 gives 0.2 for the master, 102 gives 0.4 for aux, and 204
    // gives 0.8 for the intercom.
    feed(DatagramBytes(levelsMixerID, newLevels, 65)
             .payload(0, {255})
             .payload(16, {51, 102})
             .payload(18, {0})
             .payload(34, {85})
             .payload(51, {204}));
    const Mix mix = reported().mix;
    EXPECT_EQ(mix.channels[0].source, mixer.mix.channels[0].source);
    EXPECT_EQ(mix.links, 0x05);
    EXPECT_FLOAT_EQ(mix.channels[0].volume.level, 1.0f);
    EXPECT_FLOAT_EQ(mix.channels[0].pan.level, 0.0f);
    EXPECT_FLOAT_EQ(mix.channels[0].width.level, 85 / 255.0f);
    EXPECT_FLOAT_EQ(mix.masterVolume.level, 0.2f);
    EXPECT_FLOAT_EQ(mix.auxVolume.level, 0.4f);
    EXPECT_FLOAT_EQ(mix.intercomVolume.level, 0.8f);
    // Connected with both versions known: only its knob map, once a run.
    EXPECT_EQ(hardware.packets(), (std::vector<Packet>{knobMapRequest, knobMapRequest}));
    hardware.clear();
    feed(DatagramBytes(levelsMixerID, newLevels, 65).payload(0, {255}));
    EXPECT_TRUE(hardware.packets().empty());
}

TEST_F(MixerLevelsDecoder, NewFormatAsksWhatAReconnectingOrNewMixerLacks)
{
    struct Case {
        const char* name;
        bool known;
        std::uint8_t page2Byte;
        std::vector<Packet> requests;
    };
    // The order counts: versions are asked before the knob map, which goes out twice. 0x81 differs
    // from 0x80 only in the lowest bit, and with it set the knob map is not requested.
    const Case cases[] = {
        {"reconnecting", true, 0x80, {firmwareRequestToMixer, knobMapRequest, knobMapRequest}},
        {"reconnecting while editing a submix", true, 0x81, {firmwareRequestToMixer}},
        // Held apart until it answers: asked by its own id, then for its knob map.
        {"never heard of", false, 0x80, {firmwareRequestToMixer, knobMapRequest, knobMapRequest}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session = source.session();
        // Each case needs its own starting point, as the mixer merged by the case before would
        // otherwise be known and connected.
        session.mixers.clear();
        if (c.known) {
            Mixer mixer = test::knownMixer(levelsMixerID);
            mixer.setConnection(HardwareConnection::disconnected);
            session.mixers.push_back(mixer);
        }
        source.setSession(session);
        hardware.clear();
        delegate.clear();

        feed(DatagramBytes(levelsMixerID, newLevels, 65).payload(0, {0x33}).payload(61, {c.page2Byte}));
        if (!c.known) {
            EXPECT_TRUE(delegate.mixers().empty()) << "reported before it answered";
            answerVersions(levelsMixerID);
        }
        // Some requests may leave after feed returns. The result is not checked here because the
        // comparison below fails with the packets themselves if the wait runs out.
        test::waitFor([&] { return hardware.packets().size() >= c.requests.size(); });
        EXPECT_EQ(hardware.packets(), c.requests);
        const Mixer mixer = reported();
        EXPECT_EQ(mixer.name, c.known ? "Drums" : "New Mixer");
        EXPECT_EQ(mixer.id, levelsMixerID);
        EXPECT_EQ(mixer.connection(), HardwareConnection::connected);
        EXPECT_FLOAT_EQ(mixer.mix.channels[0].volume.level, 0.2f);
    }
}

TEST_F(MixerLevelsDecoder, ANewMixerFromTheOldFormatPlaysTheDefaultMap)
{
    setFirstHubFirmware(Firmware{5, 0});
    feed(DatagramBytes(levelsMixerID, oldLevels, 48).payload(44, {0x84}));
    // Held apart: asked by its own id, not by the call to every mixer that a known one lacking versions gets.
    EXPECT_EQ(hardware.packets(), std::vector<Packet>{firmwareRequestToMixer});
    answerVersions(levelsMixerID);
    const Mixer mixer = reported();
    EXPECT_EQ(mixer.name, "New Mixer");
    EXPECT_EQ(mixer.mixerType, MixerType::KestrowMixerCard);
    // Stops the test before channels[15] is read from a shorter list. In the default map channel
    // 15 plays slot 15.
    ASSERT_EQ(mixer.mix.channels.size(), 16u);
    EXPECT_EQ(mixer.mix.channels[15].source->slotID(), 15);
    EXPECT_FLOAT_EQ(mixer.mix.intercomVolume.level, 0.0f);
}

} // namespace
} // namespace kestrow
