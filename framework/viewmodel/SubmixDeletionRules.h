#pragma once

#include "model/Mixer.h"
#include "model/Session.h"
#include "model/Submix.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

namespace kestrow {

// What the user is asked before a submix that connected mixers play is deleted.
struct SubmixDeletionQuestion {
    QString title;
    QString message;
};

// The mixers of the session with `connection` and a knob that plays the
// submix (by kind and hash), in the session's order.
std::vector<Mixer> mixersPlaying(const Session& session, const Submix& submix, HardwareConnection connection);

// "Submix is being used on a Mixer" / "... multiple Mixers", "Remove from n Mixer(s) and delete?".
SubmixDeletionQuestion submixDeletionQuestion(std::size_t users);

// The mixer with every knob that plays the submix cleared, its levels kept;
// none when no knob plays it.
std::optional<Mixer> withoutSubmix(Mixer mixer, const Submix& submix);

} // namespace kestrow
