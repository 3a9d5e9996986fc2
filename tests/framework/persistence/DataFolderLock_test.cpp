#include "persistence/DataFolderLock.h"

#include <QCoreApplication>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

namespace kestrow {
namespace {

// A data folder whose lock file a test writes by hand, as a crash, a power
// cut or another computer left it.
class LockLeftBehind : public ::testing::Test {
protected:
    QString lockPath() const { return folder.filePath(QLatin1StringView(DataFolderLock::lockFileName)); }
    void leaveLock(const QByteArray& contents)
    {
        QFile file(lockPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(contents), contents.size());
    }
    // The pid of a process that has ended.
    static qint64 endedProcess()
    {
        QProcess process;
        process.start(QStringLiteral("sleep"), {QStringLiteral("0")});
        const qint64 pid = process.waitForStarted() ? process.processId() : 0;
        process.waitForFinished();
        return pid > 0 ? pid : 999999;
    }
    // Whether the lock file now names this process.
    bool heldHere() const
    {
        QFile file(lockPath());
        return file.open(QIODevice::ReadOnly)
            && file.readLine().trimmed() == QByteArray::number(QCoreApplication::applicationPid());
    }

    QTemporaryDir folder;
};

TEST_F(LockLeftBehind, ALockWhoseHolderCannotBeReadOrHasEndedIsTakenOver)
{
    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    const struct {
        const char* what;
        QByteArray contents;
    } cases[] = {
        {"empty, as a power cut leaves it", QByteArray()},
        {"garbage", QByteArray("\x01\xfe not a lock at all\n", 20)},
        {"a process of this host that ended", QByteArray::number(endedProcess()) + "\nkestrow\n" + host + '\n'},
    };
    for (const auto& left : cases) {
        SCOPED_TRACE(left.what);
        leaveLock(left.contents);
        std::optional<DataFolderLock> lock;
        EXPECT_NO_THROW(lock.emplace(folder.path()));
        EXPECT_TRUE(lock && lock->isHeld());
        EXPECT_TRUE(heldHere());
        lock.reset();
        EXPECT_FALSE(QFile::exists(lockPath()));
    }
}

// A copy that is running keeps the folder though its lock file is unreadable
// for a moment (it has just made it and not written it yet).
TEST_F(LockLeftBehind, ARunningHolderKeepsTheFolderThoughItsLockFileCannotBeRead)
{
    QLockFile running(lockPath());
    ASSERT_TRUE(running.tryLock(0));
    ASSERT_TRUE(QFile(lockPath()).resize(0));
    EXPECT_THROW(DataFolderLock{folder.path()}, DataFolderInUse);
    EXPECT_TRUE(QFile::exists(lockPath()));
}

// Another computer's copy may still run there (a shared folder): the
// refusal says which file and computer, and what to do if none runs.
TEST_F(LockLeftBehind, ALockOfAnotherComputerIsRefusedNamingTheFileTheComputerAndWhatToDo)
{
    const QByteArray otherComputers("4242\nkestrow\nstage-left-laptop\n");
    leaveLock(otherComputers);
    try {
        DataFolderLock lock(folder.path());
        ADD_FAILURE() << "another computer's lock was taken over";
    } catch (const DataFolderInUse& refusal) {
        const QString message = refusal.message();
        EXPECT_TRUE(message.contains(QStringLiteral("\"stage-left-laptop\""))) << refusal.what();
        EXPECT_TRUE(message.contains(lockPath())) << refusal.what();
        EXPECT_TRUE(message.contains(QStringLiteral("delete ") + lockPath())) << refusal.what();
    }
    EXPECT_EQ(QFile(lockPath()).size(), otherComputers.size()) << "the other computer's lock is left as it was";
}

} // namespace
} // namespace kestrow
