#include "network/firmware/FirmwareDownloadController.h"

#include "network/firmware/FirmwareListing.h"
#include "network/firmware/MixerFirmwareUpdateDataModel.h"
#include "runtime/ContextCalls.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <memory>

namespace kestrow {

Q_LOGGING_CATEGORY(firmwareDownloadLog, "com.Kestrow.Quenvar.firmware downloader", QtInfoMsg)

namespace {

using NetworkError = FirmwareNetworkError;
using Kind = FirmwareNetworkError::Kind;

using Body = std::variant<QByteArray, NetworkError>;
// Checks the answer's status, media type and body; none when they are acceptable.
using ContentCheck =
    std::function<std::optional<NetworkError>(qint64 status, const QString& mediaType, const QByteArray& body)>;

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
    if (auto refused = check(code, mediaType, body))
        return *refused;
    if (body.isEmpty())
        return NetworkError{Kind::noData, 0, QStringLiteral("%1 answered without a body").arg(reply->url().toString())};
    return body;
}

ContentCheck requireMediaType(const QString& expected)
{
    return [expected](qint64, const QString& mediaType, const QByteArray&) -> std::optional<NetworkError> {
        if (mediaType == expected)
            return std::nullopt;
        return NetworkError{Kind::incorrectMimeType, 0,
                            QStringLiteral("expected %1 but the server sent %2")
                                .arg(expected, mediaType.isEmpty() ? QStringLiteral("no type") : mediaType)};
    };
}

bool isTextMediaType(const QString& mediaType)
{
    return mediaType.startsWith(QLatin1String("text/")) || mediaType == QLatin1String("application/json")
        || mediaType == QLatin1String("application/xml") || mediaType.endsWith(QLatin1String("+xml"))
        || mediaType.endsWith(QLatin1String("+json"));
}

// Where the body's content starts, past byte-order marks, whitespace and comments.
qsizetype contentStart(QByteArrayView body)
{
    qsizetype at = 0;
    while (at < body.size()) {
        const QByteArrayView rest = body.sliced(at);
        if (rest.startsWith("\xEF\xBB\xBF")) {
            at += 3;
        } else if (std::isspace(static_cast<unsigned char>(rest.front()))) {
            ++at;
        } else if (rest.startsWith("<!--")) {
            const qsizetype end = rest.indexOf("-->", 4);
            if (end < 0)
                return body.size();
            at += end + 3;
        } else {
            break;
        }
    }
    return at;
}

// A page of markup (HTML, XML, an error page with a prolog or without a doctype).
bool isMarkup(QByteArrayView body)
{
    const qsizetype at = contentStart(body);
    if (at == body.size())
        return at > 0; // nothing but marks, whitespace and comments
    return body[at] == '<' && at + 1 < body.size()
        && (std::isalpha(static_cast<unsigned char>(body[at + 1])) || body[at + 1] == '!' || body[at + 1] == '?');
}

// UTF-8 without control characters other than whitespace: a message, not an image,
// which always holds bytes of no text.
bool isPrintableText(const QByteArray& body)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(body);
    if (decoder.hasError())
        return false;
    return std::all_of(text.cbegin(), text.cend(), [](QChar character) {
        return character.isPrint() || character.isSpace() || character == QChar(0xFEFF);
    });
}

// An image is the whole body of a 200 answer that the transfer can carry, and
// never a page or a message in its place.
std::optional<NetworkError> checkImage(qint64 status, const QString& mediaType, const QByteArray& body)
{
    if (status != 200)
        return NetworkError{Kind::badStatusCode, status,
                            QStringLiteral("the server answered with HTTP status %1 instead of the whole image")
                                .arg(status)};
    if (isTextMediaType(mediaType) || isMarkup(body))
        return NetworkError{Kind::incorrectMimeType, 0,
                            QStringLiteral("the server sent a page instead of a firmware image")};
    if (isPrintableText(body) && !body.isEmpty())
        return NetworkError{Kind::incorrectMimeType, 0,
                            QStringLiteral("the server sent text instead of a firmware image")};
    if (body.size() > MixerFirmwareUpdateDataModel::maximumImageSize)
        return NetworkError{Kind::invalidSize, 0,
                            QStringLiteral("a firmware image of %1 bytes does not fit the %2 bytes a transfer carries")
                                .arg(body.size())
                                .arg(MixerFirmwareUpdateDataModel::maximumImageSize)};
    return std::nullopt;
}

constexpr const char* tooLargeProperty = "kestrowRefusedAsTooLarge";
constexpr const char* lateProperty = "kestrowRefusedAsLate";

// Why the reply was cut off while it arrived, if it was.
std::optional<NetworkError> cutOff(QNetworkReply* reply, const QString& what,
                                   const FirmwareDownloadController::Deadlines& deadlines)
{
    if (reply->property(tooLargeProperty).toBool())
        return NetworkError{Kind::invalidSize, 0, QStringLiteral("%1 is too large to take").arg(what)};
    if (reply->property(lateProperty).toBool())
        return NetworkError{Kind::transport, 0,
                            QStringLiteral("%1 did not arrive within %2 s").arg(what).arg(deadlines.whole.count() / 1000.0)};
    // The only cancel left is the transfer timeout's.
    if (reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError)
        return NetworkError{Kind::transport, 0,
                            QStringLiteral("the server stopped sending %1 for %2 s")
                                .arg(what)
                                .arg(deadlines.silence.count() / 1000.0)};
    return std::nullopt;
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

void FirmwareDownloadController::setDeadlines(Deadlines deadlines)
{
    deadlines_ = deadlines;
}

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
    request.setTransferTimeout(static_cast<int>(deadlines_.silence.count()));
    QNetworkReply* reply = manager()->get(request);
    // A server that trickles keeps the transfer timeout from firing: the whole
    // answer has a deadline too.
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, [reply] {
        reply->setProperty(lateProperty, true);
        reply->abort();
    });
    deadline->start(deadlines_.whole);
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
        const Body answer = readAnswer(reply, cutOff(reply, what, deadlines_), requireMediaType(mediaType));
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
            // The end is reported once the body is known to be an image.
            if (total <= 0 || received >= total || reply->property(tooLargeProperty).toBool())
                return;
            if (auto* delegate = delegate_.load())
                delegate->gotPartialFile(0, float(received) / float(total));
        });
        connect(reply, &QNetworkReply::finished, this, [this, reply] {
            reply->deleteLater();
            const Body answer =
                readAnswer(reply, cutOff(reply, QStringLiteral("the firmware image"), deadlines_), checkImage);
            if (const auto* error = std::get_if<NetworkError>(&answer)) {
                logError(*error);
                if (auto* delegate = delegate_.load())
                    delegate->firmwareDownloadFailed(*error);
                return;
            }
            const QByteArray& image = std::get<QByteArray>(answer);
            if (auto* delegate = delegate_.load()) {
                delegate->gotPartialFile(0, 1.0f);
                delegate->firmwareDownloaded(image);
            }
            qCInfo(firmwareDownloadLog) << "file size:" << image.size();
        });
        qCInfo(firmwareDownloadLog, "Sent Request for %s", qUtf8Printable(url.toString()));
    });
}

} // namespace kestrow
