/*
 * Drives a real coordinator and workspace with mixer states built by hand and checks what a
 * recording surface ends up showing on its buttons, lights, knobs and labels. Each test makes a
 * mixer on the session's channels, passes it to the surface through show(), and reads the recorded
 * controls once that has waited for the change to be applied. The last test also sends messages
 * through the coordinator while the surface observes it, and waits again before each comparison.
 */
#include "support/RecordingScreens.h"

#include "coordinator/Coordinator.h"
#include "coordinator/UserDefaults.h"
#include "coordinator/WorkspaceController.h"

#include "support/ModelBuilders.h"
#include "support/WaitFor.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

namespace kestrow::test {
namespace {

using namespace std::chrono_literals;
using P0 = Mixer::State::Page0;
using P1 = Mixer::State::Page1;
using P2 = Mixer::State::Page2;

// The control surface's rules for the states the wire reaches only with
// effort: the real coordinator and workspace, without a link.
class ChangeApplication : public ::testing::Test {
protected:
    // Inputs 9 and 10, counted from 0, become stereo and the submix joins the session; the width,
    // pairing and renaming tests rely on this. The session is edited as a copy, so nothing changes
    // until setSession puts it back.
    void SetUp() override
    {
        Session session = workspace.session();
        session.inputChannels[9].mode = ChannelMode::stereo;
        session.inputChannels[10].mode = ChannelMode::stereo;
        session.submixes.push_back(submix);
        workspace.setSession(session);
    }

    // A mixer on the session's channels, knob k on input k, as the test changes it.
    Mixer mixer(Firmware firmware, MixerState state, const std::function<void(Mix&)>& change = {}) const
    {
        Mixer shown(QStringLiteral("Stage"), MixerType::KestrowMixer, 0x0101, Mix(), 0, 0.0,
                    HardwareConnection::connected, state);
        shown.firmware = firmware;
        // Each knob gets its own pan and width, so a wrong knob or a wrong parameter shows up in
        // the number: knob 4 has pan 0.04 and knob 5 has width 0.55.
        for (std::size_t k = 0; k < shown.mix.channels.size(); ++k) {
            shown.mix.channels[k].pan.level = 0.01f * float(k);
            shown.mix.channels[k].width.level = 0.5f + 0.01f * float(k);
        }
        // Runs last, so a test can override anything set above.
        if (change)
            change(shown.mix);
        return shown;
    }

    // Hands the mixer over and returns once the surface has recorded one more application than
    // before. On a timeout the assertion leaves only this helper, and the calling test goes on to
    // its own checks.
    void show(RecordingSurface& surface, const Mixer& shown)
    {
        // Must be read before setMixer: if the change were applied before the count was taken, the
        // wait would look for one more that never comes.
        const std::size_t applied = surface.appliedWithoutAnimation.size();
        surface.setMixer(shown);
        ASSERT_TRUE(waitFor([&] { return surface.appliedWithoutAnimation.size() > applied; }));
    }

    // The order of these members matters: defaults, workspace and coordinator are each built from
    // the member before, and destruction runs backwards, so the folder outlives the file kept in
    // it.
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.ini"))};
    WorkspaceController workspace{WorkspaceController::DataControllers{}, defaults};
    Coordinator coordinator{workspace, nullptr, {}};
    // The tests put this same submix on knobs, so that a knob's source and the session's entry are
    // one and the same submix.
    Submix submix = [] {
        Submix made;
        made.name = QStringLiteral("Horns");
        return made;
    }();
};

// One surface is given three mixers in a row, so the second step also shows that the aux button
// lit by the first is released again.
TEST_F(ChangeApplication, ModesButtonsAndMasterKnob)
{
    const Firmware current{5, 24};
    RecordingSurface surface(coordinator);

    // Intercom out with aux: intercom first, then aux wins the master knob.
    show(surface, mixer(current, MixerState(P0::intercomOutgoing, P1::auxMode)));
    EXPECT_EQ(surface.master.label, MasterKnobControl::auxVolume);
    EXPECT_TRUE(surface.aux.pressed());
    EXPECT_TRUE(surface.intercom.pressed());

    // No mode at all: volume, master, released buttons, no preset light.
    show(surface, mixer(current, MixerState()));
    EXPECT_FALSE(surface.pan.pressed());
    EXPECT_FALSE(surface.aux.pressed());
    EXPECT_EQ(surface.master.label, MasterKnobControl::masterVolume);
    EXPECT_EQ(surface.lights.preset, -1);
    EXPECT_EQ(surface.knobs[3].value->control, ChannelKnobControl::volume);

    // Pan and width together end on width.
    show(surface, mixer(current, MixerState(P0::panMode, P1(), P2::widthMode)));
    // The button stays lit for pan although the knobs have moved on to width, so buttons and knobs
    // are checked apart.
    EXPECT_TRUE(surface.pan.pressed());
    EXPECT_EQ(surface.knobs[3].value->control, ChannelKnobControl::width);
}

// Bit 2 of links joins knobs 4 and 5. The even knob shows pan and the odd one width, each with the
// level of its own channel: 0.01 * 4 = 0.04 and 0.5 + 0.01 * 5 = 0.55. Knob 6 lies outside the
// pair and stays on pan.
TEST_F(ChangeApplication, LinkedPairsOnNewFirmwareShowPanAndWidth)
{
    RecordingSurface surface(coordinator);
    show(surface, mixer(Firmware{5, 24}, MixerState(P0::panMode), [](Mix& mix) { mix.links = 1u << 2; }));
    EXPECT_EQ(surface.knobs[4].value->control, ChannelKnobControl::pan);
    EXPECT_FLOAT_EQ(surface.knobs[4].value->level, 0.04f);
    EXPECT_EQ(surface.knobs[5].value->control, ChannelKnobControl::width);
    EXPECT_FLOAT_EQ(surface.knobs[5].value->level, 0.55f);
    EXPECT_EQ(surface.knobs[6].value->control, ChannelKnobControl::pan);
}

TEST_F(ChangeApplication, WidthIsUsableOnStereoInputsAndSubmixes)
{
    RecordingSurface surface(coordinator);
    // Knob 1 is moved to a submix and knob 2 is emptied, while knobs 0 and 9 keep the inputs of
    // their own number, so one surface shows all four situations.
    show(surface, mixer(Firmware{5, 24}, MixerState(P0(), P1(), P2::widthMode), [&](Mix& mix) {
        mix.channels[1].source = MapsToKnob(submix);
        mix.channels[2].source.reset();
    }));
    EXPECT_FALSE(surface.knobs[0].active);   // mono input
    EXPECT_TRUE(surface.knobs[1].active);    // submix
    EXPECT_FALSE(surface.knobs[2].active);   // nothing
    EXPECT_TRUE(surface.knobs[9].active);    // stereo input
}

TEST_F(ChangeApplication, StereoPartnersFollowByKindAndNumber)
{
    struct Case {
        const char* what;
        // Not knob numbers but what the two knobs play: an index into the session's inputs or, for
        // knob 7, possibly the hash of a submix.
        std::int64_t knob6, knob7;
        bool knob7IsSubmix;
        bool paired;
    };
    const Case cases[] = {
        {"stereo 9 then 10", 9, 10, false, true},
        {"stereo 9 then 8", 9, 8, false, false},
        {"stereo 9 then a submix hashed 10", 9, 10, true, false},
    };
    for (const Case& c : cases) {
        // A new surface for each case, so no pairing is left over from the one before.
        RecordingSurface surface(coordinator);
        const Session session = workspace.session();
        show(surface, mixer(Firmware{5, 24}, MixerState(), [&](Mix& mix) {
            mix.channels[6].source = MapsToKnob(session.inputChannels[std::size_t(c.knob6)]);
            // Only knob 6 is given this volume, so knob 7 can show an equal value only by
            // following it as a partner.
            mix.channels[6].volume.level = 0.75f;
            if (c.knob7IsSubmix) {
                mix.channels[7].source = MapsToKnob(submixHashed(static_cast<std::uint16_t>(c.knob7)));
            } else {
                mix.channels[7].source = MapsToKnob(session.inputChannels[std::size_t(c.knob7)]);
            }
        }));
        EXPECT_EQ(surface.knobs[7].value == surface.knobs[6].value, c.paired) << c.what;
    }
}

// The dirty state lights nothing by itself: with preset 3 the surface shows light 3 as dirty, and
// without a preset it shows -1 and not dirty.
TEST_F(ChangeApplication, OldFirmwareBlinksTheLitPresetOnly)
{
    RecordingSurface surface(coordinator);
    show(surface, mixer(Firmware{4, 9}, MixerState(P0(), P1::preset3, P2::dirtyPreset)));
    EXPECT_EQ(surface.lights.preset, 3);
    EXPECT_TRUE(surface.lights.dirty);
    show(surface, mixer(Firmware{4, 9}, MixerState(P0(), P1(), P2::dirtyPreset)));
    EXPECT_EQ(surface.lights.preset, -1);
    EXPECT_FALSE(surface.lights.dirty);
}

// Follows one submix on knob 1 through three stages: shown by its name, renamed through
// submixNameChanged, then removed from the session and announced with SubmixUpdated. The surface
// must observe the coordinator before the messages are sent.
TEST_F(ChangeApplication, KnobsFollowTheirSubmixRenamedAndDeleted)
{
    Mixer shown = mixer(Firmware{5, 24}, MixerState(), [&](Mix& mix) { mix.channels[1].source = MapsToKnob(submix); });
    workspace.modifySession([&](Session& session) { session.mixers.push_back(shown); });
    RecordingSurface surface(coordinator);
    surface.startObserving();
    show(surface, shown);
    EXPECT_EQ(surface.labels[1].title, QStringLiteral("Horns"));

    Submix renamed = submix;
    renamed.name = QStringLiteral("Brass");
    coordinator.submixNameChanged(renamed);
    ASSERT_TRUE(waitFor([&] { return surface.labels[1].title == QStringLiteral("Brass"); }));

    // Deleted meanwhile: the knob loses its source and its title.
    workspace.modifySession([&](Session& session) { session.submixes.clear(); });
    // Drops the diffs recorded so far, so that the exact comparison below sees just those that
    // follow the notification.
    surface.diffs.clear();
    coordinator.notify(SubmixUpdated{static_cast<int>(submix.slotID())});
    using Change = DeviceInterfaceModel::Diff::ModelChange;
    // The two diffs are separate entries, so waiting for the first alone could compare too early.
    ASSERT_TRUE(waitFor([&] { return surface.diffs.size() >= 2; }));
    // The new source, then the level pass the unpaired knob runs for itself.
    EXPECT_EQ(surface.diffs, (std::vector<std::vector<Change>>{{Change::channelKnob(1), Change::source(1)},
                                                               {Change::channelKnob(1)}}));
    // The title must be unset, not an empty text, and the surface's own mixer must have lost the
    // source as well.
    EXPECT_FALSE(surface.labels[1].title.has_value());
    EXPECT_FALSE(surface.mixer()->mix.channels[1].source.has_value());
}

} // namespace
} // namespace kestrow::test
