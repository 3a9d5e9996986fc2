#include "persistence/DataFolderLock.h"
#include "support/EndedProcess.h"
#include "support/ScratchDisk.h"

#include <QCoreApplication>
#include <QFile>
#include <QLockFile>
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
    // The lock as a running holder (this process, through `running`) keeps
    // it, or else with `contents`.
    void leaveHolder(bool heldByThisProcess, const QByteArray& contents, std::optional<QLockFile>& running)
    {
        if (heldByThisProcess) {
            running.emplace(lockPath());
            ASSERT_TRUE(running->tryLock(0));
        } else {
            leaveLock(contents);
        }
    }
    QByteArray lockContents() const
    {
        QFile file(lockPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString guardPath() const { return lockPath() + QStringLiteral(".rmlock"); }
    // The guard as a take-over ended between making it and writing it leaves it.
    void leaveEmptyGuard()
    {
        QFile guard(guardPath());
        ASSERT_TRUE(guard.open(QIODevice::NewOnly));
    }
    static QByteArray endedHoldersLock()
    {
        return QByteArray::number(test::endedProcessId()) + "\nkestrow\n" + QSysInfo::machineHostName().toUtf8() + '\n';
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
    const struct {
        const char* what;
        QByteArray contents;
    } cases[] = {
        {"empty, as a power cut leaves it", QByteArray()},
        {"garbage", QByteArray("\x01\xfe not a lock at all\n", 20)},
        {"a process of this host that ended", endedHoldersLock()},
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

// A take-over killed after making its guard and before writing it leaves an
// empty guard, which no running process holds: it keeps no copy out.
TEST_F(LockLeftBehind, TheEmptyGuardOfATakeOverEndedMidwayKeepsNoCopyOut)
{
    const struct {
        const char* what;
        QByteArray contents;
    } cases[] = {
        {"a lock of a process of this host that ended", endedHoldersLock()},
        {"an empty lock", QByteArray()},
    };
    for (const auto& left : cases) {
        SCOPED_TRACE(left.what);
        leaveLock(left.contents);
        leaveEmptyGuard();
        std::optional<DataFolderLock> lock;
        EXPECT_NO_THROW(lock.emplace(folder.path()));
        EXPECT_TRUE(lock && lock->isHeld());
        EXPECT_TRUE(heldHere());
        EXPECT_FALSE(QFile::exists(guardPath()));
        lock.reset();
        QFile::remove(guardPath());
    }
}

// A copy taking the folder over at this moment holds the guard: it keeps the
// folder, and the refusal names no process, since the lock still names the ended one.
TEST_F(LockLeftBehind, ARunningTakeOverKeepsTheFolderAndTheRefusalNamesNoEndedProcess)
{
    const QByteArray ended = endedHoldersLock();
    leaveLock(ended);
    QLockFile takingOver(guardPath());
    ASSERT_TRUE(takingOver.tryLock(0));
    try {
        DataFolderLock lock(folder.path());
        ADD_FAILURE() << "the folder was taken during another copy's take-over";
    } catch (const DataFolderInUse& refusal) {
        EXPECT_TRUE(refusal.message().startsWith(QStringLiteral("Another copy of Kestrow is already using the "
                                                                "data folder ")))
            << refusal.what();
    }
    EXPECT_EQ(QFile(lockPath()).size(), ended.size());
}

// Nothing can be written in a read-only folder, by this copy or any other:
// a lock whose holder is gone keeps it from no one, though it cannot be
// removed there; a running holder, or another computer's, still keeps it.
TEST_F(LockLeftBehind, InAReadOnlyFolderOnlyARunningOrAnotherComputersHolderKeepsTheFolder)
{
    const QString ourPid = QString::number(QCoreApplication::applicationPid());
    const struct {
        const char* what;
        QByteArray contents;    // ignored where a lock of this process holds the folder
        bool heldByThisProcess;
        QString refusalStart;   // empty: the folder is let through, read-only
    } cases[] = {
        {"an empty lock", QByteArray(), false, {}},
        {"a lock of a process of this host that ended", endedHoldersLock(), false, {}},
        {"a running holder", QByteArray(), true,
         QStringLiteral("Another copy of Kestrow (process %1 on ").arg(ourPid)},
        {"another computer's lock", QByteArray("4242\nkestrow\nstage-left-laptop\n"), false,
         QStringLiteral("The data folder %1 is held by a copy of Kestrow on the computer \"stage-left-laptop\"")
             .arg(folder.path())},
    };
    for (const auto& left : cases) {
        SCOPED_TRACE(left.what);
        std::optional<QLockFile> running;
        ASSERT_NO_FATAL_FAILURE(leaveHolder(left.heldByThisProcess, left.contents, running));
        const QByteArray contents = lockContents();
        {
            test::ScratchDisk disk = test::ScratchDisk::readOnly(folder.path());
            if (!disk.made())
                GTEST_SKIP() << "no disk can be mounted here";
            try {
                DataFolderLock lock(folder.path());
                EXPECT_TRUE(left.refusalStart.isEmpty()) << "the folder was let through";
                EXPECT_FALSE(lock.isHeld());
                EXPECT_TRUE(lock.take().isEmpty());
            } catch (const DataFolderInUse& refusal) {
                EXPECT_FALSE(left.refusalStart.isEmpty()) << refusal.what();
                EXPECT_TRUE(refusal.message().startsWith(left.refusalStart)) << refusal.what();
            }
        }
        EXPECT_EQ(lockContents(), contents) << "the lock is left as it was";
    }
}

// A lock whose holder has ended but which this copy cannot remove (another
// account's, or, here, one on a read-only mount of its own) keeps the folder,
// and the refusal says so and what to do, not that another copy runs.
TEST_F(LockLeftBehind, AnEndedHoldersLockThatCannotBeRemovedIsRefusedSayingSoAndWhatToDo)
{
    for (const QByteArray& contents : {endedHoldersLock(), QByteArray()}) {
        SCOPED_TRACE(contents.isEmpty() ? "an empty lock" : "a lock of a process of this host that ended");
        leaveLock(contents);
        test::ScratchDisk disk = test::ScratchDisk::readOnly(lockPath());
        if (!disk.made())
            GTEST_SKIP() << "no disk can be mounted here";
        try {
            DataFolderLock lock(folder.path());
            ADD_FAILURE() << "a lock that cannot be removed was taken over";
        } catch (const DataFolderInUse& refusal) {
            const QString message = refusal.message();
            EXPECT_TRUE(message.startsWith(QStringLiteral("No other copy of Kestrow is using the data folder ")))
                << refusal.what();
            EXPECT_TRUE(message.contains(QStringLiteral("Delete %1 and start Kestrow again.").arg(lockPath())))
                << refusal.what();
        }
    }
}

// A lock on a disk too full to take it over (a take-over writes its guard
// first): one whose holder has ended, empty as a power cut leaves it or
// naming an ended process, is no refusal; the copy says the disk is full,
// touches nothing, and takes the folder over once the disk has room. A
// running holder is still refused as running.
TEST_F(LockLeftBehind, AnEndedHoldersLockOnAFullDiskIsToldAsTheFullDiskAndTakenOverOnceThereIsRoom)
{
    const struct {
        const char* what;
        QByteArray contents;   // ignored where a lock of this process holds the folder
        bool heldByThisProcess;
    } cases[] = {
        {"an empty lock", QByteArray(), false},
        {"a lock of a process of this host that ended", endedHoldersLock(), false},
        {"a running holder", QByteArray(), true},
    };
    for (const auto& left : cases) {
        SCOPED_TRACE(left.what);
        test::ScratchDisk disk = test::ScratchDisk::small(folder.path());
        if (!disk.made())
            GTEST_SKIP() << "no disk can be mounted here";
        std::optional<QLockFile> running;
        ASSERT_NO_FATAL_FAILURE(leaveHolder(left.heldByThisProcess, left.contents, running));
        const QByteArray contents = lockContents();
        disk.fill();
        std::optional<DataFolderLock> lock;
        try {
            lock.emplace(folder.path());
            EXPECT_FALSE(left.heldByThisProcess) << "a running holder's folder was let through";
        } catch (const DataFolderInUse& refusal) {
            EXPECT_TRUE(left.heldByThisProcess) << refusal.what();
            EXPECT_TRUE(refusal.message().startsWith(QStringLiteral("Another copy of Kestrow"))) << refusal.what();
            continue;
        }
        EXPECT_FALSE(lock->isHeld());
        const QString refusal = lock->take();
        EXPECT_TRUE(refusal.contains(QStringLiteral("The disk that holds the data folder %1 is full")
                                         .arg(folder.path())))
            << refusal.toStdString();
        EXPECT_TRUE(refusal.contains(lockPath())) << refusal.toStdString();
        EXPECT_EQ(lockContents(), contents) << "the lock is left as it was";

        disk.makeRoom();
        EXPECT_TRUE(lock->take().isEmpty());
        EXPECT_TRUE(lock->isHeld());
        EXPECT_TRUE(heldHere());
    }
}

} // namespace
} // namespace kestrow
