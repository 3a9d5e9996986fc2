#include "persistence/SessionMO.h"

#include "StoreFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <future>

using namespace kestrow;
using kestrow::test::waitFor;

namespace {

constexpr const char* folderVariable = "KESTROW_CRASH_TEST_STORE";
constexpr int mixerCount = 8;

// Save number `n`: every mixer and every channel carries n, so a half-written
// save would show as a mix of numbers.
Session numberedSave(int n)
{
    Session session(QStringLiteral("crash-test-session"));
    for (InputChannel& channel : session.inputChannels)
        channel.name = QString::number(n);
    for (int m = 0; m < mixerCount; ++m) {
        Mixer mixer(QString::number(n));
        mixer.id = static_cast<std::uint16_t>(m + 1);
        mixer.group = n;
        session.mixers.push_back(std::move(mixer));
    }
    return session;
}

int lastReported(const QString& progressPath)
{
    QFile progress(progressPath);
    if (!progress.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> lines = progress.readAll().split('\n');
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (!line->isEmpty())
            return line->toInt();
    }
    return 0;
}

// Run only as the child of the test below: saves until it is killed, writing
// each completed save's number to a progress file.
TEST(StoreCrashChild, DISABLED_SavesUntilKilled)
{
    const QString folder = qEnvironmentVariable(folderVariable);
    ASSERT_FALSE(folder.isEmpty());
    CoreDataService store(folder);
    CoreDataWorker<Session> sessions(store);
    QFile progress(QDir(folder).filePath(QStringLiteral("progress")));
    ASSERT_TRUE(progress.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered));
    for (int n = 1;; ++n) {
        std::promise<bool> saved;
        sessions.insert({numberedSave(n)}, [&saved](std::optional<CoreDataWorkerError> error) {
            saved.set_value(!error);
        });
        ASSERT_TRUE(saved.get_future().get());
        progress.write(QByteArray::number(n) + '\n');
    }
}

class StoreCrash : public kestrow::test::StoreFixture {};

TEST_F(StoreCrash, KilledProcessLosesAtMostTheSaveInFlight)
{
    const QString folder = m_folder.filePath(QStringLiteral("child"));
    const QString progressPath = QDir(folder).filePath(QStringLiteral("progress"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(folderVariable), folder);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.setStandardOutputFile(QProcess::nullDevice());
        const int before = lastReported(progressPath);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=StoreCrashChild.DISABLED_SavesUntilKilled"),
                     QStringLiteral("--gtest_also_run_disabled_tests")});
        ASSERT_TRUE(child.waitForStarted());
        // Kill it a different number of saves in each round, mid-save as likely as not.
        ASSERT_TRUE(waitFor([&] { return lastReported(progressPath) >= before + 3 * round; },
                            std::chrono::seconds(60)));
        child.kill(); // SIGKILL
        ASSERT_TRUE(child.waitForFinished());
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

        const int completed = lastReported(progressPath);
        CoreDataService reopened(folder);
        ASSERT_TRUE(reopened.isStoreLoaded());
        EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*unreadable*")}).isEmpty()) << "it reopened cleanly";
        std::promise<std::optional<std::vector<Session>>> fetched;
        CoreDataWorker<Session>(reopened).get_in_background(
            {}, [&fetched](CoreDataWorkerResult<std::vector<Session>> result) {
                fetched.set_value(result.isSuccess() ? result.value() : std::nullopt);
            });
        const std::optional<std::vector<Session>> sessions = fetched.get_future().get();
        ASSERT_TRUE(sessions && sessions->size() == 1u);
        const Session& stored = sessions->front();

        // The last completed save, or the one in flight if it committed before
        // its completion was reported; never part of one.
        ASSERT_EQ(stored.mixers.size(), static_cast<std::size_t>(mixerCount));
        const int n = stored.mixers.front().name.toInt();
        EXPECT_TRUE(n == completed || n == completed + 1) << n << " vs " << completed;
        for (const Mixer& mixer : stored.mixers) {
            EXPECT_EQ(mixer.name.toInt(), n);
            EXPECT_EQ(mixer.group, n);
        }
        ASSERT_EQ(stored.inputChannels.size(), 128u);
        for (const InputChannel& channel : stored.inputChannels)
            EXPECT_EQ(channel.name, QString::number(n));
    }
}

} // namespace
