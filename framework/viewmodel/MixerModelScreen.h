#pragma once

#include "model/Mixer.h"
#include "viewmodel/ScreenLifeline.h"

#include <functional>
#include <optional>

namespace kestrow {

class Coordinator;

// What the lockouts and the settings screen share: one shown mixer, a value
// model read from it, changes delivered as the model's diff on the GUI
// thread, the shown mixer followed through the coordinator's announcements,
// and the receiver of the screen's intents.
// `Model` offers `static Model from(const Mixer&)`, `diffed(other)` and a `Diff`.
template <typename Model, typename Delegate>
class MixerModelScreen {
public:
    using Diff = typename Model::Diff;

    explicit MixerModelScreen(Coordinator& coordinator);
    virtual ~MixerModelScreen() = default;

    MixerModelScreen(const MixerModelScreen&) = delete;
    MixerModelScreen& operator=(const MixerModelScreen&) = delete;

    // The receiver of the screen's intents; the coordinator unless the screen sets another.
    Delegate* delegate() const { return delegate_; }
    void setDelegate(Delegate* delegate) { delegate_ = delegate; }

    const Model& model() const { return model_; }
    const std::optional<Mixer>& mixer() const { return mixer_; }
    // Shows the mixer: the model is read from it.
    void setMixer(std::optional<Mixer> mixer);

    // Changes the model at once; modelDidChange() follows later on the GUI
    // thread with the diff, also when it is empty.
    void withValues(const std::function<void(Model&)>& body);
    // Every field from the mixer, in one change.
    void updateModel(const Mixer& mixer);

    // Follows the shown mixer: the session's current record becomes the shown
    // mixer and refreshes the model.
    void startObserving();
    void stopObserving() { observers_.clear(); }

    virtual void modelDidChange(const Diff& diff) = 0;

protected:
    Coordinator& coordinator() const { return coordinator_; }
    // The session's current record of the shown mixer; the shown mixer when
    // the session has lost it; none without a shown mixer.
    std::optional<Mixer> currentRecord() const;
    // Changes the session's current record of the shown mixer with `apply`
    // (or stores the shown mixer changed so, when the session has lost it),
    // in one step of the workspace, and announces it. Whatever else changed
    // in that record meanwhile is kept.
    void storeInSession(const std::function<void(Mixer&)>& apply);

private:
    Coordinator& coordinator_;
    Delegate* delegate_;
    std::optional<Mixer> mixer_;
    Model model_;
    ObserverRegistration observers_;
    ScreenLifeline lifeline_;
};

} // namespace kestrow
