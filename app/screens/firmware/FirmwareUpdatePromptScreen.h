#pragma once

#include "model/Firmware.h"
#include "network/firmware/FirmwareDownloadControllerDelegate.h"
#include "viewmodel/MixerFirmwareUpdatePrompt.h"
#include "viewmodel/MixerVersionPoll.h"
#include "widgets/AlertDialog.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QTextEdit;

namespace kestrow {

class FirmwareDownloadController;
class Coordinator;

struct FirmwareUpdatePromptOptions {
    // The firmware server's firmware folder.
    QUrl firmwareServerUrl;
    // Who sends update cards; without an address or a number that action is not offered.
    SupportContact support;
    // Opens a mail or telephone link with the desktop's handler.
    std::function<void(const QUrl&)> openUrl{};
    // Whether the desktop opens links of a scheme ("mailto", "tel"); without it none is offered.
    std::function<bool(const QString& scheme)> canOpenLinks{};
    // The install screen for the downloaded image, pushed onto the prompt's stack.
    std::function<QWidget*(Firmware version, const QString& notes, std::vector<std::uint8_t> image)>
        makeInstallScreen{};
    // The bootloader check: one request a second, six at most.
    MixerVersionPoll::Settings bootloaderPoll{std::chrono::milliseconds(1000), 1, 6};
};

// Between the settings and the install: shows the version on offer with its
// release notes, checks that every connected mixer's bootloader can take an
// image sent over the network, downloads the image with its progress, and
// hands version, notes and image to the install screen. A failed check or
// download closes the prompt once the user has read why.
class FirmwareUpdatePromptScreen final : public QWidget, public FirmwareDownloadControllerDelegate {
    Q_OBJECT
public:
    FirmwareUpdatePromptScreen(Coordinator& coordinator, std::optional<Firmware> latestVersion,
                               FirmwareUpdatePromptOptions options, QWidget* parent = nullptr);
    ~FirmwareUpdatePromptScreen() override;

    void downloadButtonTapped();
    void installButtonTapped();

    // FirmwareDownloadControllerDelegate, on this screen's thread.
    void gotPartialFile(qint64 number, float progress) override;
    void firmwareDownloaded(const QByteArray& image) override;
    void firmwareDownloadFailed(const FirmwareNetworkError& error) override;

    // The parts a test or the tour looks at.
    QLabel* firmwareVersionLabel() const { return versionLabel_; }
    QLabel* statusLabel() const { return status_; }
    QTextEdit* releaseNotes() const { return notesView_; }
    QPushButton* downloadButton() const { return download_; }
    QPushButton* installButton() const { return install_; }
    AlertDialog* checkingBootloadersAlert() const { return checking_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void verifyMixerBootloaders();
    void bootloadersPolled(bool answered);
    bool canOpen(const QString& scheme) const;
    void present(const FirmwareUpdateAlert& alert);
    void respond(FirmwareUpdateAlert::Response response);
    void closePrompt();
    void setButtonEnabled(QPushButton* button, bool enabled);

    Coordinator& coordinator_;
    const std::optional<Firmware> latestVersion_;
    FirmwareUpdatePromptOptions options_;
    FirmwareDownloadController* downloader_;
    MixerVersionPoll* bootloaders_;
    QString notes_;
    std::optional<std::vector<std::uint8_t>> file_;
    bool appeared_ = false;

    QLabel* versionLabel_;
    QLabel* status_;
    QTextEdit* notesView_;
    QPushButton* download_;
    QPushButton* install_;
    QPointer<AlertDialog> checking_;
};

} // namespace kestrow
