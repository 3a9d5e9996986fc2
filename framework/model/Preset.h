#pragma once

#include "model/Mix.h"

#include <QString>

namespace kestrow {

// A mix under a user-given name, saved or not yet saved.
struct Preset {
    enum class State { saved, unsaved };

    QString name;
    Mix mix;
    State state;

    Preset(QString presetName, Mix presetMix, bool hasBeenSaved)
        : name(std::move(presetName)), mix(std::move(presetMix)), state(hasBeenSaved ? State::saved : State::unsaved)
    {
    }
};

} // namespace kestrow
