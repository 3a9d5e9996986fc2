#include "viewmodel/MixerModelScreen.h"

#include "coordinator/KestrowAppDelegate.h"
#include "viewmodel/AnnouncedDevices.h"
#include "viewmodel/MixerLockoutsModel.h"
#include "viewmodel/MixerSettingsModel.h"

namespace kestrow {

template <typename Model>
MixerModelScreen<Model>::MixerModelScreen(KestrowAppDelegate& coordinator) : coordinator_(coordinator)
{
}

template <typename Model>
void MixerModelScreen<Model>::setMixer(std::optional<Mixer> mixer)
{
    mixer_ = std::move(mixer);
    if (mixer_)
        updateModel(*mixer_);
}

template <typename Model>
void MixerModelScreen<Model>::withValues(const std::function<void(Model&)>& body)
{
    const Model before = model_;
    body(model_);
    lifeline_.post([this, diff = before.diffed(model_)] { modelDidChange(diff); });
}

template <typename Model>
void MixerModelScreen<Model>::updateModel(const Mixer& mixer)
{
    withValues([&](Model& model) { model = Model::from(mixer); });
}

template <typename Model>
void MixerModelScreen<Model>::startObserving()
{
    observers_.clear();
    observers_.observe(&coordinator_, &KestrowAppDelegate::mixerDataChanged, [this](MixerUpdated change) {
        if (!mixer_ || mixer_->id != change.id)
            return;
        if (const std::optional<Mixer> stored = announcedMixer(*coordinator_.workspace().sessionSnapshot(), change.id))
            updateModel(*stored);
    });
}

template <typename Model>
void MixerModelScreen<Model>::storeInSession(const std::function<void(Mixer&)>& apply)
{
    if (!mixer_)
        return;
    Mixer shown = *mixer_;
    coordinator_.modifySession([&](Session& session) {
        if (Mixer* stored = session.mixer(shown.id)) {
            apply(*stored);
            return;
        }
        apply(shown);
        session.mixers.push_back(shown);
    });
    coordinator_.notify(MixerUpdated{shown.id});
}

template class MixerModelScreen<MixerLockoutsModel>;
template class MixerModelScreen<MixerSettingsModel>;

} // namespace kestrow
