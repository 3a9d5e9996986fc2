#pragma once

#include "model/Mixer.h"
#include "persistence/FetchRequest.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace kestrow {

// The store's front for mixers on their own (a session saves its mixers
// itself). Fetches complete on the main thread, or on a background thread when
// asked; every failure is printed and ends here.
class MixerDataControllerProtocol {
public:
    using MixerCompletion = std::function<void(std::optional<Mixer>)>;
    using MixersCompletion = std::function<void(std::optional<std::vector<Mixer>>)>;

    virtual ~MixerDataControllerProtocol() = default;

    // The stored mixers the predicate selects; none on failure.
    virtual void fetchMixers(FetchPredicate predicate, MixersCompletion completion) = 0;
    // The stored mixer with this device id; none when there is none or on failure.
    virtual void fetchMixer(std::uint16_t deviceID, bool inBackground, MixerCompletion completion) = 0;
    virtual void fetchMixers(MixersCompletion completion) = 0;
    virtual void update(std::vector<Mixer> mixers) = 0;
    virtual void remove(std::vector<Mixer> mixers) = 0;
    virtual void deleteAll() = 0;
};

} // namespace kestrow
