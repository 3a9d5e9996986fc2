/*
 * Draws a mixer as a surface of knobs, buttons, lights and labels, or a plain notice when there is
 * none. Knob turns go straight on to channelKnobTurned and masterKnobTurned; a button's release
 * edits a copy of the mixer, tells the delegate and writes the copy into the model. showMixer sets
 * the mixer that the layout, the size hint and the bar items read. Sheets and the rename alert
 * open a pass of the event loop later, once the handler that asked has returned. An intercom hold
 * is remembered in intercomHeld_ and ended by a release, a cancel, another mixer or the
 * destructor.
 */
#include "screens/surface/ControlSurfaceScreen.h"

#include "coordinator/Coordinator.h"
#include "screens/channelsource/SurfaceSubmixActions.h"
#include "screens/surface/PresetLightsCell.h"
#include "screens/surface/SurfaceLabels.h"
#include "screens/surface/SurfaceBarItems.h"
#include "shell/DeviceSplitView.h"
#include "shell/DisplayModeButton.h"
#include "shell/NavigationBar.h"
#include "shell/NavigationController.h"
#include "shell/ScreenRoom.h"
#include "viewmodel/NotSent.h"
#include "widgets/AlertDialog.h"
#include "widgets/Enclosing.h"
#include "widgets/MixerRenameAlert.h"

#include <QLabel>
#include <QTimer>
#include <QtMath>
#include <QToolButton>

#include <algorithm>

namespace kestrow {

namespace {

using Page0 = MixerState::Page0;
using Page1 = MixerState::Page1;
using Page2 = MixerState::Page2;

// A mixer of unknown version is judged by a default Firmware.
bool hasNewFirmware(const Mixer& mixer)
{
    return mixer.firmware.value_or(Firmware{}) >= Mixer::v5_FW_MIN_VERSION;
}

// Presets count from 1 and the flags from 0, so preset 3 reads flags[2]. The range is tested
// first: 0 or 5 answers false without touching the array.
bool isWriteProtected(const Mixer& mixer, int preset)
{
    static const std::array<MixerLockout::Set2, 4> flags{MixerLockout::Set2::preset1, MixerLockout::Set2::preset2,
                                                          MixerLockout::Set2::preset3, MixerLockout::Set2::preset4};
    return preset >= 1 && preset <= 4 && mixer.lockout.set2.contains(flags[std::size_t(preset - 1)]);
}

// The reference points into the given mixer and must not outlive it. The intercom case breaks out
// to the last return, so every path returns a button.
const MixerButton& buttonOf(const Mixer& mixer, MixerButton::ButtonType type)
{
    switch (type) {
    case MixerButton::ButtonType::pan:
        return mixer.panButton;
    case MixerButton::ButtonType::aux:
        return mixer.auxButton;
    case MixerButton::ButtonType::preset:
        return mixer.presetButton;
    case MixerButton::ButtonType::intercom:
        break;
    }
    return mixer.intercomButton;
}

} // namespace

ControlSurfaceScreen::ControlSurfaceScreen(Coordinator& coordinator, std::unique_ptr<SurfacePresenter> presenter,
                                           QWidget* parent)
    : QWidget(parent)
    , DeviceInterfaceScreenContract(coordinator)
    , RenamesMixerProtocol(coordinator)
    , presenter_(std::move(presenter))
    , emptyState_(new QLabel(tr("No mixer selected"), this))
    , barItems_(new SurfaceBarItems(*this))
    , submixActions_(new SurfaceSubmixActions(coordinator, *this, *this))
{
    // Captures the coordinator itself, not the parameter, so the function works after the
    // constructor returns, as long as the coordinator outlives the knobs.
    const auto touchesOccurring = [&coordinator] { return coordinator.userInteractionDebounceActive(); };
    for (int i = 0; i < ControlSurfaceFrames::channelKnobCount; ++i) {
        auto* knob = new ChannelKnobCell(i, touchesOccurring, this);
        knob->setDelegate(this);
        // The channel knobs and the master knob share one picture cache, and with it the frame
        // budget set below.
        knob->setImageCache(&knobImages_);
        knobs_[std::size_t(i)] = knob;
    }
    // Knobs in motion spend at most this much of a frame on pictures they
    // have never stood at; the rest wait for the idle moments.
    knobImages_.setFrameBudget(std::chrono::microseconds(1000));
    master_ = new MasterKnobCell(touchesOccurring, this);
    master_->setDelegate(this);
    master_->setImageCache(&knobImages_);
    for (const ButtonType type : {ButtonType::pan, ButtonType::aux, ButtonType::preset, ButtonType::intercom}) {
        auto* cell = new ButtonCell(type, this);
        cell->setDelegate(this);
        // The enum's number is the index here, in the accessors below and in the frames that
        // layOut hands out, so the three orders must agree.
        buttons_[std::size_t(type)] = cell;
        buttonLabels_[std::size_t(type)] = new ButtonLabelView(type, this);
    }
    presetLights_ = new PresetLightsCell(this);
    // Labels lie over the edges of their cells and let the mouse through to them.
    for (int i = 0; i < ControlSurfaceFrames::channelKnobCount; ++i) {
        // Qt stacks later siblings on top, so the channel labels have to be made after the knobs
        // they overlap.
        auto* label = new ChannelLabelView(this);
        label->setNumber(i + 1);
        channelLabels_[std::size_t(i)] = label;
    }
    masterLabel_ = new MasterLabelView(this);

    emptyState_->setAlignment(Qt::AlignCenter);
    connect(barItems_, &SurfaceBarItems::renameRequested, this, [this] {
        if (mixer())
            renameMixer(*mixer(), [this](const Mixer& renamed) { renamesMixerDelegate()->mixerNameChanged(renamed); });
    });
    connectSubmixActions();
    showSurface(false);
    startObserving();
}

ControlSurfaceScreen::~ControlSurfaceScreen()
{
    stopObserving();
    // A hold still running when the screen goes away gets its end here, or the delegate would hear
    // a start without one.
    if (intercomHeld_ && mixer())
        endIntercom(*mixer());
}

void ControlSurfaceScreen::showMixer(const std::optional<Mixer>& mixer)
{
    // Copied because setMixer replaces the screen's mixer, while the size check near the end still
    // asks what was shown before.
    const std::optional<Mixer> shown = this->mixer();
    // True for the first mixer, for none and for a different id. Fresh data for the same id gives
    // false and leaves pop-overs and a running hold alone.
    const bool another = !shown || !mixer || shown->id != mixer->id;
    // Has to come before setMixer: the end belongs to the mixer that was talking, not to the new
    // one.
    if (intercomHeld_ && shown && another)
        endIntercom(*shown);
    // What the pop-overs would pick or save belongs to the mixer they were opened on.
    if (another)
        submixActions_->closePopOvers();
    // A newly opened mixer is drawn whole, not as a change from the last one.
    if (another && shown)
        setMixer(std::nullopt);
    if (mixer && another) {
        // Gives every cell, PRESET included, a button of its own; buttonCellPressed and
        // buttonCellReleased ignore a cell that has none.
        for (ButtonCell* cell : buttons_)
            cell->setButton(MixerButton(cell->type(), buttonOf(*mixer, cell->type()).state));
        showChannelTitles(*mixer);
    }
    setMixer(mixer);
    showSurface(mixer.has_value());
    // The size hint asks whether there is a mixer, not which one, so the layout is told only when
    // that flips.
    if (shown.has_value() != mixer.has_value())
        updateGeometry();
    layOut();
}

ChannelKnobCellContract* ControlSurfaceScreen::channelKnobCell(int index)
{
    return index >= 0 && index < ControlSurfaceFrames::channelKnobCount ? knobs_[std::size_t(index)] : nullptr;
}

ChannelLabelProtocol* ControlSurfaceScreen::channelLabelView(int index)
{
    return index >= 0 && index < ControlSurfaceFrames::channelKnobCount ? channelLabels_[std::size_t(index)] : nullptr;
}

MasterKnobCellContract* ControlSurfaceScreen::masterKnobCell()
{
    return master_;
}

MasterLabelProtocol* ControlSurfaceScreen::masterLabelView()
{
    return masterLabel_;
}

ButtonCellContract* ControlSurfaceScreen::panButtonCell()
{
    return buttons_[std::size_t(ButtonType::pan)];
}

ButtonCellContract* ControlSurfaceScreen::auxButtonCell()
{
    return buttons_[std::size_t(ButtonType::aux)];
}

PresetLightsCellContract* ControlSurfaceScreen::presetLightsCell()
{
    return presetLights_;
}

ButtonCellContract* ControlSurfaceScreen::intercomButtonCell()
{
    return buttons_[std::size_t(ButtonType::intercom)];
}

QToolButton* ControlSurfaceScreen::renameMixerButton() const
{
    return barItems_->renameMixerButton();
}

QToolButton* ControlSurfaceScreen::saveMixButton() const
{
    return barItems_->saveMixButton();
}

QColor ControlSurfaceScreen::saveMixTint() const
{
    return barItems_->saveMixTint();
}

void ControlSurfaceScreen::mixerNameDidChange()
{
    setWindowTitle(mixer() ? mixer()->name : QString());
}

// The bar is rebuilt when follow answers false, and also when no mixer is left, which takes the
// mixer's buttons out.
void ControlSurfaceScreen::modelChangesApplied()
{
    // Most changes are levels: the bar is built again only when its buttons change.
    if (!mixer() || !barItems_->follow(*mixer()))
        updateNavigationItems();
    // The source of a knob can be chosen on mixers of firmware 5.0 and newer.
    if (mixer() && mixer()->firmware) {
        // Reached only with a known firmware; until then the arrows stay as they were.
        for (ChannelLabelView* label : channelLabels_)
            label->setShowSelectionArrow(hasNewFirmware(*mixer()));
    }
}

void ControlSurfaceScreen::renameMixer(const Mixer& mixer, std::function<void(const Mixer&)> completion)
{
    // The mixer and the completion are captured by value, since the caller's reference may be gone
    // when the step runs.
    later([this, mixer, completion = std::move(completion)] { openMixerRenameAlert(mixer, completion, this); });
}

void ControlSurfaceScreen::channelKnobCellChanged(const MixerChannelKnob& knob, ContinuousChange change,
                                                  ChannelKnobCell& cell)
{
    channelKnobTurned(knob, cell.index(), change);
}

void ControlSurfaceScreen::masterKnobCellChanged(const MixerMasterKnob& knob, ContinuousChange change)
{
    masterKnobTurned(knob, change);
}

void ControlSurfaceScreen::buttonCellPressed(ButtonCell& cell)
{
    const std::optional<MixerButton> button = cell.button();
    if (!mixer() || !button || button->buttonType != ButtonType::intercom)
        return;
    // Only the copy sent out carries the outgoing flag; the model is not written on a press.
    Mixer talking = *mixer();
    talking.state.page0.insert(Page0::intercomOutgoing);
    intercomHeld_ = true;
    if (delegate())
        delegate()->intercomTxStarted(talking);
}

void ControlSurfaceScreen::buttonCellReleased(ButtonCell& cell)
{
    const std::optional<MixerButton> button = cell.button();
    if (!mixer() || !button)
        return;
    // Each mode change edits this copy, tells the delegate and leaves the write into the model to
    // the end of the method.
    Mixer m = *mixer();
    DeviceInterfaceControllerDelegate* intents = delegate();
    switch (button->buttonType) {
    // The button's value and the page flags choose the step. A dark button goes to pan; a lit one
    // with panMode goes to width on new firmware; a lit one in width mode, or on older firmware,
    // goes back to volume. Each step handles both flags, so pan and width are never left set
    // together.
    case ButtonType::pan:
        // Volume, pan, width (firmware 5.0 and newer only), volume again.
        if (!button->boolValue()) {
            m.state.page2.remove(Page2::widthMode);
            m.state.page0.insert(Page0::panMode);
            if (intents)
                intents->panModeSelected(m);
        } else if (hasNewFirmware(m) && m.state.page0.contains(Page0::panMode)) {
            m.state.page2.insert(Page2::widthMode);
            m.state.page0.remove(Page0::panMode);
            if (intents)
                intents->widthModeSelected(m);
        } else {
            m.state.page2.remove(Page2::widthMode);
            m.state.page0.remove(Page0::panMode);
            if (intents)
                intents->volumeModeSelected(m);
        }
        break;
    case ButtonType::aux:
        if (button->boolValue()) {
            m.state.page1.remove(Page1::auxMode);
            if (intents)
                intents->auxModeDeselected(m);
        } else {
            m.state.page1.insert(Page1::auxMode);
            if (intents)
                intents->auxModeSelected(m);
        }
        break;
    case ButtonType::preset:
        // Only schedules the sheet, which opens after the write below; no flag of the copy
        // changes.
        presentPresetOptions();
        break;
    case ButtonType::intercom:
        endIntercom(m);
        // Returns before the shared write: endIntercom worked on its own copy, so writing this one
        // would bring back an outgoing flag it had just removed.
        return;
    }
    withValues([&m](DeviceInterfaceModel& model) { model.mixer = m; });
}

// A hold the window took away: only the intercom needs its release, or the
// mixer would go on talking.
void ControlSurfaceScreen::buttonCellCancelled(ButtonCell& cell)
{
    // The flag keeps a hold from being ended twice, for instance when showMixer ended it and the
    // cell is hidden afterwards. The cell's own type is asked, so this works without a button set.
    if (cell.type() == ButtonType::intercom && intercomHeld_ && mixer())
        endIntercom(*mixer());
}

void ControlSurfaceScreen::endIntercom(Mixer mixer)
{
    // Cleared first, so that a cancel or a change of mixer set off by the calls below finds no
    // hold left to end.
    intercomHeld_ = false;
    mixer.state.page0.remove(Page0::intercomOutgoing);
    if (delegate())
        delegate()->intercomTxEnded(mixer);
    withValues([&mixer](DeviceInterfaceModel& model) { model.mixer = mixer; });
}

void ControlSurfaceScreen::presentPresetOptions()
{
    // The actions of the sheet may be chosen after the screen is gone; the pointer is null by then
    // and the choice does nothing.
    const QPointer<ControlSurfaceScreen> self(this);
    later([this, self] {
        presenter_->presentActionSheet(
            tr("Preset Options"),
            {{tr("Save"), [self] { if (self) self->presentSaveOptions(); }},
             {tr("Recall"), [self] { if (self) self->presentRecallOptions(); }}},
            button(ButtonType::preset));
    });
}

void ControlSurfaceScreen::presentSaveOptions()
{
    presentPresetSheet(tr("Save Options"), tr("Save Preset %1"), &ControlSurfaceScreen::savePreset);
}

void ControlSurfaceScreen::presentRecallOptions()
{
    presentPresetSheet(tr("Recall Options"), tr("Recall Preset %1"), &ControlSurfaceScreen::recallPreset);
}

// A sheet of the four presets, each running `choose` with its number.
void ControlSurfaceScreen::presentPresetSheet(const QString& title, const QString& action,
                                              void (ControlSurfaceScreen::*choose)(int))
{
    const QPointer<ControlSurfaceScreen> self(this);
    std::vector<SurfacePresenter::Action> actions;
    // The number fills the marker in the action's text, so preset 2 turns "Save Preset %1" into
    // "Save Preset 2". It is captured by value, as each action needs its own.
    for (int preset = 1; preset <= 4; ++preset)
        actions.push_back({action.arg(preset), [self, choose, preset] {
                               if (self)
                                   (self->*choose)(preset);
                           }});
    // The step runs once, so its list can be moved out; without mutable the captured list would be
    // const and the move a copy.
    later([this, title, actions = std::move(actions)]() mutable {
        presenter_->presentActionSheet(title, std::move(actions), button(ButtonType::preset));
    });
}

// The mixer and the coordinator are read when the action is chosen.
void ControlSurfaceScreen::savePreset(int preset)
{
    // Either may have gone while the sheet was open.
    if (!mixer() || !delegate())
        return;
    // The mixer keeps a write-protected preset as it is: say so rather than claim a save.
    if (isWriteProtected(*mixer(), preset)) {
        presenter_->presentAlert(tr("Preset %1 Is Write-Protected").arg(preset),
                                 tr("Preset %1 is locked on this mixer, so the mix was not saved. Unlock it in the "
                                    "mixer's lockouts to save into it.")
                                     .arg(preset),
                                 *this);
        return;
    }
    if (delegate()->savePreset(preset, mixer()->id))
        presenter_->presentConfirmation(tr("Saved to Preset %1!").arg(preset), *this);
    else
        presenter_->presentAlert(tr("Preset %1 Not Saved").arg(preset), not_sent::noNetwork(), *this);
}

// A recall shows nothing, unless the network did not take it.
void ControlSurfaceScreen::recallPreset(int preset)
{
    // The last test both sends the recall and reads the answer. With no mixer or no delegate
    // nothing is sent and nothing is said.
    if (mixer() && delegate() && !delegate()->recallPreset(preset, mixer()->id))
        presenter_->presentAlert(tr("Preset %1 Not Recalled").arg(preset), not_sent::noNetwork(), *this);
}

void ControlSurfaceScreen::later(std::function<void()> step)
{
    // A zero timer runs the step from the event loop, outside the mouse or key event that asked
    // for it. It is bound to the screen and dropped if that is destroyed first, which is why steps
    // may capture this.
    QTimer::singleShot(0, this, std::move(step));
}

QSize ControlSurfaceScreen::minimumSizeHint() const
{
    constexpr int margin = 16;
    const QSize emptyState = emptyState_->sizeHint() + QSize(2 * margin, 2 * margin);
    if (!mixer())
        return emptyState;
    // Works back from the smallest readable title: the label height it needs, times the ratio,
    // gives the knob's side, and the whole surface follows from that.
    const qreal knobSide = ControlSurfaceFrames::labelHeightRatio * ChannelLabelView::heightForTitle(readableTitlePixels);
    QSizeF surface = controlSurfaceMinimumSize(knobSide);
    // On a screen too short for that, the wide style's room: its knobs lie
    // beside the master knob, as large as the screen lets them be, however
    // much wider the window grows for them.
    if (const std::optional<QSize> room = roomOnScreen(); room && surface.height() > room->height()) {
        // Say the first surface is 600 by 900, the wide one 1100 by 500 and the room 1000 by 700.
        // The width becomes max(600, min(1100, 1000)) = 1000 and the height min(500, 700) = 500.
        const QSizeF wide = wideControlSurfaceMinimumSize(knobSide);
        surface = QSizeF(std::max(surface.width(), std::min(wide.width(), qreal(room->width()))),
                         std::min(wide.height(), qreal(room->height())));
    }
    // Rounded up, so a part of a pixel is not lost from the minimum; each side takes the larger of
    // surface and notice.
    return emptyState.expandedTo(QSize(qCeil(surface.width()), qCeil(surface.height())));
}

std::optional<QSize> ControlSurfaceScreen::roomOnScreen() const
{
    // With no room known, minimumSizeHint keeps the first surface size, however tall it is.
    if (!isVisible())
        return std::nullopt;
    return screen_room::roomInWindow(*this);
}

void ControlSurfaceScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Placed here because layOut returns early without a mixer, just when the notice is showing.
    emptyState_->setGeometry(rect());
    layOut();
}

// Painted before the knobs over it: a new frame of the surface begins.
void ControlSurfaceScreen::paintEvent(QPaintEvent*)
{
    knobImages_.beginFrame();
}

void ControlSurfaceScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    mixerNameDidChange();
    // The items are refused while the screen is hidden, so each showing puts them in and hideEvent
    // takes them out.
    updateNavigationItems();
    layOut();
}

void ControlSurfaceScreen::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    removeNavigationItems();
}

void ControlSurfaceScreen::updateNavigationItems()
{
    // Clearing first keeps a repeated call from adding the items twice, and the early return below
    // then leaves none behind.
    removeNavigationItems();
    auto* navigation = enclosing<NavigationController>(this);
    if (!navigation || !isVisible())
        return;
    if (auto* split = enclosing<DeviceSplitView>(this))
        navigation->setLeftBarButtonItem(this, split->displayModeButtonItem());
    if (mixer())
        barItems_->install(*navigation->navigationBar(), *mixer());
}

void ControlSurfaceScreen::removeNavigationItems()
{
    auto* navigation = enclosing<NavigationController>(this);
    // Off any navigation stack there is no bar to name, but barItems_ is told to remove all the
    // same.
    barItems_->remove(navigation ? navigation->navigationBar() : nullptr);
}

// A label's tap opens the chooser of its knob's source; Save Mix the save-mix pop-over.
void ControlSurfaceScreen::connectSubmixActions()
{
    for (int i = 0; i < ControlSurfaceFrames::channelKnobCount; ++i) {
        ChannelLabelView* label = channelLabels_[std::size_t(i)];
        connect(label, &ChannelLabelView::tapped, this, [this, i, label] { submixActions_->chooseSource(i, *label); });
    }
    connect(barItems_, &SurfaceBarItems::saveMixRequested, this,
            [this] { submixActions_->offerSaveMix(*barItems_->saveMixButton()); });
}

void ControlSurfaceScreen::layOut()
{
    if (!mixer())
        return;
    // The frames come from this widget's own rectangle, the device information from the size of
    // the whole window.
    const ControlSurfaceFrames frames = controlSurfaceFrames({QRectF(rect()), channelLabelRoom(height()), {}},
                                                             DeviceInformation::desktop(window()->size()));
    style_ = frames.style;
    for (int i = 0; i < ControlSurfaceFrames::channelKnobCount; ++i) {
        knobs_[std::size_t(i)]->setFrame(frames.channelKnobs[std::size_t(i)]);
        ChannelLabelView* label = channelLabels_[std::size_t(i)];
        // Widget geometry is in whole pixels, hence the rounding; the knobs get their frames
        // unrounded through setFrame.
        label->setGeometry(frames.channelLabels[std::size_t(i)].toRect());
        label->setBelowKnob(frames.style == ControlSurfaceLayoutStyle::tall);
    }
    master_->setFrame(frames.masterKnob);
    masterLabel_->setGeometry(frames.masterLabel.toRect());
    for (std::size_t b = 0; b < buttons_.size(); ++b) {
        buttons_[b]->setGeometry(frames.buttons[b].toRect());
        buttonLabels_[b]->setGeometry(frames.buttonLabels[b].toRect());
    }
    presetLights_->place(frames.presetLights, frames.presetLightsTransform);
}

void ControlSurfaceScreen::showSurface(bool shown)
{
    emptyState_->setVisible(!shown);
    // An inactive knob stays hidden. showMixer calls this after setMixer, so showing them all
    // would bring back knobs that setActive had just hidden.
    for (ChannelKnobCell* knob : knobs_)
        knob->setVisible(shown && knob->isActive());
    for (ChannelLabelView* label : channelLabels_)
        label->setVisible(shown);
    master_->setVisible(shown);
    masterLabel_->setVisible(shown);
    // Hiding a held button cancels its hold, which comes back through buttonCellCancelled.
    for (ButtonCell* cell : buttons_)
        cell->setVisible(shown);
    for (ButtonLabelView* label : buttonLabels_)
        label->setVisible(shown);
    presetLights_->setVisible(shown);
}

} // namespace kestrow
