/*
 * Runs a WorkspaceController over a real SqliteStore and UserDefaults in a temporary folder and
 * checks what survives into the next run. The fixture opens them, attaches a DelegateLog and
 * starts loading the settings; the session is loaded later, when a test calls loaded() or creates
 * a Coordinator. Loads and stores report back through callbacks, so the tests wait on a condition
 * instead of reading at once. Most persistence checks write something, call restart() and read it
 * back, so that the files and not the memory give the answer.
 */
#include "coordinator/Coordinator.h"
#include "coordinator/UserDefaults.h"
#include "coordinator/WorkspaceController.h"
#include "persistence/AppSettingsDataControllerProtocol.h"
#include "persistence/SqliteStore.h"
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

// What the workspace told its delegate: "populated", the settings loaded as
// "settings: stay awake" or "settings: may dim", and "took in" what another
// copy stored.
class DelegateLog final : public WorkspaceControllerDelegate, public EventLog {
public:
    // Keeps one switch as text, so a test can compare the whole list of events, including their
    // number.
    void didLoadGlobalSettings(const AppSettingsModel& loaded) override
    {
        add(loaded.keepScreenFromDimming ? "settings: stay awake" : "settings: may dim");
    }
    void didPopulateSessionData() override { add("populated"); }
    void didTakeInStoredWork(const StoredTakeIn&) override { add("took in"); }
};

// A workspace over a store in a temporary folder. restart() drops both and
// opens them again on the same files, as the next run of the program would.
class WorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // open() needs the folder, so a failure stops here. TearDown still runs then, which is why
        // close() has to cope with a workspace that was not made.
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
        // Attached before the load begins, so the report of the settings cannot be missed.
        workspace->setDelegate(delegate.get());
        workspace->loadGlobalSettings();
    }
    // The workspace goes before the store and the defaults it was given references to. The
    // delegate is detached first, so nothing reaches the log while the workspace shuts down.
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
        // Atomic because the completion may run on another thread than the waiting test.
        std::atomic<bool> done{false};
        workspace->sessionDataController()->update(std::move(sessions), [&](std::optional<StoreError> error) {
            EXPECT_FALSE(error.has_value());
            done = true;
        });
        ASSERT_TRUE(waitFor([&] { return done.load(); }));
    }

    // Call it once after each open(): it waits for exactly one "populated", and the count starts
    // again at zero with the new log that open() makes.
    Session loaded()
    {
        workspace->loadSession();
        // An EXPECT, because an ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(waitFor([&] { return delegate->count("populated") == 1; }));
        return workspace->session();
    }

    // Declared first and therefore destroyed last, so the folder is removed after whatever still
    // uses its files.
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
    // Without this mark the first load would clear the stored input channels, and "Kept" would be
    // lost before the check.
    userDefaults->setBool(QString::fromLatin1(WorkspaceController::removedInputChannelsKey), true);
    // With 100 stored channels, numbers 100 to 127 have to be added; with 128 there is nothing to
    // add. Channel 99 is the last stored one in the first round, so it shows that filling up
    // starts behind it.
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
    // Read right after the session is reported as populated, so the mark has to be set by then.
    EXPECT_TRUE(userDefaults->boolValue(QString::fromLatin1(WorkspaceController::removedInputChannelsKey)));
}

TEST_F(WorkspaceTest, SettingsAreLoadedOrCreatedAndReported)
{
    const auto stored = [&] {
        std::optional<AppSettingsModel> fetched;
        std::atomic<bool> done{false};
        workspace->globalSettingsController()->fetchSettings([&](std::optional<AppSettingsModel> value) {
            // The value is written before `done` is set, so the waiting side sees it complete once
            // `done` reads true.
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
    // The update was given no completion to wait for, so the store is asked until the change
    // shows. Restarting sooner could come before the write.
    ASSERT_TRUE(waitFor([&] { return !stored()->keepScreenFromDimming; }));
    restart();
    ASSERT_TRUE(waitFor([&] { return !delegate->empty(); }));
    EXPECT_EQ(delegate->events(), std::vector<std::string>{"settings: may dim"});
    EXPECT_FALSE(workspace->globalSettings()->keepScreenFromDimming);
}

TEST_F(WorkspaceTest, OnlyAPopulatedSessionIsSavedOnDemand)
{
    // Before the load the workspace holds just its default session, and refusing to save keeps
    // that out of the store.
    EXPECT_FALSE(workspace->saveSession());
    loaded();
    workspace->modifySession([](Session& session) { session.inputChannels[3].name = QStringLiteral("Saved"); });
    // The restart follows directly, so a true result has to mean that the session is already in
    // the store.
    EXPECT_TRUE(workspace->saveSession());
    restart();
    EXPECT_EQ(loaded().inputChannels[3].name, QStringLiteral("Saved"));
}

TEST_F(WorkspaceTest, InputChannelTotalCountsEveryHubsChannels)
{
    workspace->modifySession([](Session& session) {
        // Two hubs with 64 channels and two with none give 64 + 64 + 0 + 0 = 128.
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
        // Lives in a scope of its own because it refers to the workspace, which restart()
        // destroys.
        Coordinator coordinator(*workspace, nullptr, nullptr);
        // The test does not start the load itself: creating the coordinator has to do it. The
        // mixer is added after that, so the loaded session cannot replace it.
        ASSERT_TRUE(waitFor([&] { return workspace->isSessionPopulated(); }));
        workspace->modifySession([](Session& session) {
            session.mixers.push_back(Mixer(QStringLiteral("Kept at quit"), MixerType::KestrowMixer, 77));
        });
        // The session has to be stored when this returns, since the coordinator and then the
        // workspace go away next.
        coordinator.applicationWillTerminate();
    }

    restart();
    const Session session = loaded();
    ASSERT_NE(session.mixer(77), nullptr);
    EXPECT_EQ(session.mixer(77)->name, QStringLiteral("Kept at quit"));
}

} // namespace
} // namespace kestrow::test
