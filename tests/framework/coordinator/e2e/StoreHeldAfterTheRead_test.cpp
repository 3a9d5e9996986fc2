// Another program holds the store after the system has read it: what the
// user changes meanwhile waits and is stored once the store takes writes
// again, and the system says saves work again only once all of it is.
#include "support/LogCapture.h"
#include "support/StoreWriteLock.h"
#include "support/SystemFixture.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <optional>

namespace kestrow::test {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t renamedMixerID = 0x0301;

class StoreHeldAfterTheReadTest : public SystemTest {
protected:
    // What the store file holds now: the switch "Get Channel Names from Hub"
    // and the renamed mixer's name, read beside the system.
    struct Held {
        std::optional<bool> getNamesFromDevices;
        QString mixerName;
    };
    Held held() const
    {
        Held found;
        const QString connection = QStringLiteral("beside the system");
        {
            QSqlDatabase store = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            store.setDatabaseName(folder.filePath(QStringLiteral("KestrowModel.sqlite")));
            if (store.open()) {
                QSqlQuery query(store);
                if (query.exec(QStringLiteral("SELECT getNamesFromDevices FROM AppSettingsModelMO")) && query.next())
                    found.getNamesFromDevices = query.value(0).toBool();
                if (query.exec(QStringLiteral("SELECT name FROM MixerMO WHERE id = '%1'").arg(renamedMixerID))
                    && query.next())
                    found.mixerName = query.value(0).toString();
            }
        }
        QSqlDatabase::removeDatabase(connection);
        return found;
    }

    void renameMixer(const QString& name)
    {
        workspace->modifySession([&](Session& session) {
            if (!session.modifyMixer(renamedMixerID, [&](Mixer& mixer) { mixer.name = name; }))
                session.mixers.push_back(Mixer(name, MixerType::KestrowMixer, renamedMixerID));
        });
    }
};

// "Get Channel Names from Hub" turned off and a mixer renamed while another
// program holds the store's writes: both wait; once the lock goes the switch
// is written by the store itself, and saves are said to work again only when
// the switch and the rename are both stored. The next start has them.
TEST_F(StoreHeldAfterTheReadTest, ASwitchTurnedDuringALockIsStoredBeforeSavesAreSaidToWorkAgain)
{
    startSystem();
    renameMixer(QStringLiteral("Before"));
    ASSERT_TRUE(workspace->saveSession());
    ASSERT_TRUE(workspace->globalSettings()->getNamesFromDevices);

    std::optional<StoreWriteLock> otherProgram(std::in_place, folder);
    QSignalSpy writing(&system->store(), &SqliteStore::writingChanged);
    std::optional<Held> heldWhenSaidToWork;
    QObject::connect(&system->store(), &SqliteStore::writingChanged, &system->store(), [&](bool working) {
        if (working && !heldWhenSaidToWork)
            heldWhenSaidToWork = held();
    });
    AppSettingsModel switches = *workspace->globalSettings();
    switches.getNamesFromDevices = false;
    workspace->changeGlobalSettings(switches);
    renameMixer(QStringLiteral("Kick"));
    ASSERT_TRUE(waitFor([&] { return !writing.isEmpty(); }, 30s));
    EXPECT_FALSE(writing.at(0).at(0).toBool());

    otherProgram.reset();
    ASSERT_TRUE(waitFor([&] { return heldWhenSaidToWork.has_value(); }, 40s)) << "never said to work again";
    EXPECT_EQ(heldWhenSaidToWork->getNamesFromDevices, std::optional<bool>(false))
        << "said to work again before the switch was stored";
    EXPECT_EQ(heldWhenSaidToWork->mixerName, QStringLiteral("Kick"))
        << "said to work again before the rename was stored";

    restart();
    EXPECT_FALSE(workspace->globalSettings()->getNamesFromDevices);
    ASSERT_NE(workspace->session().mixer(renamedMixerID), nullptr);
    EXPECT_EQ(workspace->session().mixer(renamedMixerID)->name, QStringLiteral("Kick"));
}

// Quitting while another program holds the store's writes: the quit's save
// and a switch turned meanwhile cannot be stored; the system goes without
// waiting out the lock, the log says what it did not store, and the store
// keeps what the last save before the lock stored.
TEST_F(StoreHeldAfterTheReadTest, AQuitDuringALockSaysWhatItDidNotStoreAndKeepsTheLastSave)
{
    startSystem();
    renameMixer(QStringLiteral("Before"));
    ASSERT_TRUE(workspace->saveSession());

    std::optional<StoreWriteLock> otherProgram(std::in_place, folder);
    AppSettingsModel switches = *workspace->globalSettings();
    switches.getNamesFromDevices = false;
    workspace->changeGlobalSettings(switches);
    renameMixer(QStringLiteral("Kick"));
    {
        LogCapture log("kestrow.persistence");
        coordinator->applicationWillTerminate();
        stopSystem();
        EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("Kestrow ends without storing the session's latest "
                                                               "changes and the settings")))
            << log.text().toStdString();
    }
    otherProgram.reset();

    startSystem();
    EXPECT_TRUE(workspace->globalSettings()->getNamesFromDevices);
    ASSERT_NE(workspace->session().mixer(renamedMixerID), nullptr);
    EXPECT_EQ(workspace->session().mixer(renamedMixerID)->name, QStringLiteral("Before"));
}

// A program that would keep even readers out cannot take the store while the
// system has it open (its connections hold it shared), so the saves go on.
TEST_F(StoreHeldAfterTheReadTest, AHoldAgainstReadersCannotBeTakenWhileTheSystemRunsAndSavesGoOn)
{
    startSystem();
    {
        StoreWriteLock otherProgram(folder, StoreWriteLock::Reach::exclusively);
        EXPECT_FALSE(otherProgram.held());
        renameMixer(QStringLiteral("Kick"));
        ASSERT_TRUE(workspace->saveSession());
    }
    EXPECT_EQ(held().mixerName, QStringLiteral("Kick"));
}

} // namespace
} // namespace kestrow::test
