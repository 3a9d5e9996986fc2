#include "persistence/HubMO.h"

#include "StoreFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <unistd.h>

using namespace kestrow;
using kestrow::test::Recorder;

namespace {

constexpr const char* folderVariable = "KESTROW_READ_ONLY_TEST_STORE";

// Run only as the child of the test below, which may read the store's folder
// but not write it.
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
    for (const char* suffix : {"-wal", "-shm"})
        QFile::remove(storePath() + QLatin1StringView(suffix));

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(folderVariable), m_folder.path());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    const QStringList childArguments{QCoreApplication::applicationFilePath(),
                                     QStringLiteral("--gtest_filter=ReadOnlyStoreChild.*"),
                                     QStringLiteral("--gtest_also_run_disabled_tests")};
    const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    QFile::setPermissions(storePath(), readOnly);
    if (geteuid() == 0) {
        // Permissions do not bind root, a read-only mount does: the child sees the
        // folder through one in a mount namespace of its own.
        child.start(QStringLiteral("unshare"),
                    QStringList{QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                                QStringLiteral("sh"), QStringLiteral("-c"),
                                QStringLiteral("mount --bind -o ro \"$0\" \"$0\" && exec \"$@\""), m_folder.path()}
                        + childArguments);
    } else {
        QFile::setPermissions(m_folder.path(), readOnly | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
        child.start(childArguments.first(), childArguments.mid(1));
    }
    const bool finished = child.waitForFinished(60'000);
    QFile::setPermissions(m_folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(finished);
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << "the child's failures are above";
    EXPECT_EQ(QDir(m_folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("KestrowModel.sqlite")})
        << "the child wrote nothing";
}

} // namespace
