// Several copies of the headless system, each its own process with its own
// data folder, on one simulated rig and one real DNS-SD daemon.
#include "HardwareSimulator.h"
#include "StopSchedule.h"
#include "StoppedCopiesRun.h"
#include "StoredNames.h"

#include "model/InputChannel.h"
#include "model/Mixer.h"
#include "network/LevelsRequestType.h"
#include "network/packets/HubPackets.h"
#include "peer/AppDevice.h"
#include "peer/PeerMessages.h"
#include "peer/SenderClock.h"

#include "support/BroadcastTest.h"
#include "support/ForgedPeerRecords.h"
#include "support/HeadlessCopy.h"
#include "support/HostConnection.h"
#include "support/HostTestFixture.h"
#include "support/TestHost.h"
#include "support/WaitFor.h"

#include <QDeadlineTimer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <thread>

namespace kestrow::test {
namespace {

using namespace std::chrono_literals;

// One server and every other copy its client: a lone server at one moment may
// still yield to another, and take what was just typed on it along.
bool oneServer(const std::vector<Copy*>& copies)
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

// `hung`, a client of `server` known there as `hungName`, renames mixer 257
// "A-OLD" and hangs until the server drops it; meanwhile `other` renames it
// "B-NEW". False when it did not come to that; `hung` goes on either way.
bool aHungClientsRenameIsRenamedAgain(Copy& server, Copy& hung, const QString& hungName, Copy& other)
{
    EXPECT_TRUE(hung.edit(QStringLiteral("mixer-name 257 A-OLD")));
    if (!waitFor([&] { return other.dump().mixers[257] == QStringLiteral("A-OLD"); }, 10s))
        return false;
    hung.pause(true);
    const bool dropped =
        waitFor([&] { return server.logged(QStringLiteral("Client disconnected: ") + hungName); }, 30s);
    if (dropped) {
        EXPECT_TRUE(other.edit(QStringLiteral("mixer-name 257 B-NEW")));
    }
    const bool renamed = dropped && waitFor([&] { return server.dump().mixers[257] == QStringLiteral("B-NEW"); }, 10s);
    hung.pause(false);
    return renamed;
}

// `client` lists mixer 260, as its store would, and names it "ECHO"; the
// name reaches `server`, which does not take the mixer from it.
void aClientNamesAMixerOnlyItLists(Copy& server, Copy& client)
{
    // As its store lists it, once the copy no longer takes what it hears for the user's touch.
    ASSERT_TRUE(waitFor([&] {
        client.command(QStringLiteral("heard 260 1 Stored"));
        return client.dump().mixers.count(260) == 1;
    }, 10s));
    ASSERT_TRUE(client.edit(QStringLiteral("mixer-name 260 ECHO")));
    ASSERT_TRUE(waitFor([&] { return server.logged(QStringLiteral("mixer 0x104")); }, 10s));
    EXPECT_EQ(server.dump().mixers.count(260), 0u) << "the server took a mixer from a client";
}

class PeerCopies : public BroadcastTest {
protected:
    void SetUp() override
    {
        Copy::printLogOnExit = [] { return ::testing::Test::HasFailure(); };
        if (qEnvironmentVariable("KESTROW_TEST_DNSSD") != QStringLiteral("1"))
            GTEST_SKIP() << "needs scripts/in-test-network.sh with its avahi-daemon";
        BroadcastTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        SimulatorConfig config = SimulatorConfig::standard(HubChannelCount::_32, 3, mixerFirmware());
        config.port = port;
        config.destination = QHostAddress::Broadcast;
        simulator = std::make_unique<HardwareSimulator>(std::move(config));
        ASSERT_TRUE(simulator->start()) << simulator->errorString().toStdString();
        serviceType = ownServiceType("kp");
    }

    // Below 5.24 the server asks every heartbeat, so its pace is easy to count.
    virtual Firmware mixerFirmware() const { return Firmware{5, 23}; }

    std::unique_ptr<Copy> startCopy(const QString& name)
    {
        auto copy = std::make_unique<Copy>(QStringList{
            QStringLiteral("--port"), QString::number(port), QStringLiteral("--search-ms"), QStringLiteral("1500"),
            QStringLiteral("--heartbeat-ms"), QStringLiteral("200"), QStringLiteral("--name"), name,
            QStringLiteral("--service-type"), serviceType});
        EXPECT_TRUE(copy->started());
        return copy;
    }

    // A server that has heard the rig, and a client holding its mixers.
    struct ServerAndClient {
        std::unique_ptr<Copy> server;
        std::unique_ptr<Copy> client;
    };
    ServerAndClient startServerAndClient()
    {
        ServerAndClient copies{startCopy(QStringLiteral("foh")), nullptr};
        Copy& server = *copies.server;
        EXPECT_TRUE(waitFor([&] { return server.role() == QStringLiteral("server"); }, 20s));
        EXPECT_TRUE(waitFor([&] { return server.dump().mixers.size() == 3; }, 20s));
        copies.client = startCopy(QStringLiteral("monitor"));
        Copy& client = *copies.client;
        EXPECT_TRUE(waitFor([&] { return client.role() == QStringLiteral("client"); }, 20s));
        EXPECT_TRUE(waitFor([&] { return client.dump().mixers == server.dump().mixers; }, 10s));
        return copies;
    }

    // Three copies of which "hung" renamed mixer 257 "A-OLD" and hung until
    // the server dropped it, while the other client renamed it "B-NEW"; then
    // "hung" woke and joined again, and the server has what it sent since.
    struct HungRename {
        ServerAndClient copies;
        std::unique_ptr<Copy> hung;

        // Each copy, and what to call it.
        std::vector<std::pair<Copy*, const char*>> all() const
        {
            return {{copies.server.get(), "the server"}, {hung.get(), "the client that hung"},
                    {copies.client.get(), "the other client"}};
        }
    };
    void aClientThatHungWakesAfterALaterRename(HungRename& renames)
    {
        renames.copies = startServerAndClient();
        ASSERT_FALSE(HasFailure());
        Copy& s = *renames.copies.server;
        renames.hung = startCopy(QStringLiteral("hung"));
        Copy& a = *renames.hung;
        ASSERT_TRUE(waitFor([&] {
            return a.role() == QStringLiteral("client") && a.dump().mixers == s.dump().mixers;
        }, 20s));
        ASSERT_TRUE(aHungClientsRenameIsRenamedAgain(s, a, QStringLiteral("hung"), *renames.copies.client))
            << "the hung client was not dropped, or a rename did not reach the server";
        // Sent after what it kept: once the server has it, the kept rename was answered.
        ASSERT_TRUE(waitFor([&] { return a.role() == QStringLiteral("client"); }, 30s));
        a.command(QStringLiteral("channel 6 MARK"));
        ASSERT_TRUE(waitFor([&] { return s.dump().channels[6] == QStringLiteral("MARK"); }, 30s));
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
    ASSERT_TRUE(first->edit(QStringLiteral("mixer-name %1 Drums").arg(mixer)));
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

// Each copy sends its name block to the hub, where every copy hears it as well:
// renames of one hub channel made on two copies at once must still end alike.
TEST_F(PeerCopies, RenamesOfAHubChannelMadeOnTwoCopiesAtOnceEndAlike)
{
    const ServerAndClient copies = startServerAndClient();
    ASSERT_FALSE(HasFailure());
    Copy* first = copies.server.get();
    Copy* second = copies.client.get();

    for (int round = 0; round < 4; ++round) {
        const int channel = 3 + round;
        Copy* early = round % 2 == 0 ? first : second;
        Copy* late = round % 2 == 0 ? second : first;
        early->command(QStringLiteral("channel %1 EARLY%2").arg(channel).arg(round));
        late->command(QStringLiteral("channel %1 LATE%2").arg(channel).arg(round));
        QThread::msleep(1000);   // the name blocks and the relays have crossed by now
        EXPECT_TRUE(waitFor([&] {
            const QString name = first->dump().channels[channel];
            return !name.isEmpty() && second->dump().channels[channel] == name;
        }, 5s)) << "round " << round << ": " << first->dump().channels[channel].toStdString() << " and "
                << second->dump().channels[channel].toStdString();
    }
}

// Another program renames two neighbouring hub channels back to back while
// this copy, which keeps a user's rename of one of them, is held: the hub
// takes both blocks of names before the copy hears either. The copy's answer
// to the first carries the other channel's old name, and lands on the hub
// after the second; the hub, the screen and the store must still end on one
// name for each channel.
TEST_F(PeerCopies, AnAnswerToTheHubsNamesNeverPutsANeighboursOldNameBackOnTheHub)
{
    const std::unique_ptr<Copy> copy = startCopy(QStringLiteral("foh"));
    ASSERT_TRUE(waitFor([&] { return copy->isServer() && copy->dump().channels[21] == QStringLiteral("Input 22"); }, 30s))
        << "the hub's names were not heard";
    const std::uint16_t hubID = simulator->hubs().front().id;
    const auto hubHolds = [&](int channel, const QString& name) {
        const std::optional<SimulatedHub> hub = simulator->hub(hubID);
        return hub && static_cast<std::size_t>(channel) < hub->inputNames.size() && hub->inputNames[std::size_t(channel)] == name;
    };
    copy->command(QStringLiteral("channel 20 OURS"));
    copy->command(QStringLiteral("channel 2 MARK"));
    ASSERT_TRUE(waitFor([&] { return hubHolds(20, QStringLiteral("OURS")) && hubHolds(2, QStringLiteral("MARK")); }, 30s));

    // The other program's blocks, as it names the channels.
    Session program;
    program.hubs.front().id = hubID;
    for (int channel = 0; channel < 32; ++channel)
        program.inputChannels[std::size_t(channel)].name = simulator->hub(hubID)->inputNames[std::size_t(channel)];
    QUdpSocket other;
    const auto programNames = [&](int channel, const QString& name) {
        program.inputChannels[std::size_t(channel)].name = name;
        const std::optional<Packet> block =
            HubPackets::channelNameBlock(program, program.hubs.front(), program.inputChannels[std::size_t(channel)]);
        ASSERT_TRUE(block);
        ASSERT_EQ(other.writeDatagram(reinterpret_cast<const char*>(block->data()), qint64(block->size()),
                                      QHostAddress::Broadcast, port),
                  qint64(block->size()));
    };
    copy->pause(true);
    programNames(20, QStringLiteral("PROG-20"));
    programNames(21, QStringLiteral("PROG-21"));
    ASSERT_TRUE(waitFor([&] { return hubHolds(20, QStringLiteral("PROG-20")) && hubHolds(21, QStringLiteral("PROG-21")); }, 30s));
    copy->pause(false);
    ASSERT_TRUE(waitFor([&] { return copy->dump().channels[21] == QStringLiteral("PROG-21"); }, 30s));
    // Answered in the same lane as the others, after them: once the hub has
    // taken that answer, every answer before it has reached the hub.
    simulator->clearReceivedPackets();
    programNames(2, QStringLiteral("PROG-2"));
    ASSERT_TRUE(waitFor([&] {
        const std::vector<ReceivedPacket> received = simulator->receivedPackets();
        return std::any_of(received.begin(), received.end(), [](const ReceivedPacket& packet) {
            const QByteArray bytes(reinterpret_cast<const char*>(packet.bytes.data()), qsizetype(packet.bytes.size()));
            return packet.type() == static_cast<std::uint8_t>(Hub::SendablePacket::Parameters::CHANNELNAMES)
                && bytes.contains("MARK");
        });
    }, 30s)) << "the copy did not answer the other program's name of channel 2";
    ASSERT_TRUE(hubHolds(2, QStringLiteral("MARK")));

    const Dump shown = copy->dump();
    EXPECT_EQ(shown.channels.at(20), QStringLiteral("OURS"));
    EXPECT_EQ(shown.channels.at(21), QStringLiteral("PROG-21"));
    EXPECT_TRUE(hubHolds(20, QStringLiteral("OURS")));
    EXPECT_TRUE(hubHolds(21, QStringLiteral("PROG-21"))) << "the hub holds " << simulator->hub(hubID)->inputNames[21].toStdString();
    ASSERT_TRUE(copy->quit());
    EXPECT_EQ(storedChannelNames(*copy, 21).join(QStringLiteral(", ")).toStdString(), "PROG-21");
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
    EXPECT_TRUE(waitFor([&] { return clients[0]->dump().channels[10] == QStringLiteral("HORNS"); }, 10s))
        << clients[0]->role().toStdString() << " holds " << clients[0]->dump().channels[10].toStdString() << ", "
        << clients[1]->role().toStdString() << " holds " << clients[1]->dump().channels[10].toStdString();
}

// A client renames a mixer and hangs until its server drops it; the other
// client renames it again. The one that wakes joins again with what it kept:
// the later name stays on every copy.
TEST_F(PeerCopies, ALaterMixerRenameOutlivesTheEarlierOneOfAClientThatHung)
{
    HungRename renames;
    ASSERT_NO_FATAL_FAILURE(aClientThatHungWakesAfterALaterRename(renames));
    for (const auto& [copy, name] : renames.all())
        EXPECT_TRUE(waitFor([&] { return copy->dump().mixers[257] == QStringLiteral("B-NEW"); }, 10s))
            << name << " holds " << copy->dump().mixers[257].toStdString();
}

// The later name also stays in each copy's store, and on each copy started again alone.
TEST_F(PeerCopies, ALaterMixerRenameOutlivesTheEarlierOneOfAClientThatHungInEveryStore)
{
    HungRename renames;
    ASSERT_NO_FATAL_FAILURE(aClientThatHungWakesAfterALaterRename(renames));
    const auto all = renames.all();
    // Saved within an autosave period while the rig answers (a copy saves
    // nothing as it quits); then each store read again with no other copy running.
    for (const auto& [copy, name] : all) {
        EXPECT_TRUE(waitFor([&] { return storedMixerNames(*copy, 257) == QStringList{QStringLiteral("B-NEW")}; }, 30s))
            << "the store of " << name << " holds "
            << storedMixerNames(*copy, 257).join(QLatin1Char(',')).toStdString();
    }
    for (const auto& [copy, name] : all)
        ASSERT_TRUE(copy->quit()) << name;
    for (const auto& [copy, name] : all) {
        ASSERT_TRUE(copy->startAgain());
        ASSERT_TRUE(waitFor([&] { return copy->role() != QStringLiteral("waiting"); }, 30s));
        EXPECT_EQ(copy->dump().mixers[257], QStringLiteral("B-NEW")) << name << " started again alone";
        ASSERT_TRUE(copy->quit()) << name;
    }
}

// A client's store lists a mixer the server has not heard; renamed there, the
// name waits on the server until the mixer is plugged in, and then stays on
// every copy, a copy that joins again included.
TEST_F(PeerCopies, ARenameOfAMixerOnlyAClientListsStaysOnceTheServerHearsTheMixer)
{
    ServerAndClient copies = startServerAndClient();
    ASSERT_FALSE(HasFailure());
    Copy* s = copies.server.get();
    Copy* c = copies.client.get();
    ASSERT_NO_FATAL_FAILURE(aClientNamesAMixerOnlyItLists(*s, *c));

    SimulatedMixer plugged;
    plugged.id = 260;
    plugged.firmware = mixerFirmware();
    simulator->addMixer(plugged);
    for (Copy* copy : {s, c}) {
        EXPECT_TRUE(waitFor([&] { return copy->dump().mixers[260] == QStringLiteral("ECHO"); }, 30s))
            << copy->dump().role.toStdString() << " holds " << copy->dump().mixers[260].toStdString();
    }
    ASSERT_TRUE(c->restart());
    ASSERT_TRUE(waitFor([&] { return c->logged(QStringLiteral("Received 4 Mixer's info")); }, 30s))
        << "the copy did not join again";
    EXPECT_TRUE(waitFor([&] { return c->dump().mixers[260] == QStringLiteral("ECHO"); }, 10s))
        << "the copy holds " << c->dump().mixers[260].toStdString() << ", the server "
        << s->dump().mixers[260].toStdString();
}

// Mixers that subscribe answer the server only at each renewal: no copy may
// take that quiet for silence, and a client's record of a mixer it renames may
// not silence the mixer on the server.
class SubscribedPeerCopies : public PeerCopies {
protected:
    Firmware mixerFirmware() const override { return Firmware{5, 30}; }
};

TEST_F(SubscribedPeerCopies, AServerAndAClientKeepSubscribedMixersConnectedForAMinute)
{
    const ServerAndClient copies = startServerAndClient();
    ASSERT_FALSE(HasFailure());
    Copy* server = copies.server.get();
    Copy* client = copies.client.get();
    const int mixer = server->dump().mixers.begin()->first;

    QDeadlineTimer minute(60s);
    bool renamed = false;
    while (!minute.hasExpired()) {
        if (!renamed && minute.remainingTime() < 30000) {
            ASSERT_TRUE(client->edit(QStringLiteral("mixer-name %1 Drums").arg(mixer)));
            renamed = true;
        }
        for (Copy* copy : {server, client}) {
            const Dump dump = copy->dump();
            ASSERT_TRUE(dump.silentMixers.empty())
                << dump.role.toStdString() << " marked " << dump.silentMixers.size() << " mixers disconnected, "
                << (60000 - minute.remainingTime()) << " ms in";
        }
        QThread::msleep(250);
    }
    EXPECT_EQ(server->dump().mixers[mixer], QStringLiteral("Drums"));
}

// The server dies well into a subscription's period: the client that takes
// over subscribes as it does, so no mixer it lists falls silent meanwhile.
TEST_F(SubscribedPeerCopies, NoMixerFallsSilentWhenAClientTakesOverFromADeadServer)
{
    ServerAndClient copies = startServerAndClient();
    ASSERT_FALSE(HasFailure());
    const auto renewalHeard = [&] {
        const auto heard = simulator->receivedPackets();
        return std::any_of(heard.begin(), heard.end(), [](const ReceivedPacket& packet) {
            return packet.deviceId() == 0xFFFF && packet.type() == 0x70
                && packet.bytes[4] == static_cast<std::uint8_t>(LevelsRequestResponseType::slowSubscription);
        });
    };
    simulator->clearReceivedPackets();
    ASSERT_TRUE(waitFor(renewalHeard, 30s));
    QThread::msleep(8000);   // the mixers answered that renewal 8 s ago
    copies.server->kill();

    Copy& client = *copies.client;
    QElapsedTimer sinceDeath;
    sinceDeath.start();
    std::optional<qint64> tookOverAfter;
    while (sinceDeath.elapsed() < 30000) {
        const Dump dump = client.dump();
        ASSERT_TRUE(dump.silentMixers.empty())
            << dump.role.toStdString() << " marked " << dump.silentMixers.size() << " mixers disconnected, "
            << sinceDeath.elapsed() << " ms after the server died";
        if (!tookOverAfter && dump.role == QStringLiteral("server"))
            tookOverAfter = sinceDeath.elapsed();
        QThread::msleep(250);
    }
    ASSERT_TRUE(tookOverAfter);
    std::fprintf(stderr, "the client served %lld ms after the server died\n", static_cast<long long>(*tookOverAfter));
}

// Copies each on a host of its own, meeting through real mDNS between two
// avahi-daemons, in both settings.
class PeerCopiesOnHosts : public HostTestInBothSettings {
protected:
    // 1.5 s, short for the suite; KESTROW_PEER_SEARCH_MS sets another for
    // figures by hand (6000 is the shipped search).
    static std::chrono::milliseconds searchPeriod()
    {
        bool set = false;
        const int ms = qEnvironmentVariableIntValue("KESTROW_PEER_SEARCH_MS", &set);
        return std::chrono::milliseconds(set && ms > 0 ? ms : 1500);
    }

    // Every start of it with `more` arguments too.
    // Of `program` when given, else this build's.
    std::unique_ptr<Copy> startCopy(const TestHost& host, const QString& name,
                                    std::optional<std::chrono::milliseconds> search = std::nullopt,
                                    const QStringList& more = {}, const QString& program = {})
    {
        auto copy = std::make_unique<Copy>(
            QStringList{QStringLiteral("--port"), QString::number(port), QStringLiteral("--search-ms"),
                        QString::number(search.value_or(searchPeriod()).count()), QStringLiteral("--name"), name,
                        QStringLiteral("--service-type"), serviceType}
                + more,
            &host, program);
        EXPECT_TRUE(copy->started());
        return copy;
    }

    // A host of its own for each copy; none when a host did not come up.
    std::vector<std::unique_ptr<Copy>> startOnNewHosts(const QStringList& names)
    {
        std::vector<TestHost*> made;
        for (qsizetype i = 0; i < names.size(); ++i)
            made.push_back(&addHost());
        std::vector<std::unique_ptr<Copy>> copies;
        // Not the test's earlier failures: a run of seeds goes on past a failing one.
        if (std::any_of(made.begin(), made.end(), [](const TestHost* host) { return !host->isUp(); }))
            return copies;
        for (qsizetype i = 0; i < names.size(); ++i)
            copies.push_back(startCopy(*made[static_cast<std::size_t>(i)], names[i]));
        return copies;
    }

    // The copy just started on the newest host serves. It needs its host's
    // DNS-SD, a search and a publication, a few seconds: the bound only keeps
    // a test from hanging. A failure says what the host's daemon said.
    bool firstServes(Copy& copy)
    {
        if (waitFor([&] { return copy.isServer(); }, 60s))
            return true;
        ADD_FAILURE() << "the first copy did not serve; " << hosts.back()->dnsSdState().toStdString();
        return false;
    }

    // Settled, and a name given on one copy reaches every other.
    // Its waits guard against a hang only: a busy machine may stretch them.
    static bool settled(const std::vector<Copy*>& copies, int channel, const QString& name)
    {
        if (!waitFor([&] { return oneServer(copies); }, 60s))
            return false;
        copies.front()->command(QStringLiteral("channel %1 %2").arg(channel).arg(name));
        for (Copy* copy : copies) {
            if (!waitFor([&] { return copy->dump().channels[channel] == name; }, 60s))
                return false;
        }
        return true;
    }

    // A server "a" and then "b" and "c", its clients, settled; none when they did not.
    std::vector<std::unique_ptr<Copy>> aServerAndTwoClients()
    {
        auto copies = startOnNewHosts({QStringLiteral("a")});
        if (copies.size() != 1 || !firstServes(*copies[0]))
            return {};
        for (auto& copy : startOnNewHosts({QStringLiteral("b"), QStringLiteral("c")}))
            copies.push_back(std::move(copy));
        if (copies.size() != 3 || !settled({copies[0].get(), copies[1].get(), copies[2].get()}, 2, QStringLiteral("GTR"))) {
            ADD_FAILURE() << "the copies did not settle";
            return {};
        }
        return copies;
    }

    // Those three, when "b" has renamed channel 5 "A-OLD" on all and hangs
    // until "a" drops it; none when it did not come to that.
    std::vector<std::unique_ptr<Copy>> aClientCutOffAfterItsRename()
    {
        auto copies = aServerAndTwoClients();
        if (copies.size() != 3)
            return {};
        Copy* s = copies[0].get();
        Copy* a = copies[1].get();
        Copy* b = copies[2].get();
        a->command(QStringLiteral("channel 5 A-OLD"));
        if (!waitFor([&] {
                return s->dump().channels[5] == QStringLiteral("A-OLD") && b->dump().channels[5] == QStringLiteral("A-OLD");
            }, 10s)) {
            ADD_FAILURE() << "the rename did not reach all";
            return {};
        }
        a->pause(true);
        if (!waitFor([&] { return s->logged(QStringLiteral("Client disconnected: b")); }, 30s)) {
            ADD_FAILURE() << "the hung client was not dropped";
            return {};
        }
        return copies;
    }

    // A copy serving on each side of a split network; the second host is the
    // one split off. No copies when the hosts did not come up or split.
    struct SplitServers {
        TestHost* second = nullptr;
        std::unique_ptr<Copy> a;
        std::unique_ptr<Copy> b;

        // Heals the split once `apart` has run out.
        bool healAfter(const QDeadlineTimer& apart) const
        {
            while (!apart.hasExpired())
                QThread::msleep(100);
            return second->setLinked(true);
        }
    };
    SplitServers serversOfASplit()
    {
        TestHost& first = addHost();
        SplitServers split{&addHost(), nullptr, nullptr};
        if (HasFailure() || !split.second->setLinked(false)) {
            ADD_FAILURE() << "the network did not split";
            return split;
        }
        split.a = startCopy(first, QStringLiteral("a"));
        split.b = startCopy(*split.second, QStringLiteral("b"));
        // A hang guard, as for any first copy on its host.
        EXPECT_TRUE(waitFor([&] { return split.a->isServer() && split.b->isServer(); }, 60s)) << "both sides serve";
        return split;
    }

    // A server "s" that has heard mixers 257 to 259, and a client holding
    // them for each of `clients`, each copy on a host of its own; none when
    // they did not settle.
    std::vector<std::unique_ptr<Copy>> aServerOfThreeMixersAndClients(const QStringList& clients)
    {
        auto copies = startOnNewHosts({QStringLiteral("s")});
        if (copies.size() != 1 || !firstServes(*copies[0]))
            return {};
        copies[0]->command(QStringLiteral("heard 257 3 Wedge"));
        for (auto& copy : startOnNewHosts(clients))
            copies.push_back(std::move(copy));
        std::vector<Copy*> all;
        for (const auto& copy : copies)
            all.push_back(copy.get());
        if (all.size() != static_cast<std::size_t>(clients.size()) + 1 || !waitFor([&] {
                return oneServer(all)
                    && std::all_of(all.begin(), all.end(), [](Copy* copy) { return copy->dump().mixers.size() == 3; });
            }, 30s)) {
            ADD_FAILURE() << "the copies did not settle";
            return {};
        }
        return copies;
    }

    // A copy on a host of its own that serves, and where it listens.
    struct Served {
        std::unique_ptr<Copy> copy;
        QHostAddress address;
        quint16 port = 0;
    };
    Served serverOnNewHost(const QString& name)
    {
        auto copies = startOnNewHosts({name});
        if (copies.size() != 1)
            return {};
        Served served{std::move(copies[0]), hosts.back()->address(), 0};
        if (firstServes(*served.copy)) {
            waitFor([&] { return (served.port = served.copy->dump().port) != 0; }, 20s);
            EXPECT_NE(served.port, 0) << "the first copy serves on no port";
        }
        return served;
    }

    // What a peer that is no copy of ours sends: its introduction, mixer lists.
    static QByteArray introduction()
    {
        AppDevice device;
        device.deviceName = QStringLiteral("stranger");
        return peer_messages::frame(AppDevice::PacketType::systemInfo, device.toJson());
    }
    static QByteArray mixerList(int firstID, int count, const QString& name)
    {
        QJsonArray list;
        for (int i = 0; i < count; ++i)
            list.append(Mixer(name, MixerType::KestrowMixer, static_cast<std::uint16_t>(firstID + i)).toJson());
        return peer_messages::frame(AppDevice::PacketType::mixers, list);
    }
    static QByteArray heartbeat() { return peer_messages::frame(AppDevice::PacketType::heartbeat); }

    void strangersDoNotKeepAJoiningCopyOut(bool introducing);
    // The random schedule of stops of `seed` over three copies and the rig,
    // each on a host of its own; a failing seed says itself and what happened.
    void runStopSeed(std::uint32_t seed);

    // `asker` asks `server` to hand over, and its host loses its link once the
    // server has stepped down, without a goodbye (a power cut): its record
    // lingers in the caches and a connection to it is never answered. False
    // when it did not come to that.
    static bool askAndLoseLink(Copy& asker, TestHost& askersHost, Copy& server)
    {
        asker.command(QStringLiteral("become-server"));
        return waitFor([&] { return server.logged(QStringLiteral("Bonjour service stopped")); }, 20s)
            && askersHost.setLinked(false);
    }

    // The simulated rig (a hub storing 32 channel names, and mixers) on a
    // host of its own, on the copies' port; it ends with the test.
    bool startRig() { return rig.start(addHost(), port); }

    // The rig, "s" serving it and "a" and "b" its clients, each on a host of
    // its own, every copy holding the rig's mixers and the hub's names; "a"
    // starts with `aArguments` too. No copies when they did not settle.
    struct CopiesOnTheRig {
        std::unique_ptr<Copy> s;
        std::unique_ptr<Copy> a;
        std::unique_ptr<Copy> b;
        TestHost* sHost = nullptr;
        TestHost* aHost = nullptr;
        TestHost* bHost = nullptr;

        std::vector<Copy*> all() const { return {s.get(), a.get(), b.get()}; }
    };
    // "a" of `aProgram` when given.
    CopiesOnTheRig aServerOnTheRigAndTwoClients(const QStringList& aArguments = {}, const QString& aProgram = {})
    {
        CopiesOnTheRig rigged;
        if (!startRig())
            return {};
        rigged.sHost = &addHost();
        rigged.aHost = &addHost();
        rigged.bHost = &addHost();
        if (HasFailure())
            return {};
        rigged.s = startCopy(*rigged.sHost, QStringLiteral("s"));
        if (!waitFor([&] { return rigged.s->isServer(); }, 60s)) {
            ADD_FAILURE() << "the first copy did not serve; " << rigged.sHost->dnsSdState().toStdString();
            return {};
        }
        rigged.a = startCopy(*rigged.aHost, QStringLiteral("a"), std::nullopt, aArguments, aProgram);
        rigged.b = startCopy(*rigged.bHost, QStringLiteral("b"));
        const std::vector<Copy*> all = rigged.all();
        if (!waitFor([&] {
                return oneServer(all) && std::all_of(all.begin(), all.end(), [](Copy* copy) {
                           Dump d = copy->dump();
                           return d.mixers.count(257) && d.channels[12] == QStringLiteral("Vox 1");
                       });
            }, 60s)) {
            ADD_FAILURE() << "the copies did not settle with the rig's mixers and hub names";
            return {};
        }
        return rigged;
    }

    // After a power cut the copies start again, "s" first; then each renames a
    // channel of its own, sent after what it kept: once every copy holds the
    // three, the server has answered every kept edit.
    static bool startAgainServerFirst(const CopiesOnTheRig& rigged)
    {
        if (!rigged.s->startAgain() || !waitFor([&] { return rigged.s->isServer(); }, 60s))
            return false;
        if (!rigged.a->startAgain() || !rigged.b->startAgain())
            return false;
        const std::vector<Copy*> all = rigged.all();
        if (!waitFor([&] { return oneServer(all); }, 60s))
            return false;
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i]->command(QStringLiteral("channel %1 MARK-%2").arg(6 + i).arg(i));
        return waitFor([&] {
            return std::all_of(all.begin(), all.end(), [&](Copy* copy) {
                Dump d = copy->dump();
                for (std::size_t i = 0; i < all.size(); ++i) {
                    if (d.channels[static_cast<int>(6 + i)] != QStringLiteral("MARK-%1").arg(i))
                        return false;
                }
                return true;
            });
        }, 60s);
    }

    // The rig with "s" serving "a" and "b" (copies started one after another
    // may have settled on another server); no copies when they did not.
    CopiesOnTheRig sServingTwoClientsOnTheRig(const QStringList& aArguments = {});

    // A connection from a's host to the port "s" serves its peers on; none
    // when it serves on none or the connection is refused.
    static std::unique_ptr<HostConnection> connectionToTheServer(const CopiesOnTheRig& rigged)
    {
        quint16 served = 0;
        if (!waitFor([&] { return (served = rigged.s->dump().port) != 0; }, 20s))
            return nullptr;
        auto connection = std::make_unique<HostConnection>(*rigged.aHost, rigged.sHost->address(), served);
        if (!connection->isOpen())
            return nullptr;
        return connection;
    }

    // b's link goes: b serves alone and s has no client left. False when it
    // did not come to that.
    static bool cutOffB(const CopiesOnTheRig& rigged)
    {
        return rigged.bHost->setLinked(false)
            && waitFor([&] { return rigged.b->isServer() && rigged.s->dump().clients.empty(); }, 30s);
    }

    // The power goes while b is cut off: s and b are killed, both computers
    // start again with b's link back, and the two copies start again, `first`
    // serving before the other starts. False when they did not end with one
    // server.
    static bool sAndBStartAgainAfterAPowerCut(const CopiesOnTheRig& rigged, Copy& first)
    {
        Copy& s = *rigged.s;
        Copy& b = *rigged.b;
        Copy& second = &first == &s ? b : s;
        s.kill();
        b.kill();
        return rigged.sHost->restartComputer() && rigged.bHost->restartComputer() && rigged.bHost->setLinked(true)
            && first.startAgain() && waitFor([&] { return first.isServer(); }, 60s) && second.startAgain()
            && waitFor([&] { return oneServer({&s, &b}); }, 60s);
    }

    void aRenameMadeWhereTheEarlierWasShownStandsAfterAPowerCut(const QStringList& aArguments, bool aRestarts);
    void aRenameSecondsBeforeAPowerCutStands(std::unique_ptr<Copy> CopiesOnTheRig::*first);

    // `asker`'s network goes (its link staying up), it is told to serve 0.2 s
    // later, and the network is back 10 s after that: its request never
    // reaches its server. False when it did not come to that.
    static bool askToServeInACut(Copy& asker, TestHost& askersHost)
    {
        if (!askersHost.setLinked(false))
            return false;
        QThread::msleep(200);
        asker.command(QStringLiteral("become-server"));
        QThread::msleep(10000);
        return asker.isServer() && askersHost.setLinked(true);
    }

    // One server among `copies` within `bound` of now, said as `what` with
    // the time it took; then a name given on the first reaches all.
    static void expectOneServerSoonAfterTheHeal(const std::vector<Copy*>& copies, const char* what,
                                                std::chrono::milliseconds bound)
    {
        QElapsedTimer sinceHeal;
        sinceHeal.start();
        const bool one = waitFor([&] { return oneServer(copies); }, 70s);
        std::fprintf(stderr, "%s: %s %lld ms after the heal\n", what, one ? "one server" : "NOT one server",
                     static_cast<long long>(sinceHeal.elapsed()));
        ASSERT_TRUE(one);
        EXPECT_LT(sinceHeal.elapsed(), bound.count()) << "two servers stood while the request was taken for on its way";
        EXPECT_TRUE(settled(copies, 9, QStringLiteral("OBOE")));
    }

    QString serviceType = ownServiceType("kh");
};

TEST_P(PeerCopiesOnHosts, CopiesStartedTogetherSettleOnOneServer)
{
    const auto copies = startOnNewHosts({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_TRUE(settled({copies[0].get(), copies[1].get(), copies[2].get()}, 4, QStringLiteral("VOX")));
}

TEST_P(PeerCopiesOnHosts, ACopyStartedBeforeItsHostsDnsSdJoinsTheGroupOnceItRuns)
{
    auto copies = startOnNewHosts({QStringLiteral("a")});
    ASSERT_EQ(copies.size(), 1u);
    ASSERT_TRUE(waitFor([&] { return copies[0]->isServer(); }, 20s));
    TestHost& late = addHost(TestHost::Daemons::late);
    ASSERT_TRUE(late.isUp());
    copies.push_back(startCopy(late, QStringLiteral("b")));
    // Finding no one, it serves alone.
    ASSERT_TRUE(waitFor([&] { return copies[1]->isServer(); }, 20s));

    ASSERT_TRUE(late.startDaemons());
    EXPECT_TRUE(settled({copies[0].get(), copies[1].get()}, 3, QStringLiteral("KEYS")));
}

// The bus's road is the same under either avahi setting: one is enough.
TEST_P(PeerCopiesOnHosts, AServerWhoseHostsDnsSdGoesAndComesBackIsFoundAgain)
{
    if (GetParam() != TestHost::Avahi::test)
        GTEST_SKIP() << "the system bus's return does not depend on avahi's settings";
    auto copies = startOnNewHosts({QStringLiteral("a")});
    ASSERT_EQ(copies.size(), 1u);
    ASSERT_TRUE(waitFor([&] { return copies[0]->isServer(); }, 20s));
    ASSERT_TRUE(hosts.front()->stopDaemons());
    ASSERT_TRUE(waitFor([&] { return copies[0]->logged(QStringLiteral("trying again when the system bus appears")); },
                        20s));
    ASSERT_TRUE(hosts.front()->startDaemons());

    // Unless the server is found again, the newcomer serves beside it.
    for (auto& copy : startOnNewHosts({QStringLiteral("b")}))
        copies.push_back(std::move(copy));
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_TRUE(settled({copies[0].get(), copies[1].get()}, 3, QStringLiteral("KEYS")));
    EXPECT_TRUE(copies[0]->logged(QStringLiteral("DNS-SD client made: the system bus is back")));
}

TEST_P(PeerCopiesOnHosts, ServersOfASplitNetworkSettleOnOneWhenItHeals)
{
    const SplitServers split = serversOfASplit();
    ASSERT_FALSE(HasFailure());
    Copy* a = split.a.get();
    Copy* b = split.b.get();
    // Whichever yields, what was renamed on it is not undone by the other's sync.
    a->command(QStringLiteral("channel 6 KEYS"));
    b->command(QStringLiteral("channel 8 BASS"));
    QThread::msleep(1500);   // both publish under the same name

    ASSERT_TRUE(split.second->setLinked(true));
    EXPECT_TRUE(settled({a, b}, 7, QStringLiteral("HORNS")));
    for (Copy* copy : {a, b}) {
        EXPECT_TRUE(waitFor([&] {
            Dump d = copy->dump();
            return d.channels[6] == QStringLiteral("KEYS") && d.channels[8] == QStringLiteral("BASS");
        }, 10s));
    }
}

// Apart for longer than the daemons' announcements last: each side serves
// under the one name and edits on its own, and once the network heals one
// server is left with the edits of both, the later of two of one channel.
TEST_P(PeerCopiesOnHosts, ServersApartForHalfAMinuteSettleOnOneWithTheEditsOfBoth)
{
    const QDeadlineTimer apart(30s);
    const SplitServers split = serversOfASplit();
    ASSERT_FALSE(HasFailure());
    Copy* a = split.a.get();
    Copy* b = split.b.get();
    a->command(QStringLiteral("channel 6 KEYS"));
    b->command(QStringLiteral("channel 8 BASS"));
    // Whichever side yields, one of these has its later edit on each side.
    a->command(QStringLiteral("channel 9 EARLY"));
    b->command(QStringLiteral("channel 10 EARLY"));
    QThread::msleep(1100);
    b->command(QStringLiteral("channel 9 LATE"));
    a->command(QStringLiteral("channel 10 LATE"));

    ASSERT_TRUE(split.healAfter(apart));
    // The loser's withdrawn record lingers in the caches a while before the
    // winner's answers for the name.
    for (Copy* copy : {a, b}) {
        EXPECT_TRUE(waitFor([&] {
            Dump d = copy->dump();
            return d.channels[6] == QStringLiteral("KEYS") && d.channels[8] == QStringLiteral("BASS")
                && d.channels[9] == QStringLiteral("LATE") && d.channels[10] == QStringLiteral("LATE");
        }, 60s)) << copy->dump().channels[9].toStdString() << " " << copy->dump().channels[10].toStdString();
    }
    EXPECT_TRUE(settled({a, b}, 7, QStringLiteral("HORNS")));
}

// Once one of the two servers of a long split has yielded, it looks for the
// other until it finds it and never serves beside it again: only one copy
// polls the hardware.
TEST_P(PeerCopiesOnHosts, TheServerThatYieldsAfterAHealNeverServesBesideTheOther)
{
    const QDeadlineTimer apart(30s);
    const SplitServers split = serversOfASplit();
    ASSERT_FALSE(HasFailure());
    Copy* a = split.a.get();
    Copy* b = split.b.get();
    ASSERT_TRUE(split.healAfter(apart));
    QElapsedTimer sinceHeal;
    sinceHeal.start();
    ASSERT_TRUE(waitFor([&] { return !a->isServer() || !b->isServer(); }, 60s));
    const qint64 yieldedAfter = sinceHeal.elapsed();
    // The yielding copy's own withdrawn record may answer for the name until it expires.
    const QDeadlineTimer found(150s);
    while (!oneServer({a, b})) {
        ASSERT_FALSE(found.hasExpired()) << "the copy that yielded did not find the other";
        const QString roles = a->role() + QLatin1Char('/') + b->role();
        ASSERT_NE(roles, QStringLiteral("server/server")) << "both serve again " << sinceHeal.elapsed() << " ms after the heal";
        QThread::msleep(200);
    }
    std::fprintf(stderr, "one yielded %lld ms and joined the other %lld ms after the heal\n",
                 static_cast<long long>(yieldedAfter), static_cast<long long>(sinceHeal.elapsed()));
}

// Mixer records are not sent again after a heal (an old one would bring back
// an old mix), but a mixer renamed on either side of a split, the side that
// yields included, keeps its new name.
TEST_P(PeerCopiesOnHosts, MixersRenamedOnBothSidesOfASplitKeepTheirNames)
{
    const Served a = serverOnNewHost(QStringLiteral("a"));
    ASSERT_NE(a.port, 0);
    a.copy->command(QStringLiteral("heard 300 2 Wedge"));
    ASSERT_EQ(a.copy->dump().mixers.size(), 2u);
    TestHost& second = addHost();
    auto b = startCopy(second, QStringLiteral("b"));
    ASSERT_TRUE(waitFor([&] { return b->dump().mixers.size() == 2 && oneServer({a.copy.get(), b.get()}); }, 20s));

    ASSERT_TRUE(second.setLinked(false));
    ASSERT_TRUE(waitFor([&] { return a.copy->isServer() && b->isServer(); }, 20s));
    ASSERT_TRUE(a.copy->edit(QStringLiteral("mixer-name 300 DRUMS")));
    ASSERT_TRUE(b->edit(QStringLiteral("mixer-name 301 KEYS")));
    QThread::msleep(1500);   // both publish under the one name
    ASSERT_TRUE(second.setLinked(true));
    for (Copy* copy : {a.copy.get(), b.get()}) {
        EXPECT_TRUE(waitFor([&] {
            Dump d = copy->dump();
            return d.mixers[300] == QStringLiteral("DRUMS") && d.mixers[301] == QStringLiteral("KEYS");
        }, 60s)) << copy->dump().mixers[300].toStdString() << " " << copy->dump().mixers[301].toStdString();
    }
    EXPECT_TRUE(oneServer({a.copy.get(), b.get()}));
}

// A copy renames a mixer while it searches, cut off from its server; the
// server renames it later, keeps that and serves again after a restart. The
// copy joins with what it kept, the mixer's record among it: the later name
// stays on both, and in the server's store.
TEST_P(PeerCopiesOnHosts, AMixerRenameKeptWhileSearchingNeverUndoesALaterOneOfAServerStartedAgain)
{
    const Served s = serverOnNewHost(QStringLiteral("s"));
    ASSERT_NE(s.port, 0);
    s.copy->command(QStringLiteral("heard 257 3 Wedge"));
    TestHost& second = addHost();
    // Only a server's answer ends its search: it never serves on its own.
    Copy b(QStringList{QStringLiteral("--port"), QString::number(port), QStringLiteral("--search-ms"),
                       QStringLiteral("600000"), QStringLiteral("--name"), QStringLiteral("b"),
                       QStringLiteral("--service-type"), serviceType},
           &second);
    ASSERT_TRUE(b.started());
    ASSERT_TRUE(waitFor([&] { return b.role() == QStringLiteral("client") && b.dump().mixers.size() == 3; }, 20s));

    ASSERT_TRUE(second.setLinked(false));
    ASSERT_TRUE(waitFor([&] { return b.role() == QStringLiteral("searching"); }, 30s));
    ASSERT_TRUE(b.edit(QStringLiteral("mixer-name 257 EARLIER")));
    // Later by a restart, well beyond how far the copies' clocks may read apart.
    const auto servesAgainWith = [&](const QString& name) {
        return s.copy->restart() && waitFor([&] {
            const Dump d = s.copy->dump();
            return d.role == QStringLiteral("server") && d.mixers.count(257) && d.mixers.at(257) == name;
        }, 30s);
    };
    ASSERT_TRUE(servesAgainWith(QStringLiteral("Wedge")));
    ASSERT_TRUE(s.copy->edit(QStringLiteral("mixer-name 257 LATER")));
    ASSERT_TRUE(servesAgainWith(QStringLiteral("LATER"))) << "the server did not serve again from its store";
    QElapsedTimer sinceHealed;
    sinceHealed.start();
    ASSERT_TRUE(second.setLinked(true));
    ASSERT_TRUE(waitFor([&] { return b.role() == QStringLiteral("client"); }, 60s));
    const qint64 joined = sinceHealed.elapsed();
    // Sent after what it kept: once the server has it, the kept rename was answered.
    b.command(QStringLiteral("channel 6 MARK"));
    ASSERT_TRUE(waitFor([&] { return s.copy->dump().channels[6] == QStringLiteral("MARK"); }, 30s));
    EXPECT_EQ(s.copy->dump().mixers[257], QStringLiteral("LATER"));
    EXPECT_TRUE(waitFor([&] { return b.dump().mixers[257] == QStringLiteral("LATER"); }, 10s))
        << "the copy holds " << b.dump().mixers[257].toStdString();
    std::fprintf(stderr, "the copy that renamed apart joined %lld ms after the heal; LATER on both "
                         "after %lld ms\n",
                 static_cast<long long>(joined), static_cast<long long>(sinceHealed.elapsed()));

    EXPECT_TRUE(servesAgainWith(QStringLiteral("LATER"))) << "the store holds " << s.copy->dump().mixers[257].toStdString();
}

// A client renames a channel and a mixer, and quits; another client renames
// both again; the first starts again with its clock set back an hour (an NTP
// step, or a clock another system keeps in local time) and joins. What it
// kept is dated by its boot clock, not by the clock as set: the later names
// stay on every copy.
TEST_P(PeerCopiesOnHosts, ACopyStartedAgainWithItsClockSetBackNeverUndoesALaterRename)
{
    const auto copies = aServerOfThreeMixersAndClients({QStringLiteral("a"), QStringLiteral("b")});
    ASSERT_EQ(copies.size(), 3u);
    Copy& s = *copies[0];
    Copy& a = *copies[1];
    Copy& b = *copies[2];
    std::vector<Copy*> all{&s, &a, &b};
    const auto holds = [](Copy* copy, const QString& channel, const QString& mixer) {
        Dump d = copy->dump();
        return d.channels[9] == channel && d.mixers[257] == mixer;
    };
    const auto everyCopy = [&](const std::function<bool(Copy*)>& holding) {
        return std::all_of(all.begin(), all.end(), holding);
    };
    a.command(QStringLiteral("channel 9 A-OLD"));
    ASSERT_TRUE(a.edit(QStringLiteral("mixer-name 257 A-OLD-M")));
    ASSERT_TRUE(waitFor([&] {
        return everyCopy([&](Copy* copy) { return holds(copy, QStringLiteral("A-OLD"), QStringLiteral("A-OLD-M")); });
    }, 20s));
    QThread::msleep(2000);
    ASSERT_TRUE(a.quit());
    QFile kept(a.filePath(QStringLiteral("PeerEdits.json")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    ASSERT_TRUE(kept.readAll().contains("A-OLD-M")) << "the copy kept no edit to send again";

    b.command(QStringLiteral("channel 9 B-NEW"));
    ASSERT_TRUE(b.edit(QStringLiteral("mixer-name 257 B-NEW-M")));
    ASSERT_TRUE(waitFor([&] { return holds(&s, QStringLiteral("B-NEW"), QStringLiteral("B-NEW-M")); }, 20s));
    ASSERT_TRUE(a.startAgainWith({QStringLiteral("--clock-offset-ms"), QStringLiteral("-3600000")}));
    ASSERT_TRUE(waitFor([&] { return oneServer(all); }, 30s));
    // Sent after what it kept: once the server has it, the kept edits were answered.
    a.command(QStringLiteral("channel 6 MARK"));
    ASSERT_TRUE(waitFor([&] { return s.dump().channels[6] == QStringLiteral("MARK"); }, 30s));
    for (Copy* copy : all) {
        EXPECT_TRUE(waitFor([&] { return holds(copy, QStringLiteral("B-NEW"), QStringLiteral("B-NEW-M")); }, 10s))
            << copy->dump().role.toStdString() << " holds " << copy->dump().channels[9].toStdString() << " and "
            << copy->dump().mixers[257].toStdString();
    }
}

// A client renames a mixer and hangs until its server drops it; the other
// client renames it again. The one that wakes joins again with what it kept:
// the later name stays on every copy. (No rig answers here, so no copy saves:
// the stores are looked at where a rig runs.)
TEST_P(PeerCopiesOnHosts, ALaterMixerRenameOutlivesTheEarlierOneOfAClientThatHung)
{
    const auto copies = aServerOfThreeMixersAndClients({QStringLiteral("a"), QStringLiteral("b")});
    ASSERT_EQ(copies.size(), 3u);
    Copy* s = copies[0].get();
    Copy* a = copies[1].get();
    Copy* b = copies[2].get();
    ASSERT_TRUE(aHungClientsRenameIsRenamedAgain(*s, *a, QStringLiteral("a"), *b))
        << "the hung client was not dropped, or a rename did not reach the server";
    QElapsedTimer sinceResumed;
    sinceResumed.start();

    // Sent after what it kept: once the server has it, the kept rename was answered.
    ASSERT_TRUE(waitFor([&] { return a->role() == QStringLiteral("client"); }, 30s));
    a->command(QStringLiteral("channel 6 MARK"));
    ASSERT_TRUE(waitFor([&] { return s->dump().channels[6] == QStringLiteral("MARK"); }, 30s));
    const qint64 answered = sinceResumed.elapsed();
    const bool everywhere = waitFor([&] {
        return std::all_of(copies.begin(), copies.end(),
                           [](const auto& copy) { return copy->dump().mixers[257] == QStringLiteral("B-NEW"); });
    }, 10s);
    std::fprintf(stderr, "the client that hung was answered %lld ms after it woke; B-NEW on every copy: %s\n",
                 static_cast<long long>(answered), everywhere ? "yes" : "NO");
    const char* names[] = {"s", "a", "b"};
    for (std::size_t i = 0; i < copies.size(); ++i)
        EXPECT_EQ(copies[i]->dump().mixers[257], QStringLiteral("B-NEW")) << names[i];
}

// The server hangs as a client renames a mixer; the clients elect another
// server, the other client renames the mixer 4 s after the first rename, and
// the old server wakes a second later and only then reads the first rename:
// once the group is one, the later name stands on every copy.
TEST_P(PeerCopiesOnHosts, ARenameReadByAServerThatHungNeverUndoesALaterOne)
{
    const auto copies = aServerOfThreeMixersAndClients({QStringLiteral("a"), QStringLiteral("b")});
    ASSERT_EQ(copies.size(), 3u);
    Copy* s = copies[0].get();
    Copy* a = copies[1].get();
    Copy* b = copies[2].get();
    s->pause(true);
    ASSERT_TRUE(a->edit(QStringLiteral("mixer-name 257 EARLY")));
    QElapsedTimer sinceEarly;
    sinceEarly.start();
    const bool elected = waitFor([&] { return oneServer({a, b}); }, 60s);
    while (sinceEarly.elapsed() < 4000)
        QThread::msleep(50);
    ASSERT_TRUE(b->edit(QStringLiteral("mixer-name 257 LATE")));
    const bool renamed = elected && waitFor([&] { return a->dump().mixers[257] == QStringLiteral("LATE"); }, 10s);
    QThread::msleep(1000);
    s->pause(false);
    ASSERT_TRUE(elected) << "the clients did not elect another server";
    ASSERT_TRUE(renamed) << "the later rename did not reach the other client";
    QElapsedTimer sinceWoke;
    sinceWoke.start();
    ASSERT_TRUE(waitFor([&] { return s->logged(QStringLiteral("Received the name of mixer 0x101")); }, 30s))
        << "the old server never read the first rename";

    const bool settled = waitFor([&] {
        return oneServer({s, a, b}) && std::all_of(copies.begin(), copies.end(), [](const auto& copy) {
                   return copy->dump().mixers[257] == QStringLiteral("LATE");
               });
    }, 60s);
    std::fprintf(stderr, "one server and LATE on every copy %lld ms after the old server woke: %s\n",
                 static_cast<long long>(sinceWoke.elapsed()), settled ? "yes" : "NO");
    // A rename made once they settled follows, through the one server, whatever was on its way.
    b->command(QStringLiteral("channel 6 MARK"));
    ASSERT_TRUE(waitFor([&] {
        return std::all_of(copies.begin(), copies.end(),
                           [](const auto& copy) { return copy->dump().channels[6] == QStringLiteral("MARK"); });
    }, 30s)) << "the group is not one";
    const char* names[] = {"s", "a", "b"};
    for (std::size_t i = 0; i < copies.size(); ++i)
        EXPECT_EQ(copies[i]->dump().mixers[257].toStdString(), "LATE") << names[i];
}

// A copy apart from the others serves and edits, and quits; started again,
// it renames while it searches and quits before its search ends; then it is
// killed at moments of several starts. Once it joins the server, every edit
// it kept reaches the server and the server's client.
TEST_P(PeerCopiesOnHosts, EditsKeptAcrossShortAndKilledStartsReachEveryCopyWhenTheCopyJoins)
{
    const auto group = aServerOfThreeMixersAndClients({QStringLiteral("c")});
    ASSERT_EQ(group.size(), 2u);
    TestHost& apart = addHost();
    ASSERT_TRUE(apart.setLinked(false));
    // The shipped search, so that a start can end within it.
    const auto x = startCopy(apart, QStringLiteral("x"), 6000ms);
    ASSERT_TRUE(waitFor([&] { return x->isServer(); }, 30s));
    x->command(QStringLiteral("heard 257 3 Wedge"));
    ASSERT_TRUE(x->edit(QStringLiteral("mixer-name 257 SERVED")));
    const QStringList hash = x->command(QStringLiteral("submix 5 SERVED"));
    ASSERT_EQ(hash.size(), 1);
    const int submix = hash[0].section(QLatin1Char(' '), 1).toInt();
    x->command(QStringLiteral("channel 7 SERVED"));
    ASSERT_TRUE(x->quit());

    const QDeadlineTimer fourSeconds(4s);
    ASSERT_TRUE(x->startAgain());
    ASSERT_TRUE(waitFor([&] { return x->role() == QStringLiteral("searching"); }, 10s));
    ASSERT_TRUE(x->edit(QStringLiteral("mixer-name 258 SEARCHED")));
    x->command(QStringLiteral("channel 8 SEARCHED"));
    while (!fourSeconds.hasExpired())
        QThread::msleep(50);
    ASSERT_EQ(x->role(), QStringLiteral("searching"));
    ASSERT_TRUE(x->quit());
    // Only picks the moments of the kills: none may lose a kept edit.
    for (const int killedAfterMs : {0, 700, 1500, 3000, 5000}) {
        ASSERT_TRUE(x->startAgain());
        QThread::msleep(static_cast<unsigned long>(killedAfterMs));
        x->kill();
    }

    ASSERT_TRUE(apart.setLinked(true));
    QElapsedTimer sinceStarted;
    sinceStarted.start();
    ASSERT_TRUE(x->startAgain());
    std::vector<Copy*> all{group[0].get(), group[1].get(), x.get()};
    ASSERT_TRUE(waitFor([&] { return oneServer(all); }, 30s));
    const qint64 joined = sinceStarted.elapsed();
    // Sent after what it kept: once the server has it, the kept edits were answered.
    x->command(QStringLiteral("channel 6 MARK"));
    ASSERT_TRUE(waitFor([&] { return group[0]->dump().channels[6] == QStringLiteral("MARK"); }, 30s));
    const auto holdsEveryEdit = [&](Copy* copy) {
        Dump d = copy->dump();
        return d.mixers[257] == QStringLiteral("SERVED") && d.submixes[submix] == QStringLiteral("SERVED")
            && d.channels[7] == QStringLiteral("SERVED") && d.mixers[258] == QStringLiteral("SEARCHED")
            && d.channels[8] == QStringLiteral("SEARCHED");
    };
    const bool everywhere = waitFor([&] { return std::all_of(all.begin(), all.end(), holdsEveryEdit); }, 10s);
    std::fprintf(stderr, "the copy of short and killed starts joined %lld ms after its start; its edits on every "
                         "copy: %s after %lld ms\n",
                 static_cast<long long>(joined), everywhere ? "yes" : "NO",
                 static_cast<long long>(sinceStarted.elapsed()));
    QFile kept(x->filePath(QStringLiteral("PeerEdits.json")));
    const QByteArray keptEdits = kept.open(QIODevice::ReadOnly) ? kept.readAll() : QByteArray();
    for (Copy* copy : all) {
        Dump d = copy->dump();
        EXPECT_TRUE(holdsEveryEdit(copy))
            << "the copy's edits file names SERVED " << keptEdits.count("SERVED") << " and SEARCHED "
            << keptEdits.count("SEARCHED") << " times; "
            << d.role.toStdString() << " holds mixers " << d.mixers[257].toStdString() << " and "
            << d.mixers[258].toStdString() << ", submix " << d.submixes.count(submix) << ", channels "
            << d.channels.count(7) << " and " << d.channels.count(8);
    }
}

// A client's store lists a mixer the server has not heard; renamed there, the
// name waits on the server until the server hears the mixer, and then stays on
// every copy, the client that joins again included.
TEST_P(PeerCopiesOnHosts, ARenameOfAMixerOnlyAClientListsStaysOnceTheServerHearsTheMixer)
{
    const auto copies = aServerOfThreeMixersAndClients({QStringLiteral("c"), QStringLiteral("d")});
    ASSERT_EQ(copies.size(), 3u);
    Copy* s = copies[0].get();
    Copy* c = copies[1].get();
    ASSERT_NO_FATAL_FAILURE(aClientNamesAMixerOnlyItLists(*s, *c));

    // The rig's answers reach every copy; the server's last, so that each
    // client holds the mixer when the server passes its name on.
    for (const auto& client : {c, copies[2].get()}) {
        ASSERT_TRUE(waitFor([&] {
            client->command(QStringLiteral("heard 260 1 Mixer"));
            return client->dump().mixers.count(260) == 1;
        }, 10s));
    }
    QElapsedTimer sinceHeard;
    sinceHeard.start();
    s->command(QStringLiteral("heard 260 1 Mixer"));
    const auto echoEverywhere = [&] {
        return std::all_of(copies.begin(), copies.end(),
                           [](const auto& copy) { return copy->dump().mixers[260] == QStringLiteral("ECHO"); });
    };
    const bool everywhere = waitFor(echoEverywhere, 30s);
    std::fprintf(stderr, "a name of a mixer only a client listed: on every copy %s after %lld ms\n",
                 everywhere ? "yes" : "NO", static_cast<long long>(sinceHeard.elapsed()));
    ASSERT_TRUE(c->restart());
    ASSERT_TRUE(waitFor([&] { return oneServer({s, c, copies[2].get()}); }, 30s)) << "the copy did not join again";
    c->command(QStringLiteral("channel 6 MARK"));
    ASSERT_TRUE(waitFor([&] { return s->dump().channels[6] == QStringLiteral("MARK"); }, 30s));
    EXPECT_TRUE(waitFor(echoEverywhere, 10s))
        << "the server holds " << s->dump().mixers[260].toStdString() << ", the copy that joined again "
        << c->dump().mixers[260].toStdString() << ", the other " << copies[2]->dump().mixers[260].toStdString();
}

TEST_P(PeerCopiesOnHosts, AHungServerIsLeftAndTheCopiesSettleWhenItResumes)
{
    const auto copies = aServerAndTwoClients();
    ASSERT_EQ(copies.size(), 3u);
    Copy* a = copies[0].get();
    Copy* b = copies[1].get();
    Copy* c = copies[2].get();

    // Stopped, not gone: its host still answers for it.
    a->pause(true);
    const bool reelected = settled({b, c}, 3, QStringLiteral("BASS"));
    a->pause(false);
    EXPECT_TRUE(reelected);
    EXPECT_TRUE(settled({a, b, c}, 5, QStringLiteral("SAX")));
}

void PeerCopiesOnHosts::runStopSeed(std::uint32_t seed)
{
    QElapsedTimer ran;
    ran.start();
    // Hosts, a rig and a service of its own for each seed.
    serviceType = ownServiceType("kh");
    port = freeUdpPort();
    ASSERT_TRUE(startRig()) << "seed " << seed;
    {
        const auto copies = aServerAndTwoClients();
        ASSERT_EQ(copies.size(), 3u) << "seed " << seed;
        const std::vector<Copy*> all{copies[0].get(), copies[1].get(), copies[2].get()};
        const auto mixersHeld = [&] {
            std::string held;
            for (Copy* copy : all) {
                const Dump d = copy->dump();
                held += " " + d.role.toStdString() + " of " + std::to_string(d.mixers.size());
            }
            return held;
        };
        ASSERT_TRUE(waitFor([&] {
            return std::all_of(all.begin(), all.end(), [](Copy* copy) { return copy->dump().mixers.size() >= 2; });
        }, 30s)) << "seed " << seed << ": the rig's mixers did not reach every copy; held:" << mixersHeld();
        const std::map<int, QString> mixers = all[0]->dump().mixers;
        using Thing = StoppedCopiesRun::Thing;
        const QStringList names{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        // Two of the hub's channels: the hub may hold an earlier name than the
        // latest rename, and answers the next server with it.
        StoppedCopiesRun run(all, names,
                             {Thing{Thing::Kind::channel, 20}, Thing{Thing::Kind::channel, 21},
                              Thing{Thing::Kind::mixer, mixers.begin()->first},
                              Thing{Thing::Kind::mixer, std::next(mixers.begin())->first}});
        const StopSchedule schedule = randomStopSchedule(seed, 3, 4);
        run.run(schedule);
        std::vector<std::string> faults = run.settleAndCheck();
        const std::vector<std::string> stored = run.storeFaults();
        faults.insert(faults.end(), stored.begin(), stored.end());
        // Started again alone, a copy reads its store, not the hub's names.
        rig.stop();
        const std::vector<std::string> alone = run.restartedAloneFaults();
        faults.insert(faults.end(), alone.begin(), alone.end());

        std::string drawn;
        for (const StopStep& step : schedule)
            drawn += "  " + step.describe(names, run.thingNames()) + "\n";
        std::string found;
        for (const std::string& fault : faults)
            found += "  " + fault + "\n";
        std::fprintf(stderr, "stop seed %u: %s after %lld s\n", seed, faults.empty() ? "passed" : "FAILED",
                     static_cast<long long>(ran.elapsed() / 1000));
        if (!faults.empty() || qEnvironmentVariableIntValue("KESTROW_STOP_REPORT") == 1)
            std::fprintf(stderr, "stop seed %u drew:\n%swhat happened:\n%s", seed, drawn.c_str(), run.report().c_str());
        EXPECT_TRUE(faults.empty()) << "stop seed " << seed << " (replay: KESTROW_STOP_SEEDS=" << seed
                                    << " --gtest_filter='*CopiesStoppedBySeedsByHand*') found:\n" << found;
    }
    hosts.clear();
}

// Whole copies stopped as SIGSTOP stops them, at random moments (often just
// after another copy's rename, its frames on their way) for a few ms to
// beyond the peer-silence bound, some killed and started again, over renames
// of channels and mixers on random copies: one server that names every other
// copy ends it, by the bound of what happened last, and the latest rename of
// each thing stands on every copy and in every store. A few seeds here;
// more by hand below.
TEST_P(PeerCopiesOnHosts, CopiesStoppedAtAnyMomentEndWithOneServerAndTheLatestEdits)
{
    for (const std::uint32_t seed : GetParam() == TestHost::Avahi::test ? std::vector<std::uint32_t>{1, 2}
                                                                         : std::vector<std::uint32_t>{3, 10})
        runStopSeed(seed);
}

// KESTROW_STOP_SEEDS="FIRST-LAST" (or one seed) runs those seeds;
// KESTROW_STOP_REPORT=1 prints what happened for a seed that passes too.
TEST_P(PeerCopiesOnHosts, CopiesStoppedBySeedsByHand)
{
    const QString range = qEnvironmentVariable("KESTROW_STOP_SEEDS");
    if (range.isEmpty())
        GTEST_SKIP() << "KESTROW_STOP_SEEDS=FIRST-LAST names the seeds to run";
    bool firstRead = false;
    bool lastRead = false;
    const std::uint32_t first = range.section(QLatin1Char('-'), 0, 0).toUInt(&firstRead);
    const std::uint32_t last =
        range.contains(QLatin1Char('-')) ? range.section(QLatin1Char('-'), 1, 1).toUInt(&lastRead) : first;
    ASSERT_TRUE(firstRead && (lastRead || !range.contains(QLatin1Char('-'))) && first <= last)
        << "KESTROW_STOP_SEEDS=" << range.toStdString() << " names no seeds: FIRST-LAST or one seed";
    for (std::uint32_t seed = first; seed <= last; ++seed)
        runStopSeed(seed);
}

// Two clients asked to serve at the same moment (two users, or the firmware
// workflow and a user) both serve for a while; they end with one server,
// every other copy its client, and a rename made on one reaches all. Which
// of them takes the old server's name varies: twice.
TEST_P(PeerCopiesOnHosts, TwoCopiesAskedToServeAtOnceEndWithOneServer)
{
    const auto copies = aServerAndTwoClients();
    ASSERT_EQ(copies.size(), 3u);
    std::vector<Copy*> all{copies[0].get(), copies[1].get(), copies[2].get()};

    for (const int channel : {6, 7}) {
        std::vector<Copy*> clients;
        for (Copy* copy : all) {
            if (!copy->isServer())
                clients.push_back(copy);
        }
        ASSERT_EQ(clients.size(), 2u);
        clients[0]->command(QStringLiteral("become-server"));
        clients[1]->command(QStringLiteral("become-server"));
        QElapsedTimer sinceAsked;
        sinceAsked.start();
        const bool one = waitFor([&] { return oneServer(all); }, 40s);
        std::fprintf(stderr, "two copies asked to serve at once: %s after %lld ms, roles %s/%s/%s\n",
                     one ? "one server" : "NOT one server", static_cast<long long>(sinceAsked.elapsed()),
                     qPrintable(all[0]->role()), qPrintable(all[1]->role()), qPrintable(all[2]->role()));
        ASSERT_TRUE(one);
        // A rename made on either of them reaches all.
        const std::pair<Copy*, QString> renames[] = {{clients[0], QStringLiteral("KEYS")},
                                                     {clients[1], QStringLiteral("HORN")}};
        for (const auto& [asker, name] : renames) {
            std::vector<Copy*> fromAsker{asker};
            std::copy_if(all.begin(), all.end(), std::back_inserter(fromAsker),
                         [asker](Copy* copy) { return copy != asker; });
            EXPECT_TRUE(settled(fromAsker, channel, name));
        }
    }
}

// A client asks to serve and its host loses its link a moment later. The
// server that stepped down serves again, as after a server killed with a
// goodbye, rather than look for the gone copy until its record expires.
TEST_P(PeerCopiesOnHosts, AServerThatSteppedDownForACopyWhoseLinkWentServesAgain)
{
    const Served s = serverOnNewHost(QStringLiteral("s"));
    ASSERT_NE(s.port, 0);
    TestHost& askersHost = addHost();
    auto asker = startCopy(askersHost, QStringLiteral("a"));
    ASSERT_TRUE(waitFor([&] { return oneServer({s.copy.get(), asker.get()}); }, 20s));

    QElapsedTimer sinceAsked;
    sinceAsked.start();
    ASSERT_TRUE(askAndLoseLink(*asker, askersHost, *s.copy));
    const bool serving = waitFor([&] { return s.copy->isServer(); }, 40s);
    std::fprintf(stderr, "the server that stepped down for a copy whose link went served again: %s after %lld ms\n",
                 serving ? "yes" : "NO", static_cast<long long>(sinceAsked.elapsed()));
    EXPECT_TRUE(serving);
}

// The same with a third copy: one of the two left serves, the other joins it,
// rather than the one that stepped down looking for the gone copy meanwhile.
TEST_P(PeerCopiesOnHosts, WhenTheCopyThatAskedLosesItsLinkTheOtherTwoSettleOnOneServer)
{
    const auto copies = aServerAndTwoClients();
    ASSERT_EQ(copies.size(), 3u);
    Copy* s = copies[0].get();
    Copy* asker = copies[1].get();
    Copy* other = copies[2].get();

    QElapsedTimer sinceAsked;
    sinceAsked.start();
    ASSERT_TRUE(askAndLoseLink(*asker, *hosts[1], *s));
    const bool one = waitFor([&] { return oneServer({s, other}); }, 30s);
    std::fprintf(stderr, "the two copies left by one whose link went: %s after %lld ms\n",
                 one ? "one server" : "NOT one server", static_cast<long long>(sinceAsked.elapsed()));
    ASSERT_TRUE(one);
    EXPECT_TRUE(settled({other, s}, 8, QStringLiteral("FLUTE")));
}

// S serves, A and B are its clients. A's network goes (its link staying up)
// and A is told to serve a moment later: its request never reaches S, which
// serves on. Once the network is back, A finds S still serving and answering
// where it asked: the two servers end with one as after any healed split,
// well within the bound on reading a request (60 s).
TEST_P(PeerCopiesOnHosts, ARequestToServeLostInACutLeavesOneServerSoonAfterTheHeal)
{
    const auto copies = aServerAndTwoClients();
    ASSERT_EQ(copies.size(), 3u);
    Copy* s = copies[0].get();
    Copy* a = copies[1].get();
    Copy* b = copies[2].get();

    ASSERT_TRUE(askToServeInACut(*a, *hosts[1]));
    expectOneServerSoonAfterTheHeal({a, s, b}, "a request to serve lost in a cut", 25s);
}

// S serves, A and B are its clients. The path between A and S loses what
// goes either way (through a host that forwards nothing), while their DNS-SD
// still meets, and A is told to serve: its request never reaches S, and A
// serves beside S, which keeps the first name. Once the path is back, A
// joins S within the bound of a heal: it gave up on the request's
// bytes once they went unacknowledged for the silence bound, rather than
// take S for stepping down while the system sends them again ever more
// rarely (up to the 60 s a request may take to be read).
TEST_P(PeerCopiesOnHosts, ARequestToServeWhoseBytesAreLostLeavesOneServerSoonAfterThePathIsBack)
{
    const auto copies = aServerAndTwoClients();
    ASSERT_EQ(copies.size(), 3u);
    Copy* s = copies[0].get();
    Copy* a = copies[1].get();
    Copy* b = copies[2].get();
    TestHost& serversHost = *hosts[0];
    TestHost& askersHost = *hosts[1];
    const TestHost& dropper = addHost();
    ASSERT_TRUE(askersHost.routeThrough(serversHost, &dropper));
    ASSERT_TRUE(serversHost.routeThrough(askersHost, &dropper));
    QThread::msleep(200);
    a->command(QStringLiteral("become-server"));
    // Long enough that the system's next try of the request comes long after the path is back.
    QThread::msleep(30000);
    ASSERT_TRUE(askersHost.routeThrough(serversHost, nullptr));
    ASSERT_TRUE(serversHost.routeThrough(askersHost, nullptr));
    // The shipped bound after a heal, 12 s, and 2 s for a busy machine.
    expectOneServerSoonAfterTheHeal({a, s, b}, "a request to serve whose bytes were lost", 14s);
}

// The same with the rig's hub, which stores the names of channels 0 to 31:
// the copy that asked and a client of the other server each rename two of
// them, 5 s and 30 s after the heal. Every rename stands on every copy.
TEST_P(PeerCopiesOnHosts, RenamesOfHubChannelsOnBothSidesOfALostRequestToServeAllStand)
{
    ASSERT_TRUE(startRig());
    const auto copies = aServerAndTwoClients();
    ASSERT_EQ(copies.size(), 3u);
    Copy* s = copies[0].get();
    Copy* a = copies[1].get();
    Copy* b = copies[2].get();
    ASSERT_TRUE(waitFor([&] { return a->dump().channels[20] == QStringLiteral("Input 21"); }, 20s))
        << "the rig's hub was not heard";

    ASSERT_TRUE(askToServeInACut(*a, *hosts[2]));
    QThread::msleep(5000);
    a->command(QStringLiteral("channel 20 A-FIRST"));
    b->command(QStringLiteral("channel 21 B-FIRST"));
    QThread::msleep(25000);
    a->command(QStringLiteral("channel 22 A-SECOND"));
    b->command(QStringLiteral("channel 23 B-SECOND"));

    ASSERT_TRUE(waitFor([&] { return oneServer({s, a, b}); }, 30s));
    const std::map<int, QString> renamed{{20, QStringLiteral("A-FIRST")},
                                         {21, QStringLiteral("B-FIRST")},
                                         {22, QStringLiteral("A-SECOND")},
                                         {23, QStringLiteral("B-SECOND")}};
    for (Copy* copy : {s, a, b}) {
        EXPECT_TRUE(waitFor([&] {
            const std::map<int, QString> held = copy->dump().channels;
            return std::all_of(renamed.begin(), renamed.end(), [&](const auto& name) {
                const auto found = held.find(name.first);
                return found != held.end() && found->second == name.second;
            });
        }, 20s)) << copy->dump().role.toStdString() << " holds " << copy->dump().channels[20].toStdString() << ", "
                 << copy->dump().channels[22].toStdString();
    }
}

// While a copy serves apart (its DNS-SD gone), the rig's hub hears its
// rename of channel 20, and then a client's block of names that still holds
// the hub's old name of it: the other server takes both as the hub's reports,
// which are no edits a user made. Once the copy joins, its rename stands on
// every copy.
TEST_P(PeerCopiesOnHosts, AHubsReportOfANameNeverOutranksARenameOfAServerApart)
{
    ASSERT_TRUE(startRig());
    auto copies = startOnNewHosts({QStringLiteral("s")});
    ASSERT_EQ(copies.size(), 1u);
    Copy* s = copies[0].get();
    ASSERT_TRUE(waitFor([&] { return s->isServer(); }, 20s));
    auto clients = startOnNewHosts({QStringLiteral("b")});
    ASSERT_EQ(clients.size(), 1u);
    Copy* b = clients[0].get();
    TestHost& apartHost = addHost(TestHost::Daemons::late);
    ASSERT_TRUE(apartHost.isUp());
    auto apart = startCopy(apartHost, QStringLiteral("a"));
    Copy* a = apart.get();
    const auto hubNames = [](Copy* copy) { return copy->dump().channels[20] == QStringLiteral("Input 21"); };
    ASSERT_TRUE(waitFor([&] { return oneServer({s, b}) && a->isServer(); }, 20s));
    ASSERT_TRUE(waitFor([&] { return hubNames(s) && hubNames(b) && hubNames(a); }, 20s))
        << "the rig's hub was not heard";

    // The client's block is sent before the server has passed the rename on.
    s->pause(true);
    a->command(QStringLiteral("channel 20 A-NAME"));
    QThread::msleep(300);
    b->command(QStringLiteral("channel 21 B-NAME"));
    QThread::msleep(300);
    s->pause(false);
    ASSERT_TRUE(waitFor([&] { return s->dump().channels[21] == QStringLiteral("B-NAME"); }, 10s));

    ASSERT_TRUE(apartHost.startDaemons());
    ASSERT_TRUE(waitFor([&] { return oneServer({s, a, b}); }, 40s));
    for (Copy* copy : {s, a, b}) {
        EXPECT_TRUE(waitFor([&] {
            Dump d = copy->dump();
            return d.channels[20] == QStringLiteral("A-NAME") && d.channels[21] == QStringLiteral("B-NAME");
        }, 20s)) << copy->dump().role.toStdString() << " holds " << copy->dump().channels[20].toStdString() << " and "
                 << copy->dump().channels[21].toStdString();
    }
    EXPECT_FALSE(s->logged(QStringLiteral("Kept the later edit of channel 21 over an earlier one sent again")));
}

// Whether `copy`'s store holds mixer `mixer` and channel `channel` under these
// names, and its kept edits the channel's name.
bool storedAndKept(const Copy& copy, int mixer, const QString& mixerName, int channel, const QString& channelName)
{
    QFile kept(copy.filePath(QStringLiteral("PeerEdits.json")));
    return storedMixerNames(copy, mixer) == QStringList{mixerName}
        && storedChannelNames(copy, channel) == QStringList{channelName} && kept.open(QIODevice::ReadOnly)
        && kept.readAll().contains(channelName.toUtf8());
}

// A copy serves apart beside the rig (its host without DNS-SD, so it serves
// alone and its store saves) and renames a mixer and a channel; 3 s later a
// client of the other server renames both again. The site's power goes:
// every copy killed, every host's computer started again, and the copy that
// was apart starts first, its DNS-SD back. No copy knows when either rename
// was made any more: the later stays on every copy and in every store.
TEST_P(PeerCopiesOnHosts, AfterAPowerCutTheCopyThatServesFirstKeepsAnotherCopysLaterRenames)
{
    ASSERT_TRUE(startRig());
    auto copies = startOnNewHosts({QStringLiteral("s")});
    ASSERT_EQ(copies.size(), 1u);
    ASSERT_TRUE(firstServes(*copies[0]));
    for (auto& copy : startOnNewHosts({QStringLiteral("b")}))
        copies.push_back(std::move(copy));
    TestHost& apartHost = addHost(TestHost::Daemons::late);
    ASSERT_TRUE(apartHost.isUp());
    copies.push_back(startCopy(apartHost, QStringLiteral("a")));
    ASSERT_EQ(copies.size(), 3u);
    Copy* s = copies[0].get();
    Copy* b = copies[1].get();
    Copy* a = copies[2].get();
    const std::vector<Copy*> all{a, s, b};
    ASSERT_TRUE(waitFor([&] { return oneServer({s, b}) && a->isServer(); }, 30s));
    ASSERT_TRUE(waitFor([&] {
        return std::all_of(all.begin(), all.end(), [](Copy* copy) { return copy->dump().mixers.count(257); });
    }, 30s)) << "the rig's mixers were not heard";

    ASSERT_TRUE(a->edit(QStringLiteral("mixer-name 257 A-T1-M")));
    a->command(QStringLiteral("channel 60 A-T1-60"));
    QThread::msleep(3000);
    ASSERT_TRUE(b->edit(QStringLiteral("mixer-name 257 B-T2-M")));
    b->command(QStringLiteral("channel 60 B-T2-60"));
    ASSERT_TRUE(waitFor([&] {
        return storedAndKept(*a, 257, QStringLiteral("A-T1-M"), 60, QStringLiteral("A-T1-60"))
            && storedAndKept(*s, 257, QStringLiteral("B-T2-M"), 60, QStringLiteral("B-T2-60"))
            && storedAndKept(*b, 257, QStringLiteral("B-T2-M"), 60, QStringLiteral("B-T2-60"));
    }, 60s)) << "the stores did not take the renames";

    for (Copy* copy : all)
        copy->kill();
    for (const auto& host : hosts)
        ASSERT_TRUE(host->restartComputer());
    ASSERT_TRUE(apartHost.startDaemons());
    ASSERT_TRUE(a->startAgain());
    ASSERT_TRUE(waitFor([&] { return a->isServer(); }, 60s)) << apartHost.dnsSdState().toStdString();
    ASSERT_TRUE(s->startAgain());
    ASSERT_TRUE(b->startAgain());
    ASSERT_TRUE(waitFor([&] { return oneServer(all); }, 60s));
    // Sent after what they kept: once the server has these, the kept edits were answered.
    s->command(QStringLiteral("channel 6 MARK-S"));
    b->command(QStringLiteral("channel 7 MARK-B"));
    ASSERT_TRUE(waitFor([&] {
        Dump d = a->dump();
        return d.channels[6] == QStringLiteral("MARK-S") && d.channels[7] == QStringLiteral("MARK-B");
    }, 30s));
    for (Copy* copy : all) {
        EXPECT_TRUE(waitFor([&] {
            Dump d = copy->dump();
            return d.mixers[257] == QStringLiteral("B-T2-M") && d.channels[60] == QStringLiteral("B-T2-60");
        }, 20s)) << copy->dump().role.toStdString() << " holds " << copy->dump().mixers[257].toStdString() << " and "
                 << copy->dump().channels[60].toStdString();
    }
    for (Copy* copy : all) {
        ASSERT_TRUE(copy->quit());
        EXPECT_EQ(storedMixerNames(*copy, 257), QStringList{QStringLiteral("B-T2-M")});
        EXPECT_EQ(storedChannelNames(*copy, 60), QStringList{QStringLiteral("B-T2-60")});
    }
}

// With the rig's hub: "s" serves, "a" and "b" are its clients, and every copy
// holds the hub's name of channel 11. a's link goes, and with it the rig;
// serving alone, it renames channel 11, which nobody else renames, a channel
// the hub does not hold and a mixer, and quits. Its computer starts again, its
// link comes back and it starts again: its renames stand on every copy and in
// every store, also with the automatic naming switch off in every store.
TEST_P(PeerCopiesOnHosts, AHubChannelRenamedOnACopyCutOffOutlivesARestartOfItsComputer)
{
    for (const bool namesFromTheHub : {true, false}) {
        SCOPED_TRACE(namesFromTheHub ? "the hub's names taken" : "the automatic naming switch off");
        serviceType = ownServiceType("kh");
        port = freeUdpPort();
        ASSERT_TRUE(startRig());
        auto copies = startOnNewHosts({QStringLiteral("s")});
        ASSERT_EQ(copies.size(), 1u);
        ASSERT_TRUE(firstServes(*copies[0]));
        for (auto& copy : startOnNewHosts({QStringLiteral("a"), QStringLiteral("b")}))
            copies.push_back(std::move(copy));
        ASSERT_EQ(copies.size(), 3u);
        Copy* s = copies[0].get();
        Copy* a = copies[1].get();
        Copy* b = copies[2].get();
        TestHost& aHost = *hosts[2];
        const std::vector<Copy*> all{s, a, b};
        ASSERT_TRUE(waitFor([&] {
            return oneServer(all) && std::all_of(all.begin(), all.end(), [](Copy* copy) {
                       Dump d = copy->dump();
                       return d.channels[11] == QStringLiteral("Keys R") && !d.mixers.empty();
                   });
        }, 30s)) << "the rig's hub and mixers were not heard";
        if (!namesFromTheHub) {
            for (Copy* copy : all)
                copy->command(QStringLiteral("auto-naming off"));
        }
        const int mixer = a->dump().mixers.begin()->first;

        ASSERT_TRUE(aHost.setLinked(false));
        ASSERT_TRUE(waitFor([&] { return a->isServer(); }, 30s));
        a->command(QStringLiteral("channel 11 A-11"));
        a->command(QStringLiteral("channel 40 A-40"));
        ASSERT_TRUE(a->edit(QStringLiteral("mixer-name %1 A-M").arg(mixer)));
        ASSERT_TRUE(waitFor([&] {
            QFile kept(a->filePath(QStringLiteral("PeerEdits.json")));
            const QByteArray held = kept.open(QIODevice::ReadOnly) ? kept.readAll() : QByteArray();
            return held.contains("A-11") && held.contains("A-40") && held.contains("A-M");
        }, 20s)) << "the copy cut off kept no renames";
        ASSERT_TRUE(a->quit());
        ASSERT_TRUE(aHost.restartComputer());
        ASSERT_TRUE(aHost.setLinked(true));
        ASSERT_TRUE(a->startAgain());
        ASSERT_TRUE(waitFor([&] { return oneServer(all); }, 60s));
        // Sent after what it kept: once the server has it, the kept edits were answered.
        a->command(QStringLiteral("channel 6 MARK"));
        ASSERT_TRUE(waitFor([&] { return s->dump().channels[6] == QStringLiteral("MARK"); }, 30s));
        const auto holds = [&](Copy* copy) {
            Dump d = copy->dump();
            return d.channels[11] == QStringLiteral("A-11") && d.channels[40] == QStringLiteral("A-40")
                && d.mixers[mixer] == QStringLiteral("A-M");
        };
        for (Copy* copy : all) {
            EXPECT_TRUE(waitFor([&] { return holds(copy); }, 20s))
                << copy->dump().role.toStdString() << " holds " << copy->dump().channels[11].toStdString() << ", "
                << copy->dump().channels[40].toStdString() << " and " << copy->dump().mixers[mixer].toStdString();
        }
        rig.stop();
        for (Copy* copy : all) {
            ASSERT_TRUE(copy->quit());
            EXPECT_EQ(storedChannelNames(*copy, 11), QStringList{QStringLiteral("A-11")});
            EXPECT_EQ(storedChannelNames(*copy, 40), QStringList{QStringLiteral("A-40")});
            EXPECT_EQ(storedMixerNames(*copy, mixer), QStringList{QStringLiteral("A-M")});
        }
        copies.clear();
        hosts.clear();
    }
}

// Mixer 257, hub channel 12 and channel 60, which the hub does not hold,
// named as `who` names them.
QString mixerNameOf(const QString& who)
{
    return who + QStringLiteral("-M");
}
QString channelNameOf(const QString& who, int channel)
{
    return QStringLiteral("%1-%2").arg(who).arg(channel);
}
void renameThree(Copy& copy, const QString& who)
{
    ASSERT_TRUE(copy.edit(QStringLiteral("mixer-name 257 ") + mixerNameOf(who)));
    for (const int channel : {12, 60})
        copy.command(QStringLiteral("channel %1 %2").arg(channel).arg(channelNameOf(who, channel)));
}
bool showsThree(Copy& copy, const QString& who)
{
    Dump d = copy.dump();
    return d.mixers[257] == mixerNameOf(who) && d.channels[12] == channelNameOf(who, 12)
        && d.channels[60] == channelNameOf(who, 60);
}
// Its store, read beside it, holds the three and its kept edits the channels.
bool storesThree(const Copy& copy, const QString& who)
{
    return storedAndKept(copy, 257, mixerNameOf(who), 12, channelNameOf(who, 12))
        && storedAndKept(copy, 257, mixerNameOf(who), 60, channelNameOf(who, 60));
}

// Every copy on `who`'s names, and every store, read alone once its copy quit.
void expectEveryCopyAndStoreOn(const std::vector<Copy*>& all, const QString& who)
{
    for (Copy* copy : all) {
        EXPECT_TRUE(waitFor([&] { return showsThree(*copy, who); }, 20s))
            << copy->dump().role.toStdString() << " holds " << copy->dump().mixers[257].toStdString() << ", "
            << copy->dump().channels[12].toStdString() << " and " << copy->dump().channels[60].toStdString();
    }
    for (Copy* copy : all) {
        ASSERT_TRUE(copy->quit());
        const auto stored = [](const QStringList& names) { return names.join(QStringLiteral(", ")).toStdString(); };
        EXPECT_EQ(stored(storedMixerNames(*copy, 257)), mixerNameOf(who).toStdString());
        for (const int channel : {12, 60})
            EXPECT_EQ(stored(storedChannelNames(*copy, channel)), channelNameOf(who, channel).toStdString());
    }
}

// "a" renames mixer 257, hub channel 12 and channel 60 as a client of "s";
// once "b" shows a's names, a quits, and b renames the three again. The
// site's power goes: every copy stops, and the computers of "s" and "b"
// start again, and of "a" when `aRestarts`. The copies start again, "s"
// first. b made its renames where a's were shown: they stand on every copy
// and in every store, whatever a's clock reads.
void PeerCopiesOnHosts::aRenameMadeWhereTheEarlierWasShownStandsAfterAPowerCut(const QStringList& aArguments,
                                                                               bool aRestarts)
{
    const CopiesOnTheRig rigged = aServerOnTheRigAndTwoClients(aArguments);
    ASSERT_TRUE(rigged.s);
    Copy& s = *rigged.s;
    Copy& a = *rigged.a;
    Copy& b = *rigged.b;

    renameThree(a, QStringLiteral("A"));
    ASSERT_TRUE(waitFor([&] { return showsThree(b, QStringLiteral("A")) && storesThree(a, QStringLiteral("A")); }, 60s))
        << "a's renames did not reach b, or a's store";
    ASSERT_TRUE(a.quit());
    renameThree(b, QStringLiteral("B"));
    ASSERT_TRUE(waitFor([&] { return storesThree(s, QStringLiteral("B")) && storesThree(b, QStringLiteral("B")); }, 60s))
        << "the stores did not take b's renames";
    ASSERT_TRUE(storesThree(a, QStringLiteral("A")));

    s.kill();
    b.kill();
    for (TestHost* host : {rigged.sHost, rigged.bHost, aRestarts ? rigged.aHost : nullptr}) {
        if (host) {
            ASSERT_TRUE(host->restartComputer());
        }
    }
    ASSERT_TRUE(startAgainServerFirst(rigged)) << "the copies did not settle after the power cut";
    expectEveryCopyAndStoreOn(rigged.all(), QStringLiteral("B"));
}

// A laptop on its battery: its computer does not start again with the rest.
TEST_P(PeerCopiesOnHosts, ARenameMadeWhereAnotherWasShownStandsAfterAPowerCutThatRestartsTheOtherComputers)
{
    aRenameMadeWhereTheEarlierWasShownStandsAfterAPowerCut({}, false);
}

// As a laptop's clock is after weeks without a time server.
TEST_P(PeerCopiesOnHosts, ARenameMadeWhereAnotherWasShownStandsOverThatOfACopyWhoseClockIsFourMinutesFast)
{
    aRenameMadeWhereTheEarlierWasShownStandsAfterAPowerCut({QStringLiteral("--clock-offset-ms"), QStringLiteral("240000")},
                                                           true);
}

// Whether `copy`'s kept edits file holds `who`'s three renames.
bool keepsThree(const Copy& copy, const QString& who)
{
    QFile kept(copy.filePath(QStringLiteral("PeerEdits.json")));
    if (!kept.open(QIODevice::ReadOnly))
        return false;
    const QByteArray held = kept.readAll();
    return held.contains(mixerNameOf(who).toUtf8()) && held.contains(channelNameOf(who, 12).toUtf8())
        && held.contains(channelNameOf(who, 60).toUtf8());
}

// "a" renames mixer 257, hub channel 12 and channel 60 as a client of "s",
// and every store saves them; 15 s later "b" renames the three again. As
// soon as every copy's kept edits hold b's names (a store saves once in
// 10 s, so they mostly lack them) the site's power goes: every copy is
// killed and every computer starts again. The copies start again, `first`
// first: b's names stand on every copy and in every store.
void PeerCopiesOnHosts::aRenameSecondsBeforeAPowerCutStands(std::unique_ptr<Copy> CopiesOnTheRig::*first)
{
    const CopiesOnTheRig rigged = aServerOnTheRigAndTwoClients();
    ASSERT_TRUE(rigged.s);
    const std::vector<Copy*> all = rigged.all();
    renameThree(*rigged.a, QStringLiteral("A"));
    ASSERT_TRUE(waitFor([&] {
        return std::all_of(all.begin(), all.end(), [](Copy* copy) { return storesThree(*copy, QStringLiteral("A")); });
    }, 60s)) << "a's renames did not reach every store";
    QThread::msleep(15000);
    renameThree(*rigged.b, QStringLiteral("B"));
    ASSERT_TRUE(waitFor([&] {
        return std::all_of(all.begin(), all.end(), [](Copy* copy) { return keepsThree(*copy, QStringLiteral("B")); });
    }, 30s)) << "b's renames did not reach every kept edits file";
    Copy& starts = *(rigged.*first);
    if (storedMixerNames(starts, 257) != QStringList{mixerNameOf(QStringLiteral("A"))})
        std::cerr << "note: the first copy's store had saved b's rename before the cut\n";
    for (Copy* copy : all)
        copy->kill();
    for (TestHost* host : {rigged.sHost, rigged.aHost, rigged.bHost})
        ASSERT_TRUE(host->restartComputer());

    ASSERT_TRUE(starts.startAgain());
    ASSERT_TRUE(waitFor([&] { return starts.isServer(); }, 60s));
    for (Copy* copy : all) {
        if (copy != &starts) {
            ASSERT_TRUE(copy->startAgain());
        }
    }
    ASSERT_TRUE(waitFor([&] { return oneServer(all); }, 60s));
    expectEveryCopyAndStoreOn(all, QStringLiteral("B"));
}

TEST_P(PeerCopiesOnHosts, ARenameSecondsBeforeAPowerCutStandsWithTheEarlierRenamerStartingFirst)
{
    aRenameSecondsBeforeAPowerCutStands(&CopiesOnTheRig::a);
}

TEST_P(PeerCopiesOnHosts, ARenameSecondsBeforeAPowerCutStandsWithTheServerStartingFirst)
{
    aRenameSecondsBeforeAPowerCutStands(&CopiesOnTheRig::s);
}

TEST_P(PeerCopiesOnHosts, ARenameSecondsBeforeAPowerCutStandsWithTheLaterRenamerStartingFirst)
{
    aRenameSecondsBeforeAPowerCutStands(&CopiesOnTheRig::b);
}

// "a", its clock four minutes fast, renames mixer 257, hub channel 12 and
// channel 60 as a client of "s"; once "b" shows them a quits, and b quits
// and starts again, showing them from its store, and renames the three
// again. The site's power goes: every copy is killed, every computer starts
// again, and b's kept edits file is found damaged (moved aside as such). b
// starts first, then a (s, which kept b's renames too, stays down): b's
// renames, made over a's, stand on both and in both stores, whatever a's
// clock read, as b's store kept what they were made over.
TEST_P(PeerCopiesOnHosts, ARenameMadeOverAnotherStandsOverAFastClockWithItsKeptEditsGone)
{
    const CopiesOnTheRig rigged =
        aServerOnTheRigAndTwoClients({QStringLiteral("--clock-offset-ms"), QStringLiteral("240000")});
    ASSERT_TRUE(rigged.s);
    const std::vector<Copy*> all = rigged.all();
    Copy& s = *rigged.s;
    Copy& b = *rigged.b;
    renameThree(*rigged.a, QStringLiteral("A"));
    ASSERT_TRUE(waitFor([&] {
        return showsThree(b, QStringLiteral("A")) && storesThree(b, QStringLiteral("A"))
            && storesThree(*rigged.a, QStringLiteral("A"));
    }, 60s)) << "a's renames did not reach b's store";
    ASSERT_TRUE(rigged.a->quit());
    ASSERT_TRUE(b.quit());
    ASSERT_TRUE(b.startAgain());
    ASSERT_TRUE(waitFor([&] { return oneServer({&s, &b}) && showsThree(b, QStringLiteral("A")); }, 60s));
    renameThree(b, QStringLiteral("B"));
    ASSERT_TRUE(waitFor([&] { return storesThree(s, QStringLiteral("B")) && storesThree(b, QStringLiteral("B")); }, 60s))
        << "the stores did not take b's renames";

    s.kill();
    b.kill();
    for (TestHost* host : {rigged.sHost, rigged.aHost, rigged.bHost})
        ASSERT_TRUE(host->restartComputer());
    {
        QFile kept(b.filePath(QStringLiteral("PeerEdits.json")));
        ASSERT_TRUE(kept.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_GT(kept.write("{ damaged"), 0);
    }
    ASSERT_TRUE(b.startAgain());
    ASSERT_TRUE(waitFor([&] { return b.isServer(); }, 60s));
    ASSERT_TRUE(rigged.a->startAgain());
    const std::vector<Copy*> two{rigged.a.get(), &b};
    ASSERT_TRUE(waitFor([&] { return oneServer(two); }, 60s));
    expectEveryCopyAndStoreOn(two, QStringLiteral("B"));
}

// `object` with only those of its keys that are among `keys`.
QJsonObject onlyKeys(const QJsonObject& object, const QStringList& keys)
{
    QJsonObject kept;
    for (const QString& key : keys) {
        if (object.contains(key))
            kept.insert(key, object.value(key));
    }
    return kept;
}

// `copy`'s kept edits of channel and mixer names with only the keys the
// previous release kept, in the entries and in their records; none when it
// kept none.
QJsonArray keptAsThePreviousRelease(const Copy& copy)
{
    static const QStringList entryKeys{QStringLiteral("thing"),    QStringLiteral("type"),   QStringLiteral("record"),
                                       QStringLiteral("editedAt"), QStringLiteral("bootId"), QStringLiteral("bootTime")};
    static const std::map<AppDevice::PacketType, QStringList> recordKeys{
        {AppDevice::PacketType::channelName,
         {QStringLiteral("channelNumber"), QStringLiteral("mode"), QStringLiteral("name")}},
        {AppDevice::PacketType::mixerName, {QStringLiteral("id"), QStringLiteral("name")}}};
    QFile file(copy.filePath(QStringLiteral("PeerEdits.json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QJsonArray older;
    for (const QJsonValue& value : QJsonDocument::fromJson(file.readAll()).array()) {
        QJsonObject entry = onlyKeys(value.toObject(), entryKeys);
        const auto keys = recordKeys.find(static_cast<AppDevice::PacketType>(entry.value(QStringLiteral("type")).toInt()));
        if (keys == recordKeys.end())
            continue;
        entry.insert(QStringLiteral("record"), onlyKeys(entry.value(QStringLiteral("record")).toObject(), keys->second));
        older.append(entry);
    }
    return older;
}

// A client's introduction as the previous release makes it.
QByteArray introductionOfThePreviousRelease(const QString& name)
{
    return peer_messages::frame(AppDevice::PacketType::systemInfo,
                                QJsonObject{{QStringLiteral("deviceName"), name},
                                            {QStringLiteral("sentUptime"), static_cast<double>(SenderClock::bootClock())}});
}

// A kept edit as the previous release sends it once its computer started
// again: a week old, the wire's greatest age, made a week before now, as it
// sends a name the hub reported; the time it kept stays in its file.
QByteArray asThePreviousReleaseSendsIt(const QJsonObject& entry)
{
    constexpr double week = 7.0 * 24 * 3600 * 1000;
    QJsonObject record = entry.value(QStringLiteral("record")).toObject();
    record.insert(QStringLiteral("editedAt"), static_cast<double>(QDateTime::currentMSecsSinceEpoch()) - week);
    record.insert(QStringLiteral("editedAgo"), week);
    record.insert(QStringLiteral("sentUptime"), static_cast<double>(SenderClock::bootClock()));
    const auto type = static_cast<AppDevice::PacketType>(entry.value(QStringLiteral("type")).toInt());
    return peer_messages::frame(type, record);
}

// b renames the three, and once a shows them a quits and runs apart on the
// rig (its host's DNS-SD gone), renaming them 10 s after b did; then every
// copy is killed and every computer of `hosts` starts again.
void bRenamesThenAApartAndThePowerGoes(Copy& s, Copy& a, Copy& b, TestHost& aHost, const std::vector<TestHost*>& hosts)
{
    QElapsedTimer sinceB;
    sinceB.start();
    renameThree(b, QStringLiteral("B"));
    ASSERT_TRUE(waitFor([&] {
        return showsThree(a, QStringLiteral("B")) && storesThree(s, QStringLiteral("B"))
            && storesThree(b, QStringLiteral("B"));
    }, 60s)) << "b's renames did not reach a, or the stores";
    ASSERT_TRUE(a.quit());
    ASSERT_TRUE(aHost.stopDaemons());
    ASSERT_TRUE(a.startAgain());
    ASSERT_TRUE(waitFor([&] { return a.isServer(); }, 60s)) << "a did not serve apart";
    QThread::msleep(static_cast<unsigned long>(std::max<qint64>(0, 10000 - sinceB.elapsed())));
    renameThree(a, QStringLiteral("A"));
    ASSERT_TRUE(waitFor([&] { return storesThree(a, QStringLiteral("A")); }, 60s)) << "a's store did not take its renames";
    ASSERT_TRUE(storesThree(s, QStringLiteral("B")) && storesThree(b, QStringLiteral("B")));

    for (Copy* copy : {&s, &a, &b})
        copy->kill();
    for (TestHost* host : hosts)
        ASSERT_TRUE(host->restartComputer());
}

// "s" serves the rig, "a" and "b" are its clients; b renames mixer 257, hub
// channel 12 and channel 60, and a shows b's names. Then a runs the previous
// release, apart on the rig (its host's DNS-SD gone): some 10 s after b's
// renames it renames the three again. The site's power goes: every copy
// stops and every computer starts again, "s" first. Time decides between
// edits of which neither's copy held the other's as far as the order knows.
// Come back as this release, a reads what the previous one kept: each rename
// ranks by the wall-clock time kept with it, never as a name the hub
// reported, and a's later names stand on every copy and in every store.
// Still of the previous release, a sends what it kept as that release does,
// as it sends a name the hub reported and without the time kept: it ranks as
// the hub's report, and this release's copies and stores end alike.
TEST_P(PeerCopiesOnHosts, AKeptRenameOfThePreviousReleaseStandsOverAnEarlierOneAfterAPowerCut)
{
    for (const bool upgraded : {true, false}) {
        SCOPED_TRACE(upgraded ? "a started again as this release" : "a still of the previous release");
        serviceType = ownServiceType("kh");
        port = freeUdpPort();
        const CopiesOnTheRig rigged = aServerOnTheRigAndTwoClients();
        ASSERT_TRUE(rigged.s);
        Copy& s = *rigged.s;
        Copy& a = *rigged.a;
        Copy& b = *rigged.b;

        bRenamesThenAApartAndThePowerGoes(s, a, b, *rigged.aHost, {rigged.sHost, rigged.aHost, rigged.bHost});
        if (HasFatalFailure())
            return;
        const QJsonArray kept = keptAsThePreviousRelease(a);
        const QByteArray keptText = QJsonDocument(kept).toJson();
        ASSERT_TRUE(keptText.contains("A-M") && keptText.contains("A-12") && keptText.contains("A-60"))
            << "a kept no renames";
        ASSERT_TRUE(rigged.aHost->startDaemons());
        if (upgraded) {
            QFile file(a.filePath(QStringLiteral("PeerEdits.json")));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_GT(file.write(QJsonDocument(kept).toJson(QJsonDocument::Compact)), 0);
            file.close();
            ASSERT_TRUE(startAgainServerFirst(rigged)) << "the copies did not settle after the power cut";
            expectEveryCopyAndStoreOn(rigged.all(), QStringLiteral("A"));
        } else {
            ASSERT_TRUE(s.startAgain());
            ASSERT_TRUE(waitFor([&] { return s.isServer(); }, 60s));
            ASSERT_TRUE(b.startAgain());
            ASSERT_TRUE(waitFor([&] { return oneServer({&s, &b}); }, 60s));
            const std::unique_ptr<HostConnection> older = connectionToTheServer(rigged);
            ASSERT_TRUE(older);
            QByteArray sent = introductionOfThePreviousRelease(QStringLiteral("a"));
            for (const QJsonValue& entry : kept)
                sent += asThePreviousReleaseSendsIt(entry.toObject());
            // Sent after what it kept: once both copies hold it, the server answered those.
            const InputChannel mark{QStringLiteral("MARK-A"), ChannelMode::mono, 8};
            sent += peer_messages::frame(AppDevice::PacketType::channelName, mark.toJson());
            ASSERT_TRUE(older->send(sent));
            ASSERT_TRUE(waitFor([&] {
                return older->send(heartbeat()) && s.dump().channels[8] == QStringLiteral("MARK-A")
                    && b.dump().channels[8] == QStringLiteral("MARK-A");
            }, 60s)) << "the previous release's copy was not heard";
            const QString stands = showsThree(s, QStringLiteral("A")) ? QStringLiteral("A") : QStringLiteral("B");
            expectEveryCopyAndStoreOn({&s, &b}, stands);
        }
        rig.stop();
        hosts.clear();
    }
}

// The same with "a" a real copy of the previous release, its headless
// program named by KESTROW_PREVIOUS_HEADLESS (built from that release's
// tree), by hand only. That release keeps the wall-clock time of its edit
// (no stamp of this release's), but sends one kept from another boot as a
// week old and made a week ago, as it sends a name the hub reported: come
// back as this release, a's later names stand; still of the previous
// release, its edit ranks as the hub's report, and every copy and store
// ends alike.
TEST_P(PeerCopiesOnHosts, AKeptRenameOfTheRealPreviousReleaseAfterAPowerCut)
{
    const QString previous = qEnvironmentVariable("KESTROW_PREVIOUS_HEADLESS");
    if (previous.isEmpty())
        GTEST_SKIP() << "set KESTROW_PREVIOUS_HEADLESS to the previous release's kestrow-headless to run it";
    for (const bool upgraded : {true, false}) {
        SCOPED_TRACE(upgraded ? "a started again as this release" : "a still of the previous release");
        serviceType = ownServiceType("kr");
        port = freeUdpPort();
        const CopiesOnTheRig rigged = aServerOnTheRigAndTwoClients({}, previous);
        ASSERT_TRUE(rigged.s);
        Copy& s = *rigged.s;
        Copy& a = *rigged.a;
        Copy& b = *rigged.b;

        bRenamesThenAApartAndThePowerGoes(s, a, b, *rigged.aHost, {rigged.sHost, rigged.aHost, rigged.bHost});
        if (HasFatalFailure())
            return;
        QFile keptFile(a.filePath(QStringLiteral("PeerEdits.json")));
        ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
        const QJsonArray kept = QJsonDocument::fromJson(keptFile.readAll()).array();
        // Its renames with the wall-clock time and boot they were made in;
        // names the hub reported with neither.
        int renames = 0;
        for (const QJsonValue& value : kept) {
            const QJsonObject entry = value.toObject();
            const QString name = entry.value(QStringLiteral("record")).toObject().value(QStringLiteral("name")).toString();
            ASSERT_FALSE(entry.contains(QStringLiteral("madeAt")));
            if (name.startsWith(QStringLiteral("A-"))) {
                ++renames;
                EXPECT_TRUE(entry.contains(QStringLiteral("editedAt")) && entry.contains(QStringLiteral("bootId")));
            }
        }
        ASSERT_EQ(renames, 3) << "a kept " << QJsonDocument(kept).toJson().toStdString();
        ASSERT_TRUE(rigged.aHost->startDaemons());
        if (upgraded)
            a.becomes({});
        ASSERT_TRUE(startAgainServerFirst(rigged)) << "the copies did not settle after the power cut";
        if (upgraded) {
            expectEveryCopyAndStoreOn(rigged.all(), QStringLiteral("A"));
        } else {
            const QString stands = showsThree(s, QStringLiteral("A")) ? QStringLiteral("A") : QStringLiteral("B");
            expectEveryCopyAndStoreOn(rigged.all(), stands);
        }
        rig.stop();
        hosts.clear();
    }
}

// Names as a test's message shows them.
std::string joined(const QStringList& names)
{
    return names.join(QStringLiteral(", ")).toStdString();
}

// The first of `copies` serving, the others its clients: copies started one
// after another may have settled on another server.
bool firstServesTheOthers(const std::vector<Copy*>& copies)
{
    Copy& first = *copies.front();
    if (!first.isServer())
        first.command(QStringLiteral("become-server"));
    return waitFor([&] {
        return first.isServer() && oneServer(copies) && first.dump().clients.size() == copies.size() - 1;
    }, 60s);
}

PeerCopiesOnHosts::CopiesOnTheRig PeerCopiesOnHosts::sServingTwoClientsOnTheRig(const QStringList& aArguments)
{
    CopiesOnTheRig rigged = aServerOnTheRigAndTwoClients(aArguments);
    if (rigged.s && !firstServesTheOthers(rigged.all())) {
        ADD_FAILURE() << "s does not serve a and b";
        return {};
    }
    return rigged;
}

// The stamp `copy`'s kept edits hold of the edit that named something `name`;
// none when they hold no such edit.
std::optional<qint64> keptStampOf(const Copy& copy, const QString& name)
{
    QFile file(copy.filePath(QStringLiteral("PeerEdits.json")));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QJsonValue& value : QJsonDocument::fromJson(file.readAll()).array()) {
        const QJsonObject entry = value.toObject();
        if (entry.value(QStringLiteral("record")).toObject().value(QStringLiteral("name")).toString() == name
            && entry.contains(QStringLiteral("madeAt")))
            return static_cast<qint64>(entry.value(QStringLiteral("madeAt")).toDouble());
    }
    return std::nullopt;
}

// Its kept edits stamp the edit that named something `name` by a clock that
// reads the time, as this one does: within a minute.
void expectKeptStampedNow(const Copy& copy, const QString& name)
{
    std::optional<qint64> stamp;
    ASSERT_TRUE(waitFor([&] { return (stamp = keptStampOf(copy, name)).has_value(); }, 20s)) << "no kept edit of " << name.toStdString();
    EXPECT_LT(std::abs(*stamp - QDateTime::currentMSecsSinceEpoch()), 60'000)
        << name.toStdString() << " is stamped " << (*stamp - QDateTime::currentMSecsSinceEpoch()) / 86'400'000 << " days from now";
}

// A copy's edit of `record` as a peer sends it, stamped `madeAt` by its
// maker's clock and made `age` ago (a week: kept across a restart of its
// computer, of unknown time).
QByteArray stampedEdit(AppDevice::PacketType type, const QJsonObject& record, qint64 madeAt, std::chrono::milliseconds age)
{
    return peer_messages::stampedFrame(peer_messages::frame(type, record), QDateTime::currentMSecsSinceEpoch() - age.count(),
                                       age, SenderClock::bootClock(), madeAt);
}

// 2100-01-01, as a peer's clock set that far ahead, or a forged frame, stamps its edit.
constexpr qint64 in2100 = 4'102'444'800'000;

// "s" serves the rig, "a" (its clock 4 minutes fast) and "b" are its
// clients. a renames mixer 257, which every copy shows, and quits; b's link
// goes, and serving alone it renames channel 61; 3 s later s renames it
// too. Neither held the other's. The power goes, the computers of s and b
// start again, b first: no copy can tell when either rename was made any
// more, and of the two the one its maker's clock stamped later stands, on
// every copy and in every store, whatever a's clock read.
TEST_P(PeerCopiesOnHosts, OfTwoRenamesMadeApartTheLaterStandsAfterAPowerCutWhateverAThirdCopysClockRead)
{
    const CopiesOnTheRig rigged =
        sServingTwoClientsOnTheRig({QStringLiteral("--clock-offset-ms"), QStringLiteral("240000")});
    ASSERT_TRUE(rigged.s);
    Copy& s = *rigged.s;
    Copy& a = *rigged.a;
    Copy& b = *rigged.b;
    ASSERT_TRUE(a.edit(QStringLiteral("mixer-name 257 A-M")));
    ASSERT_TRUE(waitFor([&] { return s.dump().mixers[257] == QStringLiteral("A-M") && b.dump().mixers[257] == QStringLiteral("A-M"); }, 30s));
    ASSERT_TRUE(a.quit());

    ASSERT_TRUE(cutOffB(rigged)) << "b was not cut off";
    b.command(QStringLiteral("channel 61 B-APART"));
    QThread::msleep(3000);
    s.command(QStringLiteral("channel 61 S-LATER"));
    ASSERT_TRUE(waitFor([&] {
        return keptStampOf(b, QStringLiteral("B-APART"))
            && storedAndKept(s, 257, QStringLiteral("A-M"), 61, QStringLiteral("S-LATER"));
    }, 60s)) << "the stores did not take the renames";

    ASSERT_TRUE(sAndBStartAgainAfterAPowerCut(rigged, b)) << "the copies did not settle after the power cut";
    // Sent after what it kept: once b has it, s's kept edits were answered.
    s.command(QStringLiteral("channel 6 MARK-S"));
    ASSERT_TRUE(waitFor([&] { return b.dump().channels[6] == QStringLiteral("MARK-S"); }, 30s));
    for (Copy* copy : {&s, &b}) {
        EXPECT_TRUE(waitFor([&] { return copy->dump().channels[61] == QStringLiteral("S-LATER"); }, 20s))
            << copy->dump().role.toStdString() << " holds " << copy->dump().channels[61].toStdString();
    }
    for (Copy* copy : {&s, &b}) {
        ASSERT_TRUE(copy->quit());
        EXPECT_EQ(joined(storedChannelNames(*copy, 61)), "S-LATER");
    }
}

// One frame on the server's peer port renames channel 43, stamped in 2100.
// s's user renames channel 43 over it, and then channel 48 and mixer 257,
// which nobody else edited, while b is cut off; serving alone, b renames
// channel 48 a second later. The power goes and both computers start again.
// Only the edits made over the far stamp are stamped past it: s's other
// renames are stamped now, b's later rename of channel 48 stands, as does
// s's of channel 43, and a rename after the restart is stamped now too.
TEST_P(PeerCopiesOnHosts, AStampFarAheadOrdersOnlyTheEditsMadeOverIt)
{
    const CopiesOnTheRig rigged = sServingTwoClientsOnTheRig();
    ASSERT_TRUE(rigged.s);
    Copy& s = *rigged.s;
    Copy& b = *rigged.b;
    ASSERT_TRUE(rigged.a->quit());
    {
        const std::unique_ptr<HostConnection> forger = connectionToTheServer(rigged);
        ASSERT_TRUE(forger);
        ASSERT_TRUE(forger->send(introduction()
                                + stampedEdit(AppDevice::PacketType::channelName,
                                              InputChannel{QStringLiteral("FAR-43"), ChannelMode::mono, 43}.toJson(),
                                              in2100, 0ms)));
        ASSERT_TRUE(waitFor([&] { return b.dump().channels[43] == QStringLiteral("FAR-43"); }, 20s))
            << "the forged rename was not taken";
    }
    s.command(QStringLiteral("channel 43 S-43"));
    ASSERT_TRUE(waitFor([&] { return b.dump().channels[43] == QStringLiteral("S-43"); }, 20s));
    ASSERT_TRUE(cutOffB(rigged)) << "b was not cut off";
    s.command(QStringLiteral("channel 48 S-48"));
    ASSERT_TRUE(s.edit(QStringLiteral("mixer-name 257 S-M")));
    QThread::msleep(1000);
    b.command(QStringLiteral("channel 48 B-48"));
    expectKeptStampedNow(s, QStringLiteral("S-48"));
    expectKeptStampedNow(s, QStringLiteral("S-M"));
    ASSERT_TRUE(waitFor([&] {
        return storedAndKept(s, 257, QStringLiteral("S-M"), 48, QStringLiteral("S-48"))
            && keptStampOf(b, QStringLiteral("B-48"));
    }, 60s)) << "the stores did not take the renames";

    ASSERT_TRUE(sAndBStartAgainAfterAPowerCut(rigged, s)) << "the copies did not settle after the power cut";
    // Sent after what they kept: once both are on s, the kept edits were answered.
    s.command(QStringLiteral("channel 49 S-49"));
    b.command(QStringLiteral("channel 50 B-50"));
    ASSERT_TRUE(waitFor([&] {
        Dump d = s.dump();
        return d.channels[49] == QStringLiteral("S-49") && d.channels[50] == QStringLiteral("B-50");
    }, 30s));
    expectKeptStampedNow(s, QStringLiteral("S-49"));
    const auto holds = [](Copy& copy) {
        Dump d = copy.dump();
        return d.channels[43] == QStringLiteral("S-43") && d.channels[48] == QStringLiteral("B-48")
            && d.mixers[257] == QStringLiteral("S-M");
    };
    for (Copy* copy : {&s, &b}) {
        EXPECT_TRUE(waitFor([&] { return holds(*copy); }, 20s))
            << copy->dump().role.toStdString() << " holds " << copy->dump().channels[43].toStdString() << ", "
            << copy->dump().channels[48].toStdString() << " and " << copy->dump().mixers[257].toStdString();
    }
    for (Copy* copy : {&s, &b}) {
        ASSERT_TRUE(copy->quit());
        EXPECT_EQ(joined(storedChannelNames(*copy, 43)), "S-43");
        EXPECT_EQ(joined(storedChannelNames(*copy, 48)), "B-48");
        EXPECT_EQ(joined(storedMixerNames(*copy, 257)), "S-M");
    }
}

// Every copy shows a's name of mixer 257 when a frame on the server's peer
// port sends that name again, kept across a restart and stamped in 2100: it
// changes nothing. b's user, who sees that name, renames the mixer, and b's
// name stands on every copy and in every store.
TEST_P(PeerCopiesOnHosts, ARenameMadeWhereAFarStampSentAgainWasShownStands)
{
    const CopiesOnTheRig rigged = sServingTwoClientsOnTheRig();
    ASSERT_TRUE(rigged.s);
    Copy& s = *rigged.s;
    Copy& a = *rigged.a;
    Copy& b = *rigged.b;
    const std::vector<Copy*> all = rigged.all();
    ASSERT_TRUE(a.edit(QStringLiteral("mixer-name 257 A-M")));
    ASSERT_TRUE(waitFor([&] {
        return std::all_of(all.begin(), all.end(), [](Copy* copy) { return copy->dump().mixers[257] == QStringLiteral("A-M"); });
    }, 20s));
    {
        const std::unique_ptr<HostConnection> sender = connectionToTheServer(rigged);
        ASSERT_TRUE(sender);
        ASSERT_TRUE(sender->send(introduction()
                                + stampedEdit(AppDevice::PacketType::mixerName,
                                              peer_messages::MixerName{257, QStringLiteral("A-M")}.toJson(), in2100,
                                              peer_messages::maximumEditAge)));
        ASSERT_TRUE(waitFor([&] { return s.logged(QStringLiteral("edit of mixer 0x101 that changes nothing")); }, 20s));
    }
    // b's user is shown the far stamp once b holds it: the server reading an
    // edit of b's after passing the stamp on says nothing of when b reads it,
    // and a rename b makes before then is made apart from it, and gives way.
    ASSERT_TRUE(waitFor([&] { return keptStampOf(b, QStringLiteral("A-M")) == in2100; }, 20s))
        << "b does not hold the far stamp of the name it shows";
    ASSERT_TRUE(b.edit(QStringLiteral("mixer-name 257 B-M")));
    for (Copy* copy : all) {
        EXPECT_TRUE(waitFor([&] { return copy->dump().mixers[257] == QStringLiteral("B-M"); }, 20s))
            << copy->dump().role.toStdString() << " holds " << copy->dump().mixers[257].toStdString();
    }
    // An answer refusing it would be on its way by now: a settled link says so.
    a.command(QStringLiteral("channel 7 MARK"));
    ASSERT_TRUE(waitFor([&] { return b.dump().channels[7] == QStringLiteral("MARK"); }, 20s));
    EXPECT_FALSE(s.logged(QStringLiteral("Kept the later edit of mixer 0x101 over an earlier one sent again")));
    for (Copy* copy : all) {
        EXPECT_EQ(copy->dump().mixers[257], QStringLiteral("B-M")) << copy->dump().role.toStdString();
        ASSERT_TRUE(copy->quit());
        EXPECT_EQ(joined(storedMixerNames(*copy, 257)), "B-M");
    }
}

// Edits sent to a server that hangs, then dies, were never passed back: each
// client sends its own again to whichever of them serves next.
TEST_P(PeerCopiesOnHosts, EditsTheDeadServerNeverPassedBackReachTheNextServer)
{
    const auto copies = aServerAndTwoClients();
    ASSERT_EQ(copies.size(), 3u);
    Copy* a = copies[0].get();
    Copy* b = copies[1].get();
    Copy* c = copies[2].get();

    a->pause(true);
    b->command(QStringLiteral("channel 3 BEE"));
    c->command(QStringLiteral("channel 4 SEA"));
    QThread::msleep(500);
    a->kill();
    EXPECT_TRUE(settled({b, c}, 5, QStringLiteral("SAX")));
    for (Copy* copy : {b, c}) {
        EXPECT_TRUE(waitFor([&] {
            Dump d = copy->dump();
            return d.channels[3] == QStringLiteral("BEE") && d.channels[4] == QStringLiteral("SEA");
        }, 10s));
    }
}

// A client that hangs until its server drops it keeps its rename; the server
// renames the channel again and a copy that joins gets that in its sync; the
// others go and that copy serves. The client that wakes sends its kept rename
// again, which must not undo the later one.
TEST_P(PeerCopiesOnHosts, AKeptRenameSentAgainNeverUndoesALaterOneTheNextServerGotInItsSync)
{
    const auto copies = aClientCutOffAfterItsRename();
    ASSERT_EQ(copies.size(), 3u);
    Copy* s = copies[0].get();
    Copy* a = copies[1].get();
    Copy* b = copies[2].get();
    s->command(QStringLiteral("channel 5 S-NEW"));
    auto joined = startOnNewHosts({QStringLiteral("c")});
    ASSERT_EQ(joined.size(), 1u);
    Copy* c = joined[0].get();
    ASSERT_TRUE(waitFor([&] {
        const Dump d = c->dump();
        return d.role == QStringLiteral("client") && d.channels.count(5) && d.channels.at(5) == QStringLiteral("S-NEW");
    }, 30s));
    b->kill();
    s->kill();
    ASSERT_TRUE(waitFor([&] { return c->isServer(); }, 30s));
    a->pause(false);
    // Sent after the kept rename: once the server has it, that rename was answered.
    a->command(QStringLiteral("channel 6 MARK"));
    ASSERT_TRUE(waitFor([&] { return c->dump().channels[6] == QStringLiteral("MARK"); }, 30s));
    EXPECT_EQ(c->dump().channels[5], QStringLiteral("S-NEW"));
    EXPECT_TRUE(waitFor([&] { return a->dump().channels[5] == QStringLiteral("S-NEW"); }, 10s));
}

// More mixers than one message may carry: the sync brings every one.
TEST_P(PeerCopiesOnHosts, AJoiningClientGetsEveryMixerOfAServerHoldingThreeHundred)
{
    const Served a = serverOnNewHost(QStringLiteral("a"));
    ASSERT_NE(a.port, 0);
    a.copy->command(QStringLiteral("heard 100 300 Wedge"));
    ASSERT_EQ(a.copy->dump().mixers.size(), 300u);

    auto b = startCopy(addHost(), QStringLiteral("b"));
    EXPECT_TRUE(waitFor([&] { return b->dump().mixers.size() == 300; }, 60s))
        << b->dump().mixers.size() << " mixers reached the client";
    EXPECT_TRUE(b->dump().mixers == a.copy->dump().mixers);
    // A host's DNS-SD service may be gone for a moment meanwhile (once seen
    // with avahi's shipped settings): the client then searches and joins again.
    EXPECT_TRUE(waitFor([&] { return b->role() == QStringLiteral("client") && a.copy->isServer(); }, 30s));
}

// A peer that streams lists of valid mixers, each within every bound, leaves
// the group served: the server takes the lists at its share of each second,
// and every rename its real client makes meanwhile reaches it. Lists of 64
// mixers: one list is handled in one go, and on a loaded sanitizer build one
// of the largest takes seconds by itself, so the stream waits for the server
// as long as it runs (a send given up midway would close the connection with
// the lists read ahead). The test decides on what the server answers, not on
// how soon: a machine busy enough to stall a copy for the silence bound may
// make the client search and join again, its renames kept meanwhile, whereas
// a stream that held the server would keep every later rename from it.
TEST_P(PeerCopiesOnHosts, AStreamOfMixerListsLeavesTheGroupServed)
{
    const Served a = serverOnNewHost(QStringLiteral("a"));
    ASSERT_NE(a.port, 0);
    // The server holds the mixers the lists name: each list renames them all.
    a.copy->command(QStringLiteral("heard 100 64 Held"));
    auto b = startCopy(addHost(), QStringLiteral("b"));
    ASSERT_TRUE(settled({a.copy.get(), b.get()}, 2, QStringLiteral("GTR")));

    TestHost& elsewhere = addHost();
    std::atomic<qint64> streamed = 0;
    std::atomic<bool> streamCut = false;
    const QByteArray lists[] = {mixerList(100, 64, QStringLiteral("Wedge")),
                                mixerList(100, 64, QStringLiteral("Fill"))};
    std::jthread stream([&](std::stop_token stop) {
        HostConnection peer(elsewhere, a.address, a.port);
        // About 4.5 MB a second, in steps of a tenth.
        const qint64 stepBytes = 450 * 1024;
        bool open = peer.send(introduction());
        for (int step = 0; open && !stop.stop_requested(); ++step) {
            const auto next = std::chrono::steady_clock::now() + 100ms;
            for (qint64 sent = 0; open && sent < stepBytes; sent += lists[0].size()) {
                open = peer.send(lists[step % 2], 1h, stop);
                streamed += open ? lists[0].size() : 0;
            }
            std::this_thread::sleep_until(next);
        }
        streamCut = !stop.stop_requested();
    });

    const QString listTaken = QStringLiteral("Received 64 Mixer's info");
    const qsizetype listsBefore = a.copy->loggedLines(listTaken);
    const auto listsTaken = [&] { return a.copy->loggedLines(listTaken) - listsBefore; };
    // The renames go on while the server reads the stream.
    ASSERT_TRUE(waitFor([&] { return listsTaken() >= 1; }, 120s)) << streamed / 1024 << " KiB streamed";
    for (int round = 0; round < 30; ++round) {
        const QString name = QStringLiteral("R%1").arg(round);
        b->command(QStringLiteral("channel 5 %1").arg(name));
        ASSERT_TRUE(waitFor([&] { return a.copy->dump().channels[5] == name; }, 30s))
            << "round " << round << ", " << streamed / 1024 << " KiB streamed";
        ASSERT_TRUE(a.copy->isServer()) << "round " << round;
        QThread::msleep(500);
    }
    // The server goes on taking lists of the stream, which it never cut.
    EXPECT_TRUE(waitFor([&] { return listsTaken() >= 2; }, 120s)) << streamed / 1024 << " KiB streamed";
    EXPECT_FALSE(streamCut) << "the stream's connection was closed";
    stream.request_stop();
    stream.join();
    EXPECT_TRUE(waitFor([&] { return b->role() == QStringLiteral("client") && a.copy->isServer(); }, 30s));
    const QString streamedName = a.copy->dump().mixers[100];
    EXPECT_TRUE(streamedName == QStringLiteral("Wedge") || streamedName == QStringLiteral("Fill"))
        << streamedName.toStdString();
}

// Forty connections from one host, each made again a second after it was
// dropped, that introduce themselves or not and send only heartbeats, while a
// copy joins from another host: it is served and stays.
void PeerCopiesOnHosts::strangersDoNotKeepAJoiningCopyOut(bool introducing)
{
    const Served a = serverOnNewHost(QStringLiteral("a"));
    ASSERT_NE(a.port, 0);
    TestHost& elsewhere = addHost();
    std::atomic<int> held = 0;
    std::jthread strangers([&](std::stop_token stop) {
        constexpr int count = 40;
        std::vector<std::unique_ptr<HostConnection>> connections(count);
        std::vector<std::chrono::steady_clock::time_point> droppedAt(count);
        while (!stop.stop_requested()) {
            int open = 0;
            // Those that introduce themselves come a few at a time, so that
            // each is read before the server's bound on strangers drops it.
            int made = 0;
            const auto now = std::chrono::steady_clock::now();
            for (int i = 0; i < count; ++i) {
                auto& connection = connections[static_cast<std::size_t>(i)];
                if (connection && !connection->send(heartbeat(), 100ms)) {
                    connection.reset();
                    droppedAt[static_cast<std::size_t>(i)] = now;
                }
                // Back a second after it was dropped.
                if (!connection && now - droppedAt[static_cast<std::size_t>(i)] > 1s && (!introducing || made++ < 4)) {
                    connection = std::make_unique<HostConnection>(elsewhere, a.address, a.port);
                    if (introducing)
                        connection->send(introduction(), 100ms);
                }
                open += connection && connection->isOpen() ? 1 : 0;
            }
            held = open;
            std::this_thread::sleep_for(200ms);
        }
    });
    // Those that introduce themselves hold every client's place.
    ASSERT_TRUE(waitFor([&] { return held >= (introducing ? 32 : 40); }, 60s)) << held << " held";

    // What is renamed on the copy reaches the server: the copy is served, not
    // merely handed the server's sync each time it tries.
    auto b = startCopy(addHost(), QStringLiteral("b"));
    EXPECT_TRUE(settled({b.get(), a.copy.get()}, 4, QStringLiteral("VOX")));
    EXPECT_TRUE(a.copy->isServer());
    // Still one group a while later, while the strangers come back.
    QThread::msleep(3000);
    EXPECT_TRUE(settled({b.get(), a.copy.get()}, 6, QStringLiteral("SAX")));
}

TEST_P(PeerCopiesOnHosts, StrangersHoldingConnectionsDoNotKeepAJoiningCopyOut)
{
    strangersDoNotKeepAJoiningCopyOut(false);
}

TEST_P(PeerCopiesOnHosts, StrangersThatIntroduceThemselvesDoNotKeepAJoiningCopyOut)
{
    strangersDoNotKeepAJoiningCopyOut(true);
}

// A long run, for figures: rounds of a server killed just after a client's
// rename, then of a split healed after renames on both sides; every copy
// must end with every edit. KESTROW_PEER_ROUNDS="kills,splits" sets the
// rounds; without it the test is skipped.
TEST_P(PeerCopiesOnHosts, EveryEditOutlivesKilledServersAndHealedSplits)
{
    const QStringList rounds = qEnvironmentVariable("KESTROW_PEER_ROUNDS").split(QLatin1Char(','));
    if (rounds.size() != 2)
        GTEST_SKIP() << "KESTROW_PEER_ROUNDS=kills,splits runs it";
    const int kills = rounds[0].toInt();
    const int splits = rounds[1].toInt();
    const auto hasChannels = [](Copy& copy, const std::map<int, QString>& expected) {
        Dump d = copy.dump();
        return std::all_of(expected.begin(), expected.end(),
                           [&](const auto& entry) { return d.channels[entry.first] == entry.second; });
    };

    std::vector<std::unique_ptr<Copy>> copies = aServerAndTwoClients();
    ASSERT_EQ(copies.size(), 3u);
    std::vector<TestHost*> homes{hosts[0].get(), hosts[1].get(), hosts[2].get()};
    const QStringList names{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    int keptKills = 0;
    for (int round = 0; round < kills; ++round) {
        std::size_t server = 0;
        while (server < copies.size() && !copies[server]->isServer())
            ++server;
        ASSERT_LT(server, copies.size()) << "round " << round;
        Copy& editor = *copies[(server + 1 + static_cast<std::size_t>(round) % 2) % copies.size()];
        const int channel = 20 + round % 80;
        const QString name = QStringLiteral("K%1").arg(round);
        editor.command(QStringLiteral("channel %1 %2").arg(channel).arg(name));
        copies[server]->kill();
        const QDeadlineTimer elected(60s);
        copies[server] = startCopy(*homes[server], names[static_cast<qsizetype>(server)]);
        const bool kept = waitFor([&] {
            std::vector<Copy*> all{copies[0].get(), copies[1].get(), copies[2].get()};
            return oneServer(all) && std::all_of(all.begin(), all.end(), [&](Copy* copy) {
                return hasChannels(*copy, {{channel, name}});
            });
        }, 60s);
        keptKills += kept ? 1 : 0;
        std::fprintf(stderr, "kill round %d: %s after %lld ms\n", round, kept ? "kept" : "LOST",
                     static_cast<long long>(60000 - elected.remainingTime()));
    }
    copies.clear();

    auto pair = startOnNewHosts({QStringLiteral("x"), QStringLiteral("y")});
    ASSERT_EQ(pair.size(), 2u);
    TestHost& split = *hosts.back();
    std::vector<Copy*> both{pair[0].get(), pair[1].get()};
    ASSERT_TRUE(waitFor([&] { return oneServer(both); }, 30s));
    int keptSplits = 0;
    for (int round = 0; round < splits; ++round) {
        ASSERT_TRUE(split.setLinked(false));
        ASSERT_TRUE(waitFor([&] { return pair[0]->isServer() && pair[1]->isServer(); }, 30s)) << "round " << round;
        const std::map<int, QString> edits{{100 + round % 13, QStringLiteral("X%1").arg(round)},
                                           {114 + round % 13, QStringLiteral("Y%1").arg(round)}};
        pair[0]->command(QStringLiteral("channel %1 %2").arg(edits.begin()->first).arg(edits.begin()->second));
        pair[1]->command(QStringLiteral("channel %1 %2").arg(edits.rbegin()->first).arg(edits.rbegin()->second));
        QThread::msleep(1500);   // both publish under the one name
        ASSERT_TRUE(split.setLinked(true));
        const QDeadlineTimer healed(90s);
        const bool kept = waitFor([&] {
            return oneServer(both) && hasChannels(*pair[0], edits) && hasChannels(*pair[1], edits);
        }, 90s);
        keptSplits += kept ? 1 : 0;
        std::fprintf(stderr, "healed split %d: %s after %lld ms\n", round, kept ? "kept" : "LOST",
                     static_cast<long long>(90000 - healed.remainingTime()));
    }
    std::fprintf(stderr, "kept the edits of %d of %d kill rounds and %d of %d healed splits\n", keptKills, kills,
                 keptSplits, splits);
    EXPECT_EQ(keptKills, kills);
    EXPECT_EQ(keptSplits, splits);
}

// Figures of the order of edits, hand-over and strangers on separate hosts,
// each a run by hand (KESTROW_PEER_FIGURES=1, with --gtest_repeat for counts):
// the in-process tests prove each on one machine. Each prints a line
// "FIGURE ..." with the machine's load before and after.
class PeerFiguresOnHosts : public PeerCopiesOnHosts {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariable("KESTROW_PEER_FIGURES") != QStringLiteral("1"))
            GTEST_SKIP() << "KESTROW_PEER_FIGURES=1 runs it";
        PeerCopiesOnHosts::SetUp();
    }

    static std::string load()
    {
        QFile file(QStringLiteral("/proc/loadavg"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().left(14).trimmed().toStdString() : std::string("?");
    }

    void aFloodPushesNoLaterEditOut(const QByteArray& frames, const char* figure);
    void strangersLeaveTheGroupServed(int addresses, bool renaming);
};

// A client that hangs until its server drops it keeps its rename; the server
// renames the channel again, quits and is started again on its folder. The
// client that wakes sends its kept rename again, which must not undo the
// later one the server kept.
TEST_P(PeerFiguresOnHosts, AKeptRenameNeverUndoesALaterOneOfAServerStartedAgain)
{
    const std::string before = load();
    const auto copies = aClientCutOffAfterItsRename();
    ASSERT_EQ(copies.size(), 3u);
    Copy* s = copies[0].get();
    Copy* a = copies[1].get();
    Copy* b = copies[2].get();
    s->command(QStringLiteral("channel 5 S-NEW"));
    ASSERT_TRUE(waitFor([&] { return b->dump().channels[5] == QStringLiteral("S-NEW"); }, 10s));
    b->kill();
    ASSERT_TRUE(s->restart());
    ASSERT_TRUE(waitFor([&] {
        Dump d = s->dump();
        return d.role == QStringLiteral("server") && d.channels[5] == QStringLiteral("S-NEW");
    }, 30s)) << "the server did not serve again from its store";
    a->pause(false);
    // Sent after the kept rename: once the server has it, that rename was answered.
    a->command(QStringLiteral("channel 6 MARK"));
    ASSERT_TRUE(waitFor([&] { return s->dump().channels[6] == QStringLiteral("MARK"); }, 30s));
    const bool kept = s->dump().channels[5] == QStringLiteral("S-NEW")
        && waitFor([&] { return a->dump().channels[5] == QStringLiteral("S-NEW"); }, 10s);
    std::fprintf(stderr, "FIGURE restarted server: %s, load %s -> %s\n", kept ? "kept S-NEW" : "LOST S-NEW",
                 before.c_str(), load().c_str());
    EXPECT_EQ(s->dump().channels[5], QStringLiteral("S-NEW"));
    EXPECT_EQ(a->dump().channels[5], QStringLiteral("S-NEW"));
}

// As above, but the server stays, another client renames the channel after
// the kept rename, and a stranger then sends `frames`.
void PeerFiguresOnHosts::aFloodPushesNoLaterEditOut(const QByteArray& frames, const char* figure)
{
    const std::string before = load();
    const auto copies = aClientCutOffAfterItsRename();
    ASSERT_EQ(copies.size(), 3u);
    Copy* s = copies[0].get();
    Copy* a = copies[1].get();
    Copy* b = copies[2].get();
    b->command(QStringLiteral("channel 5 B-NEW"));
    ASSERT_TRUE(waitFor([&] { return s->dump().channels[5] == QStringLiteral("B-NEW"); }, 10s));

    // Its last word renames a channel of its own: once the server has that, it read every frame.
    const QByteArray flood = introduction() + frames
        + peer_messages::frame(AppDevice::PacketType::channelName,
                               InputChannel{QStringLiteral("GHOSTS"), ChannelMode::mono, 10}.toJson());
    const QHostAddress serverAddress = hosts.front()->address();
    const quint16 serverPort = s->dump().port;
    HostConnection stranger(addHost(), serverAddress, serverPort);
    ASSERT_TRUE(stranger.send(flood, 30s));
    ASSERT_TRUE(waitFor([&] {
        stranger.send(heartbeat());
        return s->dump().channels[10] == QStringLiteral("GHOSTS");
    }, 120s));

    a->pause(false);
    a->command(QStringLiteral("channel 6 MARK"));
    ASSERT_TRUE(waitFor([&] {
        stranger.send(heartbeat());
        return s->dump().channels[6] == QStringLiteral("MARK");
    }, 30s));
    const bool kept = s->dump().channels[5] == QStringLiteral("B-NEW")
        && waitFor([&] { return a->dump().channels[5] == QStringLiteral("B-NEW"); }, 10s)
        && b->dump().channels[5] == QStringLiteral("B-NEW");
    std::fprintf(stderr, "FIGURE %s: %s, the server holds %zu submixes, load %s -> %s\n", figure,
                 kept ? "kept B-NEW" : "LOST B-NEW", s->dump().submixes.size(), before.c_str(), load().c_str());
    EXPECT_TRUE(kept) << s->dump().channels[5].toStdString() << " " << a->dump().channels[5].toStdString() << " "
                      << b->dump().channels[5].toStdString();
}

TEST_P(PeerFiguresOnHosts, NamesOfNoMixerPushNoLaterEditOut)
{
    QByteArray names;
    for (int id = 0; id < 1100; ++id) {
        names += peer_messages::frame(
            AppDevice::PacketType::mixerName,
            peer_messages::MixerName{static_cast<std::uint16_t>(1000 + id), QStringLiteral("GHOST")}.toJson());
    }
    aFloodPushesNoLaterEditOut(names, "1,100 names of no mixer");
}

// One-slot submixes, a distinct slot for each number.
QByteArray submixFrames(AppDevice::PacketType type, int count)
{
    QByteArray frames;
    for (int number = 0; number < count; ++number) {
        const Submix submix({SubmixSlot{InputChannel{std::nullopt, ChannelMode::mono, number % 128},
                                        static_cast<std::uint8_t>(number / 128 % 256), 127, 255, false}},
                            QStringLiteral("SUB"));
        frames += peer_messages::frame(type, submix.toJson());
    }
    return frames;
}

TEST_P(PeerFiguresOnHosts, RemovalsOfNothingPushNoLaterEditOut)
{
    aFloodPushesNoLaterEditOut(submixFrames(AppDevice::PacketType::removeSubmix, 4200), "4,200 removals of nothing");
}

TEST_P(PeerFiguresOnHosts, NewSubmixesPushNoLaterEditOut)
{
    aFloodPushesNoLaterEditOut(submixFrames(AppDevice::PacketType::submix, 4600), "4,600 new submixes");
}

// A copy joins a server holding 1,024 mixers and asks at once to serve,
// while the server's sync is still on its way; the copies' own silence bound.
TEST_P(PeerFiguresOnHosts, AHandOverAskedDuringTheSyncOf1024MixersReachesTheServer)
{
    const std::string before = load();
    const Served a = serverOnNewHost(QStringLiteral("a"));
    ASSERT_NE(a.port, 0);
    a.copy->command(QStringLiteral("heard 100 1024 Wedge"));
    ASSERT_EQ(a.copy->dump().mixers.size(), 1024u);
    auto b = startCopy(addHost(), QStringLiteral("b"));
    std::size_t heldWhenAsked = 0;
    ASSERT_TRUE(waitFor([&] {
        const Dump d = b->dump();
        heldWhenAsked = d.mixers.size();
        return d.role == QStringLiteral("client");
    }, 60s));
    b->command(QStringLiteral("become-server"));
    QElapsedTimer sinceAsked;
    sinceAsked.start();
    // Whether a server stood all along: the asking copy serves at once and never yields to the old one.
    bool leftWithoutServer = false;
    const bool handedOver = waitFor([&] {
        const bool serving = b->isServer();
        leftWithoutServer = leftWithoutServer || !serving;
        return serving && a.copy->role() == QStringLiteral("client");
    }, 60s);
    const qint64 after = sinceAsked.elapsed();
    const bool editReached = handedOver && [&] {
        a.copy->command(QStringLiteral("channel 3 HANDED"));
        return waitFor([&] { return b->dump().channels[3] == QStringLiteral("HANDED"); }, 30s);
    }();
    std::fprintf(stderr,
                 "FIGURE hand-over at 1,024 mixers: %s after %lld ms (the copy held %zu mixers when it asked), "
                 "the asking copy %s, a rename on the old server %s, mixers %zu and %zu, load %s -> %s\n",
                 handedOver ? "handed over" : "NOT handed over", static_cast<long long>(after), heldWhenAsked,
                 leftWithoutServer ? "STOPPED SERVING meanwhile" : "served throughout",
                 editReached ? "reached the new one" : "DID NOT reach the new one", a.copy->dump().mixers.size(),
                 b->dump().mixers.size(), before.c_str(), load().c_str());
    EXPECT_TRUE(handedOver) << "roles " << a.copy->role().toStdString() << " and " << b->role().toStdString()
                            << "; the old server read the request: "
                            << a.copy->logged(QStringLiteral("Bonjour service stopped"));
    EXPECT_TRUE(editReached);
    EXPECT_FALSE(leftWithoutServer);
    // Both serve the whole session: the pages still on their way when the copy asked reach it.
    EXPECT_TRUE(waitFor([&] { return b->dump().mixers.size() == 1024u; }, 30s)) << b->dump().mixers.size();
    EXPECT_EQ(a.copy->dump().mixers.size(), 1024u);
}

// A stranger sends four pages of records of new ids dated far ahead, as
// connected, then the server's own mixers and 1,100 made-up ids marked
// touched, and leaves; a mixer the server's link hears ten seconds later.
TEST_P(PeerFiguresOnHosts, AStrangersMixerRecordsAddNoMixerAndLockNoNewOneOut)
{
    const std::string before = load();
    const Served a = serverOnNewHost(QStringLiteral("a"));
    ASSERT_NE(a.port, 0);
    a.copy->command(QStringLiteral("heard 100 3 Real"));
    auto b = startCopy(addHost(), QStringLiteral("b"));
    ASSERT_TRUE(waitFor([&] { return b->role() == QStringLiteral("client") && b->dump().mixers.size() == 3; }, 30s));

    QByteArray records = introduction();
    for (int page = 0; page < 4; ++page)
        records += forgedMixersFrame(1000 + 256 * page, 256, 1e300, false);
    records += forgedMixersFrame(100, 3, 1e300, true);
    for (int first = 0; first < 1100; first += 256)
        records += forgedMixersFrame(3000 + first, std::min(256, 1100 - first), 0, true);
    // Its last word renames a channel: once the server has that, it read every record.
    records += peer_messages::frame(AppDevice::PacketType::channelName,
                                    InputChannel{QStringLiteral("FORGED"), ChannelMode::mono, 10}.toJson());
    {
        HostConnection stranger(addHost(), a.address, a.port);
        ASSERT_TRUE(stranger.send(records, 30s));
        ASSERT_TRUE(waitFor([&] {
            stranger.send(heartbeat());
            return a.copy->dump().channels[10] == QStringLiteral("FORGED");
        }, 120s));
    }
    QThread::msleep(10000);
    a.copy->command(QStringLiteral("heard 5000 1 New"));
    const bool joined = a.copy->dump().mixers.count(5000) == 1;
    std::fprintf(stderr, "FIGURE forged mixer records: the server holds %zu mixers, the client %zu; a mixer heard "
                         "10 s later %s; load %s -> %s\n",
                 a.copy->dump().mixers.size(), b->dump().mixers.size(), joined ? "joined" : "DID NOT join",
                 before.c_str(), load().c_str());
    EXPECT_TRUE(joined);
    EXPECT_EQ(a.copy->dump().mixers.size(), 4u);
    EXPECT_EQ(b->dump().mixers.size(), 3u);
}

// Forty connections from `addresses` addresses of one host that introduce
// themselves, name a mixer nobody holds (or, `renaming`, give one of the
// channels 100-127 a new name) and then send a heartbeat a second, each back
// a second after it was dropped, beside a server and two idle clients; a copy
// joins meanwhile.
void PeerFiguresOnHosts::strangersLeaveTheGroupServed(int addresses, bool renaming)
{
    const std::string before = load();
    auto copies = aServerAndTwoClients();
    ASSERT_EQ(copies.size(), 3u);
    Copy* s = copies[0].get();
    const QHostAddress serverAddress = hosts[0]->address();
    const quint16 serverPort = s->dump().port;
    ASSERT_NE(serverPort, 0);
    TestHost& elsewhere = addHost();
    std::vector<QHostAddress> sources(1);
    if (addresses > 1) {
        sources.clear();
        for (int i = 1; i <= addresses; ++i) {
            sources.emplace_back(QStringLiteral("10.204.100.%1").arg(i));
            ASSERT_TRUE(elsewhere.addAddress(sources.back()));
        }
    }
    const qsizetype serverLinesBefore = s->loggedLines();
    const qsizetype clientLinesBefore = copies[1]->loggedLines();
    const QString lost = QStringLiteral("Disconnected from Server");
    const qsizetype clientLostBefore = copies[1]->loggedLines(lost) + copies[2]->loggedLines(lost);
    QElapsedTimer window;
    window.start();
    std::atomic<int> held = 0;
    std::atomic<int> made = 0;
    std::jthread strangers([&](std::stop_token stop) {
        constexpr std::size_t count = 40;
        std::vector<std::unique_ptr<HostConnection>> connections(count);
        std::vector<std::chrono::steady_clock::time_point> droppedAt(count);
        std::vector<std::chrono::steady_clock::time_point> beatAt(count);
        while (!stop.stop_requested()) {
            int open = 0;
            int madeNow = 0;
            const auto now = std::chrono::steady_clock::now();
            for (std::size_t i = 0; i < count; ++i) {
                auto& connection = connections[i];
                const bool beat = connection && now - beatAt[i] >= 1s;
                if (connection && (beat ? !connection->send(heartbeat(), 100ms) : !connection->drain())) {
                    connection.reset();
                    droppedAt[i] = now;
                }
                if (beat)
                    beatAt[i] = now;
                // Back a second after it was dropped, a few at a time, so that
                // each is read before the server's bound on strangers drops it.
                if (!connection && now - droppedAt[i] > 1s && madeNow++ < 4) {
                    connection = std::make_unique<HostConnection>(elsewhere, serverAddress, serverPort,
                                                                  sources[i % sources.size()]);
                    ++made;
                    beatAt[i] = now;
                    const peer_messages::MixerName ghost{static_cast<std::uint16_t>(0x7000 + i), QStringLiteral("GHOST")};
                    const InputChannel renamed{QStringLiteral("S%1").arg(made.load()), ChannelMode::mono,
                                               static_cast<std::int64_t>(100 + i % 28)};
                    connection->send(introduction()
                                         + (renaming ? peer_messages::frame(AppDevice::PacketType::channelName, renamed.toJson())
                                                     : peer_messages::frame(AppDevice::PacketType::mixerName, ghost.toJson())),
                                     100ms);
                }
                open += connection && connection->isOpen() ? 1 : 0;
            }
            held = open;
            std::this_thread::sleep_for(100ms);
        }
    });
    const bool filled = waitFor([&] { return held >= 30; }, 10s);

    // A copy joins (beside strangers that rename, the idle clients stand
    // alone), and a rename on it and on each idle client reaches the server.
    TestHost& joinersHost = addHost();
    const std::unique_ptr<Copy> d = renaming ? nullptr : startCopy(joinersHost, QStringLiteral("d"));
    std::vector<Copy*> clients{copies[1].get(), copies[2].get()};
    if (d)
        clients.push_back(d.get());
    std::vector<Copy*> group = clients;
    group.push_back(s);
    const bool joined = settled(group, 4, QStringLiteral("VOX"));
    const auto reaches = [&](Copy* from, int channel, const QString& name) {
        from->command(QStringLiteral("channel %1 %2").arg(channel).arg(name));
        return waitFor([&] { return s->dump().channels[channel] == name; }, 10s);
    };
    int renamesReached = 0;
    int renamesMade = 0;
    // At least half a minute of strangers, a rename on every client every few seconds.
    for (int round = 0; round < 5 || window.elapsed() < 30000; ++round) {
        for (Copy* client : clients) {
            ++renamesMade;
            renamesReached += reaches(client, 20 + round % 50, QStringLiteral("R%1").arg(round)) ? 1 : 0;
        }
        QThread::msleep(2000);
    }
    const qint64 strangersFor = window.elapsed();
    const int strangersMade = made;
    const int strangersHeld = held;
    strangers.request_stop();
    strangers.join();

    const auto countFor = [&](const QString& phrase, const TestHost& host) {
        return s->loggedLines(phrase + QLatin1Char(' ') + host.address().toString() + QLatin1Char(' '))
            + s->loggedLines(phrase + QStringLiteral(" ::ffff:") + host.address().toString() + QLatin1Char(' '));
    };
    const qsizetype idleDropped = countFor(QStringLiteral("Dropped client"), *hosts[1]) + countFor(QStringLiteral("Dropped client"), *hosts[2]);
    const qsizetype idleRefused = countFor(QStringLiteral("Refused a peer connection from"), *hosts[1])
        + countFor(QStringLiteral("Refused a peer connection from"), *hosts[2]);
    const qsizetype joinerDropped = countFor(QStringLiteral("Dropped client"), joinersHost);
    const qsizetype joinerRefused = countFor(QStringLiteral("Refused a peer connection from"), joinersHost);
    std::fprintf(stderr,
                 "FIGURE strangers %s from %d address(es): %lld ms, %d connections made, %d open at the end, filled %s; "
                 "idle clients dropped %lld refused %lld; joining copy %s, dropped %lld refused %lld, "
                 "lost its server %lld times; renames reaching the server %d of %d; server: %lld refusals, "
                 "%lld clients dropped, %lld strangers dropped, %lld log lines (%lld names of no mixer); "
                 "a client: %lld log lines; the idle clients lost their server %lld times; load %s -> %s\n",
                 renaming ? "renaming channels" : "naming no mixer", addresses, static_cast<long long>(strangersFor), strangersMade, strangersHeld, filled ? "yes" : "no",
                 static_cast<long long>(idleDropped), static_cast<long long>(idleRefused), joined ? "joined" : "DID NOT join",
                 static_cast<long long>(joinerDropped), static_cast<long long>(joinerRefused),
                 static_cast<long long>(d ? d->loggedLines(lost) : 0), renamesReached,
                 renamesMade, static_cast<long long>(s->loggedLines(QStringLiteral("Refused a peer connection"))),
                 static_cast<long long>(s->loggedLines(QStringLiteral("Dropped client"))),
                 static_cast<long long>(s->loggedLines(QStringLiteral("Dropped a peer connection"))),
                 static_cast<long long>(s->loggedLines() - serverLinesBefore),
                 static_cast<long long>(s->loggedLines(QStringLiteral("no copy holds"))),
                 static_cast<long long>(copies[1]->loggedLines() - clientLinesBefore),
                 static_cast<long long>(copies[1]->loggedLines(lost) + copies[2]->loggedLines(lost) - clientLostBefore),
                 before.c_str(), load().c_str());
    EXPECT_TRUE(filled) << held << " strangers held places";
    EXPECT_EQ(idleDropped + idleRefused, 0);
    EXPECT_TRUE(joined);
    EXPECT_EQ(renamesReached, renamesMade);
    EXPECT_TRUE(oneServer(group));
}

TEST_P(PeerFiguresOnHosts, StrangersOfOneAddressNamingNoMixerLeaveTheGroupServed)
{
    strangersLeaveTheGroupServed(1, false);
}

TEST_P(PeerFiguresOnHosts, StrangersOfFortyAddressesNamingNoMixerLeaveTheGroupServed)
{
    strangersLeaveTheGroupServed(40, false);
}

TEST_P(PeerFiguresOnHosts, StrangersOfOneAddressRenamingChannelsLeaveTheGroupServed)
{
    strangersLeaveTheGroupServed(1, true);
}

INSTANTIATE_TEST_SUITE_P(Avahi, PeerCopiesOnHosts, bothAvahiSettings(), avahiSettingName);
INSTANTIATE_TEST_SUITE_P(Avahi, PeerFiguresOnHosts, bothAvahiSettings(), avahiSettingName);

} // namespace
} // namespace kestrow::test
