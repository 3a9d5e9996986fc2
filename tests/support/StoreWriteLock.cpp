/*
 * Holds a SQLite store locked from a second process. The constructor starts this same test program
 * again, filtered down to the disabled holder test, and hands it the store's path and the kind of
 * lock through the environment. The child prints its answer, then blocks on its standard input
 * with the transaction open. The destructor closes that input, on which the child commits and
 * exits.
 */
#include "support/StoreWriteLock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace kestrow::test {

namespace {

constexpr const char* storeVariable = "KESTROW_HELD_STORE";
constexpr const char* reachVariable = "KESTROW_HELD_STORE_REACH";

} // namespace

// Run only as the holder's own process: takes the lock, says "held" or
// "refused", and lets go once its standard input ends.
TEST(StoreWriteLockHolder, DISABLED_HoldsTheStoreUntilItsInputEnds)
{
    const QString path = qEnvironmentVariable(storeVariable);
    ASSERT_FALSE(path.isEmpty());
    const bool exclusively = qEnvironmentVariable(reachVariable) == QLatin1String("exclusively");
    bool held = false;
    {
        // The connection lives in this block because removeDatabase() below needs it gone first.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other program"));
        other.setDatabaseName(path);
        // A save of the program's that runs just now is waited out.
        other.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
        held = other.open();
        // Set before the transaction: on a store in WAL mode, BEGIN EXCLUSIVE alone would still
        // let readers in.
        if (held && exclusively)
            held = QSqlQuery(other).exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"));
        // Both forms lock at once, where a plain BEGIN would lock nothing until its first
        // statement.
        if (held)
            held = QSqlQuery(other).exec(exclusively ? QStringLiteral("BEGIN EXCLUSIVE")
                                                     : QStringLiteral("BEGIN IMMEDIATE"));
        std::printf("%s\n", held ? "held" : "refused");
        // Output to a pipe is buffered, so without the flush the parent would wait for an answer
        // still held here.
        std::fflush(stdout);
        std::string line;
        while (std::getline(std::cin, line)) {
        }
        if (held)
            QSqlQuery(other).exec(QStringLiteral("COMMIT"));
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other program"));
}

StoreWriteLock::StoreWriteLock(const QTemporaryDir& folder, Reach reach)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(storeVariable), folder.filePath(QStringLiteral("KestrowModel.sqlite")));
    environment.insert(QString::fromLatin1(reachVariable),
                       reach == Reach::exclusively ? QStringLiteral("exclusively") : QStringLiteral("writes"));
    holder_.setProcessEnvironment(environment);
    holder_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    holder_.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=StoreWriteLockHolder.*"), QStringLiteral("--gtest_also_run_disabled_tests"),
                   QStringLiteral("--gtest_brief=1")});
    // Its own test runner prints too; only its answer counts.
    const QDeadlineTimer deadline(std::chrono::seconds(60));
    while (!deadline.hasExpired() && holder_.state() != QProcess::NotRunning) {
        // A wait that fails goes back to the loop's condition, which tells a passed deadline or an
        // ended child.
        if (!holder_.canReadLine() && !holder_.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            continue;
        while (holder_.canReadLine()) {
            const QByteArray line = holder_.readLine().trimmed();
            if (line == "held" || line == "refused") {
                held_ = line == "held";
                // A refusal is a valid outcome only for the exclusive lock, where the caller asks
                // held(); for the write lock it fails the test.
                EXPECT_TRUE(held_ || reach == Reach::exclusively) << "another program could not take the write lock";
                return;
            }
        }
    }
    ADD_FAILURE() << "the other program never said whether it holds the store";
}

StoreWriteLock::~StoreWriteLock()
{
    holder_.closeWriteChannel();
    // Killing is the last resort, and frees the store too, since the system drops a dead process's
    // file locks.
    if (!holder_.waitForFinished(30000)) {
        ADD_FAILURE() << "the other program did not let go of the store";
        holder_.kill();
        holder_.waitForFinished(5000);
    }
}

} // namespace kestrow::test
