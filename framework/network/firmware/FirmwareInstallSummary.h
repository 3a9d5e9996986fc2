#pragma once

#include "model/Mixer.h"

#include <QMetaType>

#include <unordered_set>

namespace kestrow {

// The mixers of one install and what each reported. A mixer stands in at most
// one of `succeeded` and `failed`, and only when it is in `updating`.
struct FirmwareInstallMixers {
    std::unordered_set<Mixer> updating;
    std::unordered_set<Mixer> succeeded;
    std::unordered_set<Mixer> failed;

    std::size_t reported() const { return succeeded.size() + failed.size(); }
};

// Handed over once per install, when every mixer has reported or the mixers
// fell silent.
struct FirmwareInstallSummary {
    enum class Ending { everyMixerReported, timedOut };

    Ending ending = Ending::everyMixerReported;
    FirmwareInstallMixers mixers;
};

} // namespace kestrow

Q_DECLARE_METATYPE(kestrow::FirmwareInstallSummary)
