#include "coordinator/Coordinator.h"
#include "coordinator/UserDefaults.h"
#include "coordinator/WorkspaceController.h"
#include "network/SubmixBuilder.h"
#include "persistence/AppSettingsDataControllerProtocol.h"
#include "persistence/SqliteStore.h"
#include "persistence/StoreSchema.h"
#include "persistence/SessionDataControllerProtocol.h"

#include "support/EventLog.h"
#include "support/ModelBuilders.h"
#include "support/WaitFor.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace kestrow::test {
namespace {

// What the workspace told its delegate: "populated", and the settings loaded
// as "settings: stay awake" or "settings: may dim".
class DelegateLog final : public WorkspaceControllerDelegate, public EventLog {
public:
    void didLoadGlobalSettings(const AppSettingsModel& loaded) override
    {
        add(loaded.keepScreenFromDimming ? "settings: stay awake" : "settings: may dim");
    }
    void didPopulateSessionData() override { add("populated"); }
};

// A workspace over a store in a temporary folder. restart() drops both and
// opens them again on the same files, as the next run of the program would.
class WorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        open();
    }
    void TearDown() override { close(); }

    void open()
    {
        userDefaults = std::make_unique<UserDefaults>(folder.filePath(QStringLiteral("defaults.ini")));
        store = std::make_unique<SqliteStore>(folder.path());
        delegate = std::make_unique<DelegateLog>();
        workspace = std::make_unique<WorkspaceController>(WorkspaceController::DataControllers::onStore(*store),
                                                          *userDefaults);
        workspace->setDelegate(delegate.get());
    }
    void close()
    {
        if (workspace)
            workspace->setDelegate(nullptr);
        workspace.reset();
        store.reset();
        userDefaults.reset();
    }
    void restart()
    {
        close();
        open();
    }

    // Stores sessions as an earlier run would have, before this run loads.
    void storeSessions(std::vector<Session> sessions)
    {
        std::atomic<bool> done{false};
        workspace->sessionDataController()->update(std::move(sessions), [&](std::optional<StoreError> error) {
            EXPECT_FALSE(error.has_value());
            done = true;
        });
        ASSERT_TRUE(waitFor([&] { return done.load(); }));
    }

    Session loaded()
    {
        workspace->loadSession();
        EXPECT_TRUE(waitFor([&] { return delegate->count("populated") == 1; }));
        return workspace->session();
    }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> userDefaults;
    std::unique_ptr<SqliteStore> store;
    std::unique_ptr<DelegateLog> delegate;
    std::unique_ptr<WorkspaceController> workspace;
};

TEST_F(WorkspaceTest, WithNothingStoredTheDefaultSessionIsSavedAndUsedFromThenOn)
{
    const Session before = workspace->session();
    const Session first = loaded();
    EXPECT_EQ(first.id, before.id);
    EXPECT_EQ(first.hubs.size(), 4u);
    EXPECT_EQ(first.inputChannels.size(), 128u);
    EXPECT_TRUE(first.mixers.empty());
    EXPECT_TRUE(workspace->isSessionPopulated());

    restart();
    EXPECT_EQ(loaded().id, first.id);
}

TEST_F(WorkspaceTest, StoredSessionIsFilledUpToAllInputChannels)
{
    userDefaults->setBool(QString::fromLatin1(WorkspaceController::removedInputChannelsKey), true);
    for (const std::size_t count : {std::size_t{100}, std::size_t{128}}) {
        SCOPED_TRACE(count);
        Session stored;
        stored.inputChannels.resize(count);
        stored.inputChannels[99].name = QStringLiteral("Kept");
        storeSessions({Session(stored.id, stored.hubs, {}, {}, stored.inputChannels)});
        restart();

        const Session session = loaded();
        EXPECT_EQ(session.id, stored.id);
        ASSERT_EQ(session.inputChannels.size(), 128u);
        EXPECT_EQ(session.inputChannels[99].name, QStringLiteral("Kept"));
        for (std::size_t number = 0; number < session.inputChannels.size(); ++number)
            EXPECT_EQ(session.inputChannels[number].channelNumber, static_cast<std::int64_t>(number));
        EXPECT_EQ(session.inputChannels[127].name, std::nullopt);
        EXPECT_EQ(session.inputChannels[127].mode, ChannelMode::mono);
    }
}

TEST_F(WorkspaceTest, TheFirstLoadOfAnInstallationMarksItsClearingOfStoredInputChannels)
{
    loaded();
    EXPECT_TRUE(userDefaults->boolValue(QString::fromLatin1(WorkspaceController::removedInputChannelsKey)));
}

// What the session gained before the load is laid over the stored one.
TEST_F(WorkspaceTest, ReadBeforeTheLoadGivesTheDefaultWhoseChangesTheLoadedSessionKeeps)
{
    Session stored;
    stored.mixers = {Mixer(QStringLiteral("Stored"), MixerType::KestrowMixer, 5)};
    storeSessions({stored});
    restart();

    const Session early = workspace->session();
    EXPECT_NE(early.id, stored.id);
    workspace->modifySession([](Session& session) {
        session.mixers = {Mixer(QStringLiteral("Early"), MixerType::KestrowMixer, 6)};
    });
    const Session session = loaded();
    EXPECT_EQ(session.id, stored.id);
    EXPECT_NE(session.mixer(5), nullptr);
    EXPECT_NE(session.mixer(6), nullptr);
}

// A stored mixer heard before the load keeps what hearing did not bring
// (it joined as a bare record), while what was heard or set meanwhile wins.
TEST_F(WorkspaceTest, AStoredMixerHeardBeforeTheLoadKeepsWhatHearingDidNotBring)
{
    constexpr std::uint16_t id = 5;
    Mixer storedMixer(QStringLiteral("Drums"), MixerType::KestrowMixer, id);
    storedMixer.brightnessLevel = 40;
    storedMixer.lockout = Mixer::Lockout(Mixer::Lockout::Set1::panButton, Mixer::Lockout::Set2::preset2);
    storedMixer.firmware = Firmware{5, 24};
    storedMixer.bootloaderFirmware = Firmware{2, 1};
    storedMixer.mix.channels[2].source = InputChannel{std::nullopt, ChannelMode::mono, 9};
    storedMixer.mix.links = BIT0 | BIT1;
    Session stored;
    stored.mixers = {storedMixer};

    struct Case {
        const char* name;
        std::function<void(Mixer&)> meanwhile;
        std::function<void(Mixer&)> expected;   // applied to the stored record
    };
    const auto heardLevels = [](Mixer& mixer) {
        mixer.group = 3;
        mixer.mix.masterVolume.level = 0.5f;
    };
    const std::vector<Case> cases = {
        {"levels alone", [](Mixer&) {}, heardLevels},
        {"with its versions, brightness and lockouts",
         [](Mixer& mixer) {
             mixer.firmware = Firmware{5, 30};
             mixer.bootloaderFirmware = Firmware{2, 2};
             mixer.brightnessLevel = 200;
             mixer.lockout = Mixer::Lockout(Mixer::Lockout::Set1::masterKnob);
         },
         [&](Mixer& mixer) {
             heardLevels(mixer);
             mixer.firmware = Firmware{5, 30};
             mixer.bootloaderFirmware = Firmware{2, 2};
             mixer.brightnessLevel = 200;
             mixer.lockout = Mixer::Lockout(Mixer::Lockout::Set1::masterKnob);
         }},
        {"renamed, a knob given a source and linked by the user",
         [](Mixer& mixer) {
             mixer.name = QStringLiteral("Vocals");
             mixer.mix.channels[3].source = InputChannel{std::nullopt, ChannelMode::mono, 11};
             mixer.mix.links = BIT2;
         },
         [&](Mixer& mixer) {
             heardLevels(mixer);
             mixer.name = QStringLiteral("Vocals");
             mixer.mix.channels[3].source = InputChannel{std::nullopt, ChannelMode::mono, 11};
             mixer.mix.links = BIT2;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeSessions({stored});
        restart();
        // The bare record a levels answer of an unknown id joins as.
        Mixer early(QStringLiteral("New Mixer"), MixerType::KestrowMixer, id);
        heardLevels(early);
        c.meanwhile(early);
        workspace->modifySession([&](Session& session) { session.mixers = {early}; });

        const Session session = loaded();
        ASSERT_EQ(session.mixers.size(), 1u);
        const Mixer& merged = session.mixers.front();
        Mixer expected = storedMixer;
        c.expected(expected);
        EXPECT_EQ(merged.name, expected.name);
        EXPECT_EQ(merged.group, expected.group);
        EXPECT_EQ(merged.mix, expected.mix);
        EXPECT_EQ(merged.mix.links, expected.mix.links);
        EXPECT_EQ(merged.firmware, expected.firmware);
        EXPECT_EQ(merged.bootloaderFirmware, expected.bootloaderFirmware);
        EXPECT_EQ(merged.brightnessLevel, expected.brightnessLevel);
        EXPECT_EQ(merged.lockout, expected.lockout);
    }
}

// A stored submix read back from a mixer before the load (it carries the
// name of its knob) keeps the user's name; one named meanwhile takes that name.
TEST_F(WorkspaceTest, AStoredSubmixReadBackBeforeTheLoadKeepsItsName)
{
    std::vector<std::optional<Submix::Slot>> slotList(Submix::maxNumSlots);
    slotList[0] = Submix::Slot{InputChannel{std::nullopt, ChannelMode::mono, 3}, 200, 127, 255, false};
    Session stored;
    stored.submixes = {Submix(slotList, QStringLiteral("Drums"))};
    for (const auto& [meanwhile, expected] : {std::pair{SubmixBuilder::readBackName(0), QStringLiteral("Drums")},
                                              std::pair{QStringLiteral("Kit"), QStringLiteral("Kit")}}) {
        SCOPED_TRACE(expected.toStdString());
        storeSessions({stored});
        restart();
        workspace->modifySession([&](Session& session) { session.submixes = {Submix(slotList, meanwhile)}; });
        const Session session = loaded();
        ASSERT_EQ(session.submixes.size(), 1u);
        EXPECT_EQ(session.submixes.front().name.toStdString(), expected.toStdString());
    }
}

TEST_F(WorkspaceTest, SettingsAreLoadedOrCreatedAndReported)
{
    const auto stored = [&] {
        std::optional<AppSettingsModel> fetched;
        std::atomic<bool> done{false};
        workspace->globalSettingsController()->fetchSettings([&](std::optional<AppSettingsModel> value) {
            fetched = value;
            done = true;
        });
        waitFor([&] { return done.load(); });
        return fetched;
    };
    ASSERT_TRUE(waitFor([&] { return !delegate->empty(); }));
    EXPECT_EQ(delegate->events(), std::vector<std::string>{"settings: stay awake"});
    // The defaults were saved as well.
    ASSERT_TRUE(waitFor([&] { return stored().has_value(); }));

    AppSettingsModel changed;
    changed.keepScreenFromDimming = false;
    workspace->globalSettingsController()->update({changed});
    ASSERT_TRUE(waitFor([&] { return !stored()->keepScreenFromDimming; }));
    restart();
    ASSERT_TRUE(waitFor([&] { return !delegate->empty(); }));
    EXPECT_EQ(delegate->events(), std::vector<std::string>{"settings: may dim"});
    EXPECT_FALSE(workspace->globalSettings()->keepScreenFromDimming);
}

// The store's first load may take long (a slow or busy disk): a switch turned
// meanwhile is shown at once, and a quit before the load ends keeps it too.
TEST_F(WorkspaceTest, ASettingChangedBeforeTheStoreIsReadOutlivesAQuitBeforeTheRead)
{
    AppSettingsModel stored;
    stored.getNamesFromDevices = false;
    workspace->globalSettingsController()->update({stored});
    store->waitForBackgroundTasks();
    close();

    std::mutex loading;
    std::unique_lock held(loading);
    userDefaults = std::make_unique<UserDefaults>(folder.filePath(QStringLiteral("defaults.ini")));
    store = std::make_unique<SqliteStore>(folder.path(), StoreSchema::migrations(), SqliteStore::defaultBusyTimeout,
                                          [&loading] {
                                              std::lock_guard wait(loading);
                                              return QString();
                                          });
    workspace = std::make_unique<WorkspaceController>(WorkspaceController::DataControllers::onStore(*store),
                                                      *userDefaults);
    AppSettingsModel changed = workspace->globalSettings().value_or(AppSettingsModel());
    changed.keepScreenFromDimming = false;
    workspace->changeGlobalSettings(changed);
    EXPECT_FALSE(workspace->areGlobalSettingsRead());
    EXPECT_FALSE(workspace->globalSettings()->keepScreenFromDimming);
    held.unlock();
    close();

    open();
    ASSERT_TRUE(waitFor([&] { return workspace->areGlobalSettingsRead(); }));
    AppSettingsModel expected = stored;
    expected.keepScreenFromDimming = false;
    EXPECT_EQ(workspace->globalSettings(), expected) << "the change, over what was stored";
}

TEST_F(WorkspaceTest, OnlyAPopulatedSessionIsSavedOnDemand)
{
    EXPECT_FALSE(workspace->saveSession());
    loaded();
    workspace->modifySession([](Session& session) { session.inputChannels[3].name = QStringLiteral("Saved"); });
    EXPECT_TRUE(workspace->saveSession());
    restart();
    EXPECT_EQ(loaded().inputChannels[3].name, QStringLiteral("Saved"));
}

TEST_F(WorkspaceTest, InputChannelTotalCountsEveryHubsChannels)
{
    workspace->modifySession([](Session& session) {
        session.hubs = {hubAt(0, 1, Hub::ChannelCount::_64), hubAt(1, 2, Hub::ChannelCount::_64),
                        hubAt(2, 3, Hub::ChannelCount::_0), hubAt(3, 4, Hub::ChannelCount::_0)};
    });
    EXPECT_EQ(workspace->totalNumOfInputChannels(), 128);
}

TEST_F(WorkspaceTest, TheWorkspaceIsTheSessionSourceOfItsReaders)
{
    workspace->modifySession([](Session& session) { session.selectedMixerID = 9; });
    const SessionSource& readers = *workspace;
    EXPECT_EQ(readers.sessionSnapshot()->selectedMixerID, 9);
}

TEST_F(WorkspaceTest, QuittingSavesTheSession)
{
    {
        Coordinator coordinator(*workspace, nullptr, nullptr);
        ASSERT_TRUE(waitFor([&] { return workspace->isSessionPopulated(); }));
        workspace->modifySession([](Session& session) {
            session.mixers.push_back(Mixer(QStringLiteral("Kept at quit"), MixerType::KestrowMixer, 77));
        });
        coordinator.applicationWillTerminate();
    }

    restart();
    const Session session = loaded();
    ASSERT_NE(session.mixer(77), nullptr);
    EXPECT_EQ(session.mixer(77)->name, QStringLiteral("Kept at quit"));
}

} // namespace
} // namespace kestrow::test
