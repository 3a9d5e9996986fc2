/*
 * Shows one mixer's settings as a table, carrying the user's changes out and the model's changes
 * in. The four switches share one path: send through the delegate, then write the model and the
 * mixer, or switch back when the send is refused. The slider reports its movements to
 * brightnessChanged instead, each with the kind of change it is. In the other direction
 * modelDidChange updates the widgets a diff case concerns. Some switches also depend on other
 * state: the footswitch on the intercom function, the group syncs on the firmware version.
 */
#include "screens/mixersettings/MixerSettingsScreen.h"

#include "screens/lockouts/MixerLockoutsScreen.h"
#include "shell/NavigationController.h"
#include "widgets/GroupedTable.h"
#include "widgets/NotSentAlert.h"
#include "widgets/ToggleSwitch.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace kestrow {

namespace {

using Change = MixerSettingsModel::Diff::ModelChange;

constexpr int settingsRowHeight = 44;
constexpr int firmwareRowHeight = 22;

// The arg calls bind to the literal alone, so a percent sign in the prefix is never taken for a
// place marker. Version 5.2 with the prefix "Firmware:" gives that prefix, a tab and "v5.2"; with
// no firmware the numbers are those of a default Firmware.
QString versionText(const QString& prefix, const std::optional<Firmware>& firmware)
{
    const Firmware shown = firmware.value_or(Firmware{});
    return prefix + QStringLiteral("\tv%1.%2").arg(shown.major).arg(shown.minor);
}

// The negative margin lets the knob reach 11 px past the 4 px groove on both sides, 4 + 22 = 26 px
// high. Its width of 24 px and two borders of 1 px also make 26, so the radius of 13 px draws a
// circle, and the minimum height of 32 px leaves room for it. A change to one of these numbers
// needs the others changed with it.
QString brightnessSliderStyle()
{
    return QStringLiteral(
        "QSlider { min-height: 32px; }"
        "QSlider::groove:horizontal { height: 4px; background: #48484A; border-radius: 2px; }"
        "QSlider::sub-page:horizontal { background: #34C759; border-radius: 2px; }"
        "QSlider::handle:horizontal { background: white; border: 1px solid #8E8E93; width: 24px; "
        "margin: -11px 0; border-radius: 13px; }"
        "QSlider::groove:horizontal:disabled, QSlider::sub-page:horizontal:disabled { background: #3A3A3C; }"
        "QSlider::handle:horizontal:disabled { background: #8E8E93; }");
}

QLabel* versionLabel()
{
    auto* label = new QLabel;
    label->setStyleSheet(QStringLiteral("color: #8E8E93;"));
    return label;
}

} // namespace

MixerSettingsScreen::MixerSettingsScreen(Coordinator& coordinator, QWidget* parent)
    : QWidget(parent)
    , MixerSettingsControllerProtocol(coordinator)
    , intercom_(new ToggleSwitch)
    , footswitch_(new ToggleSwitch)
    , brightness_(new QSlider(Qt::Horizontal))
    , masterSync_(new ToggleSwitch)
    , auxSync_(new ToggleSwitch)
    , firmware_(versionLabel())
    , bootloader_(versionLabel())
{
    brightness_->setRange(0, brightnessSteps);
    brightness_->setMinimumWidth(220);
    // The style's own slider is black on the black row: the track, its lit
    // part and the knob take the switches' colours instead.
    brightness_->setStyleSheet(brightnessSliderStyle());
    // Until a mixer with the intercom function on says otherwise.
    footswitch_->setEnabled(false);

    auto* table = new GroupedTable;
    table->addSection(tr("Settings"));
    table->addRow(tr("Intercom Function"), intercom_, settingsRowHeight);
    table->addRow(tr("Footswitch Connected"), footswitch_, settingsRowHeight);
    // The table makes this button itself, so unlike the other widgets it cannot be created in the
    // initializer list.
    lockouts_ = table->addDisclosureRow(tr("Feature Lockouts"), settingsRowHeight);
    table->addRow(tr("LED Brightness"), brightness_, settingsRowHeight);
    table->addSection(tr("Group Sync"));
    table->addRow(tr("Master Volume"), masterSync_, settingsRowHeight);
    table->addRow(tr("Aux Volume"), auxSync_, settingsRowHeight);
    table->addSection(tr("Firmware"));
    table->addWideRow(firmware_, firmwareRowHeight);
    table->addWideRow(bootloader_, firmwareRowHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table);

    connect(intercom_, &ToggleSwitch::clicked, this, [this](bool on) {
        switchToggled(*intercom_, &MixerSettingsModel::intercomEnabled, on, &MixerSettingsControllerDelegate::intercomFunctionEnabled);
    });
    connect(footswitch_, &ToggleSwitch::clicked, this, [this](bool on) {
        switchToggled(*footswitch_, &MixerSettingsModel::footswitchEnabled, on,
                      &MixerSettingsControllerDelegate::footswitchFunctionEnabled);
    });
    connect(masterSync_, &ToggleSwitch::clicked, this, [this](bool on) {
        switchToggled(*masterSync_, &MixerSettingsModel::masterVolGroupSync, on,
                      &MixerSettingsControllerDelegate::masterVolGroupSyncChanged);
    });
    connect(auxSync_, &ToggleSwitch::clicked, this, [this](bool on) {
        switchToggled(*auxSync_, &MixerSettingsModel::auxVolGroupSync, on, &MixerSettingsControllerDelegate::auxVolGroupSyncChanged);
    });
    // A drag reports its steps and its end; a key, the wheel or a click on the
    // track is a step of its own.
    connect(brightness_, &QSlider::sliderMoved, this,
            [this](int value) { sliderMoved(value, ContinuousChange::dragStep); });
    // The release signal carries no value, so the final one is read from the slider.
    connect(brightness_, &QSlider::sliderReleased, this,
            [this] { sliderMoved(brightness_->value(), ContinuousChange::dragEnd); });
    // Qt emits actionTriggered before the slider's value has taken on the new position. The read
    // is therefore queued for a later pass of the event loop; done at once, it would report the
    // value from before the step. SliderMove is left out because a drag raises it too, and
    // sliderMoved already reports the drag.
    connect(brightness_, &QSlider::actionTriggered, this, [this](int action) {
        if (action != QAbstractSlider::SliderMove)
            QMetaObject::invokeMethod(this, [this] { sliderMoved(brightness_->value(), ContinuousChange::singleStep); },
                                      Qt::QueuedConnection);
    });
    connect(lockouts_, &QPushButton::clicked, this, [this] { openLockouts(); });
    // From here on modelDidChange may run, and it reaches into the widgets made above.
    startObserving();
}

MixerSettingsScreen::~MixerSettingsScreen()
{
    stopObserving();
}

void MixerSettingsScreen::showMixer(const std::optional<Mixer>& mixer)
{
    if (!mixer)
        return;
    setWindowTitle(mixer->name + QStringLiteral(" Settings"));
    setMixer(mixer);
    // Otherwise refreshed only on a firmware change; a mixer that brings none would leave the sync
    // switches as they were.
    refreshGroupSyncAvailability();
}

MixerLockoutsScreen* MixerSettingsScreen::openLockouts()
{
    NavigationController* stack = nullptr;
    // Climbs from parent to parent and stops at the nearest navigation controller, so with nested
    // stacks the innermost one is used.
    for (QWidget* ancestor = parentWidget(); ancestor && !stack; ancestor = ancestor->parentWidget())
        stack = qobject_cast<NavigationController*>(ancestor);
    if (!stack)
        return nullptr;
    // Created only once a stack is found, so giving up leaves no parentless screen behind. It gets
    // its mixer before the push and so arrives with its title and values.
    auto* lockouts = new MixerLockoutsScreen(coordinator());
    lockouts->showMixer(mixer());
    stack->push(lockouts);
    return lockouts;
}

// A setting the mixer never got is not shown as made.
void MixerSettingsScreen::switchToggled(ToggleSwitch& toggle, bool MixerSettingsModel::*field, bool on,
                                        bool (MixerSettingsControllerDelegate::*send)(const Mixer&, bool))
{
    if (!mixer())
        return;
    // The member pointer selects the delegate call, which lets one body serve the four switches. A
    // false answer ends here with the model untouched; with no delegate the value is still written
    // below.
    if (MixerSettingsControllerDelegate* receiver = delegate(); receiver && !(receiver->*send)(*mixer(), on)) {
        switchBackNotSent(toggle, on, tr("Setting Not Changed"), this);
        return;
    }
    withValues([&](MixerSettingsModel& model) { model.*field = on; });
    // Takes the model as changed by the line above; in the other order the mixer would be updated
    // with the old value.
    updateMixer(model());
}

void MixerSettingsScreen::sliderMoved(int value, ContinuousChange change)
{
    // Both sides are made float first, as whole-number division would give 0 for every step below
    // 1000. Step 250 becomes 0.25.
    brightnessChanged(float(value) / float(brightnessSteps), change);
}

void MixerSettingsScreen::refreshGroupSyncAvailability()
{
    // Older mixers keep no group sync.
    const std::optional<Firmware>& firmware = model().firmware;
    // An unknown firmware counts as too old, and the first test also keeps an empty optional from
    // being read.
    const bool available = firmware && *firmware >= Mixer::v5_FW_MIN_VERSION;
    masterSync_->setEnabled(available);
    auxSync_->setEnabled(available);
}

void MixerSettingsScreen::modelDidChange(const Diff& diff)
{
    const MixerSettingsModel& shown = model();
    for (const Change change : diff.modelChange) {
        switch (change) {
        case Change::intercomChanged:
            intercom_->setOn(shown.intercomEnabled, true);
            break;
        case Change::footswitchChanged:
            // The footswitch works only through the intercom function.
            footswitch_->setEnabled(shown.intercomEnabled);
            // With the intercom function off the switch shows off even if footswitchEnabled is
            // true; the model keeps its own value.
            footswitch_->setOn(shown.intercomEnabled && shown.footswitchEnabled, true);
            break;
        case Change::brightnessValueChanged:
            // While the user holds the knob its position wins, or a report of an earlier step
            // would pull it from under the mouse.
            if (!brightness_->isSliderDown()) {
                // Mutes the slider until the end of this block, so a value that came from the
                // model does not go out again as a change.
                const QSignalBlocker quiet(brightness_);
                // Rounded rather than cut: a fraction of 0.2499996 gives 249.9996 and lands on
                // step 250, not 249.
                brightness_->setValue(qRound(shown.brightnessValue * brightnessSteps));
            }
            break;
        case Change::firmwareChanged:
            firmware_->setText(versionText(QStringLiteral("Firmware:"), shown.firmware));
            refreshGroupSyncAvailability();
            break;
        case Change::bootloaderFirmwareChanged:
            bootloader_->setText(versionText(QStringLiteral("Bootloader:"), shown.bootloaderFirmware));
            break;
        case Change::masterVolGroupSyncChanged:
            masterSync_->setOn(shown.masterVolGroupSync, true);
            break;
        case Change::auxVolGroupSyncChanged:
            auxSync_->setOn(shown.auxVolGroupSync, true);
            break;
        }
    }
}

} // namespace kestrow
