/*
 * Exercises the value models behind the mixer screens on their own, with plain values and no event
 * loop. Tests build mixers from a few numbers, put them into a model, then check one of three
 * things: the change list that diffed() gives between two models, the form a model lays out or
 * stores, or the bytes that appliedTo() writes back into a mixer. Change lists are compared as
 * whole vectors in most places, so the order of the changes is part of what is checked, as well as
 * their presence.
 */
#include "viewmodel/DeviceInterfaceModel.h"
#include "viewmodel/DeviceListModel.h"
#include "viewmodel/DeviceListState.h"
#include "viewmodel/MixerLockoutsModel.h"
#include "viewmodel/MixerSettingsModel.h"

#include "support/InMemorySessionSource.h"
#include "support/ModelBuilders.h"

#include <gtest/gtest.h>

#include <QVariantList>

namespace kestrow::test {
namespace {

using Change = DeviceInterfaceModel::Diff::ModelChange;
using Kind = Change::Kind;
using P0 = Mixer::State::Page0;
using P1 = Mixer::State::Page1;
using P2 = Mixer::State::Page2;
using P3 = Mixer::State::Page3;

class ViewModels : public ::testing::Test {
protected:
    Mixer mixer(std::uint16_t id, std::int64_t group = 0,
                HardwareConnection connection = HardwareConnection::connected) const
    {
        return Mixer(QStringLiteral("Mixer %1").arg(id), MixerType::KestrowMixer, id, Mix(), group, 0.0, connection);
    }

    // An empty optional stands for a surface that has no mixer, so nullopt as `before` gives the
    // first, full diff and nullopt as `after` gives none.
    static std::vector<Change> changes(const std::optional<Mixer>& before, const std::optional<Mixer>& after)
    {
        return DeviceInterfaceModel{before}.diffed(DeviceInterfaceModel{after}).modelChange;
    }

    InMemorySessionSource sessionSource;
};

TEST_F(ViewModels, ControlSurfaceDiffNamesTheChangesInApplicationOrder)
{
    const Mixer base = mixer(0x101);
    // Replaces the whole state, so flags a case leaves out are really off and are not inherited
    // from base.
    const auto withState = [&](MixerState state) {
        Mixer changed = base;
        changed.state = state;
        return changed;
    };
    const auto withLevel = [&](int knob, float level) {
        Mixer changed = base;
        changed.mix.channels[std::size_t(knob)].volume.level = level;
        return changed;
    };
    Mixer onSubmix = base;
    // A submix whose hash equals the input channel's number is still another source.
    onSubmix.mix.channels[3].source = MapsToKnob(submixHashed(3));
    // Guards the premise of the last case below: if the slot numbers differed, a diff that
    // compared only slotID() would pass as well.
    ASSERT_EQ(base.mix.channels[3].source->slotID(), onSubmix.mix.channels[3].source->slotID());

    struct Case {
        const char* what;
        std::optional<Mixer> before;
        std::optional<Mixer> after;
        std::vector<Change> expected;
    };
    // A changed state page brings back the modes in force, not just the flag that moved. In these
    // rows volume is expected when neither pan nor link is on, and masterVolume when aux is off;
    // intercom out with aux therefore lists volume but no masterVolume.
    const std::vector<Case> cases = {
        {"no later mixer", base, std::nullopt, {}},
        {"identical", base, base, {}},
        {"no mode flag", base, withState(MixerState(P0(), P1(P1::PAGE1), P2(P2::PAGE2))),
         {Kind::noPreset, Kind::volume, Kind::masterVolume}},
        {"pan, aux, preset 2", base, withState(MixerState(P0::panMode, P1::auxMode | P1::preset2)),
         {Kind::pan, Kind::aux, Change::preset(2)}},
        {"link alone keeps the knobs' mode", base, withState(MixerState(P0::linkMode)),
         {Kind::link, Kind::noPreset, Kind::masterVolume}},
        {"page 3 alone redraws the modes", base, withState(MixerState(P0(), P1(), P2(), P3::auxVolumeGroupSync)),
         {Kind::noPreset, Kind::volume, Kind::masterVolume}},
        {"intercom out with aux", base, withState(MixerState(P0::intercomOutgoing, P1::auxMode)),
         {Kind::intercomOutgoing, Kind::aux, Kind::noPreset, Kind::volume}},
        {"one level", base, withLevel(5, 0.25f), {Change::channelKnob(5)}},
        {"input to submix of the same number", base, onSubmix, {Change::channelKnob(3), Change::source(3)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(changes(c.before, c.after), c.expected) << c.what;

    // The first mixer of a screen: everything, each playing knob with its source.
    const std::vector<Change> first = changes(std::nullopt, base);
    const std::vector<Change> head = {Kind::id, Kind::name, Kind::noPreset, Kind::volume, Kind::masterVolume,
                                      Kind::lockouts, Kind::auxLevel, Kind::intercomLevel, Kind::masterKnobLevel};
    // 16 knobs with two changes each, level then source, follow the 9 general ones: 41 in all.
    // Knob 0 is at indexes 9 and 10, and the source of knob 15 is last. The assertion also keeps
    // the indexing below within bounds.
    ASSERT_EQ(first.size(), head.size() + 32);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), first.begin()));
    EXPECT_EQ(first[head.size()], Change::channelKnob(0));
    EXPECT_EQ(first[head.size() + 1], Change::source(0));
    EXPECT_EQ(first.back(), Change::source(15));
}

TEST_F(ViewModels, DeviceListSectionsGiveTheDisconnectedMixersAKeyOfTheirOwn)
{
    DeviceListModel empty;
    EXPECT_TRUE(empty.tableLayout().sections.empty());
    EXPECT_EQ(empty.totalNumOfInputChannels(), 0);
    EXPECT_FALSE(empty.hub(0).has_value());
    // The whole hub array has an entry for each of the four chain positions even when no hub is
    // known, while asking for a single hub gives no value.
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ(empty.hub()[std::size_t(slot)].positionInHubChain, slot);

    // The groups are given out of order on purpose: sections must come out sorted as 0 and 3, with
    // the disconnected section last, although mixer 3 sits between the connected ones here.
    const DeviceListModel model(
        {mixer(1, 3), mixer(2, 0), mixer(3, 5, HardwareConnection::disconnected), mixer(4, 3)});
    const DeviceListModel::Sections layout = model.tableLayout();
    ASSERT_EQ(layout.sectionCount(), 3);
    EXPECT_EQ(layout.sections[0].key, 0);
    EXPECT_EQ(layout.sections[1].key, 3);
    EXPECT_EQ(layout.sections[2].key, DeviceListModel::disconnectedSectionKey);
    // The expected mixers have group 0 and are connected, unlike the stored ones, so this
    // comparison relies on Mixer equality leaving out group and connection. It checks which mixers
    // are in a section and their order, not their details.
    EXPECT_EQ(layout.sections[1].rows, (std::vector<Mixer>{mixer(1), mixer(4)}));
    EXPECT_EQ(layout.sections[2].rows, std::vector<Mixer>{mixer(3)});
    // Group 5 is missing because its one mixer is disconnected.
    EXPECT_EQ(model.groups(), (std::vector<std::int64_t>{0, 3}));

    // A group no decoder lets in still does not share the disconnected section's key.
    const DeviceListModel odd({mixer(5, -1), mixer(6, 2, HardwareConnection::disconnected)});
    const DeviceListModel::Sections oddLayout = odd.tableLayout();
    ASSERT_EQ(oddLayout.sectionCount(), 2);
    EXPECT_NE(oddLayout.sections[0].key, oddLayout.sections[1].key);

    // Replacing keeps the place; removing a connected mixer keeps it as disconnected.
    DeviceListModel changed = model;
    // Insertion goes by the mixer's identity: group 7 replaces group 3 in the first place of the
    // list, and no second entry is appended.
    changed.insert(mixer(1, 7));
    EXPECT_EQ(changed.mixers().front().group, 7);
    changed.remove(mixer(2));
    EXPECT_EQ(changed[mixer(2)]->connection(), HardwareConnection::disconnected);
    // Removal takes two steps: the first call left the mixer in the list as disconnected, and
    // removing that disconnected entry drops it, after which the lookup gives null.
    changed.remove(*changed[mixer(2)]);
    EXPECT_EQ(changed[mixer(2)], nullptr);
}

TEST_F(ViewModels, DeviceListDiffReportsLayoutRowsAndHubs)
{
    using ModelChange = DeviceListModel::Diff::ModelChange;
    const DeviceListModel base({mixer(1, 0), mixer(2, 1)});
    // Edits a copy of base, so one edit never shows up in the diff of the next.
    const auto changedBy = [&](auto change) {
        DeviceListModel later = base;
        change(later);
        return base.diffed(later).modelChange;
    };

    const auto first = DeviceListModel().diffed(DeviceListModel({mixer(1)})).modelChange;
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].kind, ModelChange::Kind::listChange);
    EXPECT_TRUE(first[0].fromEmpty);

    // Moving mixer 2 from group 1 to group 4 changes the section keys, so the layout is reported
    // and not an updated row.
    const auto regrouped = changedBy([&](DeviceListModel& m) { m.insert(mixer(2, 4)); });
    ASSERT_EQ(regrouped.size(), 1u);
    EXPECT_EQ(regrouped[0].kind, ModelChange::Kind::listChange);
    EXPECT_FALSE(regrouped[0].fromEmpty);

    const auto renamed = changedBy([&](DeviceListModel& m) {
        // Group 1 is kept here, since another group would turn the expected row update into a
        // layout change.
        Mixer named = mixer(2, 1);
        named.name = QStringLiteral("Drums");
        m.insert(named);
    });
    ASSERT_EQ(renamed.size(), 1u);
    ASSERT_EQ(renamed[0].updated.size(), 1u);
    EXPECT_EQ(renamed[0].updated[0].first.name, QStringLiteral("Drums"));
    EXPECT_FALSE(renamed[0].updated[0].second);

    const auto newState = changedBy([&](DeviceListModel& m) {
        Mixer changed = mixer(1, 0);
        changed.state.page0 = P0::panMode;
        m.insert(changed);
    });
    ASSERT_EQ(newState.size(), 1u);
    // The flag beside an updated mixer tells a change of state from other changes: true here for
    // pan mode, false above for the new name.
    EXPECT_TRUE(newState[0].updated[0].second);

    // A new response time alone must give an empty diff, so a mixer that merely answers causes no
    // row update.
    EXPECT_TRUE(changedBy([&](DeviceListModel& m) {
                    Mixer later = mixer(1, 0);
                    later.lastResponseTime = 99;
                    m.insert(later);
                }).empty());

    const auto hubCame = changedBy([](DeviceListModel& m) { m.insert(hubAt(1, 7, Hub::ChannelCount::_16), 1); });
    ASSERT_EQ(hubCame.size(), 1u);
    EXPECT_EQ(hubCame[0].kind, ModelChange::Kind::hubCommunicationChange);
    EXPECT_TRUE(hubCame[0].hasConnectedHub);
    // The same hub inserted with 255 in place of 1 leaves nothing to report.
    EXPECT_TRUE(changedBy([](DeviceListModel& m) { m.insert(hubAt(1, 7, Hub::ChannelCount::_16), 255); }).empty());
}

TEST_F(ViewModels, DeviceListStateReadsBackItsPropertyListForm)
{
    using State = DeviceListState::State;
    EXPECT_EQ(State::fromPlistRepresentation(State::viewing().plistRepresentation()), State::viewing());
    EXPECT_EQ(State::fromPlistRepresentation(State::reordering().plistRepresentation()), State::reordering());
    // The ids are given as 3, 1 and compared with 1, 3: a selection is a set, and its order
    // carries no meaning.
    EXPECT_EQ(State::fromPlistRepresentation(State::selecting({3, 1}).plistRepresentation()), State::selecting({1, 3}));
    EXPECT_EQ(State::fromPlistRepresentation(QVariantList()), State::selecting());
    // QVariant would convert the string "1" to a number, so the reader must check the element's
    // type and not rely on conversion. An empty list is valid, as the line above shows.
    for (const QVariant& bad : {QVariant(QStringLiteral("selecting")), QVariant(4), QVariant(QVariantList{QStringLiteral("1")})})
        EXPECT_FALSE(State::fromPlistRepresentation(bad).has_value()) << bad.toString().toStdString();

    State selecting = State::selecting({1, 2, 3});
    // Mixer 3 is in the model but disconnected, and that is enough to drop it from the selection.
    selecting.validateWithModel(DeviceListModel({mixer(1), mixer(2), mixer(3, 0, HardwareConnection::disconnected)}));
    EXPECT_EQ(selecting, State::selecting({1, 2}));
}

TEST_F(ViewModels, LockoutsMirrorTheirElevenBitsAndKeepTheOthers)
{
    Mixer locked = mixer(1);
    // Two bits are set in each byte, 0x20 and 0x01, then 0x10 and 0x08. Comparing the whole model
    // also proves that the other seven flags stay false.
    locked.lockout = MixerLockout(MixerLockout::Set1(0x21), MixerLockout::Set2(0x18));
    const MixerLockoutsModel model = MixerLockoutsModel::from(locked);
    EXPECT_EQ(model, (MixerLockoutsModel{.panButtonLockout = true, .preset4WriteProtect = true,
                                         .masterKnobLockout = true, .advancedFunctionsLockout = true}));

    struct Case {
        std::uint8_t set1, set2, expected1, expected2;
    };
    // The model owns the low six bits of set1 and the low five of set2, eleven together. From
    // 0xFF, set1 keeps 0xC0 and gains 0x10 for the channel knobs, giving 0xD0; set2 keeps 0xE0. In
    // the first case no foreign bits are set, so just 0x10 remains.
    for (const Case c : {Case{0x2F, 0x1F, 0x10, 0x00}, Case{0xFF, 0xFF, 0xD0, 0xE0}}) {
        const MixerLockout written = MixerLockoutsModel{.channelKnobLockout = true}.appliedTo(
            MixerLockout(MixerLockout::Set1(c.set1), MixerLockout::Set2(c.set2)));
        EXPECT_EQ(written.set1.rawValue, c.expected1);
        EXPECT_EQ(written.set2.rawValue, c.expected2);
    }

    using LockoutChange = MixerLockoutsModel::Diff::ModelChange;
    const MixerLockoutsModel changed{.panButtonLockout = true, .preset2WriteProtect = true};
    EXPECT_EQ(MixerLockoutsModel().diffed(changed).modelChange,
              (std::vector<LockoutChange>{LockoutChange::panButtonLockoutChanged, LockoutChange::preset2WriteProtectChanged}));
    EXPECT_FALSE(changed.diffed(changed).hasAnyChanges());
}

TEST_F(ViewModels, SettingsDiffAndTheirBytes)
{
    using SettingsChange = MixerSettingsModel::Diff::ModelChange;
    struct Case {
        const char* what;
        MixerSettingsModel later;
        std::vector<SettingsChange> expected;
    };
    // An intercom change reports the footswitch even when that value is the same, and the
    // footswitch is still listed once when both change.
    const Case cases[] = {
        {"intercom names the footswitch too", {.intercomEnabled = true},
         {SettingsChange::intercomChanged, SettingsChange::footswitchChanged}},
        {"footswitch", {.footswitchEnabled = true}, {SettingsChange::footswitchChanged}},
        {"both", {.intercomEnabled = true, .footswitchEnabled = true},
         {SettingsChange::intercomChanged, SettingsChange::footswitchChanged}},
        {"brightness and aux sync", {.brightnessValue = 0.6f, .auxVolGroupSync = true},
         {SettingsChange::brightnessValueChanged, SettingsChange::auxVolGroupSyncChanged}},
        {"firmware known", {.brightnessValue = 0.5f, .firmware = Firmware{5, 24}}, {SettingsChange::firmwareChanged}},
    };
    const MixerSettingsModel base{.brightnessValue = 0.5f};
    for (const Case& c : cases) {
        MixerSettingsModel later = c.later;
        // A case with brightness 0.0f takes the base's 0.5f, so just the field under test differs.
        // A case meant to test a change to zero would be altered here too.
        if (later.brightnessValue == 0.0f)
            later.brightnessValue = base.brightnessValue;
        EXPECT_EQ(base.diffed(later).modelChange, c.expected) << c.what;
    }

    Mixer shown = mixer(1);
    // Going from byte to level and back must lose nothing, or applying an untouched model would
    // shift the brightness. The counter is an int because a std::uint8_t would wrap at 255 and
    // never end the loop.
    for (int byte = 0; byte <= 255; ++byte) {
        shown.brightnessLevel = static_cast<std::uint8_t>(byte);
        ASSERT_EQ(MixerSettingsModel::from(shown).appliedTo(shown).brightnessLevel, byte);
    }
    // Half of 255 is 127.5 and must give 127, not 128. Levels outside 0 to 1 are clamped to 0 or
    // 255, as converting an out-of-range float straight to a byte is undefined.
    for (const auto& [level, byte] : {std::pair{0.5f, 127}, {1.0f, 255}, {1.5f, 255}, {-0.2f, 0}})
        EXPECT_EQ(MixerSettingsModel{.brightnessValue = level}.appliedTo(shown).brightnessLevel, byte);

    // The two high bits are not this model's and must survive: 0xC0 with the master sync bit 0x10
    // added gives 0xD0.
    shown.state.page3 = P3(0xC0);
    EXPECT_EQ(MixerSettingsModel{.masterVolGroupSync = true}.appliedTo(shown).state.page3.rawValue, 0xD0);
}

} // namespace
} // namespace kestrow::test
