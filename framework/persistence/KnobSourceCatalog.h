#pragma once

#include "model/InputChannel.h"
#include "model/MapsToKnob.h"
#include "model/Submix.h"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kestrow {

class StoreContext;

// Turns a stored knob source (its kind and slot id) back into the source. An
// input channel is the channel of that number in the list being read, or a bare
// channel of that number when the list lacks it; a submix is the one with that
// hash among those being read, else the stored one, else no source.
class KnobSourceCatalog {
public:
    KnobSourceCatalog(std::vector<InputChannel> inputChannels, const std::vector<Submix>& submixes);

    std::optional<MapsToKnob> source(StoreContext& context, std::int64_t kind, std::int64_t slotID);

private:
    InputChannel inputChannel(std::int64_t number) const;
    std::optional<Submix> submix(StoreContext& context, std::int64_t hash);

    std::vector<InputChannel> inputChannels_;
    // By hash; stored submixes looked up once are kept here too.
    std::unordered_map<std::int64_t, std::optional<Submix>> submixes_;
};

} // namespace kestrow
