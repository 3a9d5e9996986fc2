#pragma once

#include "viewmodel/MixerSettingsControllerProtocol.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QSlider;

namespace kestrow {

class MixerLockoutsScreen;
class ToggleSwitch;

// One mixer's settings: the intercom and footswitch functions, the LED
// brightness, the master and aux volume group syncs, its firmware versions,
// and the way to its lockouts.
class MixerSettingsScreen final : public QWidget, public MixerSettingsControllerProtocol {
    Q_OBJECT
public:
    // The slider's steps over the brightness fraction 0-1.
    static constexpr int brightnessSteps = 1000;

    explicit MixerSettingsScreen(Coordinator& coordinator, QWidget* parent = nullptr);
    ~MixerSettingsScreen() override;

    // Shows the mixer's settings, titled after it; none changes nothing.
    void showMixer(const std::optional<Mixer>& mixer);

    // Opens the lockouts of the shown mixer on this screen's navigation
    // stack; none when the screen is on no stack.
    MixerLockoutsScreen* openLockouts();

    void modelDidChange(const Diff& diff) override;

    ToggleSwitch* intercomSwitch() const { return intercom_; }
    ToggleSwitch* footswitchSwitch() const { return footswitch_; }
    ToggleSwitch* masterVolumeSyncSwitch() const { return masterSync_; }
    ToggleSwitch* auxVolumeSyncSwitch() const { return auxSync_; }
    QSlider* brightnessSlider() const { return brightness_; }
    QLabel* firmwareLabel() const { return firmware_; }
    QLabel* bootloaderLabel() const { return bootloader_; }
    QPushButton* lockoutsButton() const { return lockouts_; }

private:
    // Sends one switch, then writes it into the model, the mixer and the
    // session; a switch the network did not take goes back.
    void switchToggled(ToggleSwitch& toggle, bool MixerSettingsModel::*field, bool on,
                       bool (MixerSettingsControllerDelegate::*send)(const Mixer&, bool));
    void sliderMoved(int value, ContinuousChange change);
    void refreshGroupSyncAvailability();

    ToggleSwitch* intercom_;
    ToggleSwitch* footswitch_;
    QSlider* brightness_;
    ToggleSwitch* masterSync_;
    ToggleSwitch* auxSync_;
    QLabel* firmware_;
    QLabel* bootloader_;
    QPushButton* lockouts_ = nullptr;
};

} // namespace kestrow
