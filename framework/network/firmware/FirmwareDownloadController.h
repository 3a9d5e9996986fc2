#pragma once

#include "model/Firmware.h"
#include "network/firmware/FirmwareDownloadControllerDelegate.h"
#include "network/firmware/FirmwareNetworkError.h"
#include "network/NetworkRequirement.h"

#include <QLoggingCategory>
#include <QObject>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <variant>

class QNetworkAccessManager;

namespace kestrow {

class BoundedReply;

Q_DECLARE_LOGGING_CATEGORY(firmwareDownloadLog)

// Fetches mixer firmware from the firmware server over HTTP: the listing of
// released images, release notes and an image. Requests may be started from
// any thread; completions and delegate calls run on this object's thread.
class FirmwareDownloadController : public QObject {
public:
    using NetworkError = FirmwareNetworkError;
    using VersionResult = std::variant<std::optional<Firmware>, NetworkError>;
    using NotesResult = std::variant<QString, NetworkError>;

    // Listings and notes beyond this are refused rather than held.
    static constexpr qint64 maximumTextSize = 4 * 1024 * 1024;

    explicit FirmwareDownloadController(QUrl serverUrl = QUrl(QString::fromLatin1(NetworkRequirement::defaultFirmwareServerUrl)),
                                        QObject* parent = nullptr);
    ~FirmwareDownloadController() override;

    // How long a server may stay silent, and how long one answer may take whole.
    struct Deadlines {
        std::chrono::milliseconds silence = std::chrono::seconds(30);
        std::chrono::milliseconds whole = std::chrono::minutes(5);
    };
    // For the requests started after the call.
    void setDeadlines(Deadlines deadlines);

    // Not owned; whoever sets it clears it before it goes.
    void setDelegate(FirmwareDownloadControllerDelegate* delegate);
    FirmwareDownloadControllerDelegate* delegate() const;

    // The server's firmware folder.
    QUrl serverUrl() const;
    // The released-firmware folder inside it, whose listing names the images.
    QUrl firmwareUrl() const;

    void downloadFirmwareVersion(std::optional<Firmware> minimumVersion, const QUrl& baseUrl,
                                 std::function<void(const VersionResult&)> completion);
    void downloadReleaseNotes(Firmware version, const QUrl& baseUrl,
                              std::function<void(const NotesResult&)> completion);
    // Reports through the delegate: progress, then the image or one failure.
    void downloadFirmwareFile(Firmware version, const QUrl& baseUrl);

private:
    QNetworkAccessManager* manager();
    using Body = std::variant<QByteArray, NetworkError>;

    // A child of the request's reply, which it bounds.
    BoundedReply* get(const QUrl& url, qint64 sizeLimit);
    // A listing or notes: a body of the given media type.
    void getText(const QUrl& url, const QString& mediaType, const QString& what, std::function<void(const Body&)> done);
    void logError(const NetworkError& error) const;

    const QUrl serverUrl_;
    std::atomic<FirmwareDownloadControllerDelegate*> delegate_{nullptr};
    QNetworkAccessManager* manager_ = nullptr; // a child, made on first use on this thread
    Deadlines deadlines_;                      // read on this object's thread
};

} // namespace kestrow
