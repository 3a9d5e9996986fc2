// Several copies of the headless system, each its own process with its own
// data folder, on one simulated rig and one real DNS-SD daemon.
#include "HardwareSimulator.h"

#include "support/BroadcastTest.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace kestrow::test {
namespace {

using namespace std::chrono_literals;

// What a copy reports of itself: its role and the session's named channels,
// submixes and mixers.
struct Dump {
    QString role;
    std::map<int, QString> channels;
    std::map<int, QString> submixes;
    std::map<int, QString> mixers;
};

// One copy, spoken to over its standard input and output.
class Copy {
public:
    explicit Copy(const QStringList& arguments)
    {
        process_.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/headless/kestrow-headless"));
        process_.setArguments(QStringList{QStringLiteral("--data"), folder_.path()} + arguments);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.setStandardErrorFile(folder_.filePath(QStringLiteral("log")));
        process_.start();
    }
    ~Copy()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.closeWriteChannel();
            if (!process_.waitForFinished(10000))
                process_.kill();
            process_.waitForFinished(5000);
        }
        if (::testing::Test::HasFailure()) {
            QFile log(folder_.filePath(QStringLiteral("log")));
            if (log.open(QIODevice::ReadOnly))
                std::fprintf(stderr, "---- log of a copy:\n%s\n", log.readAll().right(6000).constData());
        }
    }

    bool started() { return process_.waitForStarted(10000); }
    void kill()
    {
        process_.kill();
        process_.waitForFinished(5000);
    }

    // The reply lines of one command, up to "end"; the lines a copy's model
    // prints on its own are skipped.
    QStringList command(const QString& line)
    {
        process_.write((line + QLatin1Char('\n')).toUtf8());
        QStringList reply;
        QDeadlineTimer deadline(10s);
        while (!deadline.hasExpired()) {
            while (process_.canReadLine()) {
                const QString text = QString::fromUtf8(process_.readLine()).trimmed();
                if (text == QStringLiteral("end"))
                    return reply;
                for (const char* prefix : {"role ", "channel ", "submix ", "mixer ", "hash ", "error "}) {
                    if (text.startsWith(QLatin1String(prefix)))
                        reply << text;
                }
            }
            process_.waitForReadyRead(50);
        }
        ADD_FAILURE() << "no answer to " << line.toStdString();
        return reply;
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
            else if (kind == QStringLiteral("channel"))
                dump.channels[second.toInt()] = rest;
            else if (kind == QStringLiteral("submix"))
                dump.submixes[second.toInt()] = rest;
            else if (kind == QStringLiteral("mixer"))
                dump.mixers[second.toInt()] = rest;
        }
        return dump;
    }

    QString role() { return dump().role; }

private:
    QTemporaryDir folder_;
    QProcess process_;
};

class PeerCopies : public BroadcastTest {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariable("KESTROW_TEST_DNSSD") != QStringLiteral("1"))
            GTEST_SKIP() << "needs scripts/in-test-network.sh with its avahi-daemon";
        BroadcastTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Below 5.24 the server asks every heartbeat, so its pace is easy to count.
        SimulatorConfig config = SimulatorConfig::standard(HubChannelCount::_32, 3, Firmware{5, 23});
        config.port = port;
        config.destination = QHostAddress::Broadcast;
        simulator = std::make_unique<HardwareSimulator>(std::move(config));
        ASSERT_TRUE(simulator->start()) << simulator->errorString().toStdString();
        static int run = 0;
        serviceType = QStringLiteral("_kp%1x%2._tcp.").arg(QCoreApplication::applicationPid() % 10000).arg(++run);
    }

    std::unique_ptr<Copy> startCopy(const QString& name)
    {
        auto copy = std::make_unique<Copy>(QStringList{
            QStringLiteral("--port"), QString::number(port), QStringLiteral("--search-ms"), QStringLiteral("1500"),
            QStringLiteral("--heartbeat-ms"), QStringLiteral("200"), QStringLiteral("--name"), name,
            QStringLiteral("--service-type"), serviceType});
        EXPECT_TRUE(copy->started());
        return copy;
    }

    // Packets the rig heard in a fixed window while nobody acts: the heartbeats
    // of every copy that polls.
    std::size_t packetsIn(std::chrono::milliseconds window)
    {
        simulator->clearReceivedPackets();
        QDeadlineTimer deadline(window);
        while (!deadline.hasExpired())
            QThread::msleep(20);
        return simulator->receivedPackets().size();
    }

    static bool oneServer(const std::vector<Copy*>& copies)
    {
        int servers = 0;
        for (Copy* copy : copies) {
            const QString role = copy->role();
            if (role == QStringLiteral("server"))
                ++servers;
            else if (role != QStringLiteral("client"))
                return false;
        }
        return servers == 1;
    }

    QString serviceType;
    std::unique_ptr<HardwareSimulator> simulator;
};

TEST_F(PeerCopies, TwoCopiesShareNamesSubmixesMixersAndDeletionsAndOnlyTheServerPolls)
{
    auto first = startCopy(QStringLiteral("foh"));
    ASSERT_TRUE(waitFor([&] { return first->role() == QStringLiteral("server"); }, 20s));
    ASSERT_TRUE(waitFor([&] { return first->dump().mixers.size() == 3; }, 20s));
    const std::size_t alone = packetsIn(2000ms);
    ASSERT_GT(alone, 0u);

    auto second = startCopy(QStringLiteral("monitor"));
    ASSERT_TRUE(waitFor([&] { return second->role() == QStringLiteral("client"); }, 20s));
    // The initial sync brings the server's mixers, never heard by the client itself.
    ASSERT_TRUE(waitFor([&] { return second->dump().mixers == first->dump().mixers; }, 10s));
    EXPECT_EQ(first->role(), QStringLiteral("server"));
    EXPECT_LT(packetsIn(2000ms), alone * 3 / 2) << "only the server polls the rig";

    second->command(QStringLiteral("channel 3 GTR"));
    const QStringList hash = second->command(QStringLiteral("submix 5 VOX"));
    ASSERT_EQ(hash.size(), 1);
    const int submix = hash[0].section(QLatin1Char(' '), 1).toInt();
    const int mixer = first->dump().mixers.begin()->first;
    first->command(QStringLiteral("mixer-name %1 Drums").arg(mixer));
    for (Copy* copy : {first.get(), second.get()}) {
        EXPECT_TRUE(waitFor([&] {
            Dump d = copy->dump();
            return d.channels[3] == QStringLiteral("GTR") && d.submixes[submix] == QStringLiteral("VOX")
                && d.mixers[mixer] == QStringLiteral("Drums");
        }, 10s));
    }

    second->command(QStringLiteral("delete-submix %1").arg(submix));
    for (Copy* copy : {first.get(), second.get()})
        EXPECT_TRUE(waitFor([&] { return !copy->dump().submixes.count(submix); }, 10s));
}

TEST_F(PeerCopies, ThreeCopiesStartedTogetherSettleOnOneServerAndElectAnotherWhenItDies)
{
    std::vector<std::unique_ptr<Copy>> copies;
    for (const char* name : {"a", "b", "c"})
        copies.push_back(startCopy(QString::fromLatin1(name)));
    std::vector<Copy*> all{copies[0].get(), copies[1].get(), copies[2].get()};
    ASSERT_TRUE(waitFor([&] { return oneServer(all); }, 30s));

    // A change on one client reaches the other through the server.
    Copy* server = nullptr;
    std::vector<Copy*> clients;
    for (Copy* copy : all) {
        if (copy->role() == QStringLiteral("server"))
            server = copy;
        else
            clients.push_back(copy);
    }
    ASSERT_NE(server, nullptr);
    ASSERT_EQ(clients.size(), 2u);
    clients[0]->command(QStringLiteral("channel 9 KEYS"));
    EXPECT_TRUE(waitFor([&] { return clients[1]->dump().channels[9] == QStringLiteral("KEYS"); }, 10s));

    // The server vanishes: the other two elect one of themselves.
    server->kill();
    ASSERT_TRUE(waitFor([&] { return oneServer(clients); }, 30s));
    clients[1]->command(QStringLiteral("channel 10 HORNS"));
    EXPECT_TRUE(waitFor([&] { return clients[0]->dump().channels[10] == QStringLiteral("HORNS"); }, 10s));
}

} // namespace
} // namespace kestrow::test
