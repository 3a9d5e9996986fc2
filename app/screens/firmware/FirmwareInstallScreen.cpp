#include "screens/firmware/FirmwareInstallScreen.h"

#include "coordinator/Coordinator.h"
#include "model/MixerSendablePacket.h"
#include "network/firmware/FirmwareTransferEngine.h"
#include "screens/firmware/FirmwareAlert.h"
#include "screens/firmware/FirmwareInstallViews.h"
#include "screens/firmware/InstallOverlay.h"
#include "screens/surface/ControlSurfaceScreen.h"
#include "shell/DeviceSplitView.h"
#include "shell/NavigationBar.h"
#include "shell/NavigationController.h"
#include "shell/SecondaryNavigationController.h"
#include "widgets/Enclosing.h"
#include "widgets/KeyboardCover.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace kestrow {

namespace {

using Response = FirmwareUpdateAlert::Response;

} // namespace

FirmwareInstallScreen::FirmwareInstallScreen(Coordinator& coordinator, FirmwareTransferEngine& engine,
                                             FirmwareInstallOptions options, QWidget* parent)
    : QWidget(parent),
      coordinator_(coordinator),
      engine_(engine),
      options_(std::move(options)),
      message_(new QLabel(this)),
      percent_(new QLabel(this)),
      releaseNotes_(new QTextEdit(this)),
      progress_(new ProgressIndicatorView(this)),
      stop_(new FirmwareFaceButton(FirmwareFaceButton::Face::stop, this)),
      install_(new FirmwareFaceButton(FirmwareFaceButton::Face::install, this)),
      reboot_(new FirmwareFaceButton(FirmwareFaceButton::Face::reboot, this)),
      exit_(new FirmwareFaceButton(FirmwareFaceButton::Face::exit, this))
{
    setWindowTitle(QStringLiteral("Firmware Update"));
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);

    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    message_->setStyleSheet(QStringLiteral("color: white; font-size: 15pt;"));
    percent_->setAlignment(Qt::AlignCenter);
    percent_->setStyleSheet(QStringLiteral("color: white; font-size: 22pt; font-weight: bold;"));
    // Room for a status of two lines and for the percentage from the start:
    // a longer status, or no percentage, moves neither the ring nor the buttons.
    message_->ensurePolished();
    message_->setMinimumHeight(2 * message_->fontMetrics().lineSpacing());
    percent_->ensurePolished();
    percent_->setMinimumHeight(percent_->fontMetrics().height());
    releaseNotes_->setReadOnly(true);
    releaseNotes_->setPlainText(options_.notes);
    releaseNotes_->setStyleSheet(QStringLiteral("QTextEdit { color: #D8D8D8; background: #111; border: none; font-size: 11pt; }"));
    releaseNotes_->moveCursor(QTextCursor::Start);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (FirmwareFaceButton* button : {stop_, install_, reboot_, exit_}) {
        button->setFixedSize(72 + 2 * FirmwareFaceButton::focusMargin, 72 + 2 * FirmwareFaceButton::focusMargin);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(message_);
    layout->addWidget(progress_, 3);
    layout->addWidget(percent_);
    layout->addLayout(buttons);
    layout->addWidget(releaseNotes_, 2);

    connect(stop_, &QAbstractButton::clicked, this, &FirmwareInstallScreen::stopButtonTapped);
    connect(install_, &QAbstractButton::clicked, this, &FirmwareInstallScreen::installButtonTapped);
    connect(reboot_, &QAbstractButton::clicked, this, &FirmwareInstallScreen::rebootButtonTapped);
    connect(exit_, &QAbstractButton::clicked, this, &FirmwareInstallScreen::exitButtonTapped);
    // The engine speaks from its loop's and the decoder's threads.
    connect(&engine_, &FirmwareTransferEngine::sequenceNumberChanged, this, &FirmwareInstallScreen::showProgress,
            Qt::QueuedConnection);
    connect(&engine_, &FirmwareTransferEngine::summaryDue, this, &FirmwareInstallScreen::summaryDue,
            Qt::QueuedConnection);
    connect(&engine_, &FirmwareTransferEngine::installStopped, this,
            [this] {
                if (state_ == State::installing)
                    setState(State::readyToInstall);
            },
            Qt::QueuedConnection);
    verificationTimer_.setInterval(options_.verificationPeriod);
    connect(&verificationTimer_, &QTimer::timeout, this, &FirmwareInstallScreen::verificationTick);

    showButtons(state_);
    showProgress();
}

FirmwareInstallScreen::~FirmwareInstallScreen()
{
    verificationTimer_.stop();
    engine_.requestStop();
    removeInstallOverlay();
    keepAwake(false);
    // The rest of the link speaks again, whatever state the screen was left in.
    if (state_ == State::installing)
        coordinator_.stateChanged(State::readyToInstall);
    if (options_.releaseLink)
        options_.releaseLink();
}

void FirmwareInstallScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    setNavigationBarShown(false);
    if (started_)
        return;
    // The install begins as soon as the screen is on view, without a tap, and
    // the screen takes the keys: the control that opened it may have let them go.
    started_ = true;
    setFocus(Qt::OtherFocusReason);
    setState(State::readyToInstall);
    setState(State::installing);
}

void FirmwareInstallScreen::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A minimised window hides it too, and brings it back with a show.
    if (!event->spontaneous())
        setNavigationBarShown(true);
}

void FirmwareInstallScreen::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Escape) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Kept here: the image must not be cut off by a key that reaches the stack.
    if (!exit_->isHidden())
        exitButtonTapped();
}

bool FirmwareInstallScreen::focusNextPrevChild(bool next)
{
    return focusNextPrevWithin(*this, next);
}

// A button that had the keys and goes hands them to the first one shown in
// its place, so that Escape and Tab still act on this screen.
void FirmwareInstallScreen::showButtons(State state)
{
    const FirmwareUpdateButtons shown = mixer_firmware_update::buttonsShown(state);
    const std::array<std::pair<FirmwareFaceButton*, bool>, 4> buttons{
        {{install_, shown.install}, {reboot_, shown.reboot}, {stop_, shown.stop}, {exit_, shown.exit}}};
    const auto hasKeys = [](const auto& button) { return button.first->hasFocus(); };
    const bool buttonHadKeys = std::any_of(buttons.begin(), buttons.end(), hasKeys);
    for (const auto& [button, visible] : buttons)
        button->setVisible(visible);
    if (!buttonHadKeys || std::any_of(buttons.begin(), buttons.end(), hasKeys))
        return;
    const auto firstShown
        = std::find_if(buttons.begin(), buttons.end(), [](const auto& button) { return button.second; });
    if (firstShown != buttons.end())
        firstShown->first->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

void FirmwareInstallScreen::setState(State state)
{
    // The heartbeats held for the stream speak again: a mixer counts for the
    // next install only once heard after this.
    if (state_ == State::installing && state != State::installing)
        heardAfterLastInstall_ = mixer_firmware_update::lastHeard(coordinator_.session().mixers);
    state_ = state;
    MixerFirmwareUpdateScreenDelegate& delegate = options_.delegate ? *options_.delegate : coordinator_;
    delegate.stateChanged(state);

    showButtons(state);
    if (const std::optional<QString> status = mixer_firmware_update::statusOnEntering(state, options_.latestVersion))
        message_->setText(*status);
    // From the first install until the screen goes: the summary and the
    // reboot check that follow the stream are watched too.
    if (state == State::installing)
        keepAwake(true);

    switch (state) {
    case State::readyToInstall:
        engine_.requestStop();
        removeInstallOverlay();
        break;
    case State::installing:
        startInstalling();
        break;
    case State::readyToReboot:
        engine_.finishInstall();
        break;
    case State::rebooting:
        verification_.emplace(options_.latestVersion, lastInstall_);
        verificationTimer_.start();
        break;
    }
}

void FirmwareInstallScreen::startInstalling()
{
    verificationTimer_.stop();
    verification_.reset();
    lastInstall_ = {};
    const std::vector<Mixer> connected = coordinator_.session().connectedMixers();
    showInstallOverlay();
    std::optional<QString> refused = mixer_firmware_update::notHeardSinceLastInstall(connected, heardAfterLastInstall_);
    if (!refused)
        refused = engine_.startFirmwareInstall(options_.image, options_.latestVersion, connected);
    if (refused) {
        // Nothing streams: the rest of the link speaks again and the user reads
        // why, over an empty ring rather than the last run's.
        setState(State::readyToInstall);
        message_->setText(*refused);
        showProgressOf(FirmwareInstallProgress{});
        return;
    }
    lastInstall_.updating = {connected.begin(), connected.end()};
    showProgress();
}

void FirmwareInstallScreen::showProgress()
{
    // A backlog of updates all show the latest number.
    showProgressOf(mixer_firmware_update::progress(engine_.sequenceNumber()));
}

void FirmwareInstallScreen::showProgressOf(const FirmwareInstallProgress& shown)
{
    progress_->setFractionComplete(shown.fraction);
    percent_->setText(shown.percentText);
    if (shown.statusLine && state_ == State::installing)
        message_->setText(*shown.statusLine);
}

void FirmwareInstallScreen::summaryDue(const FirmwareInstallSummary& summary)
{
    lastInstall_ = summary.mixers;
    const FirmwareInstallReport report = mixer_firmware_update::summarize(
        mixer_firmware_update::withCurrentNames(summary.mixers, coordinator_.session().mixers));
    if (report.statusLine)
        message_->setText(*report.statusLine);
    setState(report.nextState);
    if (summary.ending == FirmwareInstallSummary::Ending::timedOut)
        message_->setText(mixer_firmware_update::installTimedOut());
    present(report.alert);
}

void FirmwareInstallScreen::verificationTick()
{
    if (!verification_)
        return;
    // Asked on every beat, the last one included.
    if (HardwareControlHandlerProtocol* hardware = coordinator_.hardwareController())
        hardware->send(MixerSendablePacket::Parameters::ACTIONBYTE,
                       MixerSendablePacket::ActionBytes::MIXER_FIRMWARE_VERSION_REQUEST, 0xFFFF, 2);
    const Session session = coordinator_.session();
    const FirmwareRebootVerification::Tick tick = verification_->tick(session.connectedMixers(), session.mixers);
    if (tick.statusLine)
        message_->setText(*tick.statusLine);
    if (tick.finished)
        verificationTimer_.stop();
    if (tick.alert)
        present(*tick.alert);
}

void FirmwareInstallScreen::present(const FirmwareUpdateAlert& alert)
{
    QPointer<FirmwareInstallScreen> self(this);
    presentFirmwareAlert(alert, this, [self](Response response) {
        if (self)
            self->respond(response);
    });
}

void FirmwareInstallScreen::respond(Response response)
{
    switch (response) {
    case Response::reboot:
        setState(State::rebooting);
        break;
    case Response::exit:
        exitButtonTapped();
        break;
    case Response::returnToReadyToInstall:
        setState(State::readyToInstall);
        break;
    case Response::dismiss:
    case Response::emailSupport:
    case Response::callSupport:
        break;
    }
}

void FirmwareInstallScreen::stopButtonTapped()
{
    message_->setText(mixer_firmware_update::installStopped());
    setState(State::readyToInstall);
}

void FirmwareInstallScreen::installButtonTapped()
{
    setState(State::installing);
}

void FirmwareInstallScreen::rebootButtonTapped()
{
    setState(State::rebooting);
}

void FirmwareInstallScreen::exitButtonTapped()
{
    engine_.finishInstall();
    setState(State::readyToInstall);
    setNavigationBarShown(true);
    auto* stack = enclosing<NavigationController>(this);
    if (!stack)
        return;
    // Back to the screen that opened the prompt: this screen and the prompt go.
    const std::vector<QWidget*> screens = stack->screens();
    const auto at = std::find(screens.begin(), screens.end(), this);
    if (at == screens.end())
        return;
    const auto index = static_cast<std::size_t>(at - screens.begin());
    QWidget* target = screens[index >= 2 ? index - 2 : 0];
    while (stack->topScreen() != target && stack->pop()) {
    }
}

void FirmwareInstallScreen::showInstallOverlay()
{
    if (overlay_)
        return;
    DeviceSplitView* split = enclosing<DeviceSplitView>(this);
    if (!split || !split->secondaryNavigationController())
        return;
    const std::vector<QWidget*> detail = split->secondaryNavigationController()->screens();
    if (detail.empty())
        return;
    if (auto* surface = qobject_cast<ControlSurfaceScreen*>(detail.front()))
        overlay_ = new InstallOverlay(surface);
}

void FirmwareInstallScreen::removeInstallOverlay()
{
    // Hidden at once: the surface takes touches and keys again from now on.
    if (overlay_) {
        overlay_->hide();
        overlay_->deleteLater();
    }
    overlay_ = nullptr;
}

void FirmwareInstallScreen::keepAwake(bool awake)
{
    if (awake == keptAwake_)
        return;
    keptAwake_ = awake;
    PlatformHost* application = coordinator_.platformHost();
    if (!application)
        return;
    // Afterwards the stored setting rules again, never the install's override.
    const bool stored = coordinator_.workspace().globalSettings().value_or(AppSettingsModel()).keepScreenFromDimming;
    application->setIdleTimerDisabled(awake || stored);
}

void FirmwareInstallScreen::setNavigationBarShown(bool shown)
{
    if (auto* stack = enclosing<NavigationController>(this))
        stack->navigationBar()->setVisible(shown);
}

} // namespace kestrow
