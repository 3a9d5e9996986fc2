/*
 * Runs screen controllers against a real coordinator and workspace and checks what they tell their
 * screens and what they send. Recording screens keep the changes they hear, and a recording
 * handler keeps the outgoing packets. Most results arrive later rather than within the call, so a
 * test sets a value, waits for the first result, and only then takes counts to compare with. A
 * MixerUpdated notice carries just an id, so the session has to be changed before the notice goes
 * out.
 */
#include "support/RecordingScreens.h"

#include "coordinator/Coordinator.h"
#include "coordinator/SessionSets.h"
#include "coordinator/UserDefaults.h"
#include "coordinator/WorkspaceController.h"
#include "model/MixerActionBytes.h"
#include "model/MixerPacketParameters.h"

#include "support/RecordingHandler.h"
#include "support/WaitFor.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace kestrow::test {
namespace {

using namespace std::chrono_literals;
using Parameters = Mixer::SendablePacket::Parameters;
using Actions = Mixer::SendablePacket::ActionBytes;

// The contracts over the real coordinator and workspace, without a link; what
// the coordinator sends is recorded. Continuous controls repeat quickly here.
class ScreenContractRules : public ::testing::Test {
protected:
    // At 20 ms a period, the 120 ms waits in the tests below span about six repeats, enough for an
    // unwanted one to show.
    static CoordinatorTiming quickRepeats()
    {
        CoordinatorTiming timing;
        timing.continuousUpdateInterval = 20ms;
        return timing;
    }

    void SetUp() override { coordinator.setHardwareController(&hardware); }
    // The handler is the last member and so is destroyed first; detaching it here keeps the
    // coordinator from holding a pointer to a dead object while the fixture comes down.
    void TearDown() override { coordinator.setHardwareController(nullptr); }

    // Returns a copy, so later session changes do not show in it. The id must already be stored,
    // as the result of the lookup is dereferenced unchecked.
    Mixer stored(std::uint16_t id) const { return *workspace.session().mixer(id); }
    void store(const Mixer& mixer)
    {
        // Appends without looking for an existing id, so each id should be stored once per test.
        workspace.modifySession([&](Session& session) { session.mixers.push_back(mixer); });
    }

    // Set-parameter packets of `parameter` (with `value`, when given) sent so far.
    int sent(std::uint8_t parameter, std::optional<std::uint8_t> value = std::nullopt) const
    {
        int count = 0;
        // The size test comes first so that bytes 2 to 4 are read only when they exist. Each match
        // adds 1 to the count, and without a value any packet for the parameter matches.
        for (const Packet& packet : hardware.packets())
            count += packet.size() > 4 && packet[2] == 0x68 && packet[3] == parameter && (!value || packet[4] == *value);
        return count;
    }

    // Heard just now, so the connection watch's ticks leave it connected
    // however long a test runs.
    static Mixer onNewFirmware(std::uint16_t id, MixerState state = MixerState())
    {
        Mixer mixer(QStringLiteral("Stage"), MixerType::KestrowMixer, id, Mix(), 0, Mixer::currentEpochTime(),
                    HardwareConnection::connected, state);
        mixer.firmware = Firmware{5, 24};
        return mixer;
    }

    // The order of these members matters: the defaults need the folder, the workspace needs the
    // defaults, and the coordinator and handler need the workspace. Destruction runs the other
    // way, so nothing outlives what it refers to.
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.ini"))};
    WorkspaceController workspace{WorkspaceController::DataControllers{}, defaults};
    Coordinator coordinator{workspace, nullptr, {}, quickRepeats()};
    RecordingHandler hardware{&workspace};
};

// MARK: Screens that delete themselves inside a callback

TEST_F(ScreenContractRules, ADeviceListThatGoesAwayOnItsStateChangeHearsNoModelChange)
{
    // Kept in the test's own frame, because the list is gone by the time the results are read.
    struct Calls {
        bool gone = false;
        int modelChanges = 0;
    } calls;
    class LeavingList final : public RecordingDeviceList {
    public:
        LeavingList(Coordinator& coordinator, Calls& calls) : RecordingDeviceList(coordinator), calls_(calls) {}
        void stateDidChange(bool) override
        {
            // The flag is set through a reference before the delete; after it no member may be
            // touched, not even calls_.
            calls_.gone = true;
            delete this;
        }
        void modelDidChange(const DeviceListModel::Diff&) override { ++calls_.modelChanges; }

    private:
        Calls& calls_;
    };
    // Owned by nobody but itself: a smart pointer or a local object would be destroyed a second
    // time.
    auto* list = new LeavingList(coordinator, calls);
    list->withValues([](DeviceListModel& model, DeviceListState::State&) { model.insert(onNewFirmware(7)); });
    ASSERT_TRUE(waitFor([&] { return calls.gone; }));
    // Gives a model change that is still queued the chance to arrive, so that a count of zero
    // means something.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls.modelChanges, 0);
}

// Choosing a source re-levels the knob with a nested change; the surface
// goes away when told that change is applied.
TEST_F(ScreenContractRules, ASurfaceThatGoesAwayInsideANestedChangeIsNotUsedAfterwards)
{
    bool gone = false;
    class LeavingSurface final : public RecordingSurface {
    public:
        LeavingSurface(Coordinator& coordinator, bool& gone) : RecordingSurface(coordinator), gone_(gone) {}
        void modelChangesApplied() override
        {
            // The base has to run while the object still exists, so this call cannot move below
            // the delete.
            RecordingSurface::modelChangesApplied();
            if (!leaveWhenApplied)
                return;
            gone_ = true;
            delete this;
        }
        // Off for the first setMixer, which must settle with the surface alive; the test turns it
        // on just before the change that matters.
        bool leaveWhenApplied = false;

    private:
        bool& gone_;
    };
    const Mixer shown = onNewFirmware(0x0101);
    auto* surface = new LeavingSurface(coordinator, gone);
    surface->setMixer(shown);
    ASSERT_TRUE(waitFor([&] { return !surface->appliedWithoutAnimation.empty(); }));

    Mixer rerouted = shown;
    // A different source on one knob is what sets off the nested change.
    rerouted.mix.channels[4].source = MapsToKnob(workspace.session().inputChannels[40]);
    surface->leaveWhenApplied = true;
    surface->setMixer(rerouted);
    EXPECT_TRUE(waitFor([&] { return gone; }));
}

// MARK: The device list

// A group of -1 (from an older peer or store) once shared the disconnected section's key.
TEST_F(ScreenContractRules, ADisconnectedMixerIsFoundBesideAGroupNoDecoderLetsIn)
{
    RecordingDeviceList list(coordinator);
    Mixer odd = onNewFirmware(1);
    // This mixer stays connected, so it has to be found in section 0, while the disconnected one
    // gets section 1 to itself. If both shared a key, one of the two index paths below would be
    // wrong.
    odd.group = -1;
    Mixer gone = onNewFirmware(2);
    gone.setConnection(HardwareConnection::disconnected);
    list.withValues([&](DeviceListModel& model, DeviceListState::State&) {
        model.insert(odd);
        model.insert(gone);
    });
    ASSERT_TRUE(waitFor([&] { return !list.diffs.empty(); }));
    EXPECT_EQ(list.indexPath(odd), (IndexPath{0, 0}));
    EXPECT_EQ(list.indexPath(gone), (IndexPath{1, 0}));
}

// MARK: What the surface shows

TEST_F(ScreenContractRules, InWidthModeAnInputChannelChangeKeepsWidthKnobsAndPan)
{
    RecordingSurface surface(coordinator);
    const Mixer shown = onNewFirmware(0x0101, MixerState({}, {}, MixerState::Page2::widthMode));
    surface.setMixer(shown);
    ASSERT_TRUE(waitFor([&] { return !surface.appliedWithoutAnimation.empty(); }));
    // Confirms that width mode has taken hold before the update; otherwise the checks after it
    // would say nothing about keeping it.
    ASSERT_EQ(surface.knobs[2].value->control, ChannelKnobControl::width);

    surface.handleInputChannelUpdated(2);

    // All sixteen knobs are checked although only channel 2 was updated, since a refresh could put
    // the others back to another control as well.
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(surface.knobs[std::size_t(k)].value->control, ChannelKnobControl::width) << "knob " << k;
    EXPECT_TRUE(surface.pan.pressed());
}

// The firmware is in no named change; the save-mix button depends on it.
TEST_F(ScreenContractRules, TheScreenIsToldOfAChangeTheDiffDoesNotName)
{
    RecordingSurface surface(coordinator);
    Mixer shown = onNewFirmware(0x0101);
    shown.firmware.reset();
    surface.setMixer(shown);
    ASSERT_TRUE(waitFor([&] { return !surface.appliedWithoutAnimation.empty(); }));
    // Lets leftovers of the first setMixer arrive before the baselines are taken, or they would be
    // counted as effects of the firmware change.
    QCoreApplication::processEvents();
    const std::size_t applied = surface.appliedWithoutAnimation.size();
    const std::size_t named = surface.diffs.size();

    shown.firmware = Firmware{5, 24};
    surface.setMixer(shown);
    // Exactly one more applied change is expected, while the number of named diffs stays where it
    // was.
    EXPECT_TRUE(waitFor([&] { return surface.appliedWithoutAnimation.size() == applied + 1; }));
    EXPECT_EQ(surface.diffs.size(), named);
}

// MARK: Bursts of reports

// Reports announced from another thread, as the decoder does, faster than the
// GUI thread turns: each screen recomputes once for the lot, with every mixer
// once and as it stands last, and the list's rows hear nothing of levels.
TEST_F(ScreenContractRules, ABurstOfReportsCostsEachScreenOneChange)
{
    constexpr int mixers = 64;
    for (int id = 1; id <= mixers; ++id)
        store(onNewFirmware(std::uint16_t(id)));
    RecordingDeviceList list(coordinator);
    list.withValues([&](DeviceListModel& model, DeviceListState::State&) {
        for (const Mixer& mixer : workspace.session().mixers)
            model.insert(mixer);
    });
    list.startObserving();
    RecordingSurface surface(coordinator);
    surface.setMixer(stored(1));
    surface.startObserving();
    // The one diff is the initial fill of the list. Both screens must have settled before the
    // burst, so that everything counted later comes from the reports.
    ASSERT_TRUE(waitFor([&] { return list.diffs.size() == 1 && !surface.appliedWithoutAnimation.empty(); }));
    QCoreApplication::processEvents();
    const std::size_t applied = surface.appliedWithoutAnimation.size();
    // Table batches from the initial fill are dropped, so the check for none at the end covers the
    // burst alone.
    list.tableBatches.clear();

    // Twenty rounds over 64 mixers make 1280 reports. This thread turns no events while it waits
    // in join, so whatever the reports leave for it piles up and has to be merged afterwards.
    std::thread decoder([&] {
        for (int round = 1; round <= 20; ++round) {
            for (int id = 1; id <= mixers; ++id) {
                workspace.modifySession([&](Session& session) {
                    // The level rises by 0.05 a round and ends at 20 / 20 = 1.0, so any other
                    // level in the result would be a stale one.
                    session.modifyMixer(std::uint16_t(id), [&](Mixer& mixer) { mixer.mix.masterVolume.level = float(round) / 20.0f; });
                });
                coordinator.notify(MixerUpdated{std::uint16_t(id)});
            }
        }
    });
    decoder.join();
    ASSERT_TRUE(waitFor([&] { return list.diffs.size() > 1 && surface.appliedWithoutAnimation.size() > applied; }));
    // The wait above ends at the first new change; these extra 50 ms let a surplus one arrive and
    // break the exact counts below.
    QTest::qWait(50);

    // One diff from the fill and one for the whole burst.
    ASSERT_EQ(list.diffs.size(), 2u);
    ASSERT_EQ(list.diffs.back().modelChange.size(), 1u);
    const auto& updated = list.diffs.back().modelChange.front().updated;
    ASSERT_EQ(updated.size(), std::size_t(mixers));
    for (int i = 0; i < mixers; ++i) {
        // Mixers are expected in id order, with index 0 holding id 1, and each with its last
        // level. Together with the size check this rules out duplicates and gaps.
        EXPECT_EQ(updated[std::size_t(i)].first.id, i + 1);
        EXPECT_EQ(updated[std::size_t(i)].first.mix.masterVolume.level, 1.0f);
    }
    EXPECT_TRUE(list.tableBatches.empty());
    EXPECT_EQ(surface.appliedWithoutAnimation.size(), applied + 1);
    ASSERT_TRUE(surface.master.value);
    EXPECT_EQ(surface.master.value->level, 1.0f);
}

// MARK: Continuous controls

// A key, wheel or page step has no end: it is sent once, not every period.
TEST_F(ScreenContractRules, AKnobStepOutsideADragIsSentOnceAndADragUntilItEnds)
{
    RecordingSurface surface(coordinator);
    surface.setMixer(onNewFirmware(0x0101));
    ASSERT_TRUE(waitFor([&] { return !surface.appliedWithoutAnimation.empty(); }));
    const auto masterVolume = Parameters::masterKnob(MasterKnobControl::masterVolume).rawValue;

    // A single step must not start the repeat, so the count is still 1 after six periods.
    surface.masterKnobTurned(MixerMasterKnob{0.5f, MasterKnobControl::masterVolume}, ContinuousChange::singleStep);
    QTest::qWait(120);
    EXPECT_EQ(sent(masterVolume), 1);

    // One packet was already sent by the single step, so reaching four takes at least three from
    // this one drag step, which proves that it repeats.
    surface.masterKnobTurned(MixerMasterKnob{0.25f, MasterKnobControl::masterVolume}, ContinuousChange::dragStep);
    EXPECT_TRUE(waitFor([&] { return sent(masterVolume) >= 4; }));
    surface.masterKnobTurned(MixerMasterKnob{0.75f, MasterKnobControl::masterVolume}, ContinuousChange::dragEnd);
    // Counted right after the end of the drag with no waiting between, so a packet sent by that
    // very call is included and only later repeats would raise the number.
    const int afterTheEnd = sent(masterVolume);
    QTest::qWait(120);
    EXPECT_EQ(sent(masterVolume), afterTheEnd);
}

// MARK: The settings screen

// Opened on a copy from before the firmware was known; a slider step shows
// and keeps the firmware the session has since, and a step of its own is
// saved once.
TEST_F(ScreenContractRules, TheSettingsScreenWorksOnTheCurrentRecord)
{
    Mixer opened = onNewFirmware(0x0202);
    opened.firmware.reset();
    // The session's record knows the firmware and a lockout that the opened copy lacks. Saving the
    // opened copy as it is would wipe both, which the checks on the stored mixer would catch.
    Mixer reported = onNewFirmware(0x0202);
    reported.lockout = Mixer::Lockout(Mixer::Lockout::Set1(0x05), Mixer::Lockout::Set2(0x02));
    store(reported);
    RecordingSettings screen(coordinator);
    screen.setMixer(opened);

    screen.withValues([](MixerSettingsModel& model) { model.brightnessValue = 0.5f; });
    screen.updateMixer(screen.model());

    EXPECT_EQ(screen.model().firmware, reported.firmware);
    EXPECT_EQ(screen.mixer()->firmware, reported.firmware);
    EXPECT_EQ(stored(0x0202).firmware, reported.firmware);
    EXPECT_EQ(stored(0x0202).lockout, reported.lockout);
    // Half of 255 is 127.5, and the stored byte drops the fraction.
    EXPECT_EQ(stored(0x0202).brightnessLevel, 127);

    screen.brightnessChanged(0.25f, ContinuousChange::singleStep);
    // Counts run over the whole test: one save comes from the model update above and one from this
    // step. The brightness parameter itself must have gone out just once in all.
    ASSERT_TRUE(waitFor([&] { return sent(Parameters::ACTIONBYTE, Actions::SAVE_BRIGHTNESS_LEVEL) == 2; }));
    QTest::qWait(120);
    EXPECT_EQ(sent(Parameters::BRIGHTNESSBYTE), 1);
}

TEST_F(ScreenContractRules, TheSettingsScreenFollowsTheSessionAndTellsItsOwnDelegate)
{
    // Records brightness calls with their save flag and agrees to everything else. It is declared
    // before the screen, so it outlives the controller that points to it.
    struct Heard final : MixerSettingsControllerDelegate {
        bool intercomFunctionEnabled(const Mixer&, bool) override { return true; }
        bool footswitchFunctionEnabled(const Mixer&, bool) override { return true; }
        void brightnessLevelChanged(const Mixer& mixer, bool saveToFlash) override
        {
            brightness.push_back({mixer.brightnessLevel, saveToFlash});
        }
        bool masterVolGroupSyncChanged(const Mixer&, bool) override { return true; }
        bool auxVolGroupSyncChanged(const Mixer&, bool) override { return true; }
        std::vector<std::pair<int, bool>> brightness;
    } heard;
    store(onNewFirmware(0x0202));
    RecordingSettings screen(coordinator);
    screen.setDelegate(&heard);
    screen.startObserving();
    screen.setMixer(stored(0x0202));

    Mixer updated = stored(0x0202);
    updated.firmware = Firmware{5, 30};
    // The record is replaced before the notice goes out, because the notice names only the mixer
    // and the new firmware has to be found in the session.
    workspace.modifySession([&](Session& session) { session_sets::updateWith(session.mixers, updated); });
    coordinator.notify(MixerUpdated{0x0202});
    ASSERT_TRUE(waitFor([&] { return screen.mixer()->firmware == Firmware(5, 30); }));

    screen.brightnessChanged(1.0f, ContinuousChange::dragStep);
    screen.brightnessChanged(0.0f, ContinuousChange::dragEnd);
    // A drag step of 1.0 arrives as 255 without saving, and the end at 0.0 as 0 with saving, so
    // flash is asked for only once per drag. There is no wait before this check: the delegate must
    // be called within brightnessChanged itself.
    EXPECT_EQ(heard.brightness, (std::vector<std::pair<int, bool>>{{255, false}, {0, true}}));
    EXPECT_EQ(sent(Parameters::BRIGHTNESSBYTE), 0) << "the coordinator was not the delegate";
}

} // namespace
} // namespace kestrow::test
