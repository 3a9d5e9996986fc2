/*
 * Eleven switches are built from one static table and kept in step with a lockouts model, with the
 * row number as the key shared by the table, the switches and the cases of a diff. A click travels
 * from its row to that row's send function, and on success into the model field and from there
 * into the mixer. Changes of the model come back through modelDidChange, which sets the switch of
 * each changed row. Observation runs from the end of the constructor to the destructor.
 */
#include "screens/lockouts/MixerLockoutsScreen.h"

#include "widgets/ConsoleLine.h"
#include "widgets/GroupedTable.h"
#include "widgets/NotSentAlert.h"
#include "widgets/ToggleSwitch.h"

#include <QVBoxLayout>

namespace kestrow {

namespace {

using Change = MixerLockoutsModel::Diff::ModelChange;

// Ties a switch to its model field and its delegate call, so clicks and model changes need no case
// per lockout. The lambdas in the table capture nothing, which is what lets them convert to the
// plain function pointer.
struct LockoutRow {
    const char* switchName;
    const char* caption;
    bool MixerLockoutsModel::*field;
    // Whether the network took the command.
    bool (*send)(MixerLockoutsControllerDelegate&, const Mixer&, bool);
};

// Row k is field k of the model and change case k of its diff.
const std::array<LockoutRow, MixerLockoutsScreen::rowCount> lockoutRows{{
    {"panButtonLockoutSwitch", "PAN Button", &MixerLockoutsModel::panButtonLockout,
     [](MixerLockoutsControllerDelegate& d, const Mixer& m, bool on) { return d.panButtonLockout(m, on); }},
    {"auxButtonLockoutSwitch", "AUX Button", &MixerLockoutsModel::auxButtonLockout,
     [](MixerLockoutsControllerDelegate& d, const Mixer& m, bool on) { return d.auxButtonLockout(m, on); }},
    {"presetButtonLockoutSwitch", "PRESET Button", &MixerLockoutsModel::presetButtonLockout,
     [](MixerLockoutsControllerDelegate& d, const Mixer& m, bool on) { return d.presetButtonLockout(m, on); }},
    {"intercomButtonLockoutSwitch", "INTERCOM Button", &MixerLockoutsModel::intercomButtonLockout,
     [](MixerLockoutsControllerDelegate& d, const Mixer& m, bool on) { return d.intercomButtonLockout(m, on); }},
    {"preset1WriteProtectSwitch", "Preset 1", &MixerLockoutsModel::preset1WriteProtect,
     [](MixerLockoutsControllerDelegate& d, const Mixer& m, bool on) { return d.presetWriteProtect(m, 1, on); }},
    {"preset2WriteProtectSwitch", "Preset 2", &MixerLockoutsModel::preset2WriteProtect,
     [](MixerLockoutsControllerDelegate& d, const Mixer& m, bool on) { return d.presetWriteProtect(m, 2, on); }},
    {"preset3WriteProtectSwitch", "Preset 3", &MixerLockoutsModel::preset3WriteProtect,
     [](MixerLockoutsControllerDelegate& d, const Mixer& m, bool on) { return d.presetWriteProtect(m, 3, on); }},
    {"preset4WriteProtectSwitch", "Preset 4", &MixerLockoutsModel::preset4WriteProtect,
     [](MixerLockoutsControllerDelegate& d, const Mixer& m, bool on) { return d.presetWriteProtect(m, 4, on); }},
    {"channelKnobsLockoutSwitch", "Channel Knobs", &MixerLockoutsModel::channelKnobLockout,
     [](MixerLockoutsControllerDelegate& d, const Mixer& m, bool on) { return d.channelKnobsLockout(m, on); }},
    {"masterKnobLockoutSwitch", "Master Knob", &MixerLockoutsModel::masterKnobLockout,
     [](MixerLockoutsControllerDelegate& d, const Mixer& m, bool on) { return d.masterKnobLockout(m, on); }},
    {"advancedFunctionsLockoutSwitch", "Advanced Functions", &MixerLockoutsModel::advancedFunctionsLockout,
     [](MixerLockoutsControllerDelegate& d, const Mixer& m, bool on) { return d.advancedFunctionsLockout(m, on); }},
}};

QString onOff(bool on)
{
    return on ? QStringLiteral("ON") : QStringLiteral("OFF");
}

} // namespace

MixerLockoutsScreen::MixerLockoutsScreen(Coordinator& coordinator, QWidget* parent)
    : QWidget(parent), MixerLockoutsControllerProtocol(coordinator)
{
    auto* table = new GroupedTable;
    // A title stands before the row it is returned for: rows 0-3 are buttons, 4-7 presets, 8-9
    // knobs, 10 the advanced functions. The numbers follow the order of lockoutRows, so moving a
    // row there means moving them too.
    const auto section = [&](int row) -> const char* {
        switch (row) {
        case 0: return "Button Lockouts";
        case 4: return "Preset Write Protection";
        case 8: return "Knob Lockouts";
        case 10: return "Advanced";
        default: return nullptr;
        }
    };
    for (int row = 0; row < rowCount; ++row) {
        if (const char* title = section(row))
            table->addSection(tr(title));
        const LockoutRow& lockout = lockoutRows[std::size_t(row)];
        auto* toggle = new ToggleSwitch;
        toggle->setObjectName(QLatin1String(lockout.switchName));
        // The row is captured by value, since the loop variable is gone by the time of a click.
        connect(toggle, &ToggleSwitch::clicked, this, [this, row](bool on) { switchToggled(row, on); });
        switches_[std::size_t(row)] = toggle;
        table->addRow(tr(lockout.caption), toggle);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table);
    // Comes last because modelDidChange calls through the pointers in switches_, which are null
    // until the loop has filled them.
    startObserving();
}

MixerLockoutsScreen::~MixerLockoutsScreen()
{
    // Called while the whole object still stands; in a base destructor this class's modelDidChange
    // would already be gone.
    stopObserving();
}

void MixerLockoutsScreen::showMixer(const std::optional<Mixer>& mixer)
{
    if (!mixer)
        return;
    setWindowTitle(mixer->name + QStringLiteral(" Lockouts"));
    setMixer(mixer);
}

void MixerLockoutsScreen::switchToggled(int row, bool on)
{
    // A copy, so the reference handed to send stays valid whatever the delegate does to the
    // screen's mixer meanwhile.
    const std::optional<Mixer> shown = mixer();
    if (!shown)
        return;
    const LockoutRow& lockout = lockoutRows[std::size_t(row)];
    if (row == 0)
        consoleLine(QStringLiteral("Pan switch is ") + onOff(on));
    // A lockout the mixer never got is not shown as made.
    if (MixerLockoutsControllerDelegate* receiver = delegate(); receiver && !lockout.send(*receiver, *shown, on)) {
        switchBackNotSent(*switches_[std::size_t(row)], on, tr("Lockout Not Changed"), this);
        return;
    }
    // Also reached with no delegate: only a send that returned false stops the write. For row 4
    // the member pointer picks preset1WriteProtect.
    withValues([&](MixerLockoutsModel& model) { model.*lockout.field = on; });
    // Reads the model back, so it has to follow the write above.
    updateMixer(model());
}

void MixerLockoutsScreen::modelDidChange(const Diff& diff)
{
    // The diff only names what changed; the values are read from the model, so a case listed twice
    // sets the same value again.
    for (const Change change : diff.modelChange) {
        const auto row = static_cast<std::size_t>(change);
        const bool on = model().*lockoutRows[row].field;
        if (row == 0)
            consoleLine(QStringLiteral("Setting panSwitch ") + onOff(on));
        switches_[row]->setOn(on, true);
    }
}

} // namespace kestrow
