/*
 * Keeps one shown mixer with the model read from it, and carries changes between the screen and
 * the session. Edits enter the model through withValues() and the session through
 * storeInSession(), which then announces the mixer. While the screen observes, that announcement
 * brings the stored record back through setMixer(), so the model ends up showing what the session
 * holds.
 */
#include "viewmodel/MixerModelScreen.h"

#include "coordinator/Coordinator.h"
#include "viewmodel/AnnouncedDevices.h"
#include "viewmodel/MixerLockoutsModel.h"
#include "viewmodel/MixerSettingsModel.h"

namespace kestrow {

template <typename Model, typename Delegate>
MixerModelScreen<Model, Delegate>::MixerModelScreen(Coordinator& coordinator)
    : coordinator_(coordinator), delegate_(&coordinator)
{
}

template <typename Model, typename Delegate>
void MixerModelScreen<Model, Delegate>::setMixer(std::optional<Mixer> mixer)
{
    mixer_ = std::move(mixer);
    // Without a mixer the model keeps its last values and no modelDidChange() is posted.
    if (mixer_)
        updateModel(*mixer_);
}

template <typename Model, typename Delegate>
void MixerModelScreen<Model, Delegate>::withValues(const std::function<void(Model&)>& body)
{
    const Model before = model_;
    body(model_);
    // The diff is worked out now and travels with the post, so two quick edits deliver two
    // separate diffs, each against the values just before it.
    lifeline_.post([this, diff = before.diffed(model_)] { modelDidChange(diff); });
}

template <typename Model, typename Delegate>
void MixerModelScreen<Model, Delegate>::updateModel(const Mixer& mixer)
{
    withValues([&](Model& model) { model = Model::from(mixer); });
}

template <typename Model, typename Delegate>
void MixerModelScreen<Model, Delegate>::startObserving()
{
    // Drops the earlier subscription, so a second call does not handle each announcement twice.
    observers_.clear();
    observers_.observeBatches(&coordinator_, &Coordinator::mixerDataChanged,
                              [this](const std::vector<MixerUpdated>& changes) {
                                  for (const MixerUpdated& change : changes) {
                                      if (!mixer_ || mixer_->id != change.id)
                                          continue;
                                      // The record is read from the session, and a mixer no longer
                                      // found there leaves the shown one in place.
                                      if (const std::optional<Mixer> stored = announcedMixer(
                                              *coordinator_.workspace().sessionSnapshot(), change.id))
                                          setMixer(*stored);
                                  }
                              });
}

template <typename Model, typename Delegate>
std::optional<Mixer> MixerModelScreen<Model, Delegate>::currentRecord() const
{
    if (!mixer_)
        return std::nullopt;
    const std::optional<Mixer> stored = announcedMixer(*coordinator_.workspace().sessionSnapshot(), mixer_->id);
    return stored ? stored : mixer_;
}

template <typename Model, typename Delegate>
void MixerModelScreen<Model, Delegate>::storeInSession(const std::function<void(Mixer&)>& apply)
{
    if (!mixer_)
        return;
    // A copy, so the fallback below changes what gets stored and not mixer_ itself.
    Mixer shown = *mixer_;
    coordinator_.modifySession([&](Session& session) {
        // True means the record was there and has been changed; otherwise the shown copy is
        // changed and added.
        if (session.modifyMixer(shown.id, apply))
            return;
        apply(shown);
        session.mixers.push_back(shown);
    });
    // Announced after the change, because observers look the record up in the session.
    coordinator_.notify(MixerUpdated{shown.id});
}

// The member bodies live in this file, so a screen with another model and delegate needs its own
// line here to link.
template class MixerModelScreen<MixerLockoutsModel, MixerLockoutsControllerDelegate>;
template class MixerModelScreen<MixerSettingsModel, MixerSettingsControllerDelegate>;

} // namespace kestrow
