/*
 * Fetches the firmware listing, release notes and images over HTTP and reports a result or a
 * described error. Each download hands its work to runOn(), starts a request through get(), which
 * wraps it in a BoundedReply, and lets readAnswer() judge the reply when it finishes. The two text
 * downloads share getText() and report to a completion function, whereas an image goes through
 * checkImage() and on to the delegate. Errors are logged before they are passed on.
 */
#include "network/firmware/FirmwareDownloadController.h"

#include "network/firmware/BoundedReply.h"
#include "network/firmware/FirmwareBodyText.h"
#include "network/firmware/FirmwareListing.h"
#include "network/firmware/MixerFirmwareUpdateDataModel.h"
#include "runtime/ContextCalls.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace kestrow {

Q_LOGGING_CATEGORY(firmwareDownloadLog, "kestrow.firmware.download", QtInfoMsg)

namespace {

using NetworkError = FirmwareNetworkError;
using Kind = FirmwareNetworkError::Kind;

using Body = std::variant<QByteArray, NetworkError>;
// Checks the answer's status, media type and body; none when they are acceptable.
using ContentCheck =
    std::function<std::optional<NetworkError>(qint64 status, const QString& mediaType, const QByteArray& body)>;

// Why the reply was cut off while it arrived, if it was.
std::optional<NetworkError> cutOffError(BoundedReply::CutOff cutOff, const QString& what,
                                        const FirmwareDownloadController::Deadlines& deadlines)
{
    switch (cutOff) {
    case BoundedReply::CutOff::none:
        return std::nullopt;
    case BoundedReply::CutOff::tooLarge:
        return NetworkError{Kind::invalidSize, 0, QStringLiteral("%1 is too large to take").arg(what)};
    case BoundedReply::CutOff::late:
        return NetworkError{Kind::transport, 0,
                            QStringLiteral("%1 did not arrive within %2 s").arg(what).arg(deadlines.whole.count() / 1000.0)};
    case BoundedReply::CutOff::silent:
        return NetworkError{Kind::transport, 0,
                            QStringLiteral("the server stopped sending %1 for %2 s")
                                .arg(what)
                                .arg(deadlines.silence.count() / 1000.0)};
    }
    return std::nullopt;
}

// The reply's body when the answer is a complete 2xx HTTP answer that passes
// `check`, else why not. A cut-off made while receiving comes first.
Body readAnswer(QNetworkReply* reply, BoundedReply& bounded, const QString& what,
                const FirmwareDownloadController::Deadlines& deadlines, const ContentCheck& check)
{
    const QByteArray body = bounded.takeBody();
    // abort() leaves an error of its own on the reply, so testing that first would report a
    // cancelled operation in place of the size or deadline that was crossed.
    if (auto cutOff = cutOffError(bounded.cutOff(), what, deadlines))
        return *cutOff;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        if (reply->error() != QNetworkReply::NoError)
            return NetworkError{Kind::transport, 0, reply->errorString()};
        return NetworkError{Kind::invalidResponse, 0,
                            QStringLiteral("%1 did not answer over HTTP").arg(reply->url().toString())};
    }
    const qint64 code = status.toLongLong();
    // Tested ahead of reply->error() because Qt sets an error for a status such as 404 too, which
    // would otherwise come out as a transport failure without its code.
    if (code < 200 || code > 299)
        return NetworkError{Kind::badStatusCode, code,
                            QStringLiteral("%1 answered with HTTP status %2").arg(reply->url().toString()).arg(code)};
    // A connection lost after the headers still has its 2xx status; this test keeps the partial
    // body from passing.
    if (reply->error() != QNetworkReply::NoError)
        return NetworkError{Kind::transport, 0, reply->errorString()};
    // Parameters are cut off and case is levelled: "Text/HTML; charset=utf-8" becomes "text/html",
    // so checks compare against lower-case names.
    const QString mediaType =
        reply->header(QNetworkRequest::ContentTypeHeader).toString().section(';', 0, 0).trimmed().toLower();
    // Run before the test for an empty body, so a 204 in place of an image is reported as status
    // 204, not as missing data. A check must therefore cope with an empty body.
    if (auto refused = check(code, mediaType, body))
        return *refused;
    if (body.isEmpty())
        return NetworkError{Kind::noData, 0, QStringLiteral("%1 answered without a body").arg(reply->url().toString())};
    return body;
}

// Builds a check for one exact type, given in lower case as readAnswer() passes it. The function
// returned holds its own copy of `expected`, so it may outlive the argument.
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

// An image is the whole body of a 200 answer that the transfer can carry, and
// never a page or a message in its place.
std::optional<NetworkError> checkImage(qint64 status, const QString& mediaType, const QByteArray& body)
{
    // readAnswer() lets any 2xx through, yet a 206 carries just a part of the file.
    if (status != 200)
        return NetworkError{Kind::badStatusCode, status,
                            QStringLiteral("the server answered with HTTP status %1 instead of the whole image")
                                .arg(status)};
    // isMarkup() judges by the start alone, so it also catches a page with unprintable bytes
    // further on, which isText() would let by.
    if (isTextMediaType(mediaType) || FirmwareBodyText::isMarkup(body))
        return NetworkError{Kind::incorrectMimeType, 0,
                            QStringLiteral("the server sent a page instead of a firmware image")};
    if (FirmwareBodyText::isText(body))
        return NetworkError{Kind::incorrectMimeType, 0,
                            QStringLiteral("the server sent text instead of a firmware image")};
    // Needed beside the download limit of the same size: cut() does nothing on a finished reply,
    // so a body drained at the very end can arrive here one byte too long.
    if (body.size() > MixerFirmwareUpdateDataModel::maximumImageSize)
        return NetworkError{Kind::invalidSize, 0,
                            QStringLiteral("a firmware image of %1 bytes does not fit the %2 bytes a transfer carries")
                                .arg(body.size())
                                .arg(MixerFirmwareUpdateDataModel::maximumImageSize)};
    return std::nullopt;
}

} // namespace

FirmwareDownloadController::FirmwareDownloadController(QUrl serverUrl, QObject* parent)
    : QObject(parent), serverUrl_(std::move(serverUrl))
{
}

FirmwareDownloadController::~FirmwareDownloadController() = default;

// Reaches requests started afterwards; one under way keeps the limits that get() copied into its
// BoundedReply.
void FirmwareDownloadController::setDeadlines(Deadlines deadlines)
{
    deadlines_ = deadlines;
}

// Handlers read the delegate anew at each event, so a change takes effect in the middle of a
// download, and null merely mutes the reports.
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
    // Resolving replaces what follows the last slash: a server path /a/ gives
    // /a/released_firmware/, while /a gives /released_firmware/. The slash at the end here lets
    // image and notes names resolve inside the folder.
    return serverUrl_.resolved(QUrl(QStringLiteral("released_firmware/")));
}

QNetworkAccessManager* FirmwareDownloadController::manager()
{
    // Made at the first request, inside the work given to runOn(), since a QObject child must be
    // created on its parent's thread. As a child it goes with the controller.
    if (!manager_)
        manager_ = new QNetworkAccessManager(this);
    return manager_;
}

void FirmwareDownloadController::logError(const NetworkError& error) const
{
    qCCritical(firmwareDownloadLog, "%s", qUtf8Printable(error.description));
}

BoundedReply* FirmwareDownloadController::get(const QUrl& url, qint64 sizeLimit)
{
    // The deadlines are kept by BoundedReply, on every redirect hop alike.
    QNetworkReply* reply = manager()->get(QNetworkRequest(url));
    // The reply becomes the parent: callers get it back through parent(), and deleting it deletes
    // the BoundedReply and its timers with it.
    return new BoundedReply(reply, {sizeLimit, deadlines_.silence, deadlines_.whole});
}

// Calls `done` once the reply has finished, with either the body or an error that is already
// logged, so callers need not log it again.
void FirmwareDownloadController::getText(const QUrl& url, const QString& mediaType, const QString& what,
                                         std::function<void(const Body&)> done)
{
    BoundedReply* bounded = get(url, maximumTextSize);
    auto* reply = static_cast<QNetworkReply*>(bounded->parent());
    // With `this` as context the connection ends with the controller, so the captured pointer is
    // not used after it. BoundedReply connected to finished() earlier, in its constructor, so its
    // timers are stopped by now.
    connect(reply, &QNetworkReply::finished, this, [this, reply, bounded, mediaType, what, done = std::move(done)] {
        // Deferred because this runs inside a signal of the reply, and both it and its child
        // `bounded` are read below.
        reply->deleteLater();
        const Body answer = readAnswer(reply, *bounded, what, deadlines_, requireMediaType(mediaType));
        if (const auto* error = std::get_if<NetworkError>(&answer))
            logError(*error);
        done(answer);
    });
}

void FirmwareDownloadController::downloadFirmwareVersion(std::optional<Firmware> minimumVersion, const QUrl& baseUrl,
                                                         std::function<void(const VersionResult&)> completion)
{
    runOn(this, [this, minimumVersion, baseUrl, completion = std::move(completion)] {
        getText(baseUrl, QStringLiteral("text/html"), QStringLiteral("the firmware listing"),
                [this, minimumVersion, baseUrl, completion](const Body& body) {
                    if (const auto* error = std::get_if<NetworkError>(&body)) {
                        completion(*error);
                        return;
                    }
                    // Only the image names matter: a name in another encoding
                    // must not cost the whole listing.
                    const QString listing = QString::fromUtf8(std::get<QByteArray>(body));
                    // A page without a single image is some other page, not a
                    // listing whose firmware is all older.
                    if (!FirmwareListing::highestQualifyingVersion(listing, std::nullopt, baseUrl)) {
                        const NetworkError unreadable{NetworkError::Kind::unreadableListing, 0,
                                                      QStringLiteral("The firmware listing at %1 could not be read: "
                                                                     "it names no firmware image")
                                                          .arg(baseUrl.toString())};
                        logError(unreadable);
                        completion(unreadable);
                        return;
                    }
                    // Passes on an empty result too: the listing is known to name an image by now,
                    // so empty means none met `minimumVersion`, which is no error.
                    completion(FirmwareListing::highestQualifyingVersion(listing, minimumVersion, baseUrl));
                });
        qCInfo(firmwareDownloadLog, "Sent Request for directory listing of %s", qUtf8Printable(baseUrl.toString()));
    });
}

void FirmwareDownloadController::downloadReleaseNotes(Firmware version, const QUrl& baseUrl,
                                                      std::function<void(const NotesResult&)> completion)
{
    runOn(this, [this, version, baseUrl, completion = std::move(completion)] {
        const QUrl url = baseUrl.resolved(QUrl(FirmwareListing::releaseNotesName(version)));
        getText(url, QStringLiteral("text/plain"), QStringLiteral("the release notes"),
                [this, completion](const Body& body) {
                    if (const auto* error = std::get_if<NetworkError>(&body)) {
                        completion(*error);
                        return;
                    }
                    // Unlike the listing, where bad bytes become replacement characters, a single
                    // invalid sequence refuses the notes as a whole.
                    if (std::optional<QString> text = FirmwareBodyText::decodeUtf8(std::get<QByteArray>(body))) {
                        completion(*text);
                        return;
                    }
                    const NetworkError invalid{Kind::invalidText, 0, QStringLiteral("the server's text is not UTF-8")};
                    logError(invalid);
                    completion(invalid);
                });
        qCInfo(firmwareDownloadLog, "Sent Request for %s", qUtf8Printable(url.toString()));
    });
}

void FirmwareDownloadController::downloadFirmwareFile(Firmware version, const QUrl& baseUrl)
{
    runOn(this, [this, version, baseUrl] {
        const QUrl url = baseUrl.resolved(QUrl(FirmwareListing::imageName(version)));
        // The limit is what a transfer can carry, so an announced length beyond it ends the
        // download at the headers.
        BoundedReply* bounded = get(url, MixerFirmwareUpdateDataModel::maximumImageSize);
        auto* reply = static_cast<QNetworkReply*>(bounded->parent());
        // Gives the share received, 50 of 200 bytes being 0.25. Without a known length `total` is
        // not positive and nothing is reported until the end.
        connect(reply, &QNetworkReply::downloadProgress, this, [this, bounded](qint64 received, qint64 total) {
            // The end is reported once the body is known to be an image.
            if (total <= 0 || received >= total || bounded->cutOff() != BoundedReply::CutOff::none)
                return;
            if (auto* delegate = delegate_.load())
                delegate->gotPartialFile(0, float(received) / float(total));
        });
        connect(reply, &QNetworkReply::finished, this, [this, reply, bounded] {
            reply->deleteLater();
            const Body answer = readAnswer(reply, *bounded, QStringLiteral("the firmware image"), deadlines_, checkImage);
            if (const auto* error = std::get_if<NetworkError>(&answer)) {
                logError(*error);
                if (auto* delegate = delegate_.load())
                    delegate->firmwareDownloadFailed(*error);
                return;
            }
            // Refers into `answer`, which lasts until this handler returns. The delegate hears of
            // the full share first, then gets the image; after a failure it hears neither.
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
