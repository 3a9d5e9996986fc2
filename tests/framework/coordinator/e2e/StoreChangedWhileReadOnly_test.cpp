// A copy runs on a data folder it cannot write while another program changes
// the store there: a newer release, a copy that starts a fresh store in place
// of the one this copy read, a copy that renames what this copy's hardware
// reported. Once the folder is mounted for writing again, this copy takes the
// store as a start would find it, and never hides what the other stored.
#include "persistence/SessionRecord.h"
#include "support/LogCapture.h"
#include "support/ScratchDisk.h"
#include "support/StoreBeside.h"
#include "support/SystemFixture.h"

#include <QCryptographicHash>
#include <QFile>

#include <gtest/gtest.h>

#include <optional>

namespace kestrow::test {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t mixerRenamedHere = 257;
// Beyond the channels a simulated hub names.
constexpr int channelRenamedElsewhere = 7;
constexpr int channelTheHubNamed = 6;

class StoreChangedWhileReadOnlyTest : public SystemTest {
protected:
    QString storePath() const { return folder.filePath(QStringLiteral("KestrowModel.sqlite")); }

    // The store as this copy finds it: mixer 257, channel 7 named "Old 7".
    void storeTheSession()
    {
        startSystem();
        workspace->modifySession([](Session& session) {
            session.mixers.push_back(Mixer(QStringLiteral("New Mixer"), MixerType::KestrowMixer, mixerRenamedHere));
            session.inputChannels[channelRenamedElsewhere].name = QStringLiteral("Old 7");
        });
        ASSERT_TRUE(workspace->saveSession());
        stopSystem();
    }

    // This copy started on the folder mounted read-only, mixer 257 renamed
    // "A257" by its user, the save refused; false where no disk can be mounted.
    bool startReadOnlyAndRename()
    {
        disk.emplace(ScratchDisk::readOnly(folder.path()));
        if (!disk->made())
            return false;
        startSystem();
        Mixer renamed = *workspace->session().mixer(mixerRenamedHere);
        renamed.name = QStringLiteral("A257");
        coordinator->mixerNameChanged(renamed);
        EXPECT_FALSE(workspace->saveSession());
        return true;
    }

    // Another copy on the same folder, on its own port, once it can be
    // written: it reads the store, or starts a fresh one where none is.
    std::unique_ptr<KestrowSystem> startAnother()
    {
        quint16 otherPort = freeUdpPort();
        while (otherPort == port)
            otherPort = freeUdpPort();
        auto other = std::make_unique<KestrowSystem>(timing.settings(folder.path(), otherPort));
        EXPECT_TRUE(waitFor([&] { return other->hasStarted(); }, 40s));
        return other;
    }

    // Saves and waits until everything the copy has is stored.
    static bool storeAll(KestrowSystem& copy)
    {
        copy.workspace().saveSession();
        return waitFor([&] { return copy.store().writeFailure().isEmpty() && copy.store().waitingWrites().isEmpty(); },
                       30s);
    }
    static void quit(std::unique_ptr<KestrowSystem>& copy)
    {
        copy->coordinator().applicationWillTerminate();
        copy.reset();
    }

    // The bytes of the store and of the log beside it.
    QByteArray storeDigest() const
    {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (const QString& path : {storePath(), storePath() + QStringLiteral("-wal")}) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                hash.addData(file.readAll());
            hash.addData(QByteArrayView("|"));
        }
        return hash.result();
    }

    std::optional<ScratchDisk> disk; // goes after the systems, in TearDown
};

// A newer release adds a column and a table and marks the store schema
// version 4 while this copy runs read-only. Once the folder is mounted for
// writing, this copy's saves (and its quit's) are refused with the cause a
// start would name, the store's bytes are left as they are, and saves are
// never said to work.
TEST_F(StoreChangedWhileReadOnlyTest, ANewerReleasesStoreIsLeftWholeAndTheCauseIsSaid)
{
    ASSERT_NO_FATAL_FAILURE(storeTheSession());
    if (!startReadOnlyAndRename())
        GTEST_SKIP() << "no disk can be mounted here";
    ASSERT_TRUE(disk->makeWritable());
    {
        QSqlDatabase newer = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("newer release"));
        newer.setDatabaseName(storePath());
        ASSERT_TRUE(newer.open());
        QSqlQuery query(newer);
        for (const char* sql : {"ALTER TABLE MixerMO ADD COLUMN colour INTEGER", "CREATE TABLE ShowMO (id TEXT)",
                                "INSERT INTO ShowMO VALUES ('tonight')", "PRAGMA user_version = 4"})
            ASSERT_TRUE(query.exec(QLatin1StringView(sql))) << sql;
        newer.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("newer release"));
    const QByteArray before = storeDigest();

    LogCapture log("kestrow.persistence");
    SqliteStore& store = system->store();
    EXPECT_FALSE(workspace->saveSession());
    EXPECT_TRUE(waitFor([&] { return store.writeFailure().contains(QStringLiteral("schema version 4 is unknown")); },
                        30s))
        << store.writeFailure().toStdString();
    EXPECT_TRUE(store.writeFailure().contains(QStringLiteral("leaves it as it is"))) << store.writeFailure().toStdString();
    EXPECT_TRUE(store.waitingWrites().contains(WrittenAs::session().what));
    coordinator->applicationWillTerminate();
    stopSystem();
    EXPECT_FALSE(log.contains(QtInfoMsg, QStringLiteral("work again"))) << log.text().toStdString();
    EXPECT_FALSE(log.contains(QtInfoMsg, QStringLiteral("can be written now"))) << log.text().toStdString();
    EXPECT_FALSE(log.contains(QtCriticalMsg, QStringLiteral("attempt to write a readonly database")))
        << log.text().toStdString();
    EXPECT_EQ(storeDigest(), before) << "the newer release's store was written";
    EXPECT_EQ(storedValue(folder, QStringLiteral("PRAGMA user_version")).value_or(QVariant()).toInt(), 4);
    EXPECT_EQ(storedValue(folder, QStringLiteral("SELECT id FROM ShowMO")).value_or(QVariant()).toString(),
              QStringLiteral("tonight"));
}

// The store this copy read is moved away while it runs read-only, and
// another copy starts a fresh store in the folder, renames channel 7 and
// quits. Once this copy takes the folder, the store holds one session, with
// the other copy's rename and this copy's own, which the next start shows.
TEST_F(StoreChangedWhileReadOnlyTest, AStoreReplacedMeanwhileIsTakenInAndHoldsOneSession)
{
    ASSERT_NO_FATAL_FAILURE(storeTheSession());
    if (!startReadOnlyAndRename())
        GTEST_SKIP() << "no disk can be mounted here";
    ASSERT_TRUE(disk->makeWritable());
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (QFile::exists(storePath() + suffix)) {
            ASSERT_TRUE(
                QFile::rename(storePath() + suffix, folder.filePath(QStringLiteral("Elsewhere.sqlite")) + suffix));
        }
    }
    std::unique_ptr<KestrowSystem> other = startAnother();
    ASSERT_TRUE(other);
    other->coordinator().inputChannelUpdated(InputChannel{QStringLiteral("B7"), ChannelMode::mono, channelRenamedElsewhere});
    ASSERT_TRUE(storeAll(*other)) << other->store().writeFailure().toStdString();
    quit(other);

    LogCapture log("kestrow.persistence");
    ASSERT_TRUE(storeAll(*system)) << system->store().writeFailure().toStdString();
    EXPECT_EQ(workspace->session().inputChannels[channelRenamedElsewhere].name, QStringLiteral("B7"));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("the name of input channel 7 \"B7\"")))
        << log.text().toStdString();
    coordinator->applicationWillTerminate();
    stopSystem();
    EXPECT_EQ(storedValue(folder, QStringLiteral("SELECT count(*) FROM SessionMO")).value_or(QVariant()).toInt(), 1);

    startSystem();
    EXPECT_EQ(workspace->session().inputChannels[channelRenamedElsewhere].name, QStringLiteral("B7"));
    ASSERT_NE(workspace->session().mixer(mixerRenamedHere), nullptr);
    EXPECT_EQ(workspace->session().mixer(mixerRenamedHere)->name, QStringLiteral("A257"));
}

// This copy only heard the hub report channel 6 in its short form, while
// another copy's user renamed it in full and stored that: the take-over
// takes the rename, the hub's report being no change of this copy's user.
TEST_F(StoreChangedWhileReadOnlyTest, TheHubsShortNameGivesWayToAnotherCopysStoredRename)
{
    ASSERT_NO_FATAL_FAILURE(storeTheSession());
    if (!startReadOnlyAndRename())
        GTEST_SKIP() << "no disk can be mounted here";
    coordinator->receivedInputChannelNames(channelTheHubNamed, 1, {QStringLiteral("LONGCHANN")});
    ASSERT_EQ(workspace->session().inputChannels[channelTheHubNamed].name, QStringLiteral("LONGCHANN"));
    ASSERT_TRUE(disk->makeWritable());
    std::unique_ptr<KestrowSystem> other = startAnother();
    ASSERT_TRUE(other);
    other->coordinator().inputChannelUpdated(
        InputChannel{QStringLiteral("LONGCHANNEL6"), ChannelMode::mono, channelTheHubNamed});
    ASSERT_TRUE(storeAll(*other)) << other->store().writeFailure().toStdString();
    quit(other);

    LogCapture log("kestrow.persistence");
    ASSERT_TRUE(storeAll(*system)) << system->store().writeFailure().toStdString();
    EXPECT_EQ(workspace->session().inputChannels[channelTheHubNamed].name, QStringLiteral("LONGCHANNEL6"));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("taken in: the name of input channel 6 \"LONGCHANNEL6\"")))
        << log.text().toStdString();
    restart();
    EXPECT_EQ(workspace->session().inputChannels[channelTheHubNamed].name, QStringLiteral("LONGCHANNEL6"));
    EXPECT_EQ(workspace->session().mixer(mixerRenamedHere)->name, QStringLiteral("A257"));
}

} // namespace
} // namespace kestrow::test
