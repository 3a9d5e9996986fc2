#pragma once

#include "support/TestHost.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <optional>
#include <set>

namespace kestrow::test {

// A DNS-SD service type of its own for each test, so that the copies of one
// test never meet those of another, or of another run, on the same daemon;
// `tag` keeps apart the test files that share a run's process id.
inline QString ownServiceType(const char* tag)
{
    static int run = 0;
    return QStringLiteral("_%1%2x%3._tcp.")
        .arg(QLatin1StringView(tag))
        .arg(QCoreApplication::applicationPid() % 10000)
        .arg(++run);
}

// What a copy reports of itself: its role, the port it serves on and the
// names of its clients, the session's named channels, submixes and mixers,
// and which mixers it marks disconnected.
struct Dump {
    QString role;
    quint16 port = 0;
    std::multiset<QString> clients;
    std::map<int, QString> channels;
    std::map<int, QString> submixes;
    std::map<int, QString> mixers;
    std::set<int> silentMixers;
};

// One copy of the headless program, spoken to over its standard input and
// output.
class Copy {
public:
    // Whether a copy going away prints the end of its log (a test sets it to
    // "this test has failed").
    static inline std::function<bool()> printLogOnExit = [] { return false; };
    // How much of the log's end it prints.
    static inline qsizetype printedLogTail = 6000;

    // On `host` when one is given, else in the test's own network; `program`
    // when given (another build of the headless program), else this build's;
    // on `dataFolder` when given (one that other copies use too), else on a
    // folder of its own. Its log stays in a folder of its own either way.
    explicit Copy(const QStringList& arguments, const TestHost* host = nullptr, const QString& program = {},
                  const QString& dataFolder = {})
        : arguments_(arguments), host_(host), program_(program),
          dataFolder_(dataFolder.isEmpty() ? folder_.path() : dataFolder)
    {
        setArguments({});
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.setStandardErrorFile(folder_.filePath(QStringLiteral("log")));
        process_.start();
    }
    ~Copy()
    {
        const bool printed = printLogOnExit();
        // What its host's DNS-SD said as the test ended, and whether the copy
        // could still quit: a thread held in a call to the daemon holds it.
        const QString dnsSd = printed && host_ ? host_->dnsSdState() : QString();
        bool killed = false;
        if (process_.state() != QProcess::NotRunning) {
            process_.closeWriteChannel();
            if (!process_.waitForFinished(10000)) {
                process_.kill();
                killed = true;
            }
            process_.waitForFinished(5000);
        }
        if (printed) {
            QFile log(folder_.filePath(QStringLiteral("log")));
            if (log.open(QIODevice::ReadOnly))
                std::fprintf(stderr, "---- log of a copy:\n%s\n", log.readAll().right(printedLogTail).constData());
            if (!dnsSd.isEmpty())
                std::fprintf(stderr, "---- its host: %s\n", qPrintable(dnsSd));
            if (killed)
                std::fprintf(stderr, "---- it did not quit within 10 s and was killed\n");
        }
    }

    bool started() { return process_.waitForStarted(10000); }
    // The copy's own folder: its log, and its data unless it was given another.
    const QTemporaryDir& folder() const { return folder_; }
    // Quits as a user would.
    bool quit()
    {
        process_.closeWriteChannel();
        return process_.waitForFinished(10000);
    }
    // Quits, and starts again on the same folder, its log going on.
    bool restart() { return quit() && startAgain(); }
    // kill -9, as a crash or a power cut ends it.
    void kill()
    {
        process_.kill();
        process_.waitForFinished(5000);
    }
    // Starts again on the same folder once it has ended, its log going on.
    // Started again with `more` arguments than it was made with.
    bool startAgainWith(const QStringList& more)
    {
        setArguments(more);
        return startAgain();
    }

    // From its next start on runs `program` (another build), or this build's
    // when empty, with the arguments it was made with.
    void becomes(const QString& program)
    {
        program_ = program;
        setArguments({});
    }

    bool startAgain()
    {
        process_.setStandardErrorFile(folder_.filePath(QStringLiteral("log")), QIODevice::Append);
        process_.start();
        return started();
    }
    // A file of its data folder.
    QString filePath(const QString& name) const { return QDir(dataFolder_).filePath(name); }
    // Freezes the copy, as a hung program would be, and lets it go on.
    void pause(bool paused) { ::kill(static_cast<pid_t>(process_.processId()), paused ? SIGSTOP : SIGCONT); }

    // The reply lines of one command, up to "end"; the lines a copy's model
    // prints on its own are skipped.
    QStringList command(const QString& line) { return exchange(line).value_or(QStringList()); }

    // Sends an edit; false where the copy refused it ("error no mixer 257"
    // while it has not heard that mixer yet) or did not answer, so a test
    // never goes on as if a refused edit were made.
    [[nodiscard]] bool edit(const QString& line)
    {
        const std::optional<QStringList> reply = exchange(line);
        if (reply && reply->filter(QStringLiteral("error ")).isEmpty())
            return true;
        std::fprintf(stderr, "%s was refused: %s\n", line.toUtf8().constData(),
                     reply ? reply->join(QLatin1Char(' ')).toUtf8().constData() : "no answer");
        return false;
    }

    Dump dump()
    {
        Dump dump;
        for (const QString& line : command(QStringLiteral("dump"))) {
            const QString kind = line.section(QLatin1Char(' '), 0, 0);
            const QString second = line.section(QLatin1Char(' '), 1, 1);
            const QString rest = line.section(QLatin1Char(' '), 2);
            if (kind == QStringLiteral("role"))
                dump.role = second;
            else if (kind == QStringLiteral("port"))
                dump.port = static_cast<quint16>(second.toUInt());
            else if (kind == QStringLiteral("client"))
                dump.clients.insert(line.section(QLatin1Char(' '), 1));
            else if (kind == QStringLiteral("channel"))
                dump.channels[second.toInt()] = rest;
            else if (kind == QStringLiteral("submix"))
                dump.submixes[second.toInt()] = rest;
            else if (kind == QStringLiteral("mixer"))
                dump.mixers[second.toInt()] = rest;
            else if (kind == QStringLiteral("silent"))
                dump.silentMixers.insert(second.toInt());
        }
        return dump;
    }

    QString role() { return dump().role; }
    // Whether the copy has logged `text`.
    bool logged(const QString& text) const
    {
        QFile log(folder_.filePath(QStringLiteral("log")));
        return log.open(QIODevice::ReadOnly) && QString::fromUtf8(log.readAll()).contains(text);
    }
    bool isServer() { return role() == QStringLiteral("server"); }
    // How many lines of the log hold `text`; every line when it is empty.
    qsizetype loggedLines(const QString& text = {}) const
    {
        QFile log(folder_.filePath(QStringLiteral("log")));
        if (!log.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray wanted = text.toUtf8();
        qsizetype lines = 0;
        while (!log.atEnd()) {
            if (log.readLine().contains(wanted))
                ++lines;
        }
        return lines;
    }

private:
    // The reply up to "end", or none where the copy gave no "end" in time.
    std::optional<QStringList> exchange(const QString& line)
    {
        process_.write((line + QLatin1Char('\n')).toUtf8());
        QStringList reply;
        QDeadlineTimer deadline(std::chrono::seconds(10));
        while (!deadline.hasExpired()) {
            while (process_.canReadLine()) {
                const QString text = QString::fromUtf8(process_.readLine()).trimmed();
                if (text == QStringLiteral("end"))
                    return reply;
                for (const char* prefix : {"role ", "port ", "client ", "channel ", "submix ", "mixer ", "hash ", "error ", "silent "}) {
                    if (text.startsWith(QLatin1String(prefix)))
                        reply << text;
                }
            }
            process_.waitForReadyRead(50);
        }
        std::fprintf(stderr, "no answer to %s\n", line.toUtf8().constData());
        return std::nullopt;
    }
    void setArguments(const QStringList& more)
    {
        const QString program = program_.isEmpty()
            ? QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/headless/kestrow-headless")
            : program_;
        const QStringList all = QStringList{QStringLiteral("--data"), dataFolder_} + arguments_ + more;
        process_.setProgram(host_ ? TestHost::enter() : program);
        process_.setArguments(host_ ? host_->command(program, all) : all);
    }

    const QStringList arguments_;
    const TestHost* host_;
    QString program_;
    QTemporaryDir folder_;
    const QString dataFolder_;
    QProcess process_;
};

} // namespace kestrow::test
