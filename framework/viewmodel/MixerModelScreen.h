#pragma once

#include "model/Mixer.h"
#include "viewmodel/ScreenLifeline.h"

#include <functional>
#include <optional>

namespace kestrow {

class KestrowAppDelegate;

// What the lockouts and the settings screen share: one shown mixer, a value
// model read from it, changes delivered as the model's diff on the GUI
// thread, and the shown mixer followed through the coordinator's announcements.
// `Model` offers `static Model from(const Mixer&)`, `diffed(other)` and a `Diff`.
template <typename Model>
class MixerModelScreen {
public:
    using Diff = typename Model::Diff;

    explicit MixerModelScreen(KestrowAppDelegate& coordinator);
    virtual ~MixerModelScreen() = default;

    MixerModelScreen(const MixerModelScreen&) = delete;
    MixerModelScreen& operator=(const MixerModelScreen&) = delete;

    const Model& model() const { return model_; }
    const std::optional<Mixer>& mixer() const { return mixer_; }
    // Shows the mixer: the model is read from it.
    void setMixer(std::optional<Mixer> mixer);

    // Changes the model at once; modelDidChange() follows later on the GUI
    // thread with the diff, also when it is empty.
    void withValues(const std::function<void(Model&)>& body);
    // Every field from the mixer, in one change.
    void updateModel(const Mixer& mixer);

    // Follows the shown mixer: the session's copy refreshes the model, the
    // shown mixer stays.
    void startObserving();
    void stopObserving() { observers_.clear(); }

    virtual void modelDidChange(const Diff& diff) = 0;

protected:
    KestrowAppDelegate& coordinator() const { return coordinator_; }
    // Changes the session's current record of the shown mixer with `apply`
    // (or stores the shown mixer changed so, when the session has lost it),
    // in one step of the workspace, and announces it. Whatever else changed
    // in that record meanwhile is kept.
    void storeInSession(const std::function<void(Mixer&)>& apply);

private:
    KestrowAppDelegate& coordinator_;
    std::optional<Mixer> mixer_;
    Model model_;
    ObserverRegistration observers_;
    ScreenLifeline lifeline_;
};

} // namespace kestrow
