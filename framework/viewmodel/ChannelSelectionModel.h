#pragma once

#include "model/InputChannel.h"
#include "model/MapsToKnob.h"
#include "model/Mixer.h"
#include "model/Session.h"
#include "model/Submix.h"

#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <cstdint>
#include <optional>
#include <vector>

namespace kestrow {

// The two lists of the knob-source chooser.
enum class ChannelSourceSegment { inputChannels = 0, submixes = 1 };

// One row of the input list: a mono channel, or the first channel of a stereo pair.
struct InputChannelSourceRow {
    InputChannel channel;
    QString numberText;    // "CH 3", or "CH 3/4" for a pair
    QString nameText;      // the channel's name, or "Input 3" / "Input 3/4"
    bool isCurrentSource = false;
};

// One row of the submix list.
struct SubmixSourceRow {
    Submix submix;
    std::vector<std::uint8_t> mixValues;   // volumes of the filled slots, in slot order
    QString infoText;                       // where and when it was built
    bool isCurrentSource = false;
    bool isExpanded = false;
};

// What the knob-source chooser shows for one knob, computed from one session
// snapshot: the hub's input channels (those the hubs carry, stereo pairs
// merged into one row) and the stored submixes, oldest first. A source is
// identified by its kind and identifier throughout, so input channel 3 and a
// submix whose hash is 3 are never taken for one another.
class ChannelSelectionModel {
public:
    static constexpr double rowHeight = 44.0;
    static constexpr double expandedRowHeight = 132.0;

    // `totalNumOfInputChannels`: the channels the session's hubs report.
    // `channelSource`: what the knob plays now. `expandedSubmix`: the submix
    // whose row shows its actions.
    ChannelSelectionModel(const Session& session, int totalNumOfInputChannels,
                          std::optional<MapsToKnob> channelSource,
                          std::optional<MapsToKnob> expandedSubmix = std::nullopt, const QLocale& locale = QLocale(),
                          const QTimeZone& zone = QTimeZone::systemTimeZone());

    const std::vector<InputChannelSourceRow>& inputRows() const { return inputRows_; }
    const std::vector<SubmixSourceRow>& submixRows() const { return submixRows_; }
    const std::optional<MapsToKnob>& channelSource() const { return channelSource_; }

    // No segment chosen: no rows.
    int rowCount(std::optional<ChannelSourceSegment> segment) const;
    double heightOfRow(ChannelSourceSegment segment, int row) const;

    // The list the chooser opens on: the submixes for a submix source, else the inputs.
    static ChannelSourceSegment segmentFor(const std::optional<MapsToKnob>& source);
    // The input row marked as the knob's source, to bring into view on opening.
    std::optional<int> currentInputRow() const;

    // What the knob plays after a tap on `row`: nothing when that row's own
    // source is the current one, else the row's source. The marked row of a
    // pair whose second channel plays makes the first channel the source. A
    // row the list does not hold changes nothing.
    std::optional<MapsToKnob> sourceAfterSelecting(ChannelSourceSegment segment, int row) const;

    // The mixer with knob `knobIndex` playing `source` (none clears it), its
    // levels and every other knob kept; none for a knob the mix lacks.
    static std::optional<Mixer> withKnobSource(Mixer mixer, int knobIndex, std::optional<MapsToKnob> source);

private:
    std::optional<MapsToKnob> channelSource_;
    std::vector<InputChannelSourceRow> inputRows_;
    std::vector<SubmixSourceRow> submixRows_;
};

} // namespace kestrow
