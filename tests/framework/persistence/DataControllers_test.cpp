/*
 * Runs the persistence data controllers against a store file on disk and checks what they return,
 * on which thread, what they print and which rows remain. Tests wrap the fixture's store in a
 * worker, give it to a controller and collect the asynchronous answers in a Recorder, whose wait
 * blocks until a callback has come. Calls made without a callback have nothing to wait on, so the
 * store must be drained before rows or console text are examined. Failures are provoked by
 * renaming a table beneath the open store, with a LogCapture already in place to catch what is
 * printed.
 */
#include "persistence/AppSettingsDataController.h"
#include "persistence/AppSettingsRecord.h"
#include "persistence/HubDataController.h"
#include "persistence/HubRecord.h"
#include "persistence/InputChannelsDataController.h"
#include "persistence/InputChannelRecord.h"
#include "persistence/MixerDataController.h"
#include "persistence/MixerRecord.h"
#include "persistence/SessionDataController.h"
#include "persistence/SessionRecord.h"
#include "persistence/SubmixDataController.h"
#include "persistence/SubmixRecord.h"

#include "SessionSamples.h"
#include "StoreFixture.h"

using namespace kestrow;
using kestrow::test::LogCapture;
using kestrow::test::mainThread;
using kestrow::test::RawStore;
using kestrow::test::Recorder;
using kestrow::test::sampleSession;
using kestrow::test::slotOn;

namespace {

using StoreReport = std::optional<StoreError>;

class DataControllers : public kestrow::test::StoreFixture {
protected:
    // Each call makes a new worker, but all of them share the fixture's one store, so controllers
    // for different record types within a test work on the same data.
    template <typename Entity>
    std::shared_ptr<StoreWorker<Entity>> worker()
    {
        return std::make_shared<StoreWorker<Entity>>(store());
    }
    // Waits until everything asked so far has run, foreground tasks included.
    void drainBackground()
    {
        store().waitForBackgroundTasks();
        Recorder<int> done;
        // A marker task queued behind the foreground work asked for earlier: once its callback has
        // arrived, those tasks have run too. The lambda owns its copy of the callback because it
        // runs after this statement has returned.
        store().performForegroundTask([callback = done.callback()](StoreContext&) { callback(0); });
        done.waitForCalls();
    }
    void renameTable(const char* table)
    {
        // Goes to the file by its path, past the store object, so the store's next request for
        // this table fails. The name is pasted into the text because SQL can't bind a table name
        // as a parameter.
        RawStore(storePath()).run(QStringLiteral("ALTER TABLE %1 RENAME TO Renamed").arg(QLatin1StringView(table)));
    }
};

TEST_F(DataControllers, SessionsComeLastSavedFirstOnTheAskedThread)
{
    SessionDataController sessions(worker<Session>());
    Recorder<std::optional<std::vector<Session>>> empty;
    sessions.fetchSessions(false, empty.callback());
    ASSERT_EQ(empty.waitForCalls().size(), 1u);
    ASSERT_TRUE(empty.waitForCalls().front().has_value()) << "an empty list, not none";
    EXPECT_TRUE(empty.waitForCalls().front()->empty());
    EXPECT_EQ(empty.threads().front(), mainThread());

    const Session first = sampleSession();
    const Session second = sampleSession();
    // Four saves of two sessions must leave two records, since saving a known session again
    // replaces it. Waiting for each report before the next save fixes the order, so second is the
    // last one saved and has to head the list.
    for (const Session& session : {first, second, first, second}) {
        Recorder<StoreReport> stored;
        sessions.update({session}, stored.callback());
        ASSERT_FALSE(stored.waitForCalls().front().has_value());
        EXPECT_NE(stored.threads().front(), mainThread());
    }
    Recorder<std::optional<std::vector<Session>>> fetched;
    sessions.fetchSessions(true, fetched.callback());
    ASSERT_EQ(fetched.waitForCalls().size(), 1u);
    EXPECT_NE(fetched.threads().front(), mainThread());
    const std::optional<std::vector<Session>> list = fetched.waitForCalls().front();
    // The size is part of the assertion because front() below is undefined on an empty vector.
    ASSERT_TRUE(list && list->size() == 2u);
    EXPECT_EQ(list->front().id, second.id);
}

TEST_F(DataControllers, SessionFailuresArePrintedAndEndThere)
{
    SessionDataController sessions(worker<Session>());
    Recorder<StoreReport> stored;
    sessions.update({}, stored.callback());
    ASSERT_EQ(stored.waitForCalls().size(), 1u) << "an empty list completes once";
    EXPECT_FALSE(stored.waitForCalls().front().has_value());

    const Session notStored = sampleSession(); // made first: a new submix prints its slots
    LogCapture console("kestrow.persistence");
    sessions.remove({notStored}); // not stored: no error, nothing printed
    sessions.deleteAll();         // empty: nothing printed
    // Neither call above takes a callback, so without this wait the console could be read before
    // they had run and would look empty whatever they print.
    drainBackground();
    EXPECT_TRUE(console.text().isEmpty()) << console.text().toStdString();

    renameTable("SessionMO");
    Recorder<std::optional<std::vector<Session>>> fetched;
    sessions.fetchSessions(false, fetched.callback());
    EXPECT_FALSE(fetched.waitForCalls().front().has_value());
    sessions.remove({notStored});
    drainBackground();
    // Two failures, two lines: the fetch reports under its own prefix, and the remove, which has
    // no callback to tell, still prints its error. Skipping empty parts drops the piece after the
    // final newline.
    const QStringList lines = console.text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << console.text().toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Session Fetch error:\tFetching Error: ")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Error deleting records: "))) << "a failed delete is not dropped";
}

TEST_F(DataControllers, OperationsCompleteWithoutTheirController)
{
    Recorder<std::optional<std::vector<Session>>> fetched;
    Recorder<StoreReport> stored;
    {
        // The controller is destroyed at the closing brace, perhaps before either operation has
        // run. The recorders are declared outside the block so that the callbacks still have
        // somewhere to report.
        SessionDataController sessions(worker<Session>());
        sessions.update({sampleSession()}, stored.callback());
        sessions.fetchSessions(false, fetched.callback());
    }
    EXPECT_EQ(stored.waitForCalls().size(), 1u);
    EXPECT_EQ(fetched.waitForCalls().size(), 1u);
}

TEST_F(DataControllers, SettingsFetchTheOneRecordOrNone)
{
    AppSettingsDataController settings(worker<AppSettingsModel>());
    Recorder<std::optional<AppSettingsModel>> none;
    settings.fetchSettings(none.callback());
    EXPECT_FALSE(none.waitForCalls().front().has_value());
    EXPECT_EQ(none.threads().front(), mainThread());

    AppSettingsModel changed;
    changed.keepScreenFromDimming = false;
    // Two records go in with one call, yet a single one is fetched back: the later in the list
    // wins, here the one with dimming set to false.
    settings.update({AppSettingsModel(), changed});
    drainBackground();
    Recorder<std::optional<AppSettingsModel>> fetched;
    settings.fetchSettings(fetched.callback());
    ASSERT_TRUE(fetched.waitForCalls().front().has_value());
    EXPECT_FALSE(fetched.waitForCalls().front()->keepScreenFromDimming);

    LogCapture console("kestrow.persistence");
    renameTable("AppSettingsModelMO");
    Recorder<std::optional<AppSettingsModel>> failed;
    settings.fetchSettings(failed.callback());
    EXPECT_FALSE(failed.waitForCalls().front().has_value());
    EXPECT_TRUE(console.text().startsWith(QStringLiteral("cannotFetch(\"Fetching Error: ")))
        << "the settings print the error itself: " << console.text().toStdString();
}

TEST_F(DataControllers, QuickSettingsChangesReachTheStoreInTheirOrder)
{
    // The store writes on a pool of threads: changes made one after another
    // must not overtake each other, or an older value is what stays stored.
    AppSettingsDataController settings(worker<AppSettingsModel>());
    AppSettingsModel last;
    // The last change is 39, which leaves keepScreenFromDimming false (39 is odd) and
    // getNamesFromDevices true (39 divides by 3). Change 38 gives the opposite for both, so if it
    // were to land after 39, both expectations below would fail.
    for (int change = 0; change < 40; ++change) {
        last.keepScreenFromDimming = change % 2 == 0;
        last.getNamesFromDevices = change % 3 == 0;
        settings.update({last});
    }
    drainBackground();
    Recorder<std::optional<AppSettingsModel>> fetched;
    settings.fetchSettings(fetched.callback());
    ASSERT_TRUE(fetched.waitForCalls().front().has_value());
    EXPECT_EQ(fetched.waitForCalls().front()->keepScreenFromDimming, last.keepScreenFromDimming);
    EXPECT_EQ(fetched.waitForCalls().front()->getNamesFromDevices, last.getNamesFromDevices);
}

TEST_F(DataControllers, MixersAndHubsByDeviceID)
{
    Session session = sampleSession();
    // A copy of the first mixer under another ID, which makes three stored mixers with two sharing
    // all but the ID. The lookup of 12 must therefore go by ID.
    Mixer twelve = session.mixers[0];
    twelve.id = 12;
    MixerDataController mixers(worker<Mixer>());
    mixers.update({session.mixers[0], twelve, session.mixers[1]});
    Hub three;
    three.id = 3;
    Hub four;
    four.id = 4;
    HubDataController hubs(worker<Hub>());
    hubs.update({four, three});
    drainBackground();

    LogCapture console("kestrow.persistence");
    for (const bool inBackground : {false, true}) {
        Recorder<std::optional<Mixer>> fetched;
        mixers.fetchMixer(12, inBackground, fetched.callback());
        ASSERT_TRUE(fetched.waitForCalls().front().has_value());
        EXPECT_EQ(fetched.waitForCalls().front()->id, 12);
        // Compares two truth values, so one line covers both passes: the main thread when
        // inBackground is false, another thread when it is true.
        EXPECT_EQ(fetched.threads().front() == mainThread(), !inBackground);
    }
    Recorder<std::optional<Mixer>> unknown;
    mixers.fetchMixer(1, false, unknown.callback());
    EXPECT_FALSE(unknown.waitForCalls().front().has_value());

    Recorder<std::optional<std::vector<Mixer>>> named;
    mixers.fetchMixers(FetchPredicate::equals(QStringLiteral("name"), QStringLiteral("Bob")), named.callback());
    ASSERT_TRUE(named.waitForCalls().front().has_value());
    ASSERT_EQ(named.waitForCalls().front()->size(), 1u);
    EXPECT_EQ(named.waitForCalls().front()->front().id, 8);

    Recorder<std::optional<Hub>> hub;
    hubs.fetchHub(3, false, hub.callback());
    ASSERT_TRUE(hub.waitForCalls().front().has_value());
    EXPECT_EQ(hub.waitForCalls().front()->id, 3);
    Recorder<std::optional<Hub>> missing;
    hubs.fetchHub(5, true, missing.callback());
    EXPECT_FALSE(missing.waitForCalls().front().has_value()) << "even while other hubs are stored";
    Recorder<std::optional<std::vector<Hub>>> all;
    hubs.fetchHubs(all.callback());
    EXPECT_EQ(all.waitForCalls().front()->size(), 2u);
    EXPECT_TRUE(console.text().isEmpty()) << "nothing found is no failure";

    hubs.deleteAll();
    mixers.remove({twelve});
    drainBackground();
    EXPECT_EQ(rows("HubMO"), 0);
    // Three mixers were stored and one removed, leaving two.
    EXPECT_EQ(rows("MixerMO"), 2);
    EXPECT_EQ(rows("MixMO"), 2) << "the deleted mixer's mix goes with it";
}

TEST_F(DataControllers, SubmixLookupAndReports)
{
    const Submix drums({slotOn(3, QStringLiteral("Snare"), 200)}, QStringLiteral("Drums"));
    const Submix pads({slotOn(10, std::nullopt, 90)});
    SubmixDataController submixes(worker<Submix>());
    Recorder<StoreReport> stored;
    submixes.update({drums, pads}, stored.callback());
    ASSERT_FALSE(stored.waitForCalls().front().has_value());

    Recorder<std::optional<Submix>> found;
    submixes.fetchSubmix(drums.hashValue(), found.callback());
    ASSERT_TRUE(found.waitForCalls().front().has_value());
    EXPECT_EQ(found.waitForCalls().front()->name, QStringLiteral("Drums"));
    EXPECT_EQ(found.threads().front(), mainThread());
    Recorder<std::optional<Submix>> absent;
    // Flipping the lowest bit gives a key that is sure to differ from the hash of drums.
    submixes.fetchSubmix(drums.hashValue() ^ 1, absent.callback());
    EXPECT_FALSE(absent.waitForCalls().front().has_value());

    Recorder<StoreReport> removed;
    submixes.remove({drums, pads}, removed.callback());
    // Removal reports once for each submix, so the wait has to ask for two calls; waiting for one
    // could return before the second arrived.
    EXPECT_EQ(removed.waitForCalls(2).size(), 2u) << "one report per submix";
    Recorder<StoreReport> none;
    submixes.remove({}, none.callback());
    // Removing an empty list makes no callback at all, unlike an empty session update, which
    // completes once. Waiting on the recorder would be waiting for a call that never comes, so the
    // store is drained instead.
    drainBackground();
    EXPECT_EQ(none.callCount(), 0u);

    LogCapture console("kestrow.persistence");
    renameTable("SubmixMO");
    Recorder<std::optional<Submix>> failed;
    submixes.fetchSubmix(drums.hashValue(), failed.callback());
    EXPECT_FALSE(failed.waitForCalls().front().has_value());
    EXPECT_EQ(console.text().count(QLatin1Char('\n')), 1) << "one console line";
}

TEST_F(DataControllers, InputChannelsDeleteAllClearsEverySessionsChannels)
{
    SessionDataController sessions(worker<Session>());
    Recorder<StoreReport> stored;
    sessions.update({sampleSession()}, stored.callback());
    // The session has to be stored before the delete is asked for; otherwise there might be no
    // channels yet to clear.
    stored.waitForCalls();
    // The controller is a temporary, gone at the end of this statement, while its delete may still
    // be pending; the drain below waits for that. Only the channels go, and the session's own row
    // stays.
    InputChannelsDataController(worker<InputChannel>()).deleteAll();
    drainBackground();
    EXPECT_EQ(rows("InputChannelMO"), 0);
    EXPECT_EQ(rows("SessionMO"), 1);
}

} // namespace
