// The headless program, its own process, killed (kill -9) at a random moment
// of each start on a folder whose edits file holds thousands of edits.
#include "peer/EditOrder.h"
#include "peer/LatestEditsFile.h"
#include "peer/PeerMessages.h"

#include "support/HeadlessCopy.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace kestrow::test {
namespace {

// Names of mixers the copies never hear, made an hour ago: as many as a
// session's names of every kind the file keeps.
QJsonArray storedMixerNames(int count)
{
    const double madeAt = double(QDateTime::currentMSecsSinceEpoch() - 3'600'000);
    QJsonArray entries;
    for (int id = 1; id <= count; ++id) {
        const auto mixerID = static_cast<std::uint16_t>(id);
        entries.append(QJsonObject{
            {LatestEditsFile::thingKey, EditOrder::mixerThing(mixerID)},
            {LatestEditsFile::typeKey, static_cast<int>(AppDevice::PacketType::mixerName)},
            {LatestEditsFile::recordKey, peer_messages::MixerName{mixerID, QStringLiteral("Wedge %1").arg(id)}.toJson()},
            {LatestEditsFile::timeKey, madeAt}});
    }
    return entries;
}

// The entries of a file, by thing; none when it is not a whole list.
std::map<QString, QJsonObject> entriesByThing(const QString& path)
{
    QFile file(path);
    std::map<QString, QJsonObject> entries;
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    for (const QJsonValue& entry : QJsonDocument::fromJson(file.readAll()).array())
        entries[entry[LatestEditsFile::thingKey].toString()] = entry.toObject();
    return entries;
}

// Each start renames a channel while the copy searches, and the copy is
// killed a random time later: searching, serving, or writing its file. The
// file stays whole and keeps every stored edit, over three seeds.
TEST(KilledStarts, EveryKillLeavesTheEditsFileWholeWithEveryStoredEdit)
{
    Copy::printLogOnExit = [] { return ::testing::Test::HasFailure(); };
    if (qEnvironmentVariable("KESTROW_TEST_DNSSD") != QStringLiteral("1"))
        GTEST_SKIP() << "needs scripts/in-test-network.sh with its avahi-daemon";
    const QString serviceType = QStringLiteral("_kk%1._tcp.").arg(QCoreApplication::applicationPid() % 10000);
    // The rig's address is this host's own: no datagram leaves it.
    Copy copy({QStringLiteral("--address"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
               QStringLiteral("9"), QStringLiteral("--search-ms"), QStringLiteral("1500"),
               QStringLiteral("--service-type"), serviceType});
    ASSERT_TRUE(copy.started());
    copy.kill();
    const QString path = copy.filePath(QStringLiteral("PeerEdits.json"));
    const QJsonArray stored = storedMixerNames(4002);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_GT(file.write(QJsonDocument(stored).toJson(QJsonDocument::Compact)), 0);
    }

    constexpr int roundsPerSeed = 6;
    for (const unsigned seed : {7u, 1999u, 40'213u}) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> killedAfterMs(0, 3500);
        for (int round = 0; round < roundsPerSeed; ++round) {
            SCOPED_TRACE(::testing::Message() << "seed " << seed << ", round " << round);
            ASSERT_TRUE(copy.startAgain());
            const QString renamed = QStringLiteral("Round %1").arg(round);
            copy.command(QStringLiteral("channel %1 %2").arg(round).arg(renamed));
            // Only picks the moment of the kill: any moment must leave the file whole.
            QThread::msleep(static_cast<unsigned long>(killedAfterMs(random)));
            copy.kill();

            const std::map<QString, QJsonObject> kept = entriesByThing(path);
            ASSERT_GE(kept.size(), static_cast<std::size_t>(stored.size())) << "the file is whole and lost nothing";
            for (const QJsonValue& entry : stored) {
                const auto found = kept.find(entry[LatestEditsFile::thingKey].toString());
                ASSERT_NE(found, kept.end()) << entry[LatestEditsFile::thingKey].toString().toStdString();
                ASSERT_EQ(found->second, entry.toObject());
            }
            if (const auto own = kept.find(EditOrder::channelThing(round)); own != kept.end()) {
                EXPECT_EQ(own->second[LatestEditsFile::recordKey][QStringLiteral("name")].toString(), renamed);
            }
        }
    }
}

} // namespace
} // namespace kestrow::test
