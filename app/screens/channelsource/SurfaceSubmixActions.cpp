/*
 * Carries out what the user asks of submixes on a mixer's surface: giving a knob a source,
 * expanding or deleting a submix, and saving the current mix as a new one. Steps that need the
 * mixer read it from the surface afresh and give up when there is none. A changed mixer goes to
 * the surface's delegate as a copy, while stored submixes go through editing_. Saving is a chain
 * of callbacks: the name alert, storeNamedSubmix, an explanation if the submix is not shared, then
 * the question that may lead to useNewSubmix.
 */
#include "screens/channelsource/SurfaceSubmixActions.h"

#include "coordinator/Coordinator.h"
#include "coordinator/NetworkControllerProtocol.h"
#include "screens/savemix/SaveMixPopup.h"
#include "viewmodel/DeviceInterfaceScreenContract.h"
#include "viewmodel/SaveMixRules.h"
#include "viewmodel/SubmixDeletionRules.h"
#include "widgets/AlertDialog.h"
#include "widgets/RenameAlertController.h"

#include <QTimer>

namespace kestrow {

namespace {

bool hasNewFirmware(const Mixer& mixer)
{
    // A mixer whose firmware is not known is compared as a default Firmware.
    return mixer.firmware.value_or(Firmware{}) >= Mixer::v5_FW_MIN_VERSION;
}

// Shown on a later turn of the event loop, after the event that asked for it.
void later(QObject* context, std::function<void()> step)
{
    // Qt drops the call if the context is destroyed before the timer fires, which is why a step
    // may use `this` when `this` is also the context.
    QTimer::singleShot(0, context, std::move(step));
}

} // namespace

// The view is the QObject parent, so it deletes this object when it goes; the references to the
// surface and the view are kept, not owned.
SurfaceSubmixActions::SurfaceSubmixActions(Coordinator& coordinator, DeviceInterfaceScreenContract& surface,
                                           QWidget& view)
    : QObject(&view), coordinator_(coordinator), surface_(surface), view_(view), editing_(coordinator)
{
}

SurfaceSubmixActions::~SurfaceSubmixActions()
{
    // The chooser holds this object as its delegate, so it must not outlive it. A pop-over that is
    // already gone reads as null here, and deleting null does nothing.
    delete sourcePopup_.data();
    delete saveMixPopup_.data();
}

QWidget* SurfaceSubmixActions::dialogParent() const
{
    return view_.window();
}

void SurfaceSubmixActions::chooseSource(int knobIndex, QWidget& label)
{
    const std::optional<Mixer>& mixer = surface_.mixer();
    if (!mixer || !hasNewFirmware(*mixer))
        return;
    // The chooser is made at the first request and reused afterwards, with the knob and the mixer
    // passed anew by each present.
    if (!sourcePopup_) {
        sourcePopup_ = new ChannelSourcePopup(coordinator_, *view_.window());
        sourcePopup_->setDelegate(this);
    }
    sourceKnob_ = knobIndex;
    const QPointer<QWidget> anchor(&label);
    // The step takes its own copy of the mixer, since the surface may show another by the time it
    // runs. The label is only watched: if it has gone by then, nothing opens.
    later(this, [this, anchor, knobIndex, shown = *mixer] {
        if (anchor && sourcePopup_)
            sourcePopup_->present(shown, knobIndex, *anchor);
    });
}

void SurfaceSubmixActions::channelSourceSelected(const std::optional<MapsToKnob>& source)
{
    const std::optional<Mixer>& mixer = surface_.mixer();
    // The surface may show another mixer than the one the chooser was opened on.
    if (!mixer || sourceKnob_ < 0 || !sourcePopup_ || !sourcePopup_->mixer() || sourcePopup_->mixer()->id != mixer->id)
        return;
    // The surface's mixer is left as it is; a changed copy goes to the delegate, and an empty
    // result is not reported at all.
    const std::optional<Mixer> changed = ChannelSelectionModel::withKnobSource(*mixer, sourceKnob_, source);
    if (changed && surface_.delegate())
        surface_.delegate()->mixerChannelSourcesChanged(*changed);
}

void SurfaceSubmixActions::expandSubmix(const Submix& submix)
{
    const std::optional<Mixer>& mixer = surface_.mixer();
    if (!mixer)
        return;
    // Only the mix is replaced, so the delegate receives the rest of the mixer as it was.
    Mixer expanded = *mixer;
    expanded.mix = expandedMix(mixer->mix, submix);
    if (surface_.delegate())
        surface_.delegate()->wholeMixChanged(expanded);
}

// Asked only when connected mixers play it; the knobs are cleared as they
// are when the user confirms.
void SurfaceSubmixActions::deleteSubmix(const Submix& submix)
{
    const std::size_t users = mixersPlaying(coordinator_.session(), submix, HardwareConnection::connected).size();
    if (users == 0) {
        performDeletion(submix);
        return;
    }
    const SubmixDeletionQuestion question = submixDeletionQuestion(users);
    const QPointer<SurfaceSubmixActions> self(this);
    // The submix is copied into the step and again into the action, because the reference passed
    // in need not last until the user answers.
    later(this, [this, self, question, submix] {
        auto* alert = new AlertDialog(question.title, question.message, dialogParent());
        alert->addAction(tr("Yes, continue"), AlertDialog::ActionStyle::destructive, [self, submix] {
            if (self)
                self->performDeletion(submix);
        });
        // Cancel has no handler and is also the alert's close action, so only the destructive
        // action leads to performDeletion.
        alert->setCloseAction(alert->addAction(tr("Cancel"), AlertDialog::ActionStyle::normal, {}));
        alert->open();
    });
}

void SurfaceSubmixActions::performDeletion(const Submix& submix)
{
    editing_.deleteSubmix(submix, surface_.delegate(), [this, submix](std::optional<StoreError> error) {
        // A deletion that succeeds ends silently; only an error brings up a dialog.
        if (error)
            showStoreError(tr("Submix Not Deleted"), *error);
    });
}

void SurfaceSubmixActions::offerSaveMix(QWidget& button)
{
    const std::optional<Mixer>& mixer = surface_.mixer();
    if (!mixer)
        return;
    // Made anew each time, because the pop-over is given the button state for the current mix when
    // it is constructed. The old one goes first, so there is at most one.
    delete saveMixPopup_.data();
    saveMixPopup_ = new SaveMixPopup(saveSubmixButtonState(mixer->mix), *view_.window());
    connect(saveMixPopup_, &SaveMixPopup::saveSelected, this, &SurfaceSubmixActions::createSubmixFromCurrentMix);
    const QPointer<QWidget> anchor(&button);
    later(this, [this, anchor] {
        if (anchor && saveMixPopup_)
            saveMixPopup_->present(*anchor);
    });
}

void SurfaceSubmixActions::closePopOvers()
{
    // The chooser is only hidden, as chooseSource uses it again; the save pop-over is closed,
    // since offerSaveMix replaces it anyway.
    if (sourcePopup_)
        sourcePopup_->hide();
    if (saveMixPopup_)
        saveMixPopup_->close();
}

void SurfaceSubmixActions::createSubmixFromCurrentMix()
{
    const std::optional<Mixer>& mixer = surface_.mixer();
    if (!mixer)
        return;
    const std::optional<Submix> submix = mixer->createSubmixFromMix(coordinator_.session());
    if (!submix)
        return;
    const QPointer<SurfaceSubmixActions> self(this);
    // Until the user has named it, the new submix exists only as the copy held by this step and
    // the alert; nothing has been stored yet.
    later(this, [this, self, submix = *submix] {
        AlertDialog* alert = RenameAlertController<Submix>().makeAlert(
            tr("Name New Submix"),
            QStringLiteral("Submix can be mapped to a knob by tapping a knob's label\nand selecting it from the list"),
            QuenvarAlertController::Style::alert, submix, {},
            [self](const Submix& named) {
                if (self)
                    self->storeNamedSubmix(named);
            },
            dialogParent());
        alert->open();
    });
}

// Asked before it joins the session, which then holds it.
void SurfaceSubmixActions::storeNamedSubmix(const Submix& submix)
{
    const NetworkControllerProtocol* network = coordinator_.network();
    const Session session = coordinator_.session();
    // With no network controller the rule is given no peer state.
    const bool staysHere = newSubmixStaysHere(session, network ? network->peerState() : std::nullopt, submix);
    // Counted from the copy taken before the store, so the new submix is left out: with 3 held,
    // the explanation is given 3 and not 4.
    const std::size_t held = session.submixes.size();
    editing_.storeNewSubmix(submix, [this, submix, staysHere, held](std::optional<StoreError> error) {
        // An error ends the chain. The other two branches both lead to askToUseNewSubmix, one of
        // them only through the explanation's OK.
        if (error)
            showStoreError(tr("Submix Not Saved"), *error);
        else if (staysHere)
            tellSubmixStaysHere(submix, held);
        else
            askToUseNewSubmix(submix);
    });
}

// The question follows once the user has read it.
void SurfaceSubmixActions::tellSubmixStaysHere(const Submix& submix, std::size_t submixesHeld)
{
    auto* alert
        = new AlertDialog(tr("Submix Not Shared"), submixStaysHereExplanation(submixesHeld), dialogParent());
    const QPointer<SurfaceSubmixActions> self(this);
    // OK is the close action as well and carries the next step, so the question about Knob 1 is
    // opened from its handler and not by this method.
    alert->setCloseAction(alert->addAction(tr("OK"), AlertDialog::ActionStyle::normal, [self, submix] {
        if (self)
            self->askToUseNewSubmix(submix);
    }));
    alert->open();
}

void SurfaceSubmixActions::askToUseNewSubmix(const Submix& submix)
{
    auto* alert = new AlertDialog(tr("Use New Submix?"),
                                  QStringLiteral("Clear the current mix and map ") + submix.name
                                      + QStringLiteral(" to Knob 1?"),
                                  dialogParent());
    const QPointer<SurfaceSubmixActions> self(this);
    // The submix is already stored by now, so No keeps it and leaves the current mix alone.
    alert->setCloseAction(alert->addAction(tr("No"), AlertDialog::ActionStyle::normal, {}));
    alert->addAction(tr("Yes"), AlertDialog::ActionStyle::normal, [self, submix] {
        if (self)
            self->useNewSubmix(submix);
    });
    alert->open();
}

// Knob 1 plays the new submix; every knob starts from a new channel's levels.
void SurfaceSubmixActions::useNewSubmix(const Submix& submix)
{
    const std::optional<Mixer>& mixer = surface_.mixer();
    if (!mixer)
        return;
    Mixer changed = *mixer;
    // Every channel is replaced, not just the first: of 4 channels, index 0, which the user knows
    // as Knob 1, gets the submix and 1 to 3 get a default MixerChannel.
    for (std::size_t knob = 0; knob < changed.mix.channels.size(); ++knob)
        changed.mix.channels[knob] = knob == 0 ? MixerChannel(MapsToKnob(submix)) : MixerChannel();
    const QPointer<SurfaceSubmixActions> self(this);
    // The delegate is looked up again when the step runs, as it may have gone by then; the mixer
    // sent is the copy made above.
    later(this, [self, changed] {
        if (self && self->surface_.delegate())
            self->surface_.delegate()->wholeMixChanged(changed);
    });
}

void SurfaceSubmixActions::showStoreError(const QString& title, const StoreError& error)
{
    auto* alert = new AlertDialog(title, error.localizedDescription(), dialogParent());
    alert->addAction(tr("OK"), AlertDialog::ActionStyle::normal, {});
    alert->open();
}

} // namespace kestrow
