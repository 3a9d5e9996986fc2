/*
 * Feeds a coordinator the reports that hardware and other copies would deliver, namely mixers,
 * submixes, hub status, channel names and peer records, and checks what it makes of them. A test
 * makes the coordinator, seeds the workspace with setSession, calls a received... method and then
 * reads back a copy of the session. Beside the stored state it compares the ordered log of
 * announced signals, and for hub names also the packets sent and the messages passed to peers. The
 * seeded values differ from the reported ones wherever a test must tell which side won.
 */
#include "CoordinatorFixture.h"

#include "network/packets/HubPackets.h"
#include "support/ModelBuilders.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kestrow::test {
namespace {

using Identify = Hub::SendablePacket::IdentifyByteType;

// A submix's identity comes from its slots and not from its name: two calls with the same volume
// give the same slotID, another volume gives another. Tests rely on this to make "the same submix
// under another name" or to look one up with an empty name.
Submix submixOf(std::uint8_t volume, const QString& name)
{
    // The list has its full length, with every slot but the first left empty.
    std::vector<std::optional<Submix::Slot>> slotList(Submix::maxNumSlots);
    slotList[0] = Submix::Slot{InputChannel{std::nullopt, ChannelMode::mono, 3}, volume, 127, 255, false};
    return Submix(slotList, name);
}

// Connected by default, so a plain call describes a hub as it is just being heard; tests pass
// disconnected to seed a hub that is yet to come back. A nullopt firmware leaves the version
// unknown.
Hub hubOf(std::uint8_t position, std::uint16_t id, Hub::ChannelCount count, std::optional<Firmware> firmware,
          HardwareConnection connection = HardwareConnection::connected)
{
    Hub hub = hubAt(position, id, count);
    hub.firmware = firmware;
    hub.setConnection(connection);
    return hub;
}

// Hubs seeded with this version are the ones the tests below expect to be asked for their names
// and to be sent ours.
constexpr Firmware namesStoringFirmware{5, 3};

// MARK: Mixers

class MixerIntakeTest : public CoordinatorTest {
protected:
    // The held mixer is disconnected, in group 4 and last heard at 100, all unlike the values in
    // heard(), so each field checked later shows which side it came from.
    void SetUp() override
    {
        CoordinatorTest::SetUp();
        makeCoordinator();
        Session s;
        Mixer held(QStringLiteral("Held"), MixerType::KestrowMixer, 300, Mix(), 4, 100.0,
                   HardwareConnection::disconnected);
        s.mixers = {held};
        setSession(s);
    }

    Mixer heard(std::uint16_t id) const
    {
        return Mixer(QStringLiteral("Heard"), MixerType::KestrowMixer, id, Mix(), 9, 200.0,
                     HardwareConnection::connected);
    }
};

// A report is decoded from the session as it was: the name it carries may be
// one that the store's load or a rename has replaced since, and never wins.
TEST_F(MixerIntakeTest, OutsideAnInteractionTheHeardMixerReplacesTheStoredOneButForItsName)
{
    // 300 is held and 301 is not, so the two calls cover replacing and adding.
    coordinator->receivedMixerData(heard(300));
    coordinator->receivedMixerData(heard(301));
    // session() returns a copy, which has to live in a local for as long as the mixer found in it
    // is read.
    const Session s = session();
    const Mixer& stored = *s.mixer(300);
    // The name stays while the group goes from 4 to 9 and the time from 100 to 200.
    EXPECT_EQ(stored.name, QStringLiteral("Held"));
    EXPECT_EQ(stored.group, 9);
    EXPECT_EQ(stored.lastResponseTime, 200.0);
    ASSERT_NE(s.mixer(301), nullptr);
    EXPECT_EQ(s.mixer(301)->name, QStringLiteral("Heard"));
    // The parentheses around the vector keep the commas in its braces from splitting the macro's
    // arguments.
    EXPECT_EQ(announced.events(), (std::vector<std::string>{"mixer 300", "mixer 301"}));
}

TEST_F(MixerIntakeTest, DuringAnInteractionOnlyLivenessIsTakenAndUnknownMixersAreDropped)
{
    // From here on the same two reports have less effect: 300 takes the time 200 and the
    // connection but stays in group 4, and 301 is neither stored nor announced.
    coordinator->setUserInteractionDebounceActive(true);
    coordinator->receivedMixerData(heard(300));
    coordinator->receivedMixerData(heard(301));
    const Session s = session();
    const Mixer& stored = *s.mixer(300);
    EXPECT_EQ(stored.name, QStringLiteral("Held"));
    EXPECT_EQ(stored.group, 4);
    EXPECT_EQ(stored.lastResponseTime, 200.0);
    EXPECT_EQ(stored.connection(), HardwareConnection::connected);
    EXPECT_EQ(s.mixer(301), nullptr);
    EXPECT_EQ(announced.events(), std::vector<std::string>{"mixer 300"});
}

// MARK: Submixes

TEST_F(CoordinatorTest, RebuiltSubmixReplacesTheOldOneUnderTheUsersName)
{
    makeCoordinator();
    const Submix old = submixOf(100, QStringLiteral("Drums"));
    Session s;
    s.submixes = {old};
    setSession(s);

    // The volume of 110 gives the rebuilt submix another slotID, so the old one can't be found
    // from it: the second argument names the entry to replace.
    const Submix rebuilt = submixOf(110, QStringLiteral("0x1"));
    coordinator->receivedSubmixData(rebuilt, static_cast<std::uint16_t>(old.slotID()));
    const Session after = session();
    ASSERT_EQ(after.submixes.size(), 1u);
    EXPECT_EQ(after.submixes[0].slotID(), rebuilt.slotID());
    EXPECT_EQ(after.submixes[0].name, QStringLiteral("Drums"));
    // Both IDs are announced, the old one first, as listeners of either have something to update.
    EXPECT_EQ(announced.events(), (std::vector<std::string>{"submix " + std::to_string(old.slotID()),
                                                           "submix " + std::to_string(rebuilt.slotID())}));
}

TEST_F(CoordinatorTest, BuiltSubmixAlreadyStoredIsKeptAsItWasButStillAnnounced)
{
    makeCoordinator();
    Session s;
    s.submixes = {submixOf(100, QStringLiteral("Mine"))};
    setSession(s);

    // With no old ID nothing is replaced. The first submix has the slots of the stored one, so its
    // name "Other" is dropped; the second has new slots and is added under its own name.
    coordinator->receivedSubmixData(submixOf(100, QStringLiteral("Other")), std::nullopt);
    coordinator->receivedSubmixData(submixOf(50, QStringLiteral("New")), std::nullopt);
    const Session after = session();
    ASSERT_EQ(after.submixes.size(), 2u);
    EXPECT_EQ(after.submix(static_cast<std::uint16_t>(submixOf(100, {}).slotID()))->name, QStringLiteral("Mine"));
    EXPECT_EQ(after.submix(static_cast<std::uint16_t>(submixOf(50, {}).slotID()))->name, QStringLiteral("New"));
    // One signal for the submix that was kept and one for the added one.
    EXPECT_EQ(announced.events().size(), 2u);
}

// MARK: Hubs and stereo links

TEST_F(CoordinatorTest, HubStatusIsStoredAtItsChainPositionAndPositionsPastTheTableAreDropped)
{
    makeCoordinator();
    // Positions count from 0. A refused hub leaves no signal, which is why the log is checked
    // before the accepted one arrives.
    coordinator->receivedHubData(hubOf(4, 7, Hub::ChannelCount::_32, std::nullopt));
    EXPECT_TRUE(announced.events().empty());

    coordinator->receivedHubData(hubOf(0, 7, Hub::ChannelCount::_32, std::nullopt));
    EXPECT_EQ(session().hubs[0].id, 7);
    EXPECT_EQ(announced.events(), std::vector<std::string>{"hub 7"});
}

TEST_F(CoordinatorTest, HubPositionBeyondAShortLoadedChainWidensTheTable)
{
    makeCoordinator();
    Session s;
    // A loaded session may hold fewer hub entries than the chain can have, so the bound on
    // positions is not the current length of the vector.
    s.hubs.resize(1);
    setSession(s);
    coordinator->receivedHubData(hubOf(2, 7, Hub::ChannelCount::_32, std::nullopt));
    // Position 2 needs three entries, so one is also made for position 1, which has not been
    // heard.
    ASSERT_EQ(session().hubs.size(), 3u);
    EXPECT_EQ(session().hubs[2].id, 7);
}

// The first hub has 64 channels, so the channels of the hub at position 1 start at 64. Link bits
// are thus counted from channel 64, one bit for each pair.
class StereoLinkTest : public CoordinatorTest {
protected:
    void SetUp() override
    {
        CoordinatorTest::SetUp();
        makeCoordinator();
        Session s;
        s.hubs[0] = hubOf(0, 1, Hub::ChannelCount::_64, Firmware{5, 0});
        // Two pairs of the second hub start as stereo though its bits will say otherwise: 66/67 is
        // its pair 1, in the first link byte, and 90/91 is pair (90 - 64) / 2 = 13, in the second
        // byte.
        for (int channel : {66, 67, 90, 91})
            s.inputChannels[channel].mode = ChannelMode::stereo;
        setSession(s);
    }

    Hub secondHub(Firmware firmware) const
    {
        Hub hub = hubOf(1, 2, Hub::ChannelCount::_32, firmware);
        // Bit 0 of the first byte links the hub's first pair, channels 64 and 65; the other pairs
        // are unlinked.
        hub.channelLinks = {0x01, 0x00};
        return hub;
    }

    // Both ends are included, and all modes are read from one copy of the session.
    std::vector<ChannelMode> modes(int from, int to) const
    {
        std::vector<ChannelMode> result;
        const Session s = session();
        for (int channel = from; channel <= to; ++channel)
            result.push_back(s.inputChannels[channel].mode);
        return result;
    }
};

TEST_F(StereoLinkTest, LinkBitsOfANewHubSetTheModesOfItsChannelPairs)
{
    coordinator->receivedHubData(secondHub(Firmware{5, 0}));
    EXPECT_EQ(modes(64, 67), (std::vector<ChannelMode>{ChannelMode::stereo, ChannelMode::stereo, ChannelMode::mono,
                                                       ChannelMode::mono}));
    EXPECT_EQ(modes(90, 91), (std::vector<ChannelMode>{ChannelMode::mono, ChannelMode::mono}));
    // A changed pair is announced once, under its first channel, and after the hub itself. Pairs
    // whose mode already agreed with the bits are not announced.
    EXPECT_EQ(announced.events(), (std::vector<std::string>{"hub 2", "channel 64", "channel 66", "channel 90"}));
}

TEST_F(StereoLinkTest, OldHubsAndInteractionsLeaveTheLinksAlone)
{
    // Each report has one reason to leave the links alone: the first comes from older firmware
    // outside an interaction, the second from new enough firmware during one.
    coordinator->receivedHubData(secondHub(Firmware{4, 9}));
    coordinator->setUserInteractionDebounceActive(true);
    coordinator->receivedHubData(secondHub(Firmware{5, 0}));
    EXPECT_EQ(modes(64, 67), (std::vector<ChannelMode>{ChannelMode::mono, ChannelMode::mono, ChannelMode::stereo,
                                                       ChannelMode::stereo}));
    // The hub's status is still taken and announced both times; just the channel modes are left
    // out.
    EXPECT_EQ(announced.events(), (std::vector<std::string>{"hub 2", "hub 2"}));
}

TEST_F(StereoLinkTest, LinksPastTheSessionsChannelsAreIgnored)
{
    Session s = session();
    // With 128 channels on the first hub, the second one starts at channel 128, just past the
    // session's last channel, 127.
    s.hubs[0].channelCount = Hub::ChannelCount::_128;
    setSession(s);
    Hub third = hubOf(1, 2, Hub::ChannelCount::_128, Firmware{5, 0});
    // Every bit is set, so a pair written out of range would show as a longer channel table or as
    // an extra signal.
    third.channelLinks.fill(0xFF);
    coordinator->receivedHubData(third);
    EXPECT_EQ(session().inputChannels.size(), 128u);
    EXPECT_EQ(announced.events(), std::vector<std::string>{"hub 2"});
}

// MARK: Channel names

TEST_F(CoordinatorTest, ChannelNameBlocksAreTrimmedAndStoredOnlyWhereTheyChangeSomething)
{
    makeCoordinator();
    Session s;
    s.inputChannels[1].mode = ChannelMode::stereo;
    s.inputChannels[0].mode = ChannelMode::stereo;
    s.inputChannels[2].name = QStringLiteral("Bass");
    setSession(s);

    // NULs at the end and spaces at both ends are trimmed, but a NUL before the text stays: the
    // fourth name loses its leading space and its tail and keeps the NUL in front of "Keys".
    coordinator->receivedInputChannelNames(
        0, 6,
        {QStringLiteral("Kick\u0000\u0000"), QStringLiteral("Snare"), QStringLiteral("Bass"),
         QStringLiteral(" \u0000Keys  \u0000"), QString(), QStringLiteral("Vox")});
    const Session after = session();
    EXPECT_EQ(after.inputChannels[0].name, QStringLiteral("Kick"));
    EXPECT_EQ(after.inputChannels[1].name, std::nullopt);   // second of a stereo pair
    EXPECT_EQ(after.inputChannels[3].name, QStringLiteral("\u0000Keys"));
    EXPECT_EQ(after.inputChannels[4].name, QString());       // empty differs from unnamed
    // Channel 1 is missing as the second of a pair and channel 2 because it was "Bass" already.
    // Channel 4 is there because going from no name to an empty one is a change.
    EXPECT_EQ(announced.events(), (std::vector<std::string>{"channel 0", "channel 3", "channel 4", "channel 5"}));
}

TEST_F(CoordinatorTest, ChannelNamesPastTheTableAreDropped)
{
    makeCoordinator();
    // The block would cover channels 126 to 131. The first two names fit in the table of 128 and
    // the other four are dropped without widening it.
    coordinator->receivedInputChannelNames(126, 6, {"a", "b", "c", "d", "e", "f"});
    EXPECT_EQ(session().inputChannels[127].name, QStringLiteral("b"));
    EXPECT_EQ(announced.events(), (std::vector<std::string>{"channel 126", "channel 127"}));
}

// MARK: Channel names of hubs that store them

class HubNamesTest : public CoordinatorTest {
protected:
    // The hub starts disconnected, so that a report of it as connected counts as a reconnection,
    // and channel 0 has a name of ours for the hub's answer to replace.
    void SetUp() override
    {
        CoordinatorTest::SetUp();
        makeCoordinator();
        // Takes the place of the link's own queues, so in these tests name packets and requests
        // are found in this recorder and not in the link's.
        coordinator->setHardwareController(&hardware);
        Session s;
        s.hubs[0] = hubOf(0, 0x0A00, Hub::ChannelCount::_32, namesStoringFirmware, HardwareConnection::disconnected);
        s.inputChannels[0].name = QStringLiteral("Ours");
        setSession(s);
        // None stored: the defaults, read as from a store.
        ASSERT_TRUE(waitFor([this] { return workspace->areGlobalSettingsRead(); }));
    }

    // Serving, beside the hub, whose channel 8 (from 0) the user renamed "GTR".
    void servingWithGTRRenamed()
    {
        // The connection is written straight into the session, so no reconnection asks the hub for
        // its names. The rename then takes the path of a user's edit, which may send a packet of
        // its own: tests take their packet count after this call.
        link.setPeerState(PeerRole::server());
        Session s = session();
        s.hubs[0].setConnection(HardwareConnection::connected);
        setSession(s);
        coordinator->inputChannelUpdated(InputChannel{QStringLiteral("GTR"), ChannelMode::mono, 8});
    }

    // The same hub as the held one in position, ID and firmware, so the connection is the
    // difference that matters.
    Hub reconnecting() const
    {
        return hubOf(0, 0x0A00, Hub::ChannelCount::_32, namesStoringFirmware);
    }

    // The identify byte (13) of every hub settings packet, and how many name packets went.
    std::vector<int> identifyBytes() const
    {
        std::vector<int> result;
        for (const Packet& packet : hardware.packets())
            if (packet[2] == 0x6F)
                result.push_back(packet[13]);
        return result;
    }
    // Counts from the start of the test, as nothing clears the recorder. Tests therefore compare
    // with an earlier count.
    std::size_t namePackets() const
    {
        std::size_t count = 0;
        for (const Packet& packet : hardware.packets())
            count += packet[2] == 0x63 ? 1 : 0;
        return count;
    }

    // The coordinator is given a pointer to this. TearDown destroys the coordinator before the
    // members of this class go, and that order has to stay.
    RecordingHandler hardware;
};

TEST_F(HubNamesTest, ReconnectingHubIsAskedForItsNamesOnceByAServer)
{
    coordinator->receivedHubData(reconnecting());
    EXPECT_EQ(identifyBytes(), std::vector<int>{static_cast<int>(Identify::CHANNEL_NAMES_REQUEST)});
    // The flag in the user defaults records that the pull was made. The next two tests show that
    // it stays unset when no request could go out.
    EXPECT_TRUE(handledV53Update());
}

TEST_F(HubNamesTest, ReconnectionSeenByAClientSendsNothingAndKeepsThePullPending)
{
    link.setPeerState(PeerRole::client(true));
    coordinator->receivedHubData(reconnecting());
    EXPECT_TRUE(hardware.packets().empty());
    EXPECT_FALSE(handledV53Update());
}

TEST_F(HubNamesTest, ServerWithoutASendQueueKeepsThePullPending)
{
    // The role is still server, but there is nothing to send with. Setting the flag here would
    // leave any later pull to the names setting alone.
    coordinator->setHardwareController(nullptr);
    coordinator->receivedHubData(reconnecting());
    EXPECT_FALSE(handledV53Update());
}

TEST_F(HubNamesTest, BecomingServerPullsOnceThenFollowsTheNamesSetting)
{
    // Marked connected through the session and not by a report, so the request seen below can come
    // from the role change alone.
    Session s = session();
    s.hubs[0].setConnection(HardwareConnection::connected);
    setSession(s);
    NetworkControllerDelegate& events = coordinator->networkControllerDelegate();

    events.deviceRoleChanged(PeerRole::server());
    EXPECT_EQ(announced.events(), std::vector<std::string>{"role server"});
    EXPECT_EQ(identifyBytes(), std::vector<int>{static_cast<int>(Identify::CHANNEL_NAMES_REQUEST)});
    EXPECT_TRUE(handledV53Update());

    AppSettingsModel sendOurs;
    // Now that the first pull is recorded, the setting decides: a server that doesn't take names
    // from the devices sends its own instead of asking.
    sendOurs.getNamesFromDevices = false;
    workspace->setGlobalSettings(sendOurs);
    events.deviceRoleChanged(PeerRole::server());
    EXPECT_EQ(identifyBytes().size(), 1u);
    // Names travel in blocks of six: 32 channels make five full blocks and one for the last two
    // channels.
    EXPECT_EQ(namePackets(), 6u);   // this copy's names of the hub's 32 channels

    events.deviceRoleChanged(PeerRole::client(false));
    EXPECT_EQ(namePackets(), 6u);
}

// The hub answers with the names it held when asked: a channel renamed here or
// by a client meanwhile keeps its new name, and the hub gets it again; so too
// after a later ask, as the order of edits still knows the rename.
TEST_F(HubNamesTest, ARenameOutlivesTheHubsAnswersAndGoesToTheHubAgain)
{
    coordinator->receivedHubData(reconnecting());
    ASSERT_EQ(identifyBytes(), std::vector<int>{static_cast<int>(Identify::CHANNEL_NAMES_REQUEST)});
    // One rename is made here and one arrives from a peer, so both ways of learning of a rename
    // are tried. The packet count is taken after both.
    coordinator->inputChannelUpdated(InputChannel{QStringLiteral("HORNS"), ChannelMode::mono, 10});
    coordinator->receivedInputChannel(InputChannel{QStringLiteral("KEYS"), ChannelMode::mono, 9});
    link.peers.knowRenameOf(9);   // as the order took the peer's rename
    const std::size_t renamed = namePackets();

    QStringList held;
    for (int channel = 0; channel < 32; ++channel)
        held << QStringLiteral("CHANNEL%1").arg(channel + 1);
    // Channel 0 was "Ours" in the session, but no rename of it is known, so the hub's "Kick" wins.
    held[0] = QStringLiteral("Kick");
    coordinator->receivedInputChannelNames(0, 32, held);
    EXPECT_EQ(session().inputChannels[10].name, QStringLiteral("HORNS"));
    EXPECT_EQ(session().inputChannels[9].name, QStringLiteral("KEYS"));
    EXPECT_EQ(session().inputChannels[0].name, QStringLiteral("Kick"));
    EXPECT_EQ(session().inputChannels[11].name, QStringLiteral("CHANNEL12"));
    // One packet for each of channels 9 and 10, although both lie in the block that starts at 6.
    EXPECT_EQ(namePackets(), renamed + 2);

    // Under the default settings, becoming server again asks the hub once more. That also ends the
    // limit on answers: channel 9, reported under the same old name as before, is answered a
    // second time.
    coordinator->networkControllerDelegate().deviceRoleChanged(PeerRole::server());
    // Kept in a local because each call builds a new vector, and begin and end must belong to the
    // same one.
    const std::vector<int> identifies = identifyBytes();
    ASSERT_EQ(std::count(identifies.begin(), identifies.end(), static_cast<int>(Identify::CHANNEL_NAMES_REQUEST)), 2);
    held[10] = QStringLiteral("Brass");
    coordinator->receivedInputChannelNames(0, 32, held);
    EXPECT_EQ(session().inputChannels[10].name, QStringLiteral("HORNS"));
    EXPECT_EQ(namePackets(), renamed + 4) << "both again after the new ask";
}

// Another program names a channel on the hub that a user renamed here; every
// copy hears its block as the hub's report. Ours goes to the hub again, so the
// hub and the screen hold one name: once for each name heard between two
// asks, so that two servers apart, each knowing another rename, end their
// exchange.
TEST_F(HubNamesTest, ANameTheHubReportsOnItsOwnOfARenamedChannelGetsOursAgainOnceForEachName)
{
    servingWithGTRRenamed();
    const std::size_t renamed = namePackets();
    // The block starts at channel 6, so index 2 is channel 8, the renamed one. The default names
    // count from 1, hence "CHANNEL7" for channel 6.
    QStringList block{QStringLiteral("CHANNEL7"), QStringLiteral("CHANNEL8"), QStringLiteral("GTR"),
                      QStringLiteral("CHANNEL10"), QStringLiteral("CHANNEL11"), QStringLiteral("CHANNEL12")};
    // Hearing the neighbours' names first stores them, so the later blocks differ from the session
    // in channel 8 alone. A changed neighbour would bring an answer of its own, as the next test
    // shows.
    coordinator->receivedInputChannelNames(6, 6, block);
    EXPECT_EQ(namePackets(), renamed) << "the hub holds ours";

    struct Heard {
        const char* name;
        // Counted from the rename and not from the previous row.
        std::size_t sentSince;
    };
    // "HiHat2" is answered once and then not again, not even after "GTR" and "Other" came between.
    // "Other" is a new name and raises the total to 2.
    for (const Heard& heard : {Heard{"HiHat2", 1}, Heard{"HiHat2", 1}, Heard{"GTR", 1}, Heard{"Other", 2},
                               Heard{"HiHat2", 2}}) {
        SCOPED_TRACE(heard.name);
        block[2] = QString::fromLatin1(heard.name);
        coordinator->receivedInputChannelNames(6, 6, block);
        EXPECT_EQ(session().inputChannels[8].name, QStringLiteral("GTR"));
        EXPECT_EQ(namePackets(), renamed + heard.sentSince);
    }
    const Session after = session();
    // The expected packet is built from the session as it is now, so it holds the neighbours'
    // current names as well as ours.
    const std::optional<Packet> ours = HubPackets::channelNameBlock(after, after.hubs[0], after.inputChannels[8]);
    ASSERT_TRUE(ours);
    EXPECT_EQ(hardware.packets().back(), *ours);
}

// Another program renames two neighbouring channels back to back, and both
// its packets may reach the hub before our answer to the first, which holds
// the neighbour's old name: the second packet, which brings the neighbour's
// new one, gets our answer again, with that name.
TEST_F(HubNamesTest, AReportThatRenamesANeighbourOfARenamedChannelGetsOurAnswerAgainWithIt)
{
    servingWithGTRRenamed();
    QStringList block{QStringLiteral("CHANNEL7"), QStringLiteral("CHANNEL8"), QStringLiteral("HiHat2"),
                      QStringLiteral("CHANNEL10"), QStringLiteral("CHANNEL11"), QStringLiteral("CHANNEL12")};
    // This first answer still carries "CHANNEL10" for channel 9.
    coordinator->receivedInputChannelNames(6, 6, block);
    const std::size_t answered = namePackets();
    // Channel 8 is still reported as "HiHat2", which has had its answer; the neighbour's change
    // alone has to bring the second one.
    block[3] = QStringLiteral("KEYS");
    coordinator->receivedInputChannelNames(6, 6, block);
    const Session after = session();
    EXPECT_EQ(after.inputChannels[8].name, QStringLiteral("GTR"));
    EXPECT_EQ(after.inputChannels[9].name, QStringLiteral("KEYS"));
    ASSERT_EQ(namePackets(), answered + 1);
    const std::optional<Packet> ours = HubPackets::channelNameBlock(after, after.hubs[0], after.inputChannels[8]);
    ASSERT_TRUE(ours);
    EXPECT_EQ(hardware.packets().back(), *ours);
    // Heard again, it has had its answer.
    coordinator->receivedInputChannelNames(6, 6, block);
    EXPECT_EQ(namePackets(), answered + 1);
}

// A user's new rename of the channel, here or on another copy, starts the
// count afresh: a name the hub reports again that had its answer before gets
// the new name, so that the hub and the screen hold one name.
TEST_F(HubNamesTest, AUsersNewRenameAnswersTheHubsNamesAfresh)
{
    servingWithGTRRenamed();
    const QStringList block{QStringLiteral("CHANNEL7"), QStringLiteral("CHANNEL8"), QStringLiteral("HiHat2"),
                            QStringLiteral("CHANNEL10"), QStringLiteral("CHANNEL11"), QStringLiteral("CHANNEL12")};
    // Uses up the one answer to "HiHat2", so an answer further down can be due to nothing but the
    // new rename.
    coordinator->receivedInputChannelNames(6, 6, block);
    struct Case {
        const char* name;
        std::function<void(const InputChannel&)> rename;
    };
    // The cases share one session: the second starts with the name the first gave and with
    // "HiHat2" answered again, so it too needs the count to start afresh.
    for (const Case& c : {
             Case{"renamed here", [&](const InputChannel& channel) { coordinator->inputChannelUpdated(channel); }},
             Case{"renamed on another copy",
                  [&](const InputChannel& channel) { coordinator->receivedInputChannel(channel); }},
         }) {
        SCOPED_TRACE(c.name);
        const InputChannel renamed{QString::fromLatin1(c.name), ChannelMode::mono, 8};
        c.rename(renamed);
        // Taken after the rename, which may send a packet itself, so that just the answer to the
        // hub's report is counted.
        const std::size_t sent = namePackets();
        coordinator->receivedInputChannelNames(6, 6, block);
        EXPECT_EQ(session().inputChannels[8].name, renamed.name);
        ASSERT_EQ(namePackets(), sent + 1);
        const Session after = session();
        const std::optional<Packet> ours = HubPackets::channelNameBlock(after, after.hubs[0], after.inputChannels[8]);
        ASSERT_TRUE(ours);
        EXPECT_EQ(hardware.packets().back(), *ours);
    }
}

// A rename the peers' order knows, made here or on another copy, may never
// have reached the hub (sent just before a quit, or overtaken by an older
// name on its way): it outlives the hub's answer, and the hub gets it again.
TEST_F(HubNamesTest, ARenameThePeersKnowOutlivesTheHubsAnswerAndGoesToTheHubAgain)
{
    // The names go straight into the session, and no user's edit passes through the coordinator.
    // What the peers know is then the one thing that protects channels 9 and 10.
    link.setPeerState(PeerRole::server());
    Session s = session();
    s.hubs[0].setConnection(HardwareConnection::connected);
    s.inputChannels[9].name = QStringLiteral("KEYS");
    s.inputChannels[10].name = QStringLiteral("HORNS");
    setSession(s);
    link.peers.knowRenameOf(9);
    link.peers.knowRenameOf(10);   // the hub holds it already

    const QStringList answer{QStringLiteral("CHANNEL7"), QStringLiteral("CHANNEL8"), QStringLiteral("Bass"),
                             QStringLiteral("Keys old"), QStringLiteral("HORNS"), QStringLiteral("CHANNEL12")};
    coordinator->receivedInputChannelNames(6, 6, answer);
    // Heard again (a server apart that knows another rename answers ours so):
    // ours went once for this ask.
    coordinator->receivedInputChannelNames(6, 6, answer);
    const Session after = session();
    EXPECT_EQ(after.inputChannels[8].name, QStringLiteral("Bass"));
    EXPECT_EQ(after.inputChannels[9].name, QStringLiteral("KEYS"));
    EXPECT_EQ(after.inputChannels[10].name, QStringLiteral("HORNS"));
    std::vector<std::int64_t> passedOn;
    // Minus one stands for a message that carries no channel, so a message of another kind would
    // make the comparison fail.
    for (const RecordingPeers::Message& message : link.peers.messages())
        passedOn.push_back(message.channel ? message.channel->channelNumber : -1);
    // Channels 9 and 10 kept their names and so have nothing to pass on, and the second report
    // changes nothing more.
    EXPECT_EQ(passedOn, (std::vector<std::int64_t>{6, 7, 8, 11}));
    EXPECT_EQ(announced.events(), (std::vector<std::string>{"channel 6", "channel 7", "channel 8", "channel 11"}));
    const std::optional<Packet> block = HubPackets::channelNameBlock(after, after.hubs[0], after.inputChannels[9]);
    ASSERT_TRUE(block);
    // The whole list is compared: one packet, for channel 9. Channel 10 needs none because the hub
    // already reports "HORNS", and the repeated answer adds none.
    EXPECT_EQ(hardware.packets(), std::vector<Packet>{*block});
}

// A hub's report, which anyone on the network can forge, makes this copy send
// its names or ask for them: those packets wait behind the user's, in the
// follow-up lane.
TEST_F(CoordinatorTest, AHubsNamesGoThroughTheFollowUpLane)
{
    // No other hardware controller is set here, so the packets go to the link's own two lanes.
    makeCoordinator();
    Session s;
    s.hubs[0] = hubOf(0, 0x0A00, Hub::ChannelCount::_32, namesStoringFirmware, HardwareConnection::disconnected);
    setSession(s);
    ASSERT_TRUE(waitFor([this] { return workspace->areGlobalSettingsRead(); }));
    coordinator->receivedHubData(hubOf(0, 0x0A00, Hub::ChannelCount::_32, namesStoringFirmware));
    EXPECT_TRUE(link.hardware.packets().empty());
    ASSERT_EQ(link.followUps.packets().size(), 1u);
    EXPECT_EQ(link.followUps.packets().front()[13], static_cast<int>(Identify::CHANNEL_NAMES_REQUEST));
}

// MARK: Peer data

TEST_F(CoordinatorTest, PeerChannelReplacesTheWholeChannelOnOldHubsAndOnlyTheNameOnNewOnes)
{
    makeCoordinator();
    const InputChannel stereoNamed{QStringLiteral("Pad"), ChannelMode::stereo, 5};

    // The default session has no new firmware on its hub, so the mode is taken along with the
    // name.
    coordinator->receivedInputChannel(stereoNamed);
    EXPECT_EQ(session().inputChannels[5], stereoNamed);

    // A fresh session makes channel 5 mono and unnamed again. With firmware 5.0 the hub's link
    // bits set the modes, so the peer's stereo mode is left out.
    Session s;
    s.hubs[0].firmware = Firmware{5, 0};
    setSession(s);
    coordinator->receivedInputChannel(stereoNamed);
    EXPECT_EQ(session().inputChannels[5].name, QStringLiteral("Pad"));
    EXPECT_EQ(session().inputChannels[5].mode, ChannelMode::mono);

    // 128 is one past the last channel: nothing is stored and no third signal follows.
    coordinator->receivedInputChannel(InputChannel{QStringLiteral("X"), ChannelMode::mono, 128});
    EXPECT_EQ(announced.events(), (std::vector<std::string>{"channel 5", "channel 5"}));
}

TEST_F(CoordinatorTest, PeerSubmixesReplaceByHashAndRemovalsTakeThemAway)
{
    makeCoordinator();
    coordinator->receivedSubmix(submixOf(100, QStringLiteral("A")));
    coordinator->receivedSubmix(submixOf(100, QStringLiteral("B")));
    ASSERT_EQ(session().submixes.size(), 1u);
    EXPECT_EQ(session().submixes[0].name, QStringLiteral("B"));

    coordinator->receivedSubmixToRemove(submixOf(100, QString()));
    // Removing a submix that is already gone changes nothing but is still announced, which makes
    // four signals with the two arrivals and the first removal.
    coordinator->receivedSubmixToRemove(submixOf(100, QString()));
    EXPECT_TRUE(session().submixes.empty());
    EXPECT_EQ(announced.events().size(), 4u);
}

// The server's lists are merged: nothing the sender lacks is lost, and they pass silently.
TEST_F(CoordinatorTest, PeerListsAreMergedEntryByEntry)
{
    makeCoordinator();
    Session s;
    s.inputChannels.clear();
    for (std::int64_t number = 0; number < Session::defaultInputChannelCount; ++number)
        s.inputChannels.push_back(InputChannel{std::nullopt, ChannelMode::mono, number});
    s.submixes = {submixOf(100, QStringLiteral("Kept")), submixOf(101, QStringLiteral("Old"))};
    setSession(s);

    // Entries find their place by channel number and not by their position in the list: the second
    // one goes to 127 and channel 1 stays unnamed.
    coordinator->receivedChannelNames({InputChannel{QStringLiteral("KICK"), ChannelMode::mono, 0},
                                       InputChannel{QStringLiteral("PAIR"), ChannelMode::stereo, 127}});
    // 101 is held and takes the new name, 102 is added, and 100 is absent from the list but stays,
    // giving three.
    coordinator->receivedSubmixes({submixOf(101, QStringLiteral("New")), submixOf(102, QStringLiteral("Added"))});

    const Session after = session();
    ASSERT_EQ(after.inputChannels.size(), 128u);
    EXPECT_EQ(after.inputChannels[0].name, QStringLiteral("KICK"));
    EXPECT_EQ(after.inputChannels[1].name, std::nullopt);
    EXPECT_EQ(after.inputChannels[127].mode, ChannelMode::stereo);
    ASSERT_EQ(after.submixes.size(), 3u);
    EXPECT_EQ(after.submix(submixOf(101, QString()).hashValue())->name, QStringLiteral("New"));
    EXPECT_TRUE(announced.events().empty());
}

TEST_F(CoordinatorTest, PeerMixerKeepsTheLocalSurfaceAndTakesWhatTravels)
{
    makeCoordinator();
    // The type and the brightness belong to this copy's own surface, so they are set unlike those
    // of the sent mixer and must survive.
    Mixer held(QStringLiteral("Held"), MixerType::KestrowMixerCard, 300, Mix(), 4, 100.0, HardwareConnection::connected);
    held.brightnessLevel = 40;
    Session s;
    s.mixers = {held};
    setSession(s);

    Mixer sent(QStringLiteral("Renamed"), MixerType::KestrowMixer, 300, Mix(), 7, 200.0,
               HardwareConnection::connected);
    sent.firmware = Firmware{5, 24};
    coordinator->receivedMixers({sent, Mixer(QStringLiteral("New"), MixerType::KestrowMixer, 301)});

    const Session after = session();
    const Mixer& merged = *after.mixer(300);
    EXPECT_EQ(merged.name, QStringLiteral("Renamed"));
    EXPECT_EQ(merged.group, 7);
    EXPECT_EQ(merged.firmware, (Firmware{5, 24}));
    EXPECT_EQ(merged.lastResponseTime, 100.0);   // a connected mixer keeps its own
    EXPECT_EQ(merged.brightnessLevel, 40);
    EXPECT_EQ(merged.mixerType, MixerType::KestrowMixerCard);
    ASSERT_NE(after.mixer(301), nullptr);
    // Taking a peer's mixers counts as an interaction. As the intake tests above show, hardware
    // reports then bring liveness alone, so they can't put back the group the peer just changed.
    EXPECT_TRUE(coordinator->userInteractionDebounceActive());
    EXPECT_EQ(announced.events(), (std::vector<std::string>{"mixer 300", "mixer 301"}));
}

// A name travels without its record: the held mixer keeps its mix and group,
// and a name for a mixer this copy does not hold makes no mixer.
TEST_F(CoordinatorTest, APeersMixerNameRenamesAHeldMixerAndNothingElse)
{
    makeCoordinator();
    Mixer held(QStringLiteral("Held"), MixerType::KestrowMixer, 300, Mix(), 4, 100.0, HardwareConnection::connected);
    // A level set by hand, so that comparing the mixes would show it if the mix had been replaced
    // by a default one.
    held.mix.masterVolume.level = 0.25f;
    Session s;
    s.mixers = {held};
    setSession(s);

    coordinator->receivedMixerName(300, QStringLiteral("Wedge"));
    coordinator->receivedMixerName(301, QStringLiteral("Stray"));

    const Session after = session();
    ASSERT_EQ(after.mixers.size(), 1u);
    const Mixer& renamed = *after.mixer(300);
    EXPECT_EQ(renamed.name, QStringLiteral("Wedge"));
    EXPECT_EQ(renamed.group, 4);
    EXPECT_EQ(renamed.mix, held.mix);
    EXPECT_EQ(announced.events(), (std::vector<std::string>{"mixer 300"}));
}

// Whether a mixer answers is each copy's own hearing: a peer that has not
// heard it lately may bring it back, never silence it here.
TEST_F(CoordinatorTest, APeersRecordBringsAMixerBackButNeverSilencesOneThatAnswers)
{
    makeCoordinator();
    Session s;
    s.mixers = {Mixer(QStringLiteral("Live"), MixerType::KestrowMixer, 300, Mix(), 1, 100.0, HardwareConnection::connected),
                Mixer(QStringLiteral("Away"), MixerType::KestrowMixer, 301, Mix(), 2, 50.0,
                      HardwareConnection::disconnected)};
    setSession(s);

    // Each record contradicts the held one in connection and time alone. For 300 the local
    // "connected" and its time of 100 win over the peer's 90; 301 was silent here, so it takes
    // both the connection and the time 120.
    coordinator->receivedMixers(
        {Mixer(QStringLiteral("Live"), MixerType::KestrowMixer, 300, Mix(), 1, 90.0, HardwareConnection::disconnected),
         Mixer(QStringLiteral("Away"), MixerType::KestrowMixer, 301, Mix(), 2, 120.0, HardwareConnection::connected)});

    const Session after = session();
    EXPECT_EQ(after.mixer(300)->connection(), HardwareConnection::connected);
    EXPECT_EQ(after.mixer(300)->lastResponseTime, 100.0);
    EXPECT_EQ(after.mixer(301)->connection(), HardwareConnection::connected);
    EXPECT_EQ(after.mixer(301)->lastResponseTime, 120.0);
}

} // namespace
} // namespace kestrow::test
