#include "persistence/HubMO.h"

#include "StoreFixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <sys/prctl.h>
#include <unistd.h>

using namespace kestrow;
using kestrow::test::Recorder;

namespace {

constexpr const char* folderVariable = "KESTROW_READ_ONLY_TEST_STORE";
constexpr uid_t nobody = 65534;

// Run only as the child of the test below, by a user that may read the store
// file but not write it.
TEST(ReadOnlyStoreChild, DISABLED_ReadsAndReportsNamedWriteErrors)
{
    CoreDataService store(qEnvironmentVariable(folderVariable));
    ASSERT_TRUE(store.isStoreLoaded()) << "a read-only store is not moved aside";
    CoreDataWorker<Hub> hubs(store);

    Recorder<CoreDataWorkerResult<std::vector<Hub>>> fetched;
    hubs.get_in_background({}, fetched.callback());
    ASSERT_TRUE(fetched.waitForCalls().front().isSuccess());
    EXPECT_EQ(fetched.waitForCalls().front().value()->size(), 1u) << "it is still read";

    Hub hub;
    hub.id = 9;
    Recorder<std::optional<CoreDataWorkerError>> stored;
    hubs.insert({hub}, stored.callback());
    Recorder<std::optional<CoreDataWorkerError>> removed;
    hubs.remove({hub}, removed.callback());
    Recorder<CoreDataWorkerResult<std::vector<Hub>>> cleared;
    hubs.deleteAll(cleared.callback());

    const std::optional<CoreDataWorkerError> saveError = stored.waitForCalls().front();
    ASSERT_TRUE(saveError.has_value());
    EXPECT_EQ(saveError->errorCase(), CoreDataWorkerError::Case::cannotSave);
    EXPECT_TRUE(saveError->message().contains(QStringLiteral("readonly"))) << saveError->message().toStdString();
    const std::optional<CoreDataWorkerError> deleteError = removed.waitForCalls().front();
    ASSERT_TRUE(deleteError.has_value());
    EXPECT_EQ(deleteError->errorCase(), CoreDataWorkerError::Case::cannotDelete);
    ASSERT_FALSE(cleared.waitForCalls().front().isSuccess());
    EXPECT_EQ(cleared.waitForCalls().front().error().errorCase(), CoreDataWorkerError::Case::cannotDeleteAll);
}

class ReadOnlyStore : public kestrow::test::StoreFixture {};

TEST_F(ReadOnlyStore, IsReadAndRefusesWritesWithNamedErrors)
{
    Hub hub;
    hub.id = 3;
    save<Hub>({hub});
    m_store.reset();

    // The folder stays writable (SQLite keeps its lock files there); the file does not.
    QFile::setPermissions(m_folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                               | QFile::WriteOther | QFile::ExeOther);
    QFile::setPermissions(storePath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    for (const char* suffix : {"-wal", "-shm"})
        QFile::remove(storePath() + QLatin1StringView(suffix));

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(folderVariable), m_folder.path());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // Permissions do not bind root: the child gives its rights up first.
    if (geteuid() == 0) {
        child.setChildProcessModifier([] {
            if (setgid(nobody) != 0 || setuid(nobody) != 0)
                _exit(3);
            prctl(PR_SET_DUMPABLE, 1); // the leak checker needs to trace the process
        });
    }
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ReadOnlyStoreChild.*"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForFinished(60'000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << "the child's failures are above";
}

} // namespace
