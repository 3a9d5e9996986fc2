#pragma once

#include "model/MapsToKnob.h"
#include "model/Mixer.h"
#include "viewmodel/ChannelSelectionModel.h"
#include "viewmodel/ScreenLifeline.h"

#include <cstdint>
#include <optional>

namespace kestrow {

class Coordinator;

// The contract of the knob-source chooser: which mixer's knob it edits, what
// that knob plays, which list it shows and which submix row is open. It
// follows the coordinator's input-channel, submix and mixer announcements on
// the GUI thread and asks the screen to reload when its list changed.
class ChannelSelectionControllerProtocol {
public:
    explicit ChannelSelectionControllerProtocol(Coordinator& coordinator);
    virtual ~ChannelSelectionControllerProtocol() = default;

    ChannelSelectionControllerProtocol(const ChannelSelectionControllerProtocol&) = delete;
    ChannelSelectionControllerProtocol& operator=(const ChannelSelectionControllerProtocol&) = delete;

    // The knob to edit: its source is taken from the mixer's mix, and the list
    // opens on that source's kind.
    void setKnob(const Mixer& mixer, int knobIndex);
    const std::optional<Mixer>& mixer() const { return mixer_; }
    std::optional<int> knobIndex() const { return knobIndex_; }

    const std::optional<MapsToKnob>& channelSource() const { return channelSource_; }
    void setChannelSource(std::optional<MapsToKnob> source) { channelSource_ = std::move(source); }
    const std::optional<MapsToKnob>& expandedSubmix() const { return expandedSubmix_; }
    void setExpandedSubmix(std::optional<MapsToKnob> submix) { expandedSubmix_ = std::move(submix); }
    ChannelSourceSegment segment() const { return segment_; }
    void setSegment(ChannelSourceSegment segment) { segment_ = segment; }

    // The rows as the session has them now.
    ChannelSelectionModel model() const;

    void startObserving();
    void stopObserving();

    // The announcements: a change of the list shown, or of the knob's source,
    // reloads; the rest is ignored.
    void handleInputChannelUpdated(int channelNumber);
    void handleSubmixUpdated(int slotID);
    void handleMixerUpdated(std::uint16_t id);

    virtual void reloadData() = 0;

protected:
    Coordinator& coordinator() const { return coordinator_; }

private:
    Coordinator& coordinator_;
    std::optional<Mixer> mixer_;
    std::optional<int> knobIndex_;
    std::optional<MapsToKnob> channelSource_;
    std::optional<MapsToKnob> expandedSubmix_;
    ChannelSourceSegment segment_ = ChannelSourceSegment::inputChannels;
    ObserverRegistration observers_;
};

} // namespace kestrow
