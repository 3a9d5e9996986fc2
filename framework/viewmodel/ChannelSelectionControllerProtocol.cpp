/*
 * Tracks one mixer knob and decides when the list of possible sources must be reloaded. setKnob()
 * records the knob, its source and the matching segment, and model() builds fresh rows from the
 * workspace's current session. Once startObserving() has run, channel and submix announcements
 * reload only while their own segment is shown, whereas a mixer announcement reloads only if this
 * knob's source changed.
 */
#include "viewmodel/ChannelSelectionControllerProtocol.h"

#include "coordinator/Coordinator.h"

namespace kestrow {

namespace {

std::optional<MapsToKnob> sourceOf(const Mixer& mixer, int knobIndex)
{
    // The sign is tested before the cast, which would wrap -1 to a huge index. None therefore
    // means either no such knob or a knob without a source.
    if (knobIndex < 0 || std::size_t(knobIndex) >= mixer.mix.channels.size())
        return std::nullopt;
    return mixer.mix.channels[std::size_t(knobIndex)].source;
}

} // namespace

ChannelSelectionControllerProtocol::ChannelSelectionControllerProtocol(Coordinator& coordinator)
    : coordinator_(coordinator)
{
}

void ChannelSelectionControllerProtocol::setKnob(const Mixer& mixer, int knobIndex)
{
    // A copy, which later mixer announcements do not refresh; handleMixerUpdated() uses only its
    // id.
    mixer_ = mixer;
    knobIndex_ = knobIndex;
    channelSource_ = sourceOf(mixer, knobIndex);
    segment_ = ChannelSelectionModel::segmentFor(channelSource_);
}

ChannelSelectionModel ChannelSelectionControllerProtocol::model() const
{
    return ChannelSelectionModel(*coordinator_.workspace().sessionSnapshot(),
                                 coordinator_.workspace().totalNumOfInputChannels(), channelSource_, expandedSubmix_);
}

void ChannelSelectionControllerProtocol::startObserving()
{
    // Drops earlier registrations first, so calling this twice does not make each change reload
    // twice.
    observers_.clear();
    observers_.observe(&coordinator_, &Coordinator::inputChannelChanged,
                       [this](InputChannelUpdated change) { handleInputChannelUpdated(change.channelNumber); });
    observers_.observe(&coordinator_, &Coordinator::submixChanged,
                       [this](SubmixUpdated change) { handleSubmixUpdated(change.slotID); });
    observers_.observeBatches(&coordinator_, &Coordinator::mixerDataChanged,
                              [this](const std::vector<MixerUpdated>& changes) {
                                  for (const MixerUpdated& change : changes)
                                      handleMixerUpdated(change.id);
                              });
}

void ChannelSelectionControllerProtocol::stopObserving()
{
    observers_.clear();
}

void ChannelSelectionControllerProtocol::handleInputChannelUpdated(int)
{
    if (segment_ == ChannelSourceSegment::inputChannels)
        reloadData();
}

void ChannelSelectionControllerProtocol::handleSubmixUpdated(int)
{
    if (segment_ == ChannelSourceSegment::submixes)
        reloadData();
}

// The source is compared by kind and identifier: a knob moved from input
// channel 3 to a submix whose hash is 3 has changed.
void ChannelSelectionControllerProtocol::handleMixerUpdated(std::uint16_t id)
{
    if (!mixer_ || !knobIndex_ || mixer_->id != id)
        return;
    const std::shared_ptr<const Session> session = coordinator_.workspace().sessionSnapshot();
    const Mixer* fresh = session->mixer(id);
    if (!fresh)
        return;
    // If the mix no longer has this knob the source becomes none, which counts as a change when
    // one was set.
    std::optional<MapsToKnob> source = sourceOf(*fresh, *knobIndex_);
    // A choice already stored through setChannelSource() compares equal when the mixer's own
    // announcement of it arrives, so it causes no second reload.
    if (source == channelSource_)
        return;
    // The segment stays as it is, so the user is not moved to the other list even if the new
    // source is of the other kind.
    channelSource_ = std::move(source);
    reloadData();
}

} // namespace kestrow
