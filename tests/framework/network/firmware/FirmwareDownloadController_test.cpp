#include "network/firmware/FirmwareDownloadController.h"
#include "network/firmware/MixerFirmwareUpdateDataModel.h"

#include "support/LocalHttpServer.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace kestrow {
namespace {

using Kind = FirmwareNetworkError::Kind;
using Response = test::LocalHttpServer::Response;

class RecordingDelegate : public FirmwareDownloadControllerDelegate {
public:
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

class FirmwareDownloadTest : public ::testing::Test {
protected:
    void SetUp() override { controller.setDelegate(&delegate); }

    QUrl base() const { return server.url("/firmware/released_firmware/"); }

    FirmwareDownloadController::VersionResult version(std::optional<Firmware> minimum, const QUrl& url)
    {
        std::optional<FirmwareDownloadController::VersionResult> result;
        controller.downloadFirmwareVersion(minimum, url, [&](const auto& r) { result = r; });
        EXPECT_TRUE(test::waitFor([&] { return result.has_value(); }));
        return result.value_or(FirmwareNetworkError{});
    }

    FirmwareDownloadController::NotesResult notes(Firmware version)
    {
        std::optional<FirmwareDownloadController::NotesResult> result;
        controller.downloadReleaseNotes(version, base(), [&](const auto& r) { result = r; });
        EXPECT_TRUE(test::waitFor([&] { return result.has_value(); }));
        return result.value_or(FirmwareNetworkError{});
    }

    void downloadImage(Firmware version, const QUrl& url)
    {
        controller.downloadFirmwareFile(version, url);
        ASSERT_TRUE(test::waitFor([&] { return delegate.images.size() + delegate.failures.size() > 0; }));
        test::waitFor([] { return false; }, std::chrono::milliseconds(100)); // nothing more may follow
    }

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
    server.route("/firmware/released_firmware/",
                 {200, "text/html; charset=utf-8",
                  "<html><a href=\"kestrow_mixer_v4_9.bin\">kestrow_mixer_v4_9.bin</a>"
                  "<a href=\"kestrow_mixer_v5_2.bin\">kestrow_mixer_v5_2.bin</a>"
                  "<a href=\"kestrow_mixer_v5_24.bin\">kestrow_mixer_v5_24.bin</a></html>"});
    EXPECT_EQ(std::get<std::optional<Firmware>>(version(Firmware{0, 0}, base())), (Firmware{4, 9}));
    EXPECT_EQ(std::get<std::optional<Firmware>>(version(Firmware{5, 0}, base())), (Firmware{5, 24}));
    EXPECT_EQ(server.requestedPaths().front(), "/firmware/released_firmware/");
}

TEST_F(FirmwareDownloadTest, ListingFailuresAreNamed)
{
    server.route("/plain/", {200, "text/plain", "kestrow_mixer_v5_2.bin"});
    server.route("/latin1/", {200, "text/html", "kestrow_mixer_v5_2.bin \xff\xfe"});
    struct Case {
        QUrl url;
        Kind kind;
        qint64 status;
    };
    const Case cases[] = {
        {server.url("/missing/"), Kind::badStatusCode, 404},
        {server.url("/plain/"), Kind::incorrectMimeType, 0},
        {server.url("/latin1/"), Kind::invalidText, 0},
        {QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(test::LocalHttpServer::closedPort())), Kind::transport, 0},
    };
    for (const Case& c : cases) {
        const auto result = version(Firmware{5, 0}, c.url);
        ASSERT_TRUE(std::holds_alternative<FirmwareNetworkError>(result)) << c.url.toString().toStdString();
        EXPECT_EQ(std::get<FirmwareNetworkError>(result).kind, c.kind) << c.url.toString().toStdString();
        EXPECT_EQ(std::get<FirmwareNetworkError>(result).statusCode, c.status);
    }
}

TEST_F(FirmwareDownloadTest, ReleaseNotesByMajorVersion)
{
    server.route("/firmware/released_firmware/release_notes_128.txt", {200, "text/plain", "new hub notes \xc3\xa9"});
    server.route("/firmware/released_firmware/release_notes.txt", {200, "text/html", "<html>old</html>"});
    EXPECT_EQ(std::get<QString>(notes(Firmware{5, 2})), QString::fromUtf8("new hub notes \xc3\xa9"));
    const auto old = notes(Firmware{4, 9});
    ASSERT_TRUE(std::holds_alternative<FirmwareNetworkError>(old));
    EXPECT_EQ(std::get<FirmwareNetworkError>(old).kind, Kind::incorrectMimeType);
    EXPECT_EQ(server.requestedPaths(), (QStringList{"/firmware/released_firmware/release_notes_128.txt",
                                                    "/firmware/released_firmware/release_notes.txt"}));
}

TEST_F(FirmwareDownloadTest, ImageArrivesWithProgress)
{
    QByteArray image(300 * 1024, '\0');
    for (qsizetype i = 0; i < image.size(); ++i)
        image[i] = char(i * 7);
    server.route("/firmware/released_firmware/kestrow_mixer_v5_2.bin", {200, "application/octet-stream", image});
    downloadImage(Firmware{5, 2}, base());
    ASSERT_TRUE(delegate.failures.empty());
    ASSERT_EQ(delegate.images.size(), 1u);
    EXPECT_EQ(delegate.images[0], image);
    ASSERT_FALSE(delegate.progress.empty());
    EXPECT_FLOAT_EQ(delegate.progress.back(), 1.0f);
    EXPECT_TRUE(std::is_sorted(delegate.progress.begin(), delegate.progress.end()));
    for (qint64 number : delegate.numbers)
        EXPECT_EQ(number, 0);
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
        {"part of an image", {206, "application/octet-stream", QByteArray("\x00\x01\x02\x03", 4)},
         Kind::badStatusCode},
        {"empty body", {200, "application/octet-stream", {}}, Kind::noData},
        {"larger than a transfer",
         {200, "application/octet-stream", QByteArray(MixerFirmwareUpdateDataModel::maximumImageSize + 1, 'x')},
         Kind::invalidSize},
    };
    for (const Case& c : cases) {
        delegate = RecordingDelegate{};
        server.route("/firmware/released_firmware/kestrow_mixer_v5_3.bin", c.response);
        downloadImage(Firmware{5, 3}, base());
        EXPECT_TRUE(delegate.images.empty()) << c.what;
        ASSERT_EQ(delegate.failures.size(), 1u) << c.what;
        EXPECT_EQ(delegate.failures[0].kind, c.kind) << c.what;
        EXPECT_FALSE(delegate.failures[0].description.isEmpty());
        EXPECT_TRUE(std::none_of(delegate.progress.begin(), delegate.progress.end(), [](float p) { return p >= 1; }))
            << c.what << ": the end is reported only for an image";
    }
}

TEST_F(FirmwareDownloadTest, ImageOfTheLargestSizeIsAccepted)
{
    QByteArray image(MixerFirmwareUpdateDataModel::maximumImageSize, 'x');
    image[0] = '\0';
    server.route("/firmware/released_firmware/kestrow_mixer_v5_3.bin", {200, "application/octet-stream", image});
    downloadImage(Firmware{5, 3}, base());
    ASSERT_EQ(delegate.images.size(), 1u);
    EXPECT_EQ(delegate.images[0].size(), image.size());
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
    std::atomic<bool> done{false};
    std::atomic<bool> onControllerThread{false};
    std::thread caller([&] {
        controller.downloadFirmwareVersion(std::nullopt, base(), [&](const auto&) {
            onControllerThread = QThread::currentThread() == controller.thread();
            done = true;
        });
    });
    caller.join();
    ASSERT_TRUE(test::waitFor([&] { return done.load(); }));
    EXPECT_TRUE(onControllerThread.load());
}

} // namespace
} // namespace kestrow
