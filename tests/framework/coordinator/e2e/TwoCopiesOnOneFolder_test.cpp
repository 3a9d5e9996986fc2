// A copy on a read-only data folder holds no lock, so a second copy can come
// in on the same folder and store there once it is mounted for writing
// again. Whichever copy takes the folder after the other stored in it takes
// that in first: once both have quit, the store holds what each changed.
#include "persistence/DataFolderLock.h"
#include "support/HeldStoreThread.h"
#include "support/LogCapture.h"
#include "support/ScratchDisk.h"
#include "support/StoreBeside.h"
#include "support/SystemFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace kestrow::test {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t firstsMixer = 257;
constexpr std::uint16_t secondsMixer = 258;
constexpr std::uint16_t bothMixer = 259;
// Beyond the channels a simulated hub names.
constexpr int firstsChannel = 40;
constexpr int secondsChannel = 41;

class TwoCopiesOnOneFolderTest : public SystemTest {
protected:
    // The store as both copies find it: three mixers nobody renamed, channel
    // 41 named "Old 41", every switch on.
    void storeTheSession()
    {
        startSystem();
        workspace->modifySession([](Session& session) {
            for (const std::uint16_t id : {firstsMixer, secondsMixer, bothMixer})
                session.mixers.push_back(Mixer(QStringLiteral("New Mixer"), MixerType::KestrowMixer, id));
            session.inputChannels[secondsChannel].name = QStringLiteral("Old 41");
        });
        ASSERT_TRUE(workspace->saveSession());
        stopSystem();
    }

    // The data folder on a read-only disk; false where none can be mounted.
    bool mountReadOnly()
    {
        disk.emplace(ScratchDisk::readOnly(folder.path()));
        return disk->made();
    }

    // The second copy, on its own port; started once it has read the store.
    void startSecond()
    {
        quint16 secondPort = freeUdpPort();
        while (secondPort == port)
            secondPort = freeUdpPort();
        second = std::make_unique<KestrowSystem>(timing.settings(folder.path(), secondPort));
        ASSERT_TRUE(waitFor([&] { return second->hasStarted(); }, 40s));
    }

    // What a user does on a copy: a mixer and a channel renamed, a switch turned off.
    static void changeAsAUser(KestrowSystem& copy, std::uint16_t mixerID, const QString& mixerName, int channel,
                              const QString& channelName, void (*turnOff)(AppSettingsModel&))
    {
        Mixer renamed = *copy.workspace().session().mixer(mixerID);
        renamed.name = mixerName;
        copy.coordinator().mixerNameChanged(renamed);
        copy.coordinator().inputChannelUpdated(InputChannel{channelName, ChannelMode::mono, channel});
        AppSettingsModel switches = *copy.workspace().globalSettings();
        turnOff(switches);
        copy.workspace().changeGlobalSettings(switches);
    }
    void changeOnTheFirst()
    {
        changeAsAUser(*system, firstsMixer, QStringLiteral("A257"), firstsChannel, QStringLiteral("A40"),
                      [](AppSettingsModel& s) { s.keepScreenFromDimming = false; });
        Mixer both = *workspace->session().mixer(bothMixer);
        both.name = QStringLiteral("A259");
        coordinator->mixerNameChanged(both);
    }
    void changeOnTheSecond()
    {
        changeAsAUser(*second, secondsMixer, QStringLiteral("B258"), secondsChannel, QStringLiteral("B41"),
                      [](AppSettingsModel& s) { s.getNamesFromDevices = false; });
        Mixer both = *second->workspace().session().mixer(bothMixer);
        both.name = QStringLiteral("B259");
        second->coordinator().mixerNameChanged(both);
    }

    // Saves the copy's session and waits until all it has stored: a save
    // that takes the folder after the other copy stored there is written
    // anew with that taken in (and itself fails, written over).
    static bool storeAll(KestrowSystem& copy)
    {
        copy.workspace().saveSession();
        return waitFor([&] { return copy.store().writeFailure().isEmpty() && copy.store().waitingWrites().isEmpty(); },
                       30s);
    }
    static bool holdsTheFolder(KestrowSystem& copy) { return copy.store().writeFailure().isEmpty(); }

    // Quits as the program does: the quit's save, then the system goes.
    static void quit(std::unique_ptr<KestrowSystem>& copy)
    {
        copy->coordinator().applicationWillTerminate();
        copy.reset();
    }
    void quitTheFirst()
    {
        coordinator->applicationWillTerminate();
        stopSystem();
    }

    QString storedChannelName(int channel) const
    {
        return storedValue(folder,
                           QStringLiteral("SELECT name FROM InputChannelMO WHERE channelNumber = %1").arg(channel))
            .value_or(QVariant())
            .toString();
    }
    std::optional<bool> storedSwitch(const char* column) const
    {
        const std::optional<QVariant> value =
            storedValue(folder, QStringLiteral("SELECT %1 FROM AppSettingsModelMO").arg(QLatin1StringView(column)));
        return value ? std::optional<bool>(value->toBool()) : std::nullopt;
    }

    // Both copies' changes are in the store; where both renamed the same
    // mixer, the name of the copy that stored last.
    void expectBothStored(const QString& lastStoredName)
    {
        EXPECT_EQ(storedMixerName(folder, firstsMixer), QStringLiteral("A257"));
        EXPECT_EQ(storedMixerName(folder, secondsMixer), QStringLiteral("B258"));
        EXPECT_EQ(storedMixerName(folder, bothMixer), lastStoredName);
        EXPECT_EQ(storedChannelName(firstsChannel), QStringLiteral("A40"));
        EXPECT_EQ(storedChannelName(secondsChannel), QStringLiteral("B41"));
        EXPECT_EQ(storedSwitch("keepScreenFromDimming"), std::optional<bool>(false));
        EXPECT_EQ(storedSwitch("getNamesFromDevices"), std::optional<bool>(false));
    }

    std::optional<ScratchDisk> disk; // goes after the systems, in TearDown
    std::unique_ptr<KestrowSystem> second;

    void TearDown() override
    {
        second.reset();
        SystemTest::TearDown();
    }
};

// How the second copy comes in, and how the first stores after it quits.
struct Schedule {
    const char* what;
    bool secondStartsWhileReadOnly; // else after the remount, before the first's next store task
    bool firstStoresByQuitting;     // else by a save while it runs
};

class SecondCopyCameInTest : public TwoCopiesOnOneFolderTest, public ::testing::WithParamInterface<Schedule> { };

// The second copy takes the folder, stores and quits while the first's saves
// are refused for the true cause; the first's next save takes in what the
// second stored, keeps its own changes (its own name where both renamed a
// mixer) and says what it took in.
TEST_P(SecondCopyCameInTest, WhatTheSecondStoredAndWhatTheFirstChangedAreBothStored)
{
    ASSERT_NO_FATAL_FAILURE(storeTheSession());
    if (!mountReadOnly())
        GTEST_SKIP() << "no disk can be mounted here";
    startSystem();
    changeOnTheFirst();
    EXPECT_FALSE(workspace->saveSession());
    // The first's refused settings are tried again by themselves: held back
    // until the second has taken the folder, or the first may take it first.
    HeldStoreThread firstsWrites(system->store());
    ASSERT_TRUE(waitFor([&] { return firstsWrites.running(); }));
    if (GetParam().secondStartsWhileReadOnly) {
        ASSERT_NO_FATAL_FAILURE(startSecond());
    }
    ASSERT_TRUE(disk->makeWritable());
    if (!GetParam().secondStartsWhileReadOnly) {
        ASSERT_NO_FATAL_FAILURE(startSecond());
    }
    changeOnTheSecond();
    ASSERT_TRUE(storeAll(*second)) << second->store().writeFailure().toStdString();
    firstsWrites.letGo();
    EXPECT_FALSE(workspace->saveSession());
    // The cause is noted once the failed save has told its caller.
    EXPECT_TRUE(waitFor(
        [&] { return system->store().writeFailure().contains(QStringLiteral("Another copy of Kestrow")); }, 30s))
        << system->store().writeFailure().toStdString();
    quit(second);
    EXPECT_EQ(storedMixerName(folder, secondsMixer), QStringLiteral("B258"));

    LogCapture log("kestrow.persistence");
    if (GetParam().firstStoresByQuitting) {
        quitTheFirst();
    } else {
        ASSERT_TRUE(storeAll(*system)) << system->store().writeFailure().toStdString();
        const Session taken = workspace->session();
        EXPECT_EQ(taken.mixer(secondsMixer)->name, QStringLiteral("B258"));
        EXPECT_EQ(taken.inputChannels[secondsChannel].name, QStringLiteral("B41"));
        EXPECT_FALSE(workspace->globalSettings()->getNamesFromDevices);
    }
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("taken in: the name of mixer 258 \"B258\"")))
        << log.text().toStdString();
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("the name of input channel 41 \"B41\"")))
        << log.text().toStdString();
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("the switch \"Get Channel Names from Hub\"")))
        << log.text().toStdString();
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("this copy's own stays: the name of mixer 259 \"A259\"")))
        << log.text().toStdString();
    expectBothStored(QStringLiteral("A259"));

    // The next run reads both.
    stopSystem();
    startSystem();
    EXPECT_EQ(workspace->session().mixer(secondsMixer)->name, QStringLiteral("B258"));
    EXPECT_EQ(workspace->session().mixer(firstsMixer)->name, QStringLiteral("A257"));
}

INSTANTIATE_TEST_SUITE_P(Schedules, SecondCopyCameInTest,
                         ::testing::Values(Schedule{"WhileReadOnlyThenASave", true, false},
                                           Schedule{"WhileReadOnlyThenAQuit", true, true},
                                           Schedule{"AfterTheRemountThenASave", false, false},
                                           Schedule{"AfterTheRemountThenAQuit", false, true}),
                         [](const ::testing::TestParamInfo<Schedule>& info) { return std::string(info.param.what); });

// Both copies read-only with the first's autosave running (hardware
// connected), the folder mounted for writing: whichever copy takes it, the
// other is refused until it quits and then takes in what the first stored,
// autosaves read before that included; once both have quit, both copies'
// changes are in the store.
TEST_F(TwoCopiesOnOneFolderTest, WhicheverCopyTakesTheFolderFirstBothCopiesChangesEndInTheStore)
{
    ASSERT_NO_FATAL_FAILURE(storeTheSession());
    if (!mountReadOnly())
        GTEST_SKIP() << "no disk can be mounted here";
    startSimulator(SimulatorConfig::standard(HubChannelCount::_16, 1));
    startSystem();
    ASSERT_NO_FATAL_FAILURE(startSecond());
    changeOnTheFirst();
    changeOnTheSecond();
    const QString session = WrittenAs::session().what;
    ASSERT_TRUE(waitFor([&] { return system->store().waitingWrites().contains(session); }, 30s))
        << "no autosave failed";

    ASSERT_TRUE(disk->makeWritable());
    // The first's autosave and the second's save race for the folder.
    second->workspace().saveSession();
    ASSERT_TRUE(waitFor([&] { return holdsTheFolder(*system) || holdsTheFolder(*second); }, 30s))
        << system->store().writeFailure().toStdString() << "; " << second->store().writeFailure().toStdString();
    const bool secondTookIt = holdsTheFolder(*second);
    if (secondTookIt) {
        quit(second);
        ASSERT_TRUE(waitFor([&] { return storedMixerName(folder, firstsMixer) == QStringLiteral("A257"); }, 30s))
            << system->store().writeFailure().toStdString();
        quitTheFirst();
    } else {
        ASSERT_TRUE(waitFor([&] { return system->store().writeFailure().isEmpty(); }, 30s))
            << system->store().writeFailure().toStdString();
        quitTheFirst();
        ASSERT_TRUE(storeAll(*second)) << second->store().writeFailure().toStdString();
        quit(second);
    }
    expectBothStored(secondTookIt ? QStringLiteral("A259") : QStringLiteral("B259"));
}

} // namespace
} // namespace kestrow::test
