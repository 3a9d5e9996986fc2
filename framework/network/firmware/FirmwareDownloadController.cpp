#include "network/firmware/FirmwareDownloadController.h"

#include "network/firmware/FirmwareListing.h"
#include "network/firmware/MixerFirmwareUpdateDataModel.h"
#include "runtime/ContextCalls.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>

#include <memory>

namespace kestrow {

Q_LOGGING_CATEGORY(firmwareDownloadLog, "com.Kestrow.Quenvar.firmware downloader", QtInfoMsg)

namespace {

using NetworkError = FirmwareNetworkError;
using Kind = FirmwareNetworkError::Kind;

// A server that stops sending is given up on rather than waited for.
constexpr int transferTimeoutMs = 30000;

using Body = std::variant<QByteArray, NetworkError>;
// Checks the answer's media type and body; none when they are acceptable.
using ContentCheck = std::function<std::optional<NetworkError>(const QString& mediaType, const QByteArray& body)>;

// The reply's body when the answer is a complete 2xx HTTP answer that passes
// `check`, else why not. A refusal made while receiving comes first.
Body readAnswer(QNetworkReply* reply, const std::optional<NetworkError>& refusal, const ContentCheck& check)
{
    if (refusal)
        return *refusal;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        if (reply->error() != QNetworkReply::NoError)
            return NetworkError{Kind::transport, 0, reply->errorString()};
        return NetworkError{Kind::invalidResponse, 0,
                            QStringLiteral("%1 did not answer over HTTP").arg(reply->url().toString())};
    }
    const qint64 code = status.toLongLong();
    if (code < 200 || code > 299)
        return NetworkError{Kind::badStatusCode, code,
                            QStringLiteral("%1 answered with HTTP status %2").arg(reply->url().toString()).arg(code)};
    if (reply->error() != QNetworkReply::NoError)
        return NetworkError{Kind::transport, 0, reply->errorString()};
    const QString mediaType =
        reply->header(QNetworkRequest::ContentTypeHeader).toString().section(';', 0, 0).trimmed().toLower();
    const QByteArray body = reply->readAll();
    if (auto refused = check(mediaType, body))
        return *refused;
    if (body.isEmpty())
        return NetworkError{Kind::noData, 0, QStringLiteral("%1 answered without a body").arg(reply->url().toString())};
    return body;
}

ContentCheck requireMediaType(const QString& expected)
{
    return [expected](const QString& mediaType, const QByteArray&) -> std::optional<NetworkError> {
        if (mediaType == expected)
            return std::nullopt;
        return NetworkError{Kind::incorrectMimeType, 0,
                            QStringLiteral("expected %1 but the server sent %2")
                                .arg(expected, mediaType.isEmpty() ? QStringLiteral("no type") : mediaType)};
    };
}

bool looksLikeHtml(const QByteArray& body)
{
    const QByteArray start = body.left(64).trimmed().toLower();
    return start.startsWith("<!doctype html") || start.startsWith("<html");
}

// An image must be something the transfer can carry, and never an error page.
std::optional<NetworkError> checkImage(const QString& mediaType, const QByteArray& body)
{
    if (mediaType == QLatin1String("text/html") || looksLikeHtml(body))
        return NetworkError{Kind::incorrectMimeType, 0,
                            QStringLiteral("the server sent an HTML page instead of a firmware image")};
    if (body.size() > MixerFirmwareUpdateDataModel::maximumImageSize)
        return NetworkError{Kind::invalidSize, 0,
                            QStringLiteral("a firmware image of %1 bytes does not fit the %2 bytes a transfer carries")
                                .arg(body.size())
                                .arg(MixerFirmwareUpdateDataModel::maximumImageSize)};
    return std::nullopt;
}

constexpr const char* tooLargeProperty = "kestrowRefusedAsTooLarge";

std::optional<NetworkError> refusedAsTooLarge(QNetworkReply* reply, const QString& what)
{
    if (!reply->property(tooLargeProperty).toBool())
        return std::nullopt;
    return NetworkError{Kind::invalidSize, 0, QStringLiteral("%1 is too large to take").arg(what)};
}

std::variant<QString, NetworkError> decodeText(const QByteArray& body)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(body);
    if (decoder.hasError())
        return NetworkError{Kind::invalidText, 0, QStringLiteral("the server's text is not UTF-8")};
    return text;
}

} // namespace

FirmwareDownloadController::FirmwareDownloadController(QUrl serverUrl, QObject* parent)
    : QObject(parent), serverUrl_(std::move(serverUrl))
{
}

FirmwareDownloadController::~FirmwareDownloadController() = default;

void FirmwareDownloadController::setDelegate(FirmwareDownloadControllerDelegate* delegate)
{
    delegate_ = delegate;
}

FirmwareDownloadControllerDelegate* FirmwareDownloadController::delegate() const
{
    return delegate_;
}

QUrl FirmwareDownloadController::serverUrl() const
{
    return serverUrl_;
}

QUrl FirmwareDownloadController::firmwareUrl() const
{
    return serverUrl_.resolved(QUrl(QStringLiteral("released_firmware/")));
}

QNetworkAccessManager* FirmwareDownloadController::manager()
{
    if (!manager_)
        manager_ = new QNetworkAccessManager(this);
    return manager_;
}

void FirmwareDownloadController::logError(const NetworkError& error) const
{
    qCCritical(firmwareDownloadLog, "%s", qUtf8Printable(error.description));
}

QNetworkReply* FirmwareDownloadController::get(const QUrl& url, qint64 sizeLimit)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(transferTimeoutMs);
    QNetworkReply* reply = manager()->get(request);
    // Too large an answer is cut off as it arrives, never held whole.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, sizeLimit](qint64 received, qint64 total) {
        if (received > sizeLimit || total > sizeLimit) {
            reply->setProperty(tooLargeProperty, true);
            reply->abort();
        }
    });
    return reply;
}

void FirmwareDownloadController::getText(const QUrl& url, const QString& mediaType, const QString& what,
                                         std::function<void(const TextResult&)> done)
{
    QNetworkReply* reply = get(url, maximumTextSize);
    connect(reply, &QNetworkReply::finished, this, [this, reply, mediaType, what, done = std::move(done)] {
        reply->deleteLater();
        const Body answer = readAnswer(reply, refusedAsTooLarge(reply, what), requireMediaType(mediaType));
        const TextResult text = std::holds_alternative<NetworkError>(answer)
                                    ? TextResult(std::get<NetworkError>(answer))
                                    : decodeText(std::get<QByteArray>(answer));
        if (const auto* error = std::get_if<NetworkError>(&text))
            logError(*error);
        done(text);
    });
}

void FirmwareDownloadController::downloadFirmwareVersion(std::optional<Firmware> minimumVersion, const QUrl& baseUrl,
                                                         std::function<void(const VersionResult&)> completion)
{
    runOn(this, [this, minimumVersion, baseUrl, completion = std::move(completion)] {
        getText(baseUrl, QStringLiteral("text/html"), QStringLiteral("the firmware listing"),
                [minimumVersion, completion](const TextResult& text) {
                    if (const auto* error = std::get_if<NetworkError>(&text))
                        completion(*error);
                    else
                        completion(FirmwareListing::highestQualifyingVersion(std::get<QString>(text), minimumVersion));
                });
        qCInfo(firmwareDownloadLog, "Sent Request for directory listing of %s", qUtf8Printable(baseUrl.toString()));
    });
}

void FirmwareDownloadController::downloadReleaseNotes(Firmware version, const QUrl& baseUrl,
                                                      std::function<void(const NotesResult&)> completion)
{
    runOn(this, [this, version, baseUrl, completion = std::move(completion)] {
        const QUrl url = baseUrl.resolved(QUrl(FirmwareListing::releaseNotesName(version)));
        getText(url, QStringLiteral("text/plain"), QStringLiteral("the release notes"), completion);
        qCInfo(firmwareDownloadLog, "Sent Request for %s", qUtf8Printable(url.toString()));
    });
}

void FirmwareDownloadController::downloadFirmwareFile(Firmware version, const QUrl& baseUrl)
{
    runOn(this, [this, version, baseUrl] {
        const QUrl url = baseUrl.resolved(QUrl(FirmwareListing::imageName(version)));
        QNetworkReply* reply = get(url, MixerFirmwareUpdateDataModel::maximumImageSize);
        connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
            if (total <= 0 || reply->property(tooLargeProperty).toBool())
                return;
            if (auto* delegate = delegate_.load())
                delegate->gotPartialFile(0, float(received) / float(total));
        });
        connect(reply, &QNetworkReply::finished, this, [this, reply] {
            reply->deleteLater();
            const Body answer = readAnswer(reply, refusedAsTooLarge(reply, QStringLiteral("the firmware image")),
                                           checkImage);
            if (const auto* error = std::get_if<NetworkError>(&answer)) {
                logError(*error);
                if (auto* delegate = delegate_.load())
                    delegate->firmwareDownloadFailed(*error);
                return;
            }
            const QByteArray& image = std::get<QByteArray>(answer);
            if (auto* delegate = delegate_.load())
                delegate->firmwareDownloaded(image);
            qCInfo(firmwareDownloadLog) << "file size:" << image.size();
        });
        qCInfo(firmwareDownloadLog, "Sent Request for %s", qUtf8Printable(url.toString()));
    });
}

} // namespace kestrow
