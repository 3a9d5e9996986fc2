#pragma once

#include "model/Mix.h"
#include "model/PeerRole.h"
#include "model/Session.h"
#include "model/Submix.h"

#include <QString>

#include <optional>

namespace kestrow {

// What the control surface's save-mix pop-up offers: saving the mix as a
// submix, or why not.
enum class SubmixState { enabled, empty, containsSubmix };

// `empty` when no knob has a source, `containsSubmix` when a knob plays a
// submix, `enabled` otherwise.
SubmixState saveSubmixButtonState(const Mix& mix);

// The pop-up's second line, which begins with a line break.
QString saveSubmixExplanation(SubmixState state);

// Whether a new submix saved now stays on this copy: a server takes no new
// submix from its clients once the session holds as many as a peer may add,
// and a copy between servers keeps it for the next one, which does the same.
// The session is this copy's, which holds at least what its server's did.
// `role` is none without a peer link.
bool newSubmixStaysHere(const Session& session, std::optional<PeerRole> role, const Submix& submix);
// What the user who saved it is told then, of a session that held
// `submixesHeld` before it.
QString submixStaysHereExplanation(std::size_t submixesHeld);

// The save-mix button's tint: green exactly when the pop-up offers saving.
enum class SaveMixTint { panIndicator, darkGray };
SaveMixTint saveMixButtonTint(const Mix& mix);

// "Expand Submix": knob i plays slot i of the submix at the slot's levels;
// a knob without a slot has no source, volume 0, pan centred and full width.
// The master, aux and intercom volumes and the links stay the current mix's.
Mix expandedMix(const Mix& current, const Submix& submix);

} // namespace kestrow
