#pragma once

#include "coordinator/MixerFirmwareUpdateScreenState.h"
#include "model/Firmware.h"
#include "network/firmware/FirmwareInstallSummary.h"
#include "screens/firmware/InstallOverlay.h"
#include "viewmodel/MixerFirmwareUpdateFlow.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QTextEdit;

namespace kestrow {

class FirmwareFaceButton;
class FirmwareTransferEngine;
class Coordinator;
class MixerFirmwareUpdateScreenDelegate;
class ProgressIndicatorView;

struct FirmwareInstallOptions {
    Firmware latestVersion;
    QString notes;
    std::vector<std::uint8_t> image;
    // The beat of the verification after the reboot.
    std::chrono::milliseconds verificationPeriod{1000};
    // Hands the install link back; called once, when the screen goes.
    std::function<void()> releaseLink{};
    // Told every state change first; the coordinator when none is given.
    MixerFirmwareUpdateScreenDelegate* delegate = nullptr;
};

// Puts one image on every connected mixer: it starts installing the first
// time it is shown, shows the progress and a stop button, summarises who took
// the image, reboots the mixers and verifies that they come back on the new
// version. Every state change is told first to the coordinator, which keeps
// the rest of the link quiet while the image streams. While installing, the
// control surface beside it is covered. From the install's start until the
// screen goes the display is kept awake, whatever the stored keep-awake
// setting, which rules again once the screen has gone.
class FirmwareInstallScreen final : public QWidget {
    Q_OBJECT
public:
    using State = MixerFirmwareUpdateScreenState;

    FirmwareInstallScreen(Coordinator& coordinator, FirmwareTransferEngine& engine,
                          FirmwareInstallOptions options, QWidget* parent = nullptr);
    ~FirmwareInstallScreen() override;

    State state() const { return state_; }
    // Runs the state's whole handling, also for the state it already has.
    void setState(State state);

    // The four buttons' actions.
    void stopButtonTapped();
    void installButtonTapped();
    void rebootButtonTapped();
    // Leaves the screen and the prompt that opened it.
    void exitButtonTapped();

    // The parts a test or the tour looks at.
    QLabel* messageLabel() const { return message_; }
    QLabel* percentCompleteLabel() const { return percent_; }
    ProgressIndicatorView* progressIndicatorView() const { return progress_; }
    FirmwareFaceButton* stopButton() const { return stop_; }
    FirmwareFaceButton* installButton() const { return install_; }
    FirmwareFaceButton* rebootButton() const { return reboot_; }
    FirmwareFaceButton* exitButton() const { return exit_; }
    InstallOverlay* overlay() const { return overlay_; }

protected:
    void showEvent(QShowEvent* event) override;
    // However the screen goes, the bar it hid comes back.
    void hideEvent(QHideEvent* event) override;
    // Escape is Exit while Exit is shown; otherwise nothing.
    void keyPressEvent(QKeyEvent* event) override;
    // Exit is the only way out: Tab goes round the screen's own controls.
    bool focusNextPrevChild(bool next) override;

private:
    void showButtons(State state);
    void showProgress();
    void showProgressOf(const FirmwareInstallProgress& shown);
    void startInstalling();
    void summaryDue(const FirmwareInstallSummary& summary);
    void verificationTick();
    void respond(FirmwareUpdateAlert::Response response);
    void present(const FirmwareUpdateAlert& alert);
    void showInstallOverlay();
    void removeInstallOverlay();
    void keepAwake(bool awake);
    void setNavigationBarShown(bool shown);

    Coordinator& coordinator_;
    FirmwareTransferEngine& engine_;
    FirmwareInstallOptions options_;
    State state_ = State::readyToInstall;
    bool started_ = false;
    bool keptAwake_ = false;
    FirmwareInstallMixers lastInstall_;
    // The mixers as last heard when the screen last left `installing`.
    std::optional<mixer_firmware_update::LastHeard> heardAfterLastInstall_;
    std::optional<FirmwareRebootVerification> verification_;
    QTimer verificationTimer_;

    QLabel* message_;
    QLabel* percent_;
    QTextEdit* releaseNotes_;
    ProgressIndicatorView* progress_;
    FirmwareFaceButton* stop_;
    FirmwareFaceButton* install_;
    FirmwareFaceButton* reboot_;
    FirmwareFaceButton* exit_;
    QPointer<InstallOverlay> overlay_;
};

} // namespace kestrow
