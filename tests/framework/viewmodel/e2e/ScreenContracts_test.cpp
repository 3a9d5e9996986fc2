#include "support/RecordingScreens.h"

#include "support/SystemFixture.h"

#include "model/LevelConversion.h"

#include <gtest/gtest.h>

#include <chrono>

namespace kestrow::test {
namespace {

using namespace std::chrono_literals;
using Change = DeviceInterfaceModel::Diff::ModelChange;
using Kind = Change::Kind;
using ListKind = DeviceListModel::Diff::ModelChange::Kind;
using Actions = Mixer::SendablePacket::ActionBytes;

constexpr std::uint16_t mixerA = 0x0101;     // group 0
constexpr std::uint16_t mixerB = 0x0102;     // group 1
constexpr std::uint8_t setParameter = 0x68;
constexpr std::uint8_t actionByte = 0x2C;
constexpr std::uint8_t brightnessByte = 0x2D;

// Recording screens driven by the whole system against a hub of 32 named
// channels and three mixers, one of them on old firmware.
class ScreenContracts : public SystemTest {
protected:
    void SetUp() override
    {
        SystemTest::SetUp();
        if (IsSkipped())
            return;
        timing.coordinator.mixerInfoRequestDelay = 150ms;
        startSimulator(rigWithAnOldMixer());
        startSystem();
    }

    void settle()
    {
        ASSERT_TRUE(waitFor([&] {
            const Session session = workspace->session();
            return allMixersHeard() && allMixerStatesHeard()
                && session.inputChannels[31].name == QStringLiteral("Input 32") && allMixerVersionsHeard();
        }));
    }

    Mixer sessionMixer(std::uint16_t id) const { return *workspace->session().mixer(id); }

    // The set-parameter packets with `parameter` and `value` the mixer received.
    int received(std::uint16_t id, std::uint8_t parameter, std::uint8_t value) const
    {
        int count = 0;
        for (const ReceivedPacket& packet : simulator->receivedPackets()) {
            const Packet& bytes = packet.bytes;
            if (bytes.size() == 48 && packet.deviceId() == id && bytes[2] == setParameter && bytes[3] == parameter
                && bytes[4] == value)
                ++count;
        }
        return count;
    }
};

TEST_F(ScreenContracts, ControlSurfaceMirrorsTheMixerChangeByChange)
{
    settle();
    RecordingSurface surface(*coordinator);
    surface.startObserving();
    surface.setMixer(sessionMixer(mixerA));
    ASSERT_TRUE(waitFor([&] { return !surface.appliedWithoutAnimation.empty(); }));

    // The first diff sets the whole surface, without animation.
    ASSERT_FALSE(surface.diffs.empty());
    EXPECT_EQ(surface.diffs.front().front(), Change(Kind::id));
    EXPECT_TRUE(surface.appliedWithoutAnimation.front());
    const Mixer shown = sessionMixer(mixerA);
    for (int k = 0; k < 16; ++k) {
        const MixerChannel& channel = shown.mix.channels[std::size_t(k)];
        ASSERT_TRUE(surface.knobs[std::size_t(k)].value.has_value());
        EXPECT_EQ(surface.knobs[std::size_t(k)].value->control, ChannelKnobControl::volume);
        EXPECT_FLOAT_EQ(surface.knobs[std::size_t(k)].value->level, channel.volume.level);
        EXPECT_EQ(surface.labels[std::size_t(k)].title, channel.source->slotName(workspace->session()));
    }
    EXPECT_FALSE(surface.pan.pressed());
    EXPECT_EQ(surface.master.label, MasterKnobControl::masterVolume);
    EXPECT_EQ(surface.lights.preset, -1);

    // One knob turned on the mixer: one animated change of that knob.
    simulator->updateMixer(mixerA, [](SimulatedMixer& mixer) { mixer.mix.knobs[2].volume = 0x40; });
    ASSERT_TRUE(waitFor([&] { return surface.knobs[2].value->level == toChannelValue(0x40); }));
    EXPECT_NE(std::find(surface.diffs.begin(), surface.diffs.end(), std::vector<Change>{Change::channelKnob(2)}),
              surface.diffs.end());
    EXPECT_FALSE(surface.appliedWithoutAnimation.back());

    // Channels 7 and 8 linked at the hub: on new firmware knob 7 then shows knob 6 whole.
    simulator->updateHub(0x0001, [](SimulatedHub& hub) { hub.channelLinks[0] = 1u << 3; });
    ASSERT_TRUE(waitFor([&] { return surface.knobs[7].value == surface.knobs[6].value; }));
    EXPECT_EQ(surface.knobs[7].value->channel().source->slotID(), 6);

    // A preset modified on new firmware: the mixer blinks by itself.
    simulator->updateMixer(mixerA, [](SimulatedMixer& mixer) {
        mixer.state.page1 = MixerState::Page1::preset3;
        mixer.state.page2 = MixerState::Page2::dirtyPreset;
    });
    // The pages come one per report: wait until the shown mixer has both, then for their diff.
    ASSERT_TRUE(waitFor([&] {
        return surface.mixer()->state.page2.contains(MixerState::Page2::dirtyPreset)
            && surface.mixer()->state.page1.contains(MixerState::Page1::preset3);
    }));
    waitFor([] { return false; }, 100ms);
    EXPECT_EQ(surface.lights.preset, 3);
    EXPECT_FALSE(surface.lights.dirty);

    // Pan mode: every knob shows its pan level.
    simulator->updateMixer(mixerA, [](SimulatedMixer& mixer) { mixer.state.page0 = MixerState::Page0::panMode; });
    ASSERT_TRUE(waitFor([&] { return surface.pan.pressed(); }));
    EXPECT_EQ(surface.knobs[0].value->control, ChannelKnobControl::pan);
    EXPECT_FLOAT_EQ(surface.knobs[0].value->level, sessionMixer(mixerA).mix.channels[0].pan.level);
}

TEST_F(ScreenContracts, OldFirmwareLinkedPairAndBlinkingPreset)
{
    settle();
    RecordingSurface surface(*coordinator);
    surface.startObserving();
    surface.setMixer(sessionMixer(oldMixer));
    ASSERT_TRUE(waitFor([&] { return !surface.appliedWithoutAnimation.empty(); }));

    simulator->updateMixer(oldMixer, [](SimulatedMixer& mixer) {
        mixer.state.page0 = MixerState::Page0::panMode;
        mixer.state.page1 = MixerState::Page1::preset3;
        mixer.state.page2 = MixerState::Page2::dirtyPreset;
        mixer.mix.links = 1u << 1;          // knobs 2 and 3
        mixer.mix.knobs[2].pan = 0x20;
    });
    ASSERT_TRUE(waitFor([&] { return surface.pan.pressed() && surface.lights.preset == 3 && surface.lights.dirty; }));
    // Both knobs of the linked pair show pan, so the second follows the first.
    EXPECT_FLOAT_EQ(surface.knobs[2].value->level, toChannelValue(0x20));
    EXPECT_EQ(surface.knobs[3].value->control, ChannelKnobControl::pan);
    EXPECT_FLOAT_EQ(surface.knobs[3].value->level, toChannelValue(0x20));
}

TEST_F(ScreenContracts, ASurfaceThatIsGoneHearsNothing)
{
    settle();
    auto surface = std::make_unique<RecordingSurface>(*coordinator);
    surface->startObserving();
    surface->setMixer(sessionMixer(mixerA));
    // Announcements and the pending diff are queued for it, then it goes.
    coordinator->notify(MixerUpdated{mixerA});
    coordinator->notify(SubmixUpdated{1});
    coordinator->notify(InputChannelUpdated{3});
    surface.reset();
    waitFor([] { return false; }, 200ms);
}

TEST_F(ScreenContracts, DeviceListFollowsConnectRegroupDisconnectAndHub)
{
    RecordingDeviceList list(*coordinator);
    list.startObserving();
    settle();
    ASSERT_TRUE(waitFor([&] { return list.model().connectedMixers().size() == 3; }));
    EXPECT_TRUE(list.sawChange(ListKind::listChange, true));
    ASSERT_TRUE(waitFor([&] { return list.sawChange(ListKind::hubCommunicationChange, true); }));
    EXPECT_EQ(list.model().totalNumOfInputChannels(), 32);

    const auto keys = [&] {
        std::vector<std::int64_t> result;
        for (const auto& section : list.tableDiffCalculator()->sectionedValues().sections)
            result.push_back(section.key);
        return result;
    };
    // Mixers that went silent for a moment on a loaded machine come back to their groups.
    ASSERT_TRUE(waitFor([&] { return keys() == std::vector<std::int64_t>{0, 1}; })) << ::testing::PrintToString(keys());

    // Regrouped at the mixer: its row moves to a new section.
    Mixer moved = sessionMixer(mixerB);
    moved.group = 5;
    const std::size_t before = list.diffs.size();
    ASSERT_TRUE(coordinator->mixerGroupChanged(moved));
    ASSERT_TRUE(waitFor([&] { return keys() == std::vector<std::int64_t>{0, 5}; }));
    // On a loaded machine the mixers may go silent for a moment in between,
    // so the move may come as a list filled again.
    EXPECT_TRUE(std::any_of(list.diffs.begin() + std::ptrdiff_t(before), list.diffs.end(), [](const auto& diff) {
        return diff.modelChange.size() == 1 && diff.modelChange[0].kind == ListKind::listChange;
    }));
    EXPECT_EQ(list.indexPath(sessionMixer(mixerB)), (IndexPath{1, 0}));

    // Gone silent: its own last section, where the table finds it.
    simulator->removeMixer(mixerB);
    ASSERT_TRUE(waitFor([&] { return keys() == std::vector<std::int64_t>{0, DeviceListModel::disconnectedSectionKey}; }));
    const Mixer gone = sessionMixer(mixerB);
    ASSERT_EQ(gone.connection(), HardwareConnection::disconnected);
    ASSERT_EQ(list.indexPath(gone), (IndexPath{1, 0}));
    EXPECT_EQ(list.mixerAt(IndexPath{1, 0})->id, mixerB);
    EXPECT_FALSE(list.mixerAt(IndexPath{2, 0}).has_value());
    EXPECT_FALSE(list.mixerAt(std::nullopt).has_value());

    // A change of state alone reports the state, then an empty diff.
    const std::size_t calls = list.stateChanges.size();
    list.withValues([](DeviceListModel&, DeviceListState::State& state) { state = DeviceListState::State::selecting(); });
    ASSERT_TRUE(waitFor([&] { return list.stateChanges.size() > calls; }));
    EXPECT_TRUE(list.stateChanges[calls]);
    EXPECT_FALSE(list.diffs[calls].hasAnyChanges());

    // Gone from the session (it gave way to a mixer that joined): its row goes.
    workspace->modifySession([](Session& session) {
        session.mixers.erase(session.mixers.begin() + static_cast<std::ptrdiff_t>(*session.mixers.positionOf(mixerB)));
    });
    coordinator->notify(MixerUpdated{mixerB});
    ASSERT_TRUE(waitFor([&] { return keys() == std::vector<std::int64_t>{0}; }));
    EXPECT_EQ(list.model()[gone], nullptr);
}

TEST_F(ScreenContracts, LockoutSwitchRoundTripsThroughTheMixer)
{
    settle();
    RecordingLockouts screen(*coordinator);
    screen.startObserving();
    screen.setMixer(sessionMixer(mixerA));
    ASSERT_TRUE(waitFor([&] { return !screen.diffs.empty(); }));
    simulator->clearReceivedPackets();

    // Renamed elsewhere after the screen took its mixer: the switch must not undo that.
    Mixer renamed = sessionMixer(mixerA);
    renamed.name = QStringLiteral("Drums");
    coordinator->mixerNameChanged(renamed);

    screen.withValues([](MixerLockoutsModel& model) { model.channelKnobLockout = true; });
    screen.updateMixer(screen.model());
    coordinator->channelKnobsLockout(*screen.mixer(), true);

    const Mixer stored = sessionMixer(mixerA);
    EXPECT_TRUE(stored.lockout.set1.contains(MixerLockout::Set1::channelKnobs));
    EXPECT_EQ(stored.name, QStringLiteral("Drums"));
    ASSERT_TRUE(waitFor([&] { return received(mixerA, actionByte, Actions::MIXER_FIRMWARE_VERSION_REQUEST) >= 2; }));
    EXPECT_EQ(received(mixerA, actionByte, Actions::LOCK_CHANNEL_KNOBS), 2);
    EXPECT_TRUE(simulator->mixer(mixerA)->lockout.set1.contains(MixerLockout::Set1::channelKnobs));
    ASSERT_TRUE(waitFor([&] {
        return !screen.diffs.empty() && screen.model().channelKnobLockout
            && sessionMixer(mixerA).lockout.set1.contains(MixerLockout::Set1::channelKnobs);
    }));

    // A preset number outside 1-4 sends nothing.
    simulator->clearReceivedPackets();
    coordinator->presetWriteProtect(*screen.mixer(), 5, true);
    coordinator->presetWriteProtect(*screen.mixer(), 3, true);
    ASSERT_TRUE(waitFor([&] { return received(mixerA, actionByte, Actions::LOCK_PRESET_3) == 2; }));
    EXPECT_TRUE(waitFor([&] { return simulator->mixer(mixerA)->lockout.set2.contains(MixerLockout::Set2::preset3); }));
}

TEST_F(ScreenContracts, BrightnessSavedAndGroupSyncSetThroughTheSettingsScreen)
{
    settle();
    RecordingSettings screen(*coordinator);
    screen.startObserving();
    screen.setMixer(sessionMixer(mixerA));
    ASSERT_TRUE(waitFor([&] { return !screen.diffs.empty(); }));
    simulator->clearReceivedPackets();

    screen.withValues([](MixerSettingsModel& model) { model.brightnessValue = 0.5f; });
    screen.updateMixer(screen.model());
    ASSERT_EQ(screen.mixer()->brightnessLevel, 127);
    EXPECT_FLOAT_EQ(screen.model().brightnessValue, toChannelValue(127));
    coordinator->brightnessLevelChanged(*screen.mixer(), true);
    ASSERT_TRUE(waitFor([&] { return received(mixerA, actionByte, Actions::MIXER_FIRMWARE_VERSION_REQUEST) >= 2; }));
    EXPECT_EQ(received(mixerA, brightnessByte, 127), 1);
    EXPECT_EQ(received(mixerA, actionByte, Actions::SAVE_BRIGHTNESS_LEVEL), 2);
    EXPECT_EQ(simulator->mixer(mixerA)->savedBrightness, 127);

    screen.withValues([](MixerSettingsModel& model) { model.masterVolGroupSync = true; });
    screen.updateMixer(screen.model());
    coordinator->masterVolGroupSyncChanged(*screen.mixer(), true);
    EXPECT_TRUE(sessionMixer(mixerA).state.page3.contains(MixerState::Page3::masterVolumeGroupSync));
    ASSERT_TRUE(waitFor([&] { return received(mixerA, actionByte, Actions::ENABLE_MASTER_VOL_GROUP_SYNC) == 2; }));
    EXPECT_TRUE(waitFor([&] {
        return simulator->mixer(mixerA)->state.page3.contains(MixerState::Page3::masterVolumeGroupSync);
    }));
}

TEST_F(ScreenContracts, HubScreenHearsEverySlotAndChannelTableWaitsForTheUser)
{
    RecordingHubScreen hubs(*coordinator);
    hubs.withValues([](std::vector<Hub>& model) { model = Session::defaultHubs(); });
    EXPECT_TRUE(waitFor([&] { return true; }));
    hubs.startObserving();
    RecordingChannelTable table(*coordinator);
    table.startObserving();
    settle();
    ASSERT_TRUE(waitFor([&] { return hubs.calls.size() >= 4; }));
    EXPECT_EQ(hubs.calls[0], (std::pair<int, bool>{0, true}));
    EXPECT_EQ(hubs.calls[1], (std::pair<int, bool>{1, false}));
    EXPECT_EQ(hubs.model()[0].channelCount, Hub::ChannelCount::_32);

    // Named while the user is still typing: redrawn once the interaction ends.
    table.redrawn.clear();
    InputChannel channel = workspace->session().inputChannels[17];
    channel.name = QStringLiteral("Kick");
    coordinator->setUserInteractionDebounceActive(true);
    coordinator->inputChannelUpdated(channel);
    coordinator->inputChannelUpdated(channel);
    waitFor([] { return false; }, 50ms);
    EXPECT_TRUE(table.redrawn.empty());
    ASSERT_TRUE(waitFor([&] { return !table.redrawn.empty(); }));
    EXPECT_EQ(table.redrawn, std::vector<int>{17});

    RecordingRoleView role(*coordinator);
    role.startObserving();
    coordinator->notify(DeviceRoleChanged{PeerRole::client(true)});
    ASSERT_TRUE(waitFor([&] { return !role.roles.empty(); }));
    EXPECT_TRUE(role.roles.back().isConnectedClient());
}

} // namespace
} // namespace kestrow::test
