#include "CoordinatorFixture.h"
#include "support/PacketBytes.h"

#include "support/WaitFor.h"

#include <gtest/gtest.h>

namespace kestrow {
namespace {

using test::bytes;

Mixer mixerWith(std::uint16_t id, std::optional<Firmware> firmware, std::int64_t group = 0)
{
    Mixer mixer(QStringLiteral("Mixer %1").arg(id), MixerType::KestrowMixer, id);
    mixer.firmware = firmware;
    mixer.group = group;
    return mixer;
}

bool isLightRefresh(const Packet& packet)
{
    return packet.size() == 48 && packet[2] == 0x68 && packet[3] == 0x2C && packet[4] == 0x00;
}

class DeviceListIntents : public test::IntentTest {};

TEST_F(DeviceListIntents, SelectingAMixerIsWrittenBeforeThePeersAreTold)
{
    coordinator->mixerSelected(mixerWith(7, Firmware{5, 0}));
    EXPECT_EQ(session().selectedMixerID, std::optional<std::uint16_t>(7));
    coordinator->mixerSelected(std::nullopt);
    EXPECT_EQ(session().selectedMixerID, std::nullopt);

    ASSERT_EQ(link.peers.messages().size(), 2u);
    EXPECT_EQ(link.peers.messages()[0].kind, "selected");
    EXPECT_EQ(link.peers.messages()[0].selectedMixerID, std::optional<std::uint16_t>(7));
    EXPECT_EQ(link.peers.messages()[1].selectedMixerID, std::nullopt);
    EXPECT_TRUE(packets().empty());
    EXPECT_TRUE(announced.empty());
    EXPECT_FALSE(coordinator->userInteractionDebounceActive());
}

TEST_F(DeviceListIntents, AGroupChangeIsCommandedTwiceStoredAndAnnounced)
{
    EXPECT_TRUE(coordinator->mixerGroupChanged(mixerWith(0x0102, Firmware{5, 0}, 17)));

    const Packet group = bytes({0x01, 0x02, 0x68, 0x2E,   // GROUP
                                17},
                               48);
    EXPECT_EQ(packets(), (std::vector<Packet>{group, group}));
    EXPECT_EQ(session().mixer(0x0102)->group, 17);
    EXPECT_EQ(announced.events(), std::vector<std::string>{"mixer 258"});
    EXPECT_TRUE(coordinator->userInteractionDebounceActive());
}

TEST_F(DeviceListIntents, AGroupThatDoesNotFitItsByteIsRefused)
{
    EXPECT_FALSE(coordinator->mixerGroupChanged(mixerWith(3, Firmware{5, 0}, 256)));
    EXPECT_FALSE(coordinator->mixerGroupChanged(mixerWith(3, Firmware{5, 0}, -1)));
    EXPECT_TRUE(packets().empty());
    EXPECT_EQ(session().mixer(3), nullptr);
    EXPECT_TRUE(announced.empty());
}

// With the link's queue taking nothing, a mixer's new group and name stay in
// the session, owed: the mixer's reports meanwhile, which still carry the old
// ones, do not undo them, and once the link opens each goes out once.
TEST_F(DeviceListIntents, WhatAClosedLinkDidNotTakeStandsAndGoesOutOnceItOpens)
{
    const Mixer reported = mixerWith(0x0102, Firmware{5, 0}, 3);
    coordinator->receivedMixerData(reported);
    link.hardware.refusing = true;
    Mixer moved = reported;
    moved.group = 17;
    EXPECT_TRUE(coordinator->mixerGroupChanged(moved));
    moved.name = QStringLiteral("Wedge");
    coordinator->mixerNameChanged(moved);
    EXPECT_TRUE(coordinator->notYetOnMixer(0x0102));

    coordinator->setUserInteractionDebounceActive(false);
    coordinator->receivedMixerData(reported);
    EXPECT_EQ(session().mixer(0x0102)->group, 17);
    EXPECT_EQ(session().mixer(0x0102)->name, QStringLiteral("Wedge"));
    EXPECT_TRUE(packets().empty());

    link.hardware.refusing = false;
    link.delegate()->hardwareCommunicationStarted();
    ASSERT_TRUE(test::waitFor([&] { return !coordinator->notYetOnMixer(0x0102); }));
    const Packet name = bytes({0x01, 0x02, 0x68, 0x38, 0x00, 0x90, 'W', 'e', 'd', 'g', 'e'}, 48);
    const Packet group = bytes({0x01, 0x02, 0x68, 0x2E, 17}, 48);
    EXPECT_EQ(packets(), (std::vector<Packet>{name, group, group}));
    link.delegate()->hardwareCommunicationStarted();
    QCoreApplication::processEvents();
    EXPECT_EQ(packets().size(), 3u) << "nothing is owed any more";
}

// The new path to a mixer of firmware 5.0: map, new whole mix twice, and a
// light refresh a second later. Every other target gets the old whole mix
// twice and nothing else; all of them are sent together, so the one refresh
// seen after the wait is the new path's.
TEST_F(DeviceListIntents, SendingAMixTakesThePathOfTheTargetsFirmware)
{
    Session stored;
    stored.mixers = {mixerWith(1, Firmware{5, 0}, 9), mixerWith(2, Firmware{4, 9}), mixerWith(3, std::nullopt)};
    setSession(stored);
    Mix mix;
    mix.channels[0].volume.level = 1.0f;
    mix.channels[3].source = std::nullopt;

    coordinator->sendMix(mix, 2);
    coordinator->sendMix(mix, 3);
    coordinator->sendMix(mix, 99);   // not in the session
    std::vector<Packet> sent = packets();
    ASSERT_EQ(sent.size(), 6u);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].size(), 48u);
        EXPECT_EQ(sent[i][2], 0x69) << i;
    }
    EXPECT_EQ(sent[0][1], 2);
    EXPECT_EQ(sent[2][1], 3);
    EXPECT_EQ(sent[4][1], 99);

    clearPackets();
    coordinator->sendMix(mix, 1);
    sent = packets();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0][2], 0x6A);
    EXPECT_EQ(sent[0][7], 0xFF);   // knob 4 without a source
    EXPECT_EQ(sent[1].size(), 65u);
    EXPECT_EQ(sent[1][2], 0x6B);
    EXPECT_EQ(sent[1][3], 255);    // knob 1's volume from the mix sent
    EXPECT_EQ(sent[1][56], 9);     // the group as the session knows it
    EXPECT_EQ(sent[2], sent[1]);

    const Packet refresh = bytes({0x00, 0x01, 0x68, 0x2C, 0x00}, 48);
    ASSERT_TRUE(test::waitFor([&] { return packets().size() > 3; }));
    sent = packets();
    EXPECT_EQ(sent.back(), refresh);
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), isLightRefresh), 1);

    EXPECT_TRUE(announced.empty());
    EXPECT_TRUE(link.peers.messages().empty());
    EXPECT_FALSE(coordinator->userInteractionDebounceActive());
    EXPECT_EQ(session().mixer(1)->mix.channels[0].volume.level, 0.0f);   // the mixer's report brings it
}

TEST_F(DeviceListIntents, IdentifyIsCommandedTwiceAndNothingElse)
{
    coordinator->identifyMixer(mixerWith(5, Firmware{5, 0}), true);
    coordinator->identifyMixer(mixerWith(5, Firmware{5, 0}), false);
    const Packet on = bytes({0x00, 0x05, 0x68, 0x2C, 0x03}, 48);
    const Packet off = bytes({0x00, 0x05, 0x68, 0x2C, 0x04}, 48);
    EXPECT_EQ(packets(), (std::vector<Packet>{on, on, off, off}));
    EXPECT_TRUE(session().mixers.empty());
    EXPECT_TRUE(announced.empty());
}

// A stop the closed link did not take goes out once it opens, so the mixer
// does not go on flashing; a start it did not take is not owed, and one
// taken meanwhile leaves the earlier stop unsent.
TEST_F(DeviceListIntents, AnIdentifyStopAClosedLinkDidNotTakeGoesOutOnceItOpens)
{
    const Mixer reported = mixerWith(5, Firmware{5, 0});
    coordinator->receivedMixerData(reported);
    const Packet on = bytes({0x00, 0x05, 0x68, 0x2C, 0x03}, 48);
    const Packet off = bytes({0x00, 0x05, 0x68, 0x2C, 0x04}, 48);
    const auto reopen = [&] {
        link.hardware.refusing = false;
        link.delegate()->hardwareCommunicationStarted();
        return test::waitFor([&] { return !coordinator->notYetOnMixer(5); });
    };

    ASSERT_TRUE(coordinator->identifyMixer(reported, true));
    link.hardware.refusing = true;
    EXPECT_FALSE(coordinator->identifyMixer(reported, false));
    EXPECT_TRUE(coordinator->notYetOnMixer(5));
    ASSERT_TRUE(reopen());
    EXPECT_EQ(packets(), (std::vector<Packet>{on, on, off, off}));

    clearPackets();
    link.hardware.refusing = true;
    EXPECT_FALSE(coordinator->identifyMixer(reported, true));
    EXPECT_FALSE(coordinator->notYetOnMixer(5)) << "a start is never owed";
    EXPECT_FALSE(coordinator->identifyMixer(reported, false));
    link.hardware.refusing = false;
    ASSERT_TRUE(coordinator->identifyMixer(reported, true));
    EXPECT_FALSE(coordinator->notYetOnMixer(5));
    ASSERT_TRUE(reopen());
    QCoreApplication::processEvents();
    EXPECT_EQ(packets(), (std::vector<Packet>{on, on}));
}

TEST_F(DeviceListIntents, ZeroingOutBlanksTheMixerAndStoresItAsPassed)
{
    Mixer zeroed = mixerWith(5, Firmware{5, 0});
    zeroed.mix.masterVolume.level = 0.0f;
    zeroed.name = QStringLiteral("Zeroed");
    coordinator->zeroOutMix(zeroed);

    const Packet blank = bytes({0x00, 0x05, 0x68, 0x2C, 0x29}, 48);
    EXPECT_EQ(packets(), (std::vector<Packet>{blank, blank}));
    EXPECT_EQ(session().mixer(5)->name, "Zeroed");
    EXPECT_EQ(announced.events(), std::vector<std::string>{"mixer 5"});
    EXPECT_FALSE(coordinator->userInteractionDebounceActive());
}

} // namespace
} // namespace kestrow
