/*
 * Checks how the store behaves where it may read but not write: its data stays readable, writes
 * come back with named errors, a log left beside the file is still used, and a damaged file is
 * replaced if the folder allows it. Each ReadOnlyStore test prepares the folder in this process,
 * then starts this same test program again as a child with fewer rights; the child opens the store
 * and its exit code carries the verdict back. The children's tests are disabled by name, so a
 * plain run passes them over. The parent lets go of its own store before the child starts.
 */
#include "persistence/HubRecord.h"

#include "StoreFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <unistd.h>

using namespace kestrow;
using kestrow::test::Recorder;

namespace {

// Carries the folder's path from runChild to the child, which has no fixture and so no folder of
// its own.
constexpr const char* folderVariable = "KESTROW_READ_ONLY_TEST_STORE";

// Run only as children of the tests below, which may read the store's folder
// but not write it.
TEST(ReadOnlyStoreChild, DISABLED_ReadsAndReportsNamedWriteErrors)
{
    SqliteStore store(qEnvironmentVariable(folderVariable));
    ASSERT_TRUE(store.isStoreLoaded()) << "a read-only store is not moved aside";
    StoreWorker<Hub> hubs(store);

    Recorder<StoreResult<std::vector<Hub>>> fetched;
    hubs.get_in_background({}, fetched.callback());
    ASSERT_TRUE(fetched.waitForCalls().front().isSuccess());
    EXPECT_EQ(fetched.waitForCalls().front().value()->size(), 1u) << "it is still read";

    // Hub 9 is not in the store, where the parent saved hub 3. Its removal is still expected to
    // fail: the refusal belongs to the write itself, not to the row being found.
    Hub hub;
    hub.id = 9;
    Recorder<std::optional<StoreError>> stored;
    hubs.insert({hub}, stored.callback());
    Recorder<std::optional<StoreError>> removed;
    hubs.remove({hub}, removed.callback());
    Recorder<StoreResult<std::vector<Hub>>> cleared;
    hubs.deleteAll(cleared.callback());

    const std::optional<StoreError> saveError = stored.waitForCalls().front();
    ASSERT_TRUE(saveError.has_value());
    EXPECT_EQ(saveError->errorCase(), StoreError::Case::cannotSave);
    // The word is SQLite's own, so this also shows that the cause reaches the caller along with
    // the case.
    EXPECT_TRUE(saveError->message().contains(QStringLiteral("readonly"))) << saveError->message().toStdString();
    const std::optional<StoreError> deleteError = removed.waitForCalls().front();
    ASSERT_TRUE(deleteError.has_value());
    EXPECT_EQ(deleteError->errorCase(), StoreError::Case::cannotDelete);
    ASSERT_FALSE(cleared.waitForCalls().front().isSuccess());
    EXPECT_EQ(cleared.waitForCalls().front().error().errorCase(), StoreError::Case::cannotDeleteAll);
}

TEST(ReadOnlyStoreChild, DISABLED_ReadsThroughTheLogLeftBeside)
{
    SqliteStore store(qEnvironmentVariable(folderVariable));
    ASSERT_TRUE(store.isStoreLoaded());
    Recorder<StoreResult<std::vector<Hub>>> fetched;
    // The worker is a temporary, gone at the end of this statement, so the result has to arrive
    // through the callback alone.
    StoreWorker<Hub>(store).get_in_background({}, fetched.callback());
    ASSERT_TRUE(fetched.waitForCalls().front().isSuccess());
    EXPECT_EQ(fetched.waitForCalls().front().value()->size(), 2u) << "the hub saved last is in the log";
}

// Runs as a user that permissions bind, in a folder it may write.
TEST(ReadOnlyStoreChild, DISABLED_MovesADamagedReadOnlyFileAsideAndStartsAFreshStore)
{
    SqliteStore store(qEnvironmentVariable(folderVariable));
    ASSERT_TRUE(store.isStoreLoaded());
    Hub hub;
    hub.id = 5;
    Recorder<std::optional<StoreError>> stored;
    StoreWorker<Hub>(store).insert({hub}, stored.callback());
    const std::optional<StoreError> error = stored.waitForCalls().front();
    // The message is streamed only when the check fails, so the empty optional is not read on
    // success.
    EXPECT_FALSE(error.has_value()) << error->message().toStdString();
}

// Rights have to be taken away from a whole process, which is why these tests do their checks in a
// child instead of opening the store here.
class ReadOnlyStore : public kestrow::test::StoreFixture {
protected:
    enum class Refusal {
        folder, // the child may not write the folder
        file,   // the child may write the folder but not the store file
    };

    // Runs the child test `name` on the store's folder, refused as `refusal`
    // says; true when it passed.
    bool runChild(const char* name, Refusal refusal)
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(folderVariable), folder_.path());
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        // The filter picks the one disabled test and the last argument lets it run. With either
        // missing the child would run other tests or none, and could still exit with 0.
        const QStringList childArguments{QCoreApplication::applicationFilePath(),
                                         QStringLiteral("--gtest_filter=ReadOnlyStoreChild.DISABLED_")
                                             + QLatin1StringView(name),
                                         QStringLiteral("--gtest_also_run_disabled_tests")};
        // As modes these add up to 0444 for the file, 0555 for a folder that can be entered but
        // not changed and 0777 for one open to all users. Without the execute bits the files
        // inside could not be reached.
        const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
        const QFile::Permissions executable = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        QFile::setPermissions(storePath(), readOnly);
        // The shell gets the folder as $0 and the child's command line as $@. It binds the folder
        // onto itself read-only, then becomes the child through exec, so the exit code read below
        // is the child's. Private propagation keeps the mount out of the parent's view.
        if (refusal == Refusal::folder && geteuid() == 0) {
            // Permissions do not bind root, a read-only mount does: the child sees the
            // folder through one in a mount namespace of its own.
            child.start(QStringLiteral("unshare"),
                        QStringList{QStringLiteral("--mount"), QStringLiteral("--propagation"),
                                    QStringLiteral("private"), QStringLiteral("sh"), QStringLiteral("-c"),
                                    QStringLiteral("mount --bind -o ro \"$0\" \"$0\" && exec \"$@\""),
                                    folder_.path()}
                            + childArguments);
        } else if (refusal == Refusal::folder) {
            QFile::setPermissions(folder_.path(), readOnly | executable);
            child.start(childArguments.first(), childArguments.mid(1));
        } else {
            // Renaming a file needs write permission on its folder, not on the file, so a child
            // refused this way can still move the store aside. The rights for others matter when
            // the child runs under another user id than the folder's owner.
            QFile::setPermissions(folder_.path(), readOnly | executable | QFile::WriteOwner | QFile::WriteGroup
                                                       | QFile::WriteOther);
            if (geteuid() == 0) {
                // Root writes any file: the child runs as nobody, keeping only the right
                // to read, so that it still loads a build kept in root's own home.
                child.start(QStringLiteral("setpriv"),
                            QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                        QStringLiteral("--clear-groups"),
                                        QStringLiteral("--inh-caps=+dac_read_search"),
                                        QStringLiteral("--ambient-caps=+dac_read_search")}
                                + childArguments);
            } else {
                child.start(childArguments.first(), childArguments.mid(1));
            }
        }
        // A child that hangs is given up after 60 seconds and killed as `child` is destroyed. Its
        // exit status can still read as normal by then, hence the separate look at `finished`.
        const bool finished = child.waitForFinished(60'000);
        // Gives the owner full rights back, so that this process can work in the folder again and
        // remove it.
        QFile::setPermissions(folder_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_TRUE(finished);
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        return finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    }
};

TEST_F(ReadOnlyStore, IsReadAndRefusesWritesWithNamedErrors)
{
    Hub hub;
    hub.id = 3;
    save<Hub>({hub});
    // Closing first and then deleting the log files leaves the database file alone in the folder,
    // so the listing after the child's run would show a file it had made.
    store_.reset();
    for (const char* suffix : {"-wal", "-shm"})
        QFile::remove(storePath() + QLatin1StringView(suffix));

    EXPECT_TRUE(runChild("ReadsAndReportsNamedWriteErrors", Refusal::folder)) << "the child's failures are above";
    EXPECT_EQ(QDir(folder_.path()).entryList(QDir::Files), QStringList{QStringLiteral("KestrowModel.sqlite")})
        << "the child wrote nothing";
}

TEST_F(ReadOnlyStore, InAReadOnlyFolderIsReadThroughItsLog)
{
    Hub first;
    first.id = 3;
    save<Hub>({first});
    // The first hub is to be in the file itself before the second is saved, so that a child
    // ignoring the log would count 1 hub instead of 2.
    restart();
    Hub second;
    second.id = 4;
    save<Hub>({second});
    // The folder as a program that stopped without closing the store leaves it:
    // the last save only in the log.
    QTemporaryDir copy;
    for (const char* suffix : {"", "-wal", "-shm"})
        ASSERT_TRUE(QFile::copy(storePath() + QLatin1StringView(suffix),
                                copy.filePath(QStringLiteral("KestrowModel.sqlite")) + QLatin1StringView(suffix)));
    // The copy was taken with the store open, since closing the last connection moves the log into
    // the file and deletes it. The empty suffix stands for the database file itself.
    store_.reset();
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(storePath() + QLatin1StringView(suffix));
    for (const char* suffix : {"", "-wal", "-shm"})
        ASSERT_TRUE(QFile::copy(copy.filePath(QStringLiteral("KestrowModel.sqlite")) + QLatin1StringView(suffix),
                                storePath() + QLatin1StringView(suffix)));

    EXPECT_TRUE(runChild("ReadsThroughTheLogLeftBeside", Refusal::folder)) << "the child's failures are above";
}

TEST_F(ReadOnlyStore, DamagedReadOnlyFileInAWritableFolderIsMovedAsideAndReplaced)
{
    store_.reset();
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(storePath() + QLatin1StringView(suffix));
    {
        QFile damaged(storePath());
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        // SQLite files begin with a fixed header text, so 8192 bytes of x cannot be taken for a
        // database.
        damaged.write(QByteArray(8192, 'x'));
    }

    EXPECT_TRUE(runChild("MovesADamagedReadOnlyFileAsideAndStartsAFreshStore", Refusal::file))
        << "the child's failures are above";
    const QStringList movedAside =
        QDir(folder_.path()).entryList({QStringLiteral("KestrowModel-unreadable-*.sqlite")}, QDir::Files);
    ASSERT_EQ(movedAside.size(), 1);
    QFile::setPermissions(storePath(), QFile::ReadOwner | QFile::WriteOwner);
    store_ = std::make_unique<SqliteStore>(folder_.path());
    EXPECT_EQ(load<Hub>().size(), 1u) << "the fresh store holds what the child saved";
}

} // namespace
