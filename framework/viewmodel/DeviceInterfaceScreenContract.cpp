/*
 * Mirrors one mixer on the cells a screen supplies. A new mixer goes through withValues, which
 * changes the model at once and posts the diff; modelDidChange later hands its entries one by one
 * to apply, which sets buttons, knobs, labels and lights. Coordinator announcements enter the same
 * path, except that an input-channel change builds a small diff and applies it directly. User
 * turns go the other way, to the delegate. Cells hold the knob and control being shown, and level
 * updates and stereo pairing read them back, so a mode must be drawn before the levels that depend
 * on it.
 */
#include "viewmodel/DeviceInterfaceScreenContract.h"

#include "coordinator/Coordinator.h"
#include "viewmodel/AnnouncedDevices.h"

#include <algorithm>

namespace kestrow {

namespace {

using Kind = DeviceInterfaceModel::Diff::ModelChange::Kind;
using ButtonType = MixerButton::ButtonType;

constexpr int knobCount = Mixer::knobCount;

// A mixer whose firmware is still unknown is compared as a default-constructed Firmware.
bool hasNewFirmware(const Mixer& mixer)
{
    return mixer.firmware.value_or(Firmware{}) >= Mixer::v5_FW_MIN_VERSION;
}

// Pairs start at even numbers: 4 gives 5 and 5 gives 4. The result is not range-checked, so
// callers test it against their own count.
int partnerOf(int knobIndex)
{
    return knobIndex % 2 == 0 ? knobIndex + 1 : knobIndex - 1;
}

float levelFor(const MixerChannel& channel, ChannelKnobControl control)
{
    switch (control) {
    case ChannelKnobControl::pan:
        return channel.pan.level;
    case ChannelKnobControl::width:
        return channel.width.level;
    case ChannelKnobControl::volume:
        break;
    }
    return channel.volume.level;
}

// The knob's channel is built from the source alone; the one level that matters for the control
// travels beside it.
MixerChannelKnob knobShowing(const MixerChannel& channel, ChannelKnobControl control)
{
    return MixerChannelKnob(MixerChannel(channel.source), levelFor(channel, control), control);
}

// The session's input channel a source plays, when it plays one the session holds.
const InputChannel* playedInputChannel(const Session& session, const std::optional<MapsToKnob>& source)
{
    if (!source || source->contentType() != MapsToKnobContentType::input)
        return nullptr;
    const std::int64_t number = source->slotID();
    // The slot number serves as an index into the session's input channels, so it must lie within
    // both the default count and the number the session really holds.
    if (number < 0 || number >= Session::defaultInputChannelCount
        || number >= static_cast<std::int64_t>(session.inputChannels.size()))
        return nullptr;
    return &session.inputChannels[std::size_t(number)];
}

// What a channel's label reads: its source's slot name, none without a source.
std::optional<QString> titleOf(const MixerChannel& channel, const Session& session)
{
    return channel.source ? std::optional(channel.source->slotName(session)) : std::nullopt;
}

// The mode the knobs show: width wins over pan, as in the mixer's own status.
Kind knobMode(const MixerState& state)
{
    if (state.page2.contains(MixerState::Page2::widthMode))
        return Kind::width;
    return state.page0.contains(MixerState::Page0::panMode) ? Kind::pan : Kind::volume;
}

} // namespace

// The coordinator is kept by reference and is also the first delegate, so it must outlive this
// object.
DeviceInterfaceScreenContract::DeviceInterfaceScreenContract(Coordinator& coordinator)
    : coordinator_(coordinator), delegate_(&coordinator)
{
}

DeviceInterfaceScreenContract::~DeviceInterfaceScreenContract() = default;

void DeviceInterfaceScreenContract::setMixer(std::optional<Mixer> mixer)
{
    // withValues runs the body before it returns, so capturing the parameter by reference and
    // moving from it is sound. An empty optional clears the model; the posted diff then finds no
    // mixer and sets nothing.
    withValues([&](DeviceInterfaceModel& model) { model.mixer = std::move(mixer); });
}

void DeviceInterfaceScreenContract::withValues(const std::function<void(DeviceInterfaceModel&)>& body)
{
    const DeviceInterfaceModel before = model_;
    body(model_);
    // The diff is taken now, not when the posted call runs. If the mixer goes from A to B to C in
    // one turn, two diffs are posted, A to B and B to C, and both are drawn with the values of C.
    lifeline_.post([this, diff = before.diffed(model_)] {
        animationsDisabled_ = false;   // each diff is one transaction of its own
        modelDidChange(diff);
    });
}

void DeviceInterfaceScreenContract::startObserving()
{
    // Dropping earlier registrations first lets this be called again without handling an
    // announcement twice.
    observers_.clear();
    observers_.observeBatches(&coordinator_, &Coordinator::mixerDataChanged,
                              [this](const std::vector<MixerUpdated>& changes) {
                                  // The shown mixer is looked up again for each entry, since
                                  // handling one replaces the model at once. Entries for other
                                  // mixers are passed over.
                                  for (const MixerUpdated& change : changes) {
                                      if (mixer() && mixer()->id == change.id)
                                          handleMixerUpdated(change.id);
                                  }
                              });
    observers_.observe(&coordinator_, &Coordinator::submixChanged,
                       [this](SubmixUpdated change) { handleSubmixUpdated(change.slotID); });
    observers_.observe(&coordinator_, &Coordinator::inputChannelChanged,
                       [this](InputChannelUpdated change) { handleInputChannelUpdated(change.channelNumber); });
}

void DeviceInterfaceScreenContract::stopObserving()
{
    observers_.clear();
}

void DeviceInterfaceScreenContract::handleMixerUpdated(std::uint16_t id)
{
    if (const std::optional<Mixer> stored = announcedMixer(*coordinator_.workspace().sessionSnapshot(), id))
        updateModel(*stored);
}

void DeviceInterfaceScreenContract::handleSubmixUpdated(int slotID)
{
    if (!mixer())
        return;
    const std::shared_ptr<const Session> session = coordinator_.workspace().sessionSnapshot();
    // The range is tested before the cast because 65536 would otherwise wrap to 0 and find another
    // submix. A submix that is not found is treated as removed.
    const Submix* submix = slotID >= 0 && slotID <= 0xFFFF ? session->submix(static_cast<std::uint16_t>(slotID)) : nullptr;
    Mixer changed = *mixer();
    for (int i = 0; i < static_cast<int>(changed.mix.channels.size()); ++i) {
        std::optional<MapsToKnob>& source = changed.mix.channels[std::size_t(i)].source;
        // Only a submix source: an input channel numbered like the hash is another source.
        if (!source || source->contentType() != MapsToKnobContentType::submix || source->slotID() != slotID)
            continue;
        // A removed submix leaves the channel without a source; a changed one replaces the stored
        // copy.
        source = submix ? std::optional<MapsToKnob>(MapsToKnob(*submix)) : std::nullopt;
        // The label is set here because a renamed submix keeps its kind and id: the diff sees no
        // new source and would leave the old title standing.
        if (ChannelLabelProtocol* label = channelLabelView(i))
            label->setTitle(submix ? std::optional(submix->name) : std::nullopt);
    }
    updateModel(changed);
}

void DeviceInterfaceScreenContract::handleInputChannelUpdated(int channelNumber)
{
    if (!mixer())
        return;
    const Mixer& shown = *mixer();
    const std::shared_ptr<const Session> session = coordinator_.workspace().sessionSnapshot();
    const int partnerNumber = partnerOf(channelNumber);
    const auto channels = static_cast<int>(session->inputChannels.size());
    // Both channels of the pair are read below, so both must exist. With 17 input channels, number
    // 16 has partner 17, which is out of range, and the announcement is ignored.
    if (channelNumber < 0 || channelNumber >= channels || partnerNumber < 0 || partnerNumber >= channels)
        return;
    const InputChannel& updated = session->inputChannels[std::size_t(channelNumber)];
    const InputChannel& partner = session->inputChannels[std::size_t(partnerNumber)];

    bool anyInput = false;
    std::vector<int> updatedKnobs;
    std::vector<int> partnerKnobs;
    for (int k = 0; k < static_cast<int>(shown.mix.channels.size()); ++k) {
        const std::optional<MapsToKnob>& source = shown.mix.channels[std::size_t(k)].source;
        if (!source || source->contentType() != MapsToKnobContentType::input)
            continue;
        anyInput = true;
        std::optional<QString> title;
        if (source->slotID() == updated.channelNumber) {
            title = updated.slotName(*session);
            updatedKnobs.push_back(k);
        } else if (source->slotID() == partner.channelNumber) {
            // In stereo the pair goes by the updated channel's name, so the partner's knob takes
            // that title too; otherwise it shows its own.
            title = updated.mode == ChannelMode::stereo ? updated.slotName(*session) : partner.slotName(*session);
            partnerKnobs.push_back(k);
        }
        // Knobs that play neither channel of the pair have no title here, and their labels are
        // left alone.
        if (ChannelLabelProtocol* label = title ? channelLabelView(k) : nullptr)
            label->setTitle(title);
    }
    // Older mixers get the new titles and no redraw; so does a mixer none of whose knobs plays an
    // input channel.
    if (!anyInput || !hasNewFirmware(shown))
        return;
    // A pair's mode may have changed: redraw the knob mode, then the knobs
    // that play either channel of the pair.
    DeviceInterfaceModel::Diff refresh;
    // The mode goes first because a channelKnob entry reads its control from the cell. With inputs
    // 4 and 5 on knobs 0 and 1 and an announcement for 4 in volume mode, the list is volume,
    // channelKnob(0), channelKnob(1).
    refresh.modelChange.push_back(knobMode(shown.state));
    for (const int k : updatedKnobs)
        refresh.modelChange.push_back(Change::channelKnob(k));
    for (const int k : partnerKnobs)
        refresh.modelChange.push_back(Change::channelKnob(k));
    // Applied directly, not posted, so the cells are up to date when the handler returns. The
    // animation flag is not reset on this path; the next posted diff does that.
    modelDidChange(refresh);
}

void DeviceInterfaceScreenContract::modelDidChange(const DeviceInterfaceModel::Diff& diff)
{
    if (!mixer())
        return;
    // The mixer as it is now: after quick changes it may be newer than the diff.
    const Mixer shown = *mixer();
    // Applying a change calls into the screen, which may destroy this object. The weak pointer is
    // a local, so it can still be tested afterwards, and the loop leaves before touching a member.
    const std::weak_ptr<const void> alive = lifeline_.liveness();
    for (const Change& change : diff.modelChange) {
        apply(change, shown);
        if (alive.expired())
            return;
    }
    // Also after a change the diff does not name (the firmware becoming
    // known): what the screen derives from the whole mixer follows it.
    modelChangesApplied();
}

void DeviceInterfaceScreenContract::apply(const Change& change, const Mixer& mixer)
{
    const Mix& mix = mixer.mix;
    switch (change.kind) {
    case Kind::id:
        // The id is the first entry of a diff, so everything after it is shown without animation.
        animationsDisabled_ = true;
        break;
    case Kind::name:
        mixerNameDidChange();
        break;
    case Kind::volume:
        animationsDisabled_ = true;
        setButton(panButtonCell(), ButtonType::pan, false);
        showKnobs(mixer, ChannelKnobControl::volume);
        break;
    case Kind::pan:
        animationsDisabled_ = true;
        setButton(panButtonCell(), ButtonType::pan, true);
        showPan(mixer);
        break;
    case Kind::width:
        animationsDisabled_ = true;
        setButton(panButtonCell(), ButtonType::pan, true);
        showKnobs(mixer, ChannelKnobControl::width);
        break;
    case Kind::aux:
        animationsDisabled_ = true;
        setButton(auxButtonCell(), ButtonType::aux, true);
        showMaster(MasterKnobControl::auxVolume, mix.auxVolume.level);
        break;
    // Outgoing intercom precedes aux in a diff's status entries. With both set, aux is applied
    // second and the master knob ends up showing the aux volume.
    case Kind::intercomOutgoing:
        animationsDisabled_ = true;
        setButton(auxButtonCell(), ButtonType::aux, true);
        setButton(intercomButtonCell(), ButtonType::intercom, true);
        showMaster(MasterKnobControl::intercomVolume, mix.intercomVolume.level);
        break;
    case Kind::masterVolume:
        animationsDisabled_ = true;
        setButton(auxButtonCell(), ButtonType::aux, false);
        setButton(intercomButtonCell(), ButtonType::intercom, false);
        showMaster(MasterKnobControl::masterVolume, mix.masterVolume.level);
        break;
    case Kind::intercomIncoming:
        setButton(intercomButtonCell(), ButtonType::intercom, true);
        break;
    case Kind::preset:
    case Kind::noPreset:
        if (PresetLightsCellContract* lights = presetLightsCell()) {
            // The lights take 1-4 for a preset and -1 for none. The dirty mark is cleared with
            // either and set again by a dirtyPreset entry that follows.
            lights->setPresetNumber(change.kind == Kind::preset ? change.value : -1);
            lights->setDirty(false);
        }
        break;
    case Kind::dirtyPreset:
        // Newer mixers blink the light themselves.
        if (PresetLightsCellContract* lights = presetLightsCell(); lights && !hasNewFirmware(mixer))
            lights->setDirty(true);
        break;
    case Kind::auxLevel:
        setMasterLevel(MasterKnobControl::auxVolume, mix.auxVolume.level);
        break;
    case Kind::intercomLevel:
        setMasterLevel(MasterKnobControl::intercomVolume, mix.intercomVolume.level);
        break;
    case Kind::masterKnobLevel:
        setMasterLevel(MasterKnobControl::masterVolume, mix.masterVolume.level);
        break;
    case Kind::channelKnob:
        setKnobLevel(change.value, mixer);
        break;
    case Kind::source:
        showSource(change.value, mixer);
        break;
    // These changes set no cell here; a screen that overrides modelDidChange still finds them in
    // the diff.
    case Kind::link:
    case Kind::solo:
    case Kind::signalMode:
    case Kind::logo:
    case Kind::intercomEnable:
    case Kind::cardMixer:
    case Kind::submixEdit:
    case Kind::lockouts:
        break;
    }
}

void DeviceInterfaceScreenContract::showKnobs(const Mixer& mixer, ChannelKnobControl control)
{
    for (int i = 0; i < knobCount && i < static_cast<int>(mixer.mix.channels.size()); ++i) {
        if (ChannelKnobCellContract* cell = channelKnobCell(i)) {
            const MixerChannel& channel = mixer.mix.channels[std::size_t(i)];
            cell->setKnob(knobShowing(channel, control));
            cell->setActive(knobIsActive(channel, control));
        }
    }
    // The even knob of a pair is the one that leads: 0 is copied to 1, 2 to 3 and so on, where the
    // pair is stereo. This must follow the loop above, which gives both knobs their own levels.
    for (int i = 0; i < knobCount; i += 2)
        adjustAdjacentKnob(i);
}

void DeviceInterfaceScreenContract::showPan(const Mixer& mixer)
{
    const bool newFirmware = hasNewFirmware(mixer);
    const auto channels = std::min<int>(knobCount, static_cast<int>(mixer.mix.channels.size()));
    for (int i = 0; i < channels; ++i) {
        const MixerChannel& channel = mixer.mix.channels[std::size_t(i)];
        if (ChannelKnobCellContract* cell = channelKnobCell(i)) {
            cell->setKnob(knobShowing(channel, ChannelKnobControl::pan));
            cell->setActive(channel.source.has_value());
        }
        // Newer mixers show a linked pair as pan on the first knob, width on the second.
        if (newFirmware && i % 2 == 0 && i + 1 < channels && mixer.mix.checkStereoStatus(i)) {
            if (ChannelKnobCellContract* second = channelKnobCell(i + 1))
                second->setKnob(knobShowing(mixer.mix.channels[std::size_t(i + 1)], ChannelKnobControl::width));
            // The second knob is done, and another pass would draw its pan over the width just
            // set. With knobs 0 and 1 linked, the next pass handles knob 2.
            ++i;
        }
    }
    // On newer mixers adjustAdjacentKnob copies the whole knob, control included, so it would put
    // the first knob's pan over the width shown on the second.
    if (newFirmware)
        return;
    for (int i = 0; i < knobCount; i += 2)
        adjustAdjacentKnob(i);
}

void DeviceInterfaceScreenContract::showMaster(MasterKnobControl control, float level)
{
    if (MasterKnobCellContract* cell = masterKnobCell())
        cell->setKnob(MixerMasterKnob{level, control});
    if (MasterLabelProtocol* label = masterLabelView())
        label->setMasterLabel(control);
}

void DeviceInterfaceScreenContract::setButton(ButtonCellContract* cell, MixerButton::ButtonType type,
                                                  bool pressed)
{
    if (cell)
        cell->setButton(MixerButton(type, pressed ? MixerButton::State::pressed : MixerButton::State::notPressed));
}

void DeviceInterfaceScreenContract::setMasterLevel(MasterKnobControl control, float level)
{
    MasterKnobCellContract* cell = masterKnobCell();
    if (!cell)
        return;
    std::optional<MixerMasterKnob> knob = cell->knob();
    // A level for a control that is not on the knob is dropped. An aux level arriving while the
    // knob shows the master volume changes nothing here; showMaster reads it from the mixer once
    // aux mode is entered.
    if (!knob || knob->control != control)
        return;
    knob->level = level;
    cell->setKnob(knob);
}

void DeviceInterfaceScreenContract::setKnobLevel(int index, const Mixer& mixer)
{
    ChannelKnobCellContract* cell = channelKnobCell(index);
    if (!cell || index < 0 || index >= static_cast<int>(mixer.mix.channels.size()))
        return;
    // The cell's own control picks the level, so a knob showing width gets the channel's width
    // even while its neighbour shows pan. A cell without a knob stays empty until a mode is drawn.
    if (std::optional<MixerChannelKnob> knob = cell->knob()) {
        knob->level = levelFor(mixer.mix.channels[std::size_t(index)], knob->control);
        cell->setKnob(knob);
    }
    adjustAdjacentKnob(index);
}

void DeviceInterfaceScreenContract::showSource(int index, const Mixer& mixer)
{
    ChannelKnobCellContract* cell = channelKnobCell(index);
    ChannelLabelProtocol* label = channelLabelView(index);
    if (!cell || !label || index < 0 || index >= static_cast<int>(mixer.mix.channels.size()))
        return;
    const MixerChannel& channel = mixer.mix.channels[std::size_t(index)];
    const std::shared_ptr<const Session> session = coordinator_.workspace().sessionSnapshot();
    label->setTitle(titleOf(channel, *session));
    // A knob joining a stereo pair takes over what its partner shows. Pairing is judged on the
    // mixer in the model, not on the parameter.
    if (isStereoPairedWithAdjacentKnob(index)) {
        ChannelKnobCellContract* partner = channelKnobCell(partnerOf(index));
        cell->setKnob(partner ? partner->knob() : std::nullopt);
    } else {
        // An unpaired knob has its level refreshed by a nested modelDidChange, so a screen's
        // override sees it and modelChangesApplied runs for this small diff as well as for the
        // outer one.
        DeviceInterfaceModel::Diff levelOnly;
        levelOnly.modelChange.push_back(Change::channelKnob(index));
        const std::weak_ptr<const void> alive = lifeline_.liveness();
        modelDidChange(levelOnly);
        // The nested call may have ended this object's life; the cell must not be used after that.
        if (alive.expired())
            return;
    }
    // Read again after either branch, since the control now on the cell decides whether the knob
    // is usable. An empty cell is judged as volume.
    const std::optional<MixerChannelKnob> shown = cell->knob();
    cell->setActive(knobIsActive(channel, shown ? shown->control : ChannelKnobControl::volume));
}

void DeviceInterfaceScreenContract::showChannelTitles(const Mixer& mixer)
{
    const std::shared_ptr<const Session> session = coordinator_.workspace().sessionSnapshot();
    for (int i = 0; i < knobCount && i < static_cast<int>(mixer.mix.channels.size()); ++i) {
        if (ChannelLabelProtocol* label = channelLabelView(i))
            label->setTitle(titleOf(mixer.mix.channels[std::size_t(i)], *session));
    }
}

bool DeviceInterfaceScreenContract::knobIsActive(const MixerChannel& channel, ChannelKnobControl control) const
{
    if (control == ChannelKnobControl::width) {
        const std::shared_ptr<const Session> session = coordinator_.workspace().sessionSnapshot();
        // For width, an input channel's mode decides: mono is inactive, stereo active. A source
        // that is no input channel of the session, such as a submix, falls through and is active
        // because it is a source.
        if (const InputChannel* input = playedInputChannel(*session, channel.source))
            return input->mode == ChannelMode::stereo;
    }
    return channel.source.has_value();
}

void DeviceInterfaceScreenContract::channelKnobTurned(const Mixer::Controls::ChannelKnob& knob, int index,
                                                          ContinuousChange change)
{
    if (!mixer())
        return;
    // A drag step is reported as not final; a drag's end and a single step are final.
    if (delegate_)
        delegate_->channelKnobChanged(knob, index, isFinal(change), mixer()->id);
    // The partner is set from what the turned cell holds, so the screen must have put the new
    // value on that cell before calling. The model itself is not changed here.
    adjustAdjacentKnob(index);
}

void DeviceInterfaceScreenContract::masterKnobTurned(const Mixer::Controls::MasterKnob& knob,
                                                         ContinuousChange change)
{
    if (mixer() && delegate_)
        delegate_->masterKnobChanged(knob, isFinal(change), mixer()->id);
}

void DeviceInterfaceScreenContract::adjustAdjacentKnob(int knobIndex)
{
    // How a pair is kept in line depends on the firmware, so nothing is copied until it is known.
    if (!mixer() || !mixer()->firmware || knobIndex < 0 || knobIndex >= knobCount)
        return;
    const Mixer& shown = *mixer();
    const int partnerIndex = partnerOf(knobIndex);
    ChannelKnobCellContract* cell = channelKnobCell(knobIndex);
    ChannelKnobCellContract* partner = channelKnobCell(partnerIndex);
    const std::optional<MixerChannelKnob> knob = cell ? cell->knob() : std::nullopt;
    // On older mixers the mix tells which knobs are paired, and the level alone is copied: knob 3
    // turned to 0.6 sets knob 2 to 0.6 and leaves the rest of its knob as it was.
    if (!hasNewFirmware(shown)) {
        if (!shown.mix.checkStereoStatus(knobIndex) || !partner)
            return;
        std::optional<MixerChannelKnob> partnerKnob = partner->knob();
        const auto controlOf = [](const std::optional<MixerChannelKnob>& k) {
            return k ? std::optional(k->control) : std::nullopt;
        };
        // Knobs showing different controls are left alone, as a pan level would mean nothing on a
        // volume knob. Past this test both cells hold a knob.
        if (!partnerKnob || controlOf(knob) != controlOf(partnerKnob))
            return;
        partnerKnob->level = knob ? knob->level : 0.0f;
        partner->setKnob(partnerKnob);
        return;
    }
    // On newer mixers the sources and the session decide the pairing, and the partner takes the
    // whole knob: source, level and control.
    if (isStereoPairedWithAdjacentKnob(knobIndex) && partner)
        partner->setKnob(knob);
}

bool DeviceInterfaceScreenContract::isStereoPairedWithAdjacentKnob(int knobIndex) const
{
    if (!mixer() || knobIndex < 0 || knobIndex >= static_cast<int>(mixer()->mix.channels.size()))
        return false;
    const std::vector<MixerChannel>& channels = mixer()->mix.channels;
    const int partnerIndex = partnerOf(knobIndex);
    if (partnerIndex >= static_cast<int>(channels.size()))
        return false;
    const std::optional<MapsToKnob>& source = channels[std::size_t(knobIndex)].source;
    const std::optional<MapsToKnob>& partnerSource = channels[std::size_t(partnerIndex)].source;
    // Both knobs must play input channels: a submix whose hash happens to be
    // the neighbouring number is no stereo partner.
    if (!source || source->contentType() != MapsToKnobContentType::input || !partnerSource
        || partnerSource->contentType() != MapsToKnobContentType::input)
        return false;
    const std::int64_t number = source->slotID();
    // The partner may play the same input or the neighbouring one on its own side: for input 4 on
    // knob 0, knob 1 must play 4 or 5; for input 5 on knob 1, knob 0 must play 5 or 4.
    const std::int64_t neighbour = knobIndex % 2 == 0 ? number + 1 : number - 1;
    if (partnerSource->slotID() != number && partnerSource->slotID() != neighbour)
        return false;
    const std::shared_ptr<const Session> session = coordinator_.workspace().sessionSnapshot();
    // The number is about to be used as an index, and a source may name a channel the session does
    // not hold; such a knob counts as unpaired.
    if (number < 0 || number >= static_cast<std::int64_t>(session->inputChannels.size()))
        return false;
    // The mode is read from this knob's own input channel; the partner's mode is not consulted.
    return session->inputChannels[std::size_t(number)].mode == ChannelMode::stereo;
}

} // namespace kestrow
