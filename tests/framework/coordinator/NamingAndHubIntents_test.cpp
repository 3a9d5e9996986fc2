/*
 * These tests drive the coordinator's intents for renaming mixers, submixes and input channels,
 * storing and deleting submixes, identifying a hub and paging its meters. A test seeds the
 * session, calls an intent, then compares the packets sent, the messages to the peers, the
 * announced signals and the session left behind. Packet lists are compared in order and with their
 * repeats, so a command sent twice must appear twice. Where an expected hub packet depends on the
 * edited channels, it is built from the session read after the intent ran.
 */
#include "CoordinatorFixture.h"
#include "support/PacketBytes.h"

#include "network/packets/HubPackets.h"
#include "support/ModelBuilders.h"

#include <gtest/gtest.h>

namespace kestrow {
namespace {

using test::bytes;
using HubParameters = Hub::SendablePacket::Parameters;
using Identify = Hub::SendablePacket::IdentifyByteType;

constexpr std::uint16_t hubID = 0x0A01;

Mixer mixerWith(std::uint16_t id)
{
    Mixer mixer(QStringLiteral("Mixer %1").arg(id), MixerType::KestrowMixer, id);
    mixer.firmware = Firmware{5, 24};
    return mixer;
}

// A session whose first hub carries `count` channels on `firmware`.
Session sessionWithHub(std::optional<Firmware> firmware, Hub::ChannelCount count = Hub::ChannelCount::_32)
{
    Session session;
    // Hub slot 0 with the default 32 channels holds channels 0 to 31. Tests rely on this range:
    // channels 8 and 20 reach the hub, while channel 40 belongs to none.
    session.hubs[0] = test::hubAt(0, hubID, count);
    session.hubs[0].firmware = firmware;
    return session;
}

// Only the first slot is filled, so channel and volume are what set two of these submixes apart.
// The name does not enter the hash: a renamed copy is still found under the old hash, which the
// rename and replace tests depend on.
Submix submixOf(std::int64_t channel, std::uint8_t volume, const QString& name)
{
    std::vector<std::optional<Submix::Slot>> filled(Submix::maxNumSlots);
    filled[0] = Submix::Slot{InputChannel{std::nullopt, ChannelMode::mono, channel}, volume, 127, 255, false};
    return Submix(filled, name);
}

// Builds the expected name packet: the ID with its high byte first, the command bytes, the slot,
// then the characters from byte 6. For 0x0203, slot 0x90 and "ABCDEFGHIJKL" it starts 02 03 68 38
// 00 90, and the L lands in byte 17.
Packet channelNamePacket(std::uint16_t toID, std::uint8_t slot, const char* name)
{
    Packet packet = bytes({std::uint8_t(toID >> 8), std::uint8_t(toID), 0x68, 0x38, 0x00, slot}, 48);
    // The terminating zero is not copied. Nothing here checks the length, so a name may have at
    // most 42 characters, the room left in 48 bytes after the six of the header.
    for (std::size_t i = 0; name[i] != '\0'; ++i)
        packet[6 + i] = std::uint8_t(name[i]);
    return packet;
}

class NamingAndHubIntents : public test::IntentTest {};

TEST_F(NamingAndHubIntents, AMixerNameIsCutForTheMixerOnlyAndKeptWhole)
{
    setSession(Session({}, Session::defaultHubs(), {mixerWith(0x0203)}));
    Mixer renamed = mixerWith(0x0203);
    // At 20 letters the name is longer than the 12 a mixer is sent, so the cut shows in the packet
    // while the session and the peers must still hold all 20.
    renamed.name = QStringLiteral("ABCDEFGHIJKLMNOPQRST");

    coordinator->mixerNameChanged(renamed);

    // Slot 0x90 carries the mixer's own name, apart from the knob names, which use 0x80 plus the
    // knob's index. The packet is expected once, not twice as for a knob name.
    EXPECT_EQ(packets(), std::vector<Packet>{channelNamePacket(0x0203, 0x90, "ABCDEFGHIJKL")});
    EXPECT_EQ(session().mixer(0x0203)->name, "ABCDEFGHIJKLMNOPQRST");
    ASSERT_EQ(link.peers.messages().size(), 1u);
    EXPECT_EQ(link.peers.messages()[0].mixer->name, "ABCDEFGHIJKLMNOPQRST");
    // The signal carries the ID in decimal: 0x0203 is 2 * 256 + 3 = 515.
    EXPECT_EQ(announced.events(), std::vector<std::string>{"mixer 515"});
    EXPECT_FALSE(coordinator->userInteractionDebounceActive());
}

// The screen's copy was taken before the mixer reported a lockout: the name
// alone changes, so the lockout set since stays in the session and reaches the peers.
TEST_F(NamingAndHubIntents, ARenameFromAnOldCopyChangesOnlyTheName)
{
    const Mixer opened = mixerWith(0x0203);
    Mixer reported = opened;
    reported.lockout = Mixer::Lockout(Mixer::Lockout::Set1(0x05), Mixer::Lockout::Set2(0x02));
    reported.firmware = Firmware{5, 24};
    setSession(Session({}, Session::defaultHubs(), {reported}));
    // The edit starts from the copy without the lockout. If the intent stored the passed mixer
    // whole, the lockout checks below would fail.
    Mixer renamed = opened;
    renamed.name = QStringLiteral("Keys");

    coordinator->mixerNameChanged(renamed);

    // session() returns a copy by value, so the mixer is copied out here rather than kept as a
    // pointer into a temporary.
    const Mixer stored = *session().mixer(0x0203);
    EXPECT_EQ(stored.name, "Keys");
    EXPECT_EQ(stored.lockout, reported.lockout);
    EXPECT_EQ(stored.firmware, reported.firmware);
    ASSERT_EQ(link.peers.messages().size(), 1u);
    EXPECT_EQ(link.peers.messages()[0].mixer->lockout, reported.lockout);
    EXPECT_EQ(link.peers.messages()[0].mixer->name, "Keys");
}

// The expected order is fixed: both copies of the knob name for the first mixer, both for the
// second, and only then one map for each of the two. Peers and listeners hear of the submix before
// the mixers that play it. Mixer 0x0C, which does not play it, must stay untouched throughout.
TEST_F(NamingAndHubIntents, ASubmixNameGoesToEveryKnobThatPlaysItThenToThePeersAndTheMixers)
{
    const Submix old = submixOf(4, 200, QStringLiteral("Horns"));
    Mixer a = mixerWith(0x0A);
    Mixer b = mixerWith(0x0B);
    Mixer c = mixerWith(0x0C);   // plays something else
    a.mix.channels[3].source = MapsToKnob(old);
    b.mix.channels[7].source = MapsToKnob(old);
    setSession(Session({}, Session::defaultHubs(), {a, b, c}, {old}));
    Submix renamed = old;
    renamed.name = QStringLiteral("Brass section");

    coordinator->submixNameChanged(renamed);

    const std::vector<Packet> sent = packets();
    ASSERT_EQ(sent.size(), 6u);
    // Knob names are cut to nine characters, so "Brass section" becomes "Brass sec". The slot is
    // 0x80 plus the knob's index: channels[3] gives 0x83, and channels[7] on the other mixer gives
    // 0x87.
    EXPECT_EQ(sent[0], channelNamePacket(0x0A, 0x83, "Brass sec"));
    EXPECT_EQ(sent[1], sent[0]);
    EXPECT_EQ(sent[2], channelNamePacket(0x0B, 0x87, "Brass sec"));
    EXPECT_EQ(sent[3], sent[2]);
    EXPECT_EQ(sent[4][2], 0x6A);   // each renamed mixer's map
    EXPECT_EQ(sent[4][1], 0x0A);
    EXPECT_EQ(sent[5][2], 0x6A);
    EXPECT_EQ(sent[5][1], 0x0B);

    const std::string hash = std::to_string(old.slotID());
    EXPECT_EQ(announced.events(), (std::vector<std::string>{"submix " + hash, "mixer 10", "mixer 11"}));
    ASSERT_EQ(link.peers.messages().size(), 3u);
    EXPECT_EQ(link.peers.messages()[0].kind, "submix");
    EXPECT_EQ(link.peers.messages()[0].submix->name, "Brass section");
    EXPECT_EQ(link.peers.messages()[1].mixer->id, 0x0A);
    EXPECT_EQ(link.peers.messages()[2].mixer->id, 0x0B);
    // The knob's source is asked for its name against the session, so this shows that the mixer
    // handed to the peers resolves to the new name as well.
    EXPECT_EQ(link.peers.messages()[1].mixer->mix.channels[3].source->slotName(session()), "Brass section");

    const Session after = session();
    // Looked up by the old hash on purpose: a rename must leave the submix under the same key, or
    // knobs that refer to it would lose it.
    EXPECT_EQ(after.submix(old.hashValue())->name, "Brass section");
    EXPECT_EQ(after.mixer(0x0B)->mix.channels[7].source->slotName(after), "Brass section");
    EXPECT_EQ(after.mixer(0x0C)->mix.channels, c.mix.channels);
}

TEST_F(NamingAndHubIntents, ASubmixThatNoKnobPlaysIsOnlyStoredSharedAndAnnounced)
{
    const Submix submix = submixOf(4, 200, QStringLiteral("Spare"));
    setSession(Session({}, Session::defaultHubs(), {mixerWith(1)}, {submix}));
    // The name passed equals the one stored, yet the call is still shared and announced; it is not
    // dropped for changing nothing.
    coordinator->submixNameChanged(submix);
    EXPECT_TRUE(packets().empty());
    ASSERT_EQ(link.peers.messages().size(), 1u);
    EXPECT_EQ(link.peers.messages()[0].kind, "submix");
    EXPECT_EQ(announced.events(), std::vector<std::string>{"submix " + std::to_string(submix.slotID())});
}

TEST_F(NamingAndHubIntents, ADeletedSubmixLeavesTheSessionAndEveryCopy)
{
    const Submix submix = submixOf(4, 200, QStringLiteral("Spare"));
    setSession(Session({}, Session::defaultHubs(), {mixerWith(1)}, {submix}));
    // No knob plays this submix, so no mixer has to be told and the packet list stays empty. The
    // peers get a removal message of its own kind, carrying the submix itself.
    coordinator->submixDeleted(submix);
    EXPECT_TRUE(packets().empty());
    ASSERT_EQ(link.peers.messages().size(), 1u);
    EXPECT_EQ(link.peers.messages()[0].kind, "removeSubmix");
    EXPECT_EQ(link.peers.messages()[0].submix, submix);
    EXPECT_TRUE(session().submixes.empty());
    EXPECT_EQ(announced.events(), std::vector<std::string>{"submix " + std::to_string(submix.slotID())});
}

// Knob sources are told apart by kind: an input channel whose number equals
// the submix's hash is not renamed with it.
TEST_F(NamingAndHubIntents, ADeletionReachesTheCoordinatorThroughEitherScreensDelegate)
{
    const Submix first = submixOf(4, 200, QStringLiteral("Spare"));
    const Submix second = submixOf(5, 100, QStringLiteral("Horns"));
    setSession(Session({}, Session::defaultHubs(), {}, {first, second}));
    // The casts call submixDeleted through each of the two interfaces the coordinator implements.
    // Both routes must end in the same deletion, so the session is empty only if neither is left
    // without effect.
    static_cast<DeviceInterfaceControllerDelegate&>(*coordinator).submixDeleted(first);
    static_cast<RenamesSubmixDelegate&>(*coordinator).submixDeleted(second);
    EXPECT_TRUE(session().submixes.empty());
}

// Without a store (the layers tested alone) the session takes it and the
// completion reports no error; a second one of the same hash replaces it.
TEST_F(NamingAndHubIntents, ANewSubmixJoinsTheSessionAndTheCompletionHearsTheStore)
{
    const Submix drums = submixOf(4, 200, QStringLiteral("Drums"));
    int completions = 0;
    coordinator->storeNewSubmix(drums, [&](std::optional<StoreError> error) {
        EXPECT_FALSE(error.has_value());
        ++completions;
    });
    Submix renamed = drums;
    renamed.name = QStringLiteral("Kit");
    // An empty completion is allowed. The submix has the same hash as the first, so it takes its
    // place instead of being added, and one entry named "Kit" remains.
    coordinator->storeNewSubmix(renamed, {});
    // Checked without waiting, so the first call's completion must already have run by this point.
    EXPECT_EQ(completions, 1);
    ASSERT_EQ(session().submixes.size(), 1u);
    EXPECT_EQ(session().submixes[0].name, "Kit");
    EXPECT_TRUE(packets().empty());
    // Storing a new submix raises no signal, unlike renaming or deleting one.
    EXPECT_TRUE(announced.empty());
}

TEST_F(NamingAndHubIntents, AnInputChannelWithTheSubmixsNumberIsNotTheSubmix)
{
    std::optional<Submix> smallHash;
    // Looks for a submix whose hash is also a valid channel number, 0 to 127, trying up to 256 *
    // 128 combinations of volume and channel. Both loops test smallHash, so the first match ends
    // the search. Without such a hash the clash this test is about could not be set up.
    for (int volume = 0; volume < 256 && !smallHash; ++volume) {
        for (std::int64_t channel = 0; channel < 128 && !smallHash; ++channel) {
            const Submix candidate = submixOf(channel, std::uint8_t(volume), QStringLiteral("Low"));
            if (candidate.hashValue() < 128)
                smallHash = candidate;
        }
    }
    ASSERT_TRUE(smallHash);
    Session stored;
    Mixer mixer = mixerWith(1);
    // The knob plays the input channel whose number equals the submix's hash. Matching on the
    // number alone would take this knob for one playing the submix, then send it a name and
    // announce mixer 1.
    mixer.mix.channels[0].source = MapsToKnob(stored.inputChannels[smallHash->hashValue()]);
    stored.mixers = {mixer};
    stored.submixes = {*smallHash};
    setSession(stored);

    coordinator->submixNameChanged(*smallHash);

    EXPECT_TRUE(packets().empty());
    EXPECT_EQ(session().mixer(1)->mix.channels[0].source->contentType(), MapsToKnobContentType::input);
    EXPECT_EQ(announced.events(), std::vector<std::string>{"submix " + std::to_string(smallHash->slotID())});
}

// Channels 4 and 5 form a pair. Editing either one's mode must change both, and while they are
// stereo the name sent is that of channel 4, though under the number of the channel edited.
TEST_F(NamingAndHubIntents, AStereoPairIsNamedByItsEvenChannel)
{
    struct Case {
        int number;
        ChannelMode mode;
        const char* sentName;
    };
    const Case cases[] = {
        {5, ChannelMode::stereo, "Kick"},    // the pair's name
        {4, ChannelMode::stereo, "Kick"},    // its own
        {5, ChannelMode::mono, "Snare"},     // back to its own
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        Session stored = sessionWithHub(Firmware{5, 0});
        stored.inputChannels[4].name = QStringLiteral("Kick");
        stored.inputChannels[5].name = QStringLiteral("Snare");
        // The mono case starts from a stereo pair, so that the edit really splits it; the stereo
        // cases start from the channels' default mode.
        if (c.mode == ChannelMode::mono) {
            stored.inputChannels[4].mode = ChannelMode::stereo;
            stored.inputChannels[5].mode = ChannelMode::stereo;
        }
        setSession(stored);
        clearPackets();
        // The loop reuses one coordinator and link, so messages and signals of the previous case
        // must go before the exact counts below can hold.
        link.peers.clear();
        announced.clear();

        InputChannel edited = stored.inputChannels[std::size_t(c.number)];
        edited.mode = c.mode;
        coordinator->inputChannelUpdated(edited);

        const Session after = session();
        EXPECT_EQ(after.inputChannels[4].mode, c.mode);
        EXPECT_EQ(after.inputChannels[5].mode, c.mode);
        EXPECT_EQ(after.inputChannels[5].name, QStringLiteral("Snare"));   // the session keeps its own
        // Built from the session after the edit, because the intent changes the modes of both
        // channels before the hub's settings are made up.
        const Packet settings = *HubPackets::settings(after, after.hubs[0], HubParameters::HUBSETTINGS, Identify::IDENTIFY_OFF);
        EXPECT_EQ(packets(), (std::vector<Packet>{settings, settings,
                                                  channelNamePacket(0xFFFF, std::uint8_t(c.number), c.sentName)}));
        ASSERT_EQ(link.peers.messages().size(), 1u);
        // The peers receive the name as sent, so an edit of channel 5 in stereo reaches them as
        // "Kick", although the session still stores "Snare" for it.
        EXPECT_EQ(link.peers.messages()[0].channel->name, QString::fromLatin1(c.sentName));
        EXPECT_EQ(link.peers.messages()[0].channel->channelNumber, c.number);
        EXPECT_EQ(announced.events(), std::vector<std::string>{"channel " + std::to_string(c.number)});
        EXPECT_TRUE(coordinator->userInteractionDebounceActive());
    }
}

// Which packets an edit causes depends on the hub's firmware, the channel number and the link
// setting. Firmware 4.2 with links synced and a channel among the first sixteen yields only link
// commands and a refresh. From 5.3 the name goes to the hub; the other cases, a hub of unknown
// firmware included, send hub settings and broadcast the name to the mixers.
TEST_F(NamingAndHubIntents, ChannelEditsReachTheHardwareByTheHubsFirmware)
{
    const Packet links = bytes({0xFF, 0xFF, 0x68, 0x2A,   // LINK to every mixer
                                0x02},                    // channels 2 and 3 linked
                               48);
    const Packet refresh = bytes({0xFF, 0xFF, 0x68, 0x2C, 0x00}, 48);
    struct Case {
        const char* name;
        std::optional<Firmware> firmware;
        bool syncLinks;
        int number;
        enum { mixerLinks, hubSettingsAndMixerName, hubSettingsAndHubName } expected;
    };
    const Case cases[] = {
        {"old hub, first sixteen", Firmware{4, 2}, true, 2, Case::mixerLinks},
        {"old hub, past sixteen", Firmware{4, 2}, true, 20, Case::hubSettingsAndMixerName},
        {"old hub, links not synced", Firmware{4, 2}, false, 2, Case::hubSettingsAndMixerName},
        {"hub 5.2", Firmware{5, 2}, true, 2, Case::hubSettingsAndMixerName},
        {"hub without firmware", std::nullopt, true, 2, Case::hubSettingsAndMixerName},
        {"hub 5.3 stores names", Firmware{5, 3}, true, 2, Case::hubSettingsAndHubName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSettingsModel settings;
        settings.syncMixerLinksWithSources = c.syncLinks;
        workspace->setGlobalSettings(settings);
        setSession(sessionWithHub(c.firmware));
        // Comes after the settings and session are put in place, so that only packets caused by
        // the edit are compared.
        clearPackets();

        const InputChannel edited{QStringLiteral("Vox"), ChannelMode::stereo, c.number};
        coordinator->inputChannelUpdated(edited);

        const Session after = session();
        const Packet hubSettings =
            *HubPackets::settings(after, after.hubs[0], HubParameters::HUBSETTINGS, Identify::IDENTIFY_OFF);
        switch (c.expected) {
        case Case::mixerLinks:
            EXPECT_EQ(packets(), (std::vector<Packet>{links, links, refresh}));
            break;
        case Case::hubSettingsAndMixerName:
            EXPECT_EQ(packets(), (std::vector<Packet>{hubSettings, hubSettings,
                                                      channelNamePacket(0xFFFF, std::uint8_t(c.number), "Vox")}));
            break;
        case Case::hubSettingsAndHubName:
            EXPECT_EQ(packets(), (std::vector<Packet>{hubSettings, hubSettings,
                                                      *HubPackets::channelNameBlock(after, after.hubs[0], edited)}));
            break;
        }
    }
}

TEST_F(NamingAndHubIntents, AChannelNoHubHoldsOrWithoutANameSendsLess)
{
    setSession(sessionWithHub(Firmware{5, 0}));
    // The hub ends at channel 31, so no packet goes out for channel 40, but the edit is still
    // stored, shared and announced.
    coordinator->inputChannelUpdated(InputChannel{QStringLiteral("Far"), ChannelMode::mono, 40});
    EXPECT_TRUE(packets().empty());
    EXPECT_EQ(session().inputChannels[40].name, QStringLiteral("Far"));
    ASSERT_EQ(link.peers.messages().size(), 1u);

    coordinator->inputChannelUpdated(InputChannel{std::nullopt, ChannelMode::mono, 8});
    ASSERT_EQ(packets().size(), 2u);   // the hub's settings only
    EXPECT_EQ(packets()[0][2], 0x6F);
    EXPECT_EQ(announced.events(), (std::vector<std::string>{"channel 40", "channel 8"}));

    // Channels run from 0 to 127, so 128 is just past the end. The edit is ignored, and the signal
    // count stays at the two from before.
    coordinator->inputChannelUpdated(InputChannel{QStringLiteral("Nowhere"), ChannelMode::mono, 128});
    EXPECT_EQ(announced.events().size(), 2u);
}

TEST_F(NamingAndHubIntents, IdentifyingTheHubSendsItsSettingsTwice)
{
    setSession(sessionWithHub(Firmware{5, 3}));
    const Hub hub = session().hubs[0];
    EXPECT_TRUE(coordinator->identifyingHub(hub, true));
    EXPECT_TRUE(coordinator->identifyingHub(hub, false));
    const std::vector<Packet> sent = packets();
    ASSERT_EQ(sent.size(), 4u);
    // Byte 13 of the settings packet is the identify flag. Each call sends its packet twice, hence
    // two ones for on and then two zeros for off.
    const std::uint8_t identifyByte[] = {1, 1, 0, 0};
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i][2], 0x6F);
        EXPECT_EQ(sent[i][13], identifyByte[i]) << i;
    }
    EXPECT_EQ(session().hubs[0].selectedMeters, hub.selectedMeters);
    EXPECT_FALSE(coordinator->userInteractionDebounceActive());
    EXPECT_TRUE(announced.empty());
}

// A page covers 16 channels, so the 64-channel hub holds pages 0 to 3: page 3 starts at channel
// 48, while page 4 would start at 64, which no hub holds. Pages outside the range send nothing and
// leave the interaction flag clear.
TEST_F(NamingAndHubIntents, TheMeterPageGoesToTheHubThatHoldsItsFirstChannel)
{
    struct Case {
        const char* name;
        int page;
        std::int64_t firstChannelNumber;
        std::optional<std::uint8_t> meterByte;
    };
    const Case cases[] = {
        {"page 2", 2, 0, 2},
        {"last page", 3, 0, 3},
        {"beyond every hub", 4, 0, std::nullopt},
        {"negative", -1, 0, std::nullopt},
        {"unnumbered first channel", 1, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A page that is sent sets the interaction flag, and the refused pages later in the list
        // expect it clear, so the coordinator cannot be shared between cases.
        makeCoordinator();   // a fresh interaction flag
        Session stored = sessionWithHub(Firmware{5, 3}, Hub::ChannelCount::_64);
        // With -1 here, page 1 must still find its hub, so the lookup may not depend on the number
        // stored in the very first channel.
        stored.inputChannels[0].channelNumber = c.firstChannelNumber;
        setSession(stored);
        clearPackets();

        coordinator->metersPageChanged(c.page);

        if (!c.meterByte) {
            EXPECT_TRUE(packets().empty());
            EXPECT_FALSE(coordinator->userInteractionDebounceActive());
            continue;
        }
        // The page is set on a copy, because the intent sends it without storing it: the session's
        // own hub still shows page 0 afterwards.
        Hub paged = stored.hubs[0];
        paged.selectedMeters = *c.meterByte;
        const Packet expected = *HubPackets::settings(stored, paged, HubParameters::HUBSETTINGS, Identify::IDENTIFY_OFF);
        // Makes sure that the expected packet itself carries the page in byte 12, so the
        // comparison below cannot pass with the page missing from both sides.
        EXPECT_EQ(expected[12], *c.meterByte);
        EXPECT_EQ(packets(), (std::vector<Packet>{expected, expected}));
        EXPECT_EQ(session().hubs[0].selectedMeters, 0);   // the hub's status brings it back
        EXPECT_TRUE(coordinator->userInteractionDebounceActive());
    }
}

} // namespace
} // namespace kestrow
