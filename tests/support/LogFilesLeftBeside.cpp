/*
 * Gets SQLite to leave its log and index beside a store by running the current test executable a
 * second time, with a filter that picks one disabled test. The store's path, the way to end and
 * the statements travel in environment variables, which that test reads back. The caller's process
 * waits, then checks both how the other one ended and which files it left. No journal mode is set
 * here, so the store must already use a write-ahead log.
 */
#include "support/LogFilesLeftBeside.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <csignal>

namespace kestrow::test {

namespace {

constexpr const char* storeVariable = "KESTROW_LEFT_BESIDE_STORE";
constexpr const char* killedVariable = "KESTROW_LEFT_BESIDE_KILLED";
constexpr const char* statementsVariable = "KESTROW_LEFT_BESIDE_STATEMENTS";
// Between two statements, in the variable above.
constexpr QChar statementSeparator(0x1f);

} // namespace

// Run only as the other program's own process.
TEST(LogFilesLeftBesideProgram, DISABLED_UsesTheStoreAndEnds)
{
    const QString path = qEnvironmentVariable(storeVariable);
    // Started without the variables, the test fails here, before it opens a store.
    ASSERT_FALSE(path.isEmpty());
    const bool killed = qEnvironmentVariable(killedVariable) == QLatin1String("1");
    QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other program"));
    other.setDatabaseName(path);
    // Has to come before open(), which is when connection options take effect.
    if (!killed)
        other.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    ASSERT_TRUE(other.open()) << other.lastError().text().toStdString();
    QSqlQuery query(other);
    // SQLite puts off its work on the file until the first query, so opening alone would not bring
    // the log and index into being.
    ASSERT_TRUE(query.exec(QStringLiteral("SELECT count(*) FROM sqlite_schema")) && query.next())
        << query.lastError().text().toStdString();
    query.finish();
    if (!killed)
        return;
    // With no statements the loop does nothing and the log gets no content from here, so a killed
    // writer needs at least one that writes.
    for (const QString& statement :
         qEnvironmentVariable(statementsVariable).split(statementSeparator, Qt::SkipEmptyParts))
        ASSERT_TRUE(query.exec(statement)) << statement.toStdString() << ": " << query.lastError().text().toStdString();
    // Ends with the store open: nothing closes it, nothing checkpoints the log.
    std::raise(SIGKILL);
}

bool leaveLogFiles(const QString& folder, LeftBeside left, const QStringList& statements)
{
    const QString path = QDir(folder).filePath(QStringLiteral("KestrowModel.sqlite"));
    const bool killed = left == LeftBeside::killedWritersLog;
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(storeVariable), path);
    environment.insert(QString::fromLatin1(killedVariable), killed ? QStringLiteral("1") : QStringLiteral("0"));
    environment.insert(QString::fromLatin1(statementsVariable), statements.join(statementSeparator));
    program.setProcessEnvironment(environment);
    // Its own test runner prints too: its words count only when it failed.
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=LogFilesLeftBesideProgram.*"),
                   QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_brief=1")});
    const bool finished = program.waitForFinished(60'000);
    EXPECT_TRUE(finished) << "the other program did not end";
    if (!finished) {
        program.kill();
        program.waitForFinished(5000);
        return false;
    }
    // A child that fails an assertion returns before it raises SIGKILL and so exits normally,
    // which counts as a failure for the writer; the reader must exit normally with code 0.
    const bool endedSo = killed ? program.exitStatus() == QProcess::CrashExit
                                : program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0;
    EXPECT_TRUE(endedSo) << (killed ? "the writer was not killed: " : "the reader failed: ")
                         << program.readAllStandardOutput().toStdString();
    const QFileInfo log(path + QStringLiteral("-wal"));
    // The size test serves both cases: a log of 0 bytes is right for the reader, a log of more
    // than 0 for the killed writer.
    const bool leftSo = log.exists() && QFileInfo::exists(path + QStringLiteral("-shm")) && (log.size() > 0) == killed;
    EXPECT_TRUE(leftSo) << "left a log of " << (log.exists() ? log.size() : -1) << " bytes, its index "
                        << (QFileInfo::exists(path + QStringLiteral("-shm")) ? "too" : "not");
    return endedSo && leftSo;
}

} // namespace kestrow::test
