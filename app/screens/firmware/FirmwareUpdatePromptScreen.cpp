/*
 * Leads the user from an offered firmware version to its install screen. Construction asks for the
 * release notes, and each show event starts a poll of the mixers' bootloaders, whose outcome may
 * raise an alert or close the prompt. The download runs separately: its button starts it, the
 * delegate calls report progress and the result, and the stored image is what lets Install go on.
 * Alerts answer through respond(), which leaves by way of closePrompt(). Callbacks that may
 * outlive the screen hold it through a QPointer.
 */
#include "screens/firmware/FirmwareUpdatePromptScreen.h"

#include "coordinator/Coordinator.h"
#include "network/firmware/FirmwareDownloadController.h"
#include "screens/firmware/FirmwareAlert.h"
#include "shell/NavigationController.h"
#include "widgets/AlertDialog.h"
#include "widgets/Enclosing.h"

#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace kestrow {

namespace {

namespace prompt = mixer_firmware_update_prompt;
using Response = FirmwareUpdateAlert::Response;

QPushButton* promptButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(40);
    return button;
}

} // namespace

// Members are initialised in the order the class declares them, and options_ must stay ahead of
// downloader_ and bootloaders_, which read it. The options parameter has been moved from by then,
// so only the member may be used here.
FirmwareUpdatePromptScreen::FirmwareUpdatePromptScreen(Coordinator& coordinator,
                                                       std::optional<Firmware> latestVersion,
                                                       FirmwareUpdatePromptOptions options, QWidget* parent)
    : QWidget(parent),
      coordinator_(coordinator),
      latestVersion_(latestVersion),
      options_(std::move(options)),
      downloader_(new FirmwareDownloadController(options_.firmwareServerUrl, this)),
      bootloaders_(new MixerVersionPoll(
          coordinator, options_.bootloaderPoll,
          [](const std::vector<Mixer>& connected) { return prompt::mixersLackingBootloader(connected).empty(); },
          this)),
      versionLabel_(new QLabel(this)),
      status_(new QLabel(this)),
      notesView_(new QTextEdit(this)),
      download_(promptButton(QStringLiteral("Download"), this)),
      install_(promptButton(QStringLiteral("Install"), this))
{
    setWindowTitle(QStringLiteral("Mixer Firmware Update"));
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    versionLabel_->setStyleSheet(QStringLiteral("color: white; font-size: 18pt; font-weight: bold;"));
    status_->setStyleSheet(QStringLiteral("color: #D8D8D8; font-size: 13pt;"));
    notesView_->setReadOnly(true);
    notesView_->setStyleSheet(QStringLiteral("QTextEdit { color: #D8D8D8; background: #111; border: none; font-size: 11pt; }"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(download_);
    buttons->addWidget(install_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 24);
    layout->addWidget(versionLabel_);
    layout->addWidget(status_);
    layout->addWidget(notesView_, 1);
    layout->addLayout(buttons);

    connect(download_, &QPushButton::clicked, this, &FirmwareUpdatePromptScreen::downloadButtonTapped);
    connect(install_, &QPushButton::clicked, this, &FirmwareUpdatePromptScreen::installButtonTapped);
    connect(bootloaders_, &MixerVersionPoll::finished, this, &FirmwareUpdatePromptScreen::bootloadersPolled);

    downloader_->setDelegate(this);
    setButtonEnabled(download_, false);
    setButtonEnabled(install_, false);
    // With no version on offer the constructor ends here: the title and status say why, both
    // buttons are hidden and no notes are requested. The button handlers test latestVersion_ again
    // because they are public.
    if (!latestVersion_) {
        // Grey buttons under an empty title would leave the user guessing.
        const Session session = coordinator_.session();
        versionLabel_->setText(prompt::noFirmwareOffered());
        status_->setText(prompt::nothingToInstall(session.hubs.empty() ? std::nullopt : session.hubs.front().firmware));
        status_->setWordWrap(true);
        download_->hide();
        install_->hide();
        return;
    }
    // The notes may arrive after the user has left, so the callback checks the pointer before it
    // touches any member.
    QPointer<FirmwareUpdatePromptScreen> self(this);
    downloader_->downloadReleaseNotes(*latestVersion_, downloader_->firmwareUrl(),
                                      [self](const FirmwareDownloadController::NotesResult& result) {
                                          if (!self)
                                              return;
                                          // Notes that cannot be fetched leave the view as it is.
                                          if (const auto* text = std::get_if<QString>(&result)) {
                                              self->notes_ = *text;
                                              self->notesView_->setPlainText(*text);
                                              self->notesView_->moveCursor(QTextCursor::Start);
                                          }
                                      });
    status_->setText(prompt::findingFirmware());
    versionLabel_->setText(prompt::versionText(*latestVersion_));
    setButtonEnabled(download_, true);
    status_->setText(prompt::readyToDownload());
}

// The downloader is a child object, so QWidget's destructor deletes it only after this class's own
// part is gone. Clearing the delegate first keeps it from calling into a screen that is half
// destroyed.
FirmwareUpdatePromptScreen::~FirmwareUpdatePromptScreen()
{
    downloader_->setDelegate(nullptr);
}

// The style sheets carry no rule for the disabled state, so the colours are swapped together with
// the flag. Calling setEnabled() directly would leave a button that looks the opposite of what it
// does.
void FirmwareUpdatePromptScreen::setButtonEnabled(QPushButton* button, bool enabled)
{
    button->setEnabled(enabled);
    // The margin keeps the focus frame clear of the blue border.
    button->setStyleSheet(enabled ? QStringLiteral("QPushButton { color: #0A84FF; border: 1px solid #0A84FF; "
                                                   "border-radius: 6px; padding: 6px 18px; margin: 3px; }")
                                  : QStringLiteral("QPushButton { color: #555; border: 1px solid rgba(64,64,64,128); "
                                                   "border-radius: 6px; padding: 6px 18px; margin: 3px; }"));
}

void FirmwareUpdatePromptScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    const bool first = !appeared_;
    appeared_ = true;
    // The waiting alert belongs to the first appearance with a version on offer; later shows run
    // the check without it.
    if (first && latestVersion_) {
        const QPointer<FirmwareUpdatePromptScreen> self(this);
        checking_ = presentFirmwareAlert(prompt::checkingBootloaders(), this, [self](Response response) {
            if (self)
                self->respond(response);
        });
    }
    verifyMixerBootloaders();
}

void FirmwareUpdatePromptScreen::verifyMixerBootloaders()
{
    // A check already under way is the one that counts.
    bootloaders_->start();
}

void FirmwareUpdatePromptScreen::bootloadersPolled(bool answered)
{
    // The pointer is empty when no waiting alert was put up, or when the dialog has been deleted
    // since. It is dismissed before the outcome is handled, so that a result alert does not open
    // on top of it.
    if (checking_) {
        checking_->dismiss();
        checking_ = nullptr;
    }
    // Without an answer there is nothing to evaluate: the connection error is shown and the
    // session is not read.
    if (!answered) {
        present(prompt::connectionError());
        return;
    }
    const Session session = coordinator_.session();
    const std::optional<Firmware> hubFirmware =
        session.hubs.empty() ? std::nullopt : session.hubs.front().firmware;
    // The session is read anew after the poll, and the first hub stands for the hub firmware. A
    // compatible result changes nothing on the screen, while an unknown hub firmware closes the
    // prompt without an alert.
    switch (prompt::evaluateBootloaders(session.connectedMixers(), hubFirmware)) {
    case BootloaderCheckOutcome::compatible:
        break;
    case BootloaderCheckOutcome::busy:
        present(prompt::bootloaderBusy());
        break;
    case BootloaderCheckOutcome::unknownHubFirmware:
        closePrompt();
        break;
    case BootloaderCheckOutcome::tooOld:
        // Each contact action needs both a configured contact and a desktop that opens its scheme.
        // With an email address but no phone digits, for example, the mail action depends on
        // "mailto" and the call action is off without asking about "tel".
        present(prompt::updateCard(options_.support,
                                   !options_.support.email.isEmpty() && canOpen(QStringLiteral("mailto")),
                                   !options_.support.phoneDigits.isEmpty() && canOpen(QStringLiteral("tel"))));
        break;
    }
}

bool FirmwareUpdatePromptScreen::canOpen(const QString& scheme) const
{
    return options_.canOpenLinks && options_.canOpenLinks(scheme);
}

void FirmwareUpdatePromptScreen::present(const FirmwareUpdateAlert& alert)
{
    const QPointer<FirmwareUpdatePromptScreen> self(this);
    presentFirmwareAlert(alert, this, [self](Response response) {
        if (self)
            self->respond(response);
    });
}

// Both support answers close the prompt even when no openUrl was given. StrictMode turns a
// malformed link into an invalid QUrl instead of letting Qt repair it. The last three answers need
// nothing from this screen, so it stays open.
void FirmwareUpdatePromptScreen::respond(Response response)
{
    switch (response) {
    case Response::emailSupport:
        if (options_.openUrl)
            options_.openUrl(QUrl(prompt::emailLink(options_.support), QUrl::StrictMode));
        closePrompt();
        break;
    case Response::callSupport:
        if (options_.openUrl)
            options_.openUrl(QUrl(prompt::callLink(options_.support), QUrl::StrictMode));
        closePrompt();
        break;
    case Response::exit:
        closePrompt();
        break;
    case Response::dismiss:
    case Response::reboot:
    case Response::returnToReadyToInstall:
        break;
    }
}

// Pops only while this screen is on top. An answer that comes late, with the install screen
// already pushed over the prompt, would otherwise take that screen away instead. Outside a
// navigation stack this does nothing.
void FirmwareUpdatePromptScreen::closePrompt()
{
    if (auto* stack = enclosing<NavigationController>(this); stack && stack->topScreen() == this)
        stack->pop();
}

void FirmwareUpdatePromptScreen::downloadButtonTapped()
{
    if (!latestVersion_)
        return;
    // Disabled while the file is fetched, so a second tap cannot start a second download. A
    // failure enables it again; success leaves it off.
    setButtonEnabled(download_, false);
    status_->setText(prompt::fetchingFirmwareFile());
    downloader_->downloadFirmwareFile(*latestVersion_, downloader_->firmwareUrl());
}

void FirmwareUpdatePromptScreen::installButtonTapped()
{
    if (!latestVersion_ || !file_ || !options_.makeInstallScreen)
        return;
    NavigationController* stack = enclosing<NavigationController>(this);
    if (!stack)
        return;
    // The image is copied into the factory's by-value parameter, so the prompt keeps its own and
    // can install again after coming back. The stack is looked up first, so no install screen is
    // created without a place to go; a factory that returns null pushes nothing.
    if (QWidget* install = options_.makeInstallScreen(*latestVersion_, notes_, *file_))
        stack->push(install);
}

void FirmwareUpdatePromptScreen::gotPartialFile(qint64, float progress)
{
    status_->setText(prompt::downloading(progress));
}

void FirmwareUpdatePromptScreen::firmwareDownloaded(const QByteArray& image)
{
    // Converting to unsigned bytes keeps the bit pattern: a char of -1 is stored as 255. The image
    // has to be in place before Install is enabled, since the tap handler does nothing without it.
    file_ = std::vector<std::uint8_t>(image.begin(), image.end());
    setButtonEnabled(install_, true);
    status_->setText(prompt::readyToInstall());
}

void FirmwareUpdatePromptScreen::firmwareDownloadFailed(const FirmwareNetworkError& error)
{
    present(prompt::networkErrorAlert(std::nullopt, error.description));
    status_->setText(prompt::networkError());
    // Lets the user try again if the alert's answer leaves the prompt open.
    setButtonEnabled(download_, true);
}

} // namespace kestrow
