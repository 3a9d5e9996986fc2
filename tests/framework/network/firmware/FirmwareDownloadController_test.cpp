/*
 * Runs the firmware download controller against a local HTTP server and checks what comes back for
 * a version listing, for release notes and for an image. Listing and notes results arrive through
 * a callback, which the fixture's helpers turn into a return value by waiting for it. Image
 * results arrive through a delegate that stores each call for later inspection. A test sets up its
 * routes first, then sends the request, then compares the outcome, telling failures apart by their
 * kind. The tests of failing images also count the calls, since a download must end in exactly one
 * failure.
 */
#include "network/firmware/FirmwareDownloadController.h"
#include "network/firmware/MixerFirmwareUpdateDataModel.h"
#include "runtime/SerialQueue.h"

#include "support/LocalHttpServer.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <QStringEncoder>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <thread>

namespace kestrow {
namespace {

using Kind = FirmwareNetworkError::Kind;
using Response = test::LocalHttpServer::Response;

// Keeps each call in arrival order instead of just the latest, so a test can detect a second
// outcome, or an image and a failure for the same download. Nothing is cleared between downloads;
// a test that runs several must assign a fresh object itself.
class RecordingDelegate : public FirmwareDownloadControllerDelegate {
public:
    // Appends to both vectors, so entry i of one belongs to entry i of the other.
    void gotPartialFile(qint64 number, float fraction) override
    {
        numbers.push_back(number);
        progress.push_back(fraction);
    }
    void firmwareDownloaded(const QByteArray& bytes) override { images.push_back(bytes); }
    void firmwareDownloadFailed(const FirmwareNetworkError& error) override { failures.push_back(error); }

    std::vector<qint64> numbers;
    std::vector<float> progress;
    std::vector<QByteArray> images;
    std::vector<FirmwareNetworkError> failures;
};

// Owns the server, the controller and the delegate for one test. GoogleTest builds a new fixture
// per test, so routes, deadlines and recorded calls do not carry over from one test to the next,
// though they do between the rounds of a loop inside a test.
class FirmwareDownloadTest : public ::testing::Test {
protected:
    void SetUp() override { controller.setDelegate(&delegate); }

    QUrl base() const { return server.url("/firmware/released_firmware/"); }

    // Turns the callback into a return value: the lambda fills the optional while waitFor waits
    // for it. On a timeout the expectation fails and a default error is returned, so the optional
    // is not read while empty. A caller that then asks std::get for the version gets an exception
    // rather than a plausible value.
    FirmwareDownloadController::VersionResult version(std::optional<Firmware> minimum, const QUrl& url)
    {
        std::optional<FirmwareDownloadController::VersionResult> result;
        controller.downloadFirmwareVersion(minimum, url, [&](const auto& r) { result = r; });
        EXPECT_TRUE(test::waitFor([&] { return result.has_value(); }));
        return result.value_or(FirmwareNetworkError{});
    }

    // Works as the version helper does, but passes the fixture's folder itself, so tests of
    // release notes need to set up routes under that folder.
    FirmwareDownloadController::NotesResult notes(Firmware version)
    {
        std::optional<FirmwareDownloadController::NotesResult> result;
        controller.downloadReleaseNotes(version, base(), [&](const auto& r) { result = r; });
        EXPECT_TRUE(test::waitFor([&] { return result.has_value(); }));
        return result.value_or(FirmwareNetworkError{});
    }

    // Waits for the first outcome of either sort, image or failure, so that an unexpected one ends
    // the wait at once instead of running into the timeout. The sum must start at zero: with calls
    // left over from an earlier download the wait would end before this one had finished. The
    // fatal assertion leaves just this helper, so callers still check the delegate themselves.
    void downloadImage(Firmware version, const QUrl& url)
    {
        controller.downloadFirmwareFile(version, url);
        ASSERT_TRUE(test::waitFor([&] { return delegate.images.size() + delegate.failures.size() > 0; }));
        // The condition is never true, so this waits the full 100 ms, and its result is ignored on
        // purpose. A late second call lands in the delegate and breaks the size checks that
        // follow.
        test::waitFor([] { return false; }, std::chrono::milliseconds(100)); // nothing more may follow
    }

    // Must stay declared before the controller: members are built in declaration order, and the
    // controller's initializer asks the server for its URL.
    test::LocalHttpServer server;
    FirmwareDownloadController controller{server.url("/firmware/")};
    RecordingDelegate delegate;
};

TEST_F(FirmwareDownloadTest, ReleasedFirmwareFolderIsInsideTheServersFolder)
{
    EXPECT_EQ(controller.firmwareUrl(), base());
}

TEST_F(FirmwareDownloadTest, ListingReportsTheHighestVersionForTheHubsGeneration)
{
    // Three versions from two generations, with 5.2 and 5.24 chosen so that the minor must be read
    // as a whole number: 24 is above 2, while a reader that stopped after one digit would see 2
    // twice.
    server.route("/firmware/released_firmware/",
                 {200, "text/html; charset=utf-8",
                  "<html><a href=\"kestrow_mixer_v4_9.bin\">kestrow_mixer_v4_9.bin</a>"
                  "<a href=\"kestrow_mixer_v5_2.bin\">kestrow_mixer_v5_2.bin</a>"
                  "<a href=\"kestrow_mixer_v5_24.bin\">kestrow_mixer_v5_24.bin</a></html>"});
    // A minimum of 0.0 gives 4.9 although 5.24 is on offer, so the old generation is not led over
    // to the new one. With 5.0 the same listing gives 5.24.
    EXPECT_EQ(std::get<std::optional<Firmware>>(version(Firmware{0, 0}, base())), (Firmware{4, 9}));
    EXPECT_EQ(std::get<std::optional<Firmware>>(version(Firmware{5, 0}, base())), (Firmware{5, 24}));
    EXPECT_EQ(server.requestedPaths().front(), "/firmware/released_firmware/");

    // Images, none of the new generation: nothing newer on offer, which is no error.
    server.route("/firmware/released_firmware/",
                 {200, "text/html", "<html><a href=\"kestrow_mixer_v4_9.bin\">kestrow_mixer_v4_9.bin</a></html>"});
    // The empty optional is the success side of the result. Had the controller reported an error,
    // std::get would throw here instead of comparing equal.
    EXPECT_EQ(std::get<std::optional<Firmware>>(version(Firmware{5, 0}, base())), std::nullopt);
}

TEST_F(FirmwareDownloadTest, ListingFailuresAreNamed)
{
    server.route("/plain/", {200, "text/plain", "kestrow_mixer_v5_2.bin"});
    // A valid HTML answer with status 200 but no image in it. It must count as an unreadable
    // listing, unlike a listing that names images of the other generation, which yields an empty
    // version.
    server.route("/moved/", {200, "text/html", "<html><body><h1>Page not found</h1></body></html>"});
    struct Case {
        QUrl url;
        Kind kind;
        qint64 status;
    };
    // One case for each stage that can fail: the connection, the status, the content type and the
    // content. The expected status code is filled in just for the 404; the other kinds leave it at
    // 0, even where the server did answer 200.
    const Case cases[] = {
        {server.url("/missing/"), Kind::badStatusCode, 404},
        {server.url("/plain/"), Kind::incorrectMimeType, 0},
        {server.url("/moved/"), Kind::unreadableListing, 0},
        {QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(test::LocalHttpServer::closedPort())), Kind::transport, 0},
    };
    for (const Case& c : cases) {
        const auto result = version(Firmware{5, 0}, c.url);
        // Fatal, because the std::get calls below would throw if a version had come back.
        ASSERT_TRUE(std::holds_alternative<FirmwareNetworkError>(result)) << c.url.toString().toStdString();
        EXPECT_EQ(std::get<FirmwareNetworkError>(result).kind, c.kind) << c.url.toString().toStdString();
        EXPECT_EQ(std::get<FirmwareNetworkError>(result).statusCode, c.status);
    }
}

TEST_F(FirmwareDownloadTest, ListingWithANameInAnotherEncodingStillNamesItsImages)
{
    // The byte E9 is an accented letter in Latin-1 but here no valid UTF-8, and the C3 before the
    // closing tag starts a two-byte sequence that never completes. Neither may spoil the ASCII
    // image link between them, so a listing is read more leniently than release notes are.
    server.route("/firmware/released_firmware/",
                 {200, "text/html",
                  "<html><a href=\"notes_caf\xe9.txt\">notes_caf\xe9.txt</a>"
                  "<a href=\"kestrow_mixer_v5_2.bin\">kestrow_mixer_v5_2.bin</a>\xc3</html>"});
    EXPECT_EQ(std::get<std::optional<Firmware>>(version(Firmware{5, 0}, base())), (Firmware{5, 2}));
}

TEST_F(FirmwareDownloadTest, ReleaseNotesByMajorVersion)
{
    // The major version picks the file: 5.2 asks for release_notes_128.txt and 4.9 for
    // release_notes.txt. The bytes C3 A9 are one character in UTF-8, so the comparison also shows
    // that the text is not decoded byte by byte.
    server.route("/firmware/released_firmware/release_notes_128.txt", {200, "text/plain", "new hub notes \xc3\xa9"});
    server.route("/firmware/released_firmware/release_notes.txt", {200, "text/html", "<html>old</html>"});
    EXPECT_EQ(std::get<QString>(notes(Firmware{5, 2})), QString::fromUtf8("new hub notes \xc3\xa9"));
    const auto old = notes(Firmware{4, 9});
    ASSERT_TRUE(std::holds_alternative<FirmwareNetworkError>(old));
    EXPECT_EQ(std::get<FirmwareNetworkError>(old).kind, Kind::incorrectMimeType);
    // Compares the complete list, so an extra request, such as a retry or a fallback to the other
    // notes file, would fail the test too.
    EXPECT_EQ(server.requestedPaths(), (QStringList{"/firmware/released_firmware/release_notes_128.txt",
                                                    "/firmware/released_firmware/release_notes.txt"}));
}

// Notes that are not whole UTF-8 are refused, also when they end inside a sequence.
TEST_F(FirmwareDownloadTest, ReleaseNotesThatAreNotUtf8AreInvalidText)
{
    // In the first text E9 announces a three-byte sequence but a plain t follows. The second ends
    // right after a lead byte, and the third has two of the three bytes it needs, so a decoder
    // must also be asked at the end whether it is still waiting for input.
    for (const QByteArray& text : {QByteArray("notes \xe9t\xe9"), QByteArray("notes \xc3"), QByteArray("notes \xe2\x82")}) {
        server.route("/firmware/released_firmware/release_notes_128.txt", {200, "text/plain", text});
        const auto result = notes(Firmware{5, 2});
        ASSERT_TRUE(std::holds_alternative<FirmwareNetworkError>(result)) << text.toHex().toStdString();
        EXPECT_EQ(std::get<FirmwareNetworkError>(result).kind, Kind::invalidText) << text.toHex().toStdString();
    }
}

TEST_F(FirmwareDownloadTest, ImageArrivesWithProgress)
{
    // 307200 bytes, well below the size limit. Since 7 and 256 share no factor, the pattern runs
    // through all 256 byte values before it repeats, starting 00, 07, 0E, so damage to particular
    // byte values would show in the comparison.
    QByteArray image(300 * 1024, '\0');
    for (qsizetype i = 0; i < image.size(); ++i)
        image[i] = char(i * 7);
    server.route("/firmware/released_firmware/kestrow_mixer_v5_2.bin", {200, "application/octet-stream", image});
    downloadImage(Firmware{5, 2}, base());
    ASSERT_TRUE(delegate.failures.empty());
    ASSERT_EQ(delegate.images.size(), 1u);
    EXPECT_EQ(delegate.images[0], image);
    ASSERT_FALSE(delegate.progress.empty());
    // The last report must be the full 1.0; the ones before it may repeat a value but must not go
    // back.
    EXPECT_FLOAT_EQ(delegate.progress.back(), 1.0f);
    EXPECT_TRUE(std::is_sorted(delegate.progress.begin(), delegate.progress.end()));
    for (qint64 number : delegate.numbers)
        EXPECT_EQ(number, 0);
}

// Builds a new encoder on each call, because a byte-order mark is written just once, at the start
// of an encoder's output. Without the mark, the receiver has to recognise UTF-16 from the bytes
// alone.
QByteArray utf16(const QByteArray& text, bool littleEndian, bool withMark)
{
    QStringEncoder encoder(littleEndian ? QStringEncoder::Utf16LE : QStringEncoder::Utf16BE,
                           withMark ? QStringEncoder::Flag::WriteBom : QStringEncoder::Flag::Default);
    return encoder(QString::fromUtf8(text));
}

// Nothing but a real image may reach the installer.
TEST_F(FirmwareDownloadTest, ImageThatIsNoImageIsOneFailure)
{
    const QByteArray errorPage = "<!DOCTYPE html><html><body>Maintenance</body></html>";
    struct Case {
        const char* what;
        Response response;
        Kind kind;
    };
    // The expected kinds also fix the order of the checks: the 404 page is HTML, yet its status
    // decides, and the oversized body is plain text, yet its size decides. A 206 is refused
    // although it is a success code, since it carries just a part. Some literals are split after a
    // hex escape because the escape would otherwise swallow following letters such as b or e, and
    // the body starting with NUL is given its length explicitly.
    const Case cases[] = {
        {"404 page", {404, "text/html", errorPage}, Kind::badStatusCode},
        {"server error", {500, "application/octet-stream", QByteArray(100, 'x')}, Kind::badStatusCode},
        {"HTML page with 200", {200, "text/html", errorPage}, Kind::incorrectMimeType},
        {"HTML page with a binary type", {200, "application/octet-stream", "\n  " + errorPage}, Kind::incorrectMimeType},
        {"page after a byte-order mark", {200, "application/octet-stream", "\xEF\xBB\xBF<html><body>Gone</body></html>"},
         Kind::incorrectMimeType},
        {"page after a comment", {200, "application/octet-stream", "<!-- cache -->\n<head><title>Error</title></head>"},
         Kind::incorrectMimeType},
        {"page after much whitespace", {200, "application/octet-stream", QByteArray(100, ' ') + "<html>Gone</html>"},
         Kind::incorrectMimeType},
        {"XML prolog", {200, "application/octet-stream", "<?xml version=\"1.0\"?><html><body>Gone</body></html>"},
         Kind::incorrectMimeType},
        {"XHTML type", {200, "application/xhtml+xml", "\x01\x02" "binary-looking"}, Kind::incorrectMimeType},
        {"plain-text message", {200, "application/octet-stream", "Service temporarily unavailable\r\n"},
         Kind::incorrectMimeType},
        {"JSON message", {200, "application/octet-stream", "{\"error\": \"no such firmware \u00e9\"}"},
         Kind::incorrectMimeType},
        {"UTF-16 page with a byte-order mark", {200, "application/octet-stream", utf16(errorPage, true, true)},
         Kind::incorrectMimeType},
        {"UTF-16 page without a mark", {200, "application/octet-stream", utf16(errorPage, false, false)},
         Kind::incorrectMimeType},
        {"UTF-16 message without a mark", {200, "application/octet-stream", utf16("Service unavailable\r\n", true, false)},
         Kind::incorrectMimeType},
        {"page after a NUL byte", {200, "application/octet-stream", QByteArray(1, '\0') + errorPage},
         Kind::incorrectMimeType},
        {"Latin-1 message", {200, "application/octet-stream", "Mise \xe0 jour indisponible, r\xe9" "essayez\r\n"},
         Kind::incorrectMimeType},
        {"part of an image", {206, "application/octet-stream", QByteArray("\x00\x01\x02\x03", 4)},
         Kind::badStatusCode},
        {"empty body", {200, "application/octet-stream", {}}, Kind::noData},
        {"larger than a transfer",
         {200, "application/octet-stream", QByteArray(MixerFirmwareUpdateDataModel::maximumImageSize + 1, 'x')},
         Kind::invalidSize},
    };
    for (const Case& c : cases) {
        // Replaces the contents, not the object, so the pointer the controller received in SetUp
        // stays valid while the earlier calls are dropped.
        delegate = RecordingDelegate{};
        server.route("/firmware/released_firmware/kestrow_mixer_v5_3.bin", c.response);
        downloadImage(Firmware{5, 3}, base());
        EXPECT_TRUE(delegate.images.empty()) << c.what;
        ASSERT_EQ(delegate.failures.size(), 1u) << c.what;
        EXPECT_EQ(delegate.failures[0].kind, c.kind) << c.what;
        EXPECT_FALSE(delegate.failures[0].description.isEmpty());
        // Progress below 1 is allowed before a failure, because a body may be refused after part
        // of it has arrived.
        EXPECT_TRUE(std::none_of(delegate.progress.begin(), delegate.progress.end(), [](float p) { return p >= 1; }))
            << c.what << ": the end is reported only for an image";
    }
}

TEST_F(FirmwareDownloadTest, ImageOfTheLargestSizeIsAccepted)
{
    QByteArray image(MixerFirmwareUpdateDataModel::maximumImageSize, 'x');
    // Without this byte the body would be nothing but the letter x, which is plain text like the
    // messages refused above, and the test would no longer be about size. Together with the case
    // one byte larger, it pins the limit as inclusive.
    image[0] = '\0';
    server.route("/firmware/released_firmware/kestrow_mixer_v5_3.bin", {200, "application/octet-stream", image});
    downloadImage(Firmware{5, 3}, base());
    ASSERT_EQ(delegate.images.size(), 1u);
    EXPECT_EQ(delegate.images[0].size(), image.size());
}

// An image may begin with any bytes; only a real tag or doctype makes a page.
TEST_F(FirmwareDownloadTest, ImagesThatMerelyBeginLikeMarkupAreAccepted)
{
    // Starts with byte 01, so each prefix below is followed by a control character. That makes
    // "<html" no finished tag: neither a space nor a closing bracket comes after the name.
    QByteArray binary(4096, '\0');
    for (qsizetype i = 0; i < binary.size(); ++i)
        binary[i] = char(i * 13 + 1);
    for (const QByteArray& start : {QByteArray("<A"), QByteArray("<html"), QByteArray("<b\x01"), QByteArray("\n<!x"),
                                    QByteArray("<?xm")}) {
        delegate = RecordingDelegate{};
        const QByteArray image = start + binary;
        server.route("/firmware/released_firmware/kestrow_mixer_v5_3.bin", {200, "application/octet-stream", image});
        downloadImage(Firmware{5, 3}, base());
        EXPECT_TRUE(delegate.failures.empty()) << start.toStdString();
        ASSERT_EQ(delegate.images.size(), 1u) << start.toStdString();
        EXPECT_EQ(delegate.images[0], image);
    }
}

// An answer that never ends is cut off as it crosses the limit, not after Qt has
// buffered what the server could push meanwhile, and fails once.
TEST_F(FirmwareDownloadTest, EndlessImageIsCutOffAsItCrossesTheLimit)
{
    // A server of its own thread pushes as fast as the client's side takes in.
    SerialQueue serverThread(QStringLiteral("endless-server"));
    std::unique_ptr<test::LocalHttpServer> endless;
    // The server is created, queried and destroyed inside sync, so that its use stays on the
    // queue's thread. On the test's thread it would compete with the client for the same event
    // handling.
    serverThread.sync([&] {
        endless = std::make_unique<test::LocalHttpServer>();
        // At 64 KiB a piece, the tenth piece crosses the limit of 639742 bytes: nine make 589824,
        // ten make 655360.
        endless->routeEndless("/kestrow_mixer_v5_3.bin", "application/octet-stream", QByteArray(64 * 1024, '\x5A'));
    });
    QUrl url;
    serverThread.sync([&] { url = endless->url("/"); });
    downloadImage(Firmware{5, 3}, url);
    qint64 sent = 0;
    // Reads the count before the server goes, and removes the server before the checks, because a
    // fatal assertion would return from the test early.
    serverThread.sync([&] {
        sent = endless->endlessBytesSent();
        endless.reset();
    });
    EXPECT_TRUE(delegate.images.empty());
    ASSERT_EQ(delegate.failures.size(), 1u);
    EXPECT_EQ(delegate.failures[0].kind, Kind::invalidSize);
    // What the kernel's socket buffers hold comes on top of the limit; Qt's must not.
    EXPECT_LT(sent, 16 * 1024 * 1024) << sent;
}

// The silence deadline holds on every hop of a redirect, also one to a server
// that never answers or a TLS handshake that never completes.
TEST_F(FirmwareDownloadTest, SilenceAfterARedirectIsGivenUpOn)
{
    // Accepts connections but neither reads nor writes. For the https target this leaves the
    // handshake without an answer.
    QTcpServer mute;
    ASSERT_TRUE(mute.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&mute, &QTcpServer::newConnection, &mute, [&] {
        while (QTcpSocket* socket = mute.nextPendingConnection())
            socket->setParent(&mute);
    });
    const QByteArray image(4096, '\0');
    server.routeStalling("/stalled.bin", {200, "application/octet-stream", image}, 0);
    const QUrl targets[] = {
        server.url("/stalled.bin"),
        QUrl(QStringLiteral("http://127.0.0.1:%1/silent.bin").arg(mute.serverPort())),
        QUrl(QStringLiteral("https://127.0.0.1:%1/handshake.bin").arg(mute.serverPort())),
    };
    // The first deadline limits silence and the second the whole download. With 300 ms against 5
    // minutes, a failure within the 8 seconds waited below cannot come from the second.
    controller.setDeadlines({std::chrono::milliseconds(300), std::chrono::minutes(5)});
    for (const QUrl& target : targets) {
        delegate = RecordingDelegate{};
        // The same path is pointed at the next target in each round, so the controller's own
        // request does not change, just where the redirect leads.
        server.routeRedirect("/firmware/released_firmware/kestrow_mixer_v5_3.bin", target);
        controller.downloadFirmwareFile(Firmware{5, 3}, base());
        ASSERT_TRUE(test::waitFor([&] { return !delegate.failures.empty(); }, std::chrono::seconds(8)))
            << target.toString().toStdString();
        // Leaves room for a second failure to arrive before the calls are counted.
        test::waitFor([] { return false; }, std::chrono::milliseconds(100));
        EXPECT_TRUE(delegate.images.empty());
        ASSERT_EQ(delegate.failures.size(), 1u);
        EXPECT_EQ(delegate.failures[0].kind, Kind::transport);
    }
}

TEST_F(FirmwareDownloadTest, StalledServerIsGivenUpOnWithAReason)
{
    const QByteArray image(4096, '\0');
    server.routeStalling("/firmware/released_firmware/kestrow_mixer_v5_3.bin", {200, "application/octet-stream", image},
                         image.size() / 2);
    struct Case {
        FirmwareDownloadController::Deadlines deadlines;
        const char* reason;
    };
    using std::chrono::milliseconds;
    // In each case one deadline is 100 ms and the other a minute, so the text of the reason shows
    // which one ended the download. The server stalls halfway, at 2048 of 4096 bytes, so data has
    // begun to arrive in both cases.
    for (const Case& c : {Case{{milliseconds(100), milliseconds(60'000)}, "stopped sending"},
                          Case{{milliseconds(60'000), milliseconds(100)}, "did not arrive within"}}) {
        delegate = RecordingDelegate{};
        controller.setDeadlines(c.deadlines);
        downloadImage(Firmware{5, 3}, base());
        EXPECT_TRUE(delegate.images.empty());
        ASSERT_EQ(delegate.failures.size(), 1u);
        EXPECT_EQ(delegate.failures[0].kind, Kind::transport);
        EXPECT_TRUE(delegate.failures[0].description.contains(QLatin1String(c.reason)))
            << delegate.failures[0].description.toStdString();
    }
}

TEST_F(FirmwareDownloadTest, RefusedConnectionGivesExactlyOneFailure)
{
    downloadImage(Firmware{5, 2}, QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(test::LocalHttpServer::closedPort())));
    EXPECT_TRUE(delegate.images.empty());
    ASSERT_EQ(delegate.failures.size(), 1u);
    EXPECT_EQ(delegate.failures[0].kind, Kind::transport);
}

TEST_F(FirmwareDownloadTest, RequestsFromAnotherThreadCompleteOnTheControllersThread)
{
    server.route("/firmware/released_firmware/", {200, "text/html", "kestrow_mixer_v5_1.bin"});
    // Atomic because the callback might run on a thread other than the one waiting, which is
    // exactly what the test has to find out.
    std::atomic<bool> done{false};
    std::atomic<bool> onControllerThread{false};
    std::thread caller([&] {
        controller.downloadFirmwareVersion(std::nullopt, base(), [&](const auto&) {
            // Stored before done is set, so once the waiting thread sees done it also sees the
            // final value here.
            onControllerThread = QThread::currentThread() == controller.thread();
            done = true;
        });
    });
    // Blocks the test's thread until the caller has finished, so the request must return without
    // needing that thread to handle events. The answer is awaited afterwards.
    caller.join();
    ASSERT_TRUE(test::waitFor([&] { return done.load(); }));
    EXPECT_TRUE(onControllerThread.load());
}

} // namespace
} // namespace kestrow
