/*
 * Checks that autosave writes a session at the right moments and writes only what changed. One
 * fixture watches the timer: it counts reads of a constant session and captures the log, with a
 * period of an hour where a test must see no tick and of 20 ms where it needs some. The other
 * holds a session that the tests edit under a lock; its controller has finished a first save
 * before a test begins, so each later tick() writes differences from a known store. Reads happen
 * within the call and writes in the background, so tests wait for the store or a log line before
 * they look at rows.
 */
#include "persistence/AutoSaveController.h"
#include "persistence/SessionDataController.h"
#include "persistence/SessionRecord.h"

#include "SessionComparison.h"
#include "SessionSamples.h"
#include "StoreFixture.h"

#include <QLoggingCategory>

#include <atomic>
#include <functional>
#include <mutex>

using namespace kestrow;
using kestrow::test::LogCapture;
using kestrow::test::expectSameSession;
using kestrow::test::RawStore;
using kestrow::test::Recorder;
using kestrow::test::waitFor;

namespace {

// The session never changes here, so tests count how often it is read, not what is written: a read
// that finds nothing new still counts.
class AutoSave : public kestrow::test::StoreFixture {
protected:
    // Tests count the category's info lines, so that level is switched on before a controller is
    // made.
    AutoSave() { QLoggingCategory::setFilterRules(QStringLiteral("kestrow.autosave.info=true")); }
    // Filter rules hold for the whole process. Left in place, they would reach the tests that run
    // afterwards.
    ~AutoSave() override { QLoggingCategory::setFilterRules(QString()); }

    std::unique_ptr<AutoSaveController> makeController(std::chrono::milliseconds period)
    {
        return std::make_unique<AutoSaveController>(
            [this](const auto& queue) {
                // Counted before the session is queued, so a read shows even if the save behind it
                // fails or has nothing to write.
                ++reads_;
                queue(session_);
            },
            std::make_shared<SessionDataController>(std::make_shared<StoreWorker<Session>>(store())), period);
    }

    const Session session_ = kestrow::test::sampleSession();
    // Atomic, so that a test can poll the count whatever thread a tick reads on.
    std::atomic<int> reads_{0};
    LogCapture log_{"kestrow.autosave"};
};

TEST_F(AutoSave, SwitchingOnSavesAtOnceAndTwiceMakesOneTimer)
{
    // With a period of an hour no tick falls inside the test, so each counted read comes from a
    // call made here.
    auto autosave = makeController(std::chrono::hours(1));
    autosave->setShouldAutoSave(true);
    EXPECT_EQ(reads_, 1) << "the first save runs within the switch, before any tick";
    autosave->setShouldAutoSave(true);
    EXPECT_EQ(reads_, 1);
    EXPECT_EQ(log_.count(QStringLiteral("Autosave timer started")), 1);

    // The write ends in the background after the switch has returned; its log line tells that the
    // rows can be counted.
    ASSERT_TRUE(waitFor([&] { return log_.count(QStringLiteral("Session Autosaved")) == 1; }));
    EXPECT_EQ(rows("SessionMO"), 1);
    EXPECT_EQ(rows("MixerMO"), 2);

    autosave->saveCurrentSession(); // what resigning active does
    EXPECT_EQ(reads_, 2);
}

TEST_F(AutoSave, TicksWhileOnAndStopsWhenOff)
{
    auto autosave = makeController(std::chrono::milliseconds(20));
    autosave->setShouldAutoSave(false);
    EXPECT_TRUE(log_.entries().empty()) << "off while off does nothing";

    autosave->setShouldAutoSave(true);
    // Four reads are the one within the switch and three ticks, which shows a timer that repeats
    // rather than one that fires once.
    ASSERT_TRUE(waitFor([&] { return reads_ >= 4; })) << "ticks repeat";
    autosave->setShouldAutoSave(false);
    EXPECT_EQ(log_.count(QStringLiteral("Autosave timer suspended")), 1);
    const int readsWhenOff = reads_;
    // 200 ms is ten periods of 20 ms, long enough for a timer still running to show itself.
    EXPECT_FALSE(waitFor([&] { return reads_ > readsWhenOff; }, std::chrono::milliseconds(200)))
        << "no tick after switching off";
    autosave->saveCurrentSession();
    EXPECT_EQ(reads_, readsWhenOff) << "nothing is saved while off";

    autosave->setShouldAutoSave(true);
    EXPECT_EQ(reads_, readsWhenOff + 1) << "switching on again saves at once again";
    EXPECT_EQ(log_.count(QStringLiteral("Autosave timer started")), 2);
    autosave->setShouldAutoSave(false);
    store().waitForBackgroundTasks();
    // The reads were all of one session, which is saved over its own row; a save that appended
    // would leave more.
    EXPECT_EQ(rows("SessionMO"), 1);
}

TEST_F(AutoSave, FailedSaveIsLoggedAndAutosaveStaysOn)
{
    // The table is renamed behind the back of the open store, so the save gets as far as SQLite
    // and fails there.
    RawStore(storePath()).run(QStringLiteral("ALTER TABLE SessionMO RENAME TO Renamed"));
    auto autosave = makeController(std::chrono::milliseconds(20));
    autosave->setShouldAutoSave(true);
    ASSERT_TRUE(waitFor([&] { return log_.contains(QtCriticalMsg, QStringLiteral("no such table")); }));
    EXPECT_TRUE(autosave->shouldAutoSave());
    // Taken after the failure was logged, so a higher count comes from a later try.
    const int reads = reads_;
    EXPECT_TRUE(waitFor([&] { return reads_ > reads; })) << "the next tick tries again";
    autosave->setShouldAutoSave(false);
}

// Autosave over a session the tests change between ticks, as the workspace's is.
class ChangedOnlyAutoSave : public kestrow::test::StoreFixture {
protected:
    ChangedOnlyAutoSave()
    {
        autosave_->setShouldAutoSave(true); // the first save, of the whole session
        // Without this wait a test's first change could come while the save still runs, and its
        // tick would be skipped.
        store().waitForBackgroundTasks();
    }

    void change(const std::function<void(Session&)>& changing)
    {
        // The tests and the controller's reader meet on this lock. std::mutex is not recursive, so
        // change() must not be called by code that already holds it.
        std::lock_guard lock(lock_);
        changing(session_);
    }
    // Serves the controller's reads and the tests' comparisons alike. It copies the session and
    // takes the hook in one locked step, so the hook runs once and the copy is the state from
    // before it. A test that sets a hook has to tick next, since its own call of held() would use
    // the hook up.
    Session held()
    {
        std::function<void()> hook;
        Session session;
        {
            std::lock_guard lock(lock_);
            session = session_;
            // A moved-from std::function is left in an unspecified state, so the exchange puts an
            // empty one in its place.
            hook = std::exchange(afterNextRead_, {});
        }
        // Run with the lock released: the hooks call change(), which takes the same mutex and
        // would deadlock.
        if (hook)
            hook();
        return session;
    }
    // Runs once, right after the next read of the session.
    void afterNextRead(std::function<void()> hook)
    {
        std::lock_guard lock(lock_);
        afterNextRead_ = std::move(hook);
    }
    // Stands in for the timer, whose period of an hour does not pass within a test. On return the
    // save has ended and the store can be read.
    void tick()
    {
        autosave_->saveCurrentSession();
        store().waitForBackgroundTasks();
    }
    Session stored()
    {
        const std::vector<Session> sessions = load<Session>();
        EXPECT_EQ(sessions.size(), 1u);
        // An empty store has already failed the expectation above; the default session lets the
        // test go on and report instead of reading from an empty vector.
        return sessions.empty() ? Session() : sessions.front();
    }
    // What the next start loads.
    Session storedAfterRestart()
    {
        // The controller goes first, as its worker was made over the store from before the
        // restart. autosave_ stays null afterwards, so no tick() may follow in the same test.
        autosave_.reset();
        restart();
        return stored();
    }
    QVariant storedValue(const QString& sql) { return RawStore(storePath()).value(sql); }

    std::mutex lock_;
    Session session_ = kestrow::test::sampleSession(); // guarded by lock_
    std::function<void()> afterNextRead_;               // guarded by lock_
    LogCapture log_{"kestrow.autosave"};
    // Declared last: members are built in this order and destroyed in reverse, so the lock,
    // session and hook that the reader uses exist before the controller and outlive it.
    std::unique_ptr<AutoSaveController> autosave_ = std::make_unique<AutoSaveController>(
        [this](const auto& queue) { queue(held()); },
        std::make_shared<SessionDataController>(std::make_shared<StoreWorker<Session>>(store())),
        std::chrono::hours(1));
};

template <typename Change>
void changeAlice(Session& session, Change change)
{
    session.modifyMixer(7, change);
}

TEST_F(ChangedOnlyAutoSave, EveryKindOfChangeReachesTheStore)
{
    // The changes pile up, each made on the session the ones before it left. So the submix that
    // goes is the new one just added, and the mixer erased at index 1 is 8, between 7 and the new
    // 9. A kind of change that the save overlooks fails under its own name, as nothing else has
    // changed since the last tick.
    const std::vector<std::pair<const char*, std::function<void(Session&)>>> changes = {
        {"mixer name", [](Session& s) { changeAlice(s, [&](Mixer& alice) { alice.name = QStringLiteral("Alicia"); }); }},
        {"connection", [](Session& s) { changeAlice(s, [&](Mixer& alice) { alice.setConnection(HardwareConnection::connected); }); }},
        {"group", [](Session& s) { changeAlice(s, [&](Mixer& alice) { alice.group = 41; }); }},
        {"model", [](Session& s) { changeAlice(s, [&](Mixer& alice) { alice.mixerType = MixerType::KestrowMixer; }); }},
        {"response time", [](Session& s) { changeAlice(s, [&](Mixer& alice) { alice.lastResponseTime += 10; }); }},
        {"brightness", [](Session& s) { changeAlice(s, [&](Mixer& alice) { alice.brightnessLevel = 91; }); }},
        {"lockouts", [](Session& s) { changeAlice(s, [&](Mixer& alice) { alice.lockout.set2 = Mixer::Lockout::Set2(0x01); }); }},
        {"firmware", [](Session& s) { changeAlice(s, [&](Mixer& alice) { alice.firmware = Firmware(6, 1); }); }},
        {"bootloader", [](Session& s) { changeAlice(s, [&](Mixer& alice) { alice.bootloaderFirmware = Firmware(2, 0); }); }},
        {"knob volume", [](Session& s) { changeAlice(s, [&](Mixer& alice) { alice.mix.channels[4].volume.level = 0.125f; }); }},
        {"knob pan", [](Session& s) { changeAlice(s, [&](Mixer& alice) { alice.mix.channels[4].pan.level = 0.0f; }); }},
        {"knob width", [](Session& s) { changeAlice(s, [&](Mixer& alice) { alice.mix.channels[4].width.level = 0.5f; }); }},
        {"knob on another channel", [](Session& s) { changeAlice(s, [&](Mixer& alice) { alice.mix.channels[4].source = s.inputChannels[40]; }); }},
        {"knob on a submix", [](Session& s) { changeAlice(s, [&](Mixer& alice) { alice.mix.channels[5].source = MapsToKnob(s.submixes[1]); }); }},
        {"knob without source", [](Session& s) { changeAlice(s, [&](Mixer& alice) { alice.mix.channels[6].source.reset(); }); }},
        {"master", [](Session& s) { changeAlice(s, [&](Mixer& alice) { alice.mix.masterVolume.level = 0.1f; }); }},
        {"aux", [](Session& s) { changeAlice(s, [&](Mixer& alice) { alice.mix.auxVolume.level = 0.2f; }); }},
        {"intercom", [](Session& s) { changeAlice(s, [&](Mixer& alice) { alice.mix.intercomVolume.level = 0.3f; }); }},
        {"links", [](Session& s) { changeAlice(s, [&](Mixer& alice) { alice.mix.links = 0x03; }); }},
        {"channel name", [](Session& s) { s.inputChannels[5].name = QStringLiteral("Vox 2"); }},
        {"channel mode", [](Session& s) { s.inputChannels[5].mode = ChannelMode::stereo; }},
        {"submix name", [](Session& s) { s.submixes[0].name = QStringLiteral("Kit"); }},
        {"submix session", [](Session& s) { s.submixes[0].builtDuringSesssion = QStringLiteral("S-2"); }},
        {"submix time", [](Session& s) { s.submixes[0].timeBuilt = 1'800'000'000.0; }},
        {"submix mixer", [](Session& s) { s.submixes[0].mixerBuiltOn = 8; }},
        {"slot channel name",
         [](Session& s) { s.submixes[0].slotList[0]->channel.name = QStringLiteral("Snare top"); }},
        {"new submix",
         [](Session& s) { s.submixes.push_back(Submix({kestrow::test::slotOn(20, std::nullopt, 30)})); }},
        {"submix gone", [](Session& s) { s.submixes.pop_back(); }},
        {"new mixer",
         [](Session& s) {
             Mixer carol(QStringLiteral("Carol"));
             carol.id = 9;
             s.mixers.push_back(carol);
         }},
        {"mixer gone", [](Session& s) { s.mixers.erase(s.mixers.begin() + 1); }},
    };
    for (const auto& [what, changing] : changes) {
        SCOPED_TRACE(what);
        change(changing);
        tick();
        // The whole session is compared, so a save that writes the change but harms a neighbouring
        // row fails too.
        expectSameSession(stored(), held());
    }
    expectSameSession(storedAfterRestart(), held());
}

TEST_F(ChangedOnlyAutoSave, WritesOnlyWhatChanged)
{
    // Marks behind the store's back that stay as long as their rows are not written.
    RawStore raw(storePath());
    raw.run(QStringLiteral("UPDATE MixerMO SET name = 'untouched' WHERE id = '8'"));
    raw.run(QStringLiteral("UPDATE MixerChannelMO SET width = 0.5 WHERE mix IN ('7', '8') AND position = 0"));
    // A session's rows carry its id, while rows kept on their own have an empty one and are passed
    // over here.
    raw.run(QStringLiteral("UPDATE SubmixMO SET name = 'untouched' WHERE name = 'Drums' AND session <> ''"));
    raw.run(QStringLiteral("UPDATE InputChannelMO SET name = 'untouched' WHERE position = 127"));

    change([](Session& s) { changeAlice(s, [&](Mixer& alice) { alice.lastResponseTime += 1; }); });
    tick();
    EXPECT_EQ(storedValue(QStringLiteral("SELECT lastResponseTime FROM MixerMO WHERE id = '7' AND session <> ''")),
              held().mixer(7)->lastResponseTime);
    EXPECT_EQ(storedValue(QStringLiteral("SELECT width FROM MixerChannelMO WHERE mix = '7' AND position = 0")), 0.5)
        << "a mixer's own row is written without its mix";

    // The change is to knob 3 but the mark sits on knob 0: its width going from 0.5 back to the
    // session's 0.0 shows that every knob was rewritten. Mixer 8 has the same mark and must keep
    // it.
    change([](Session& s) { changeAlice(s, [&](Mixer& alice) { alice.mix.channels[3].volume.level = 0.25f; }); });
    tick();
    EXPECT_EQ(storedValue(QStringLiteral("SELECT width FROM MixerChannelMO WHERE mix = '7' AND position = 0")), 0.0)
        << "a changed mix is written whole";
    EXPECT_EQ(storedValue(QStringLiteral("SELECT width FROM MixerChannelMO WHERE mix = '8' AND position = 0")), 0.5);
    EXPECT_EQ(storedValue(QStringLiteral("SELECT name FROM MixerMO WHERE id = '8'")), QStringLiteral("untouched"));
    EXPECT_EQ(storedValue(QStringLiteral("SELECT name FROM SubmixMO WHERE id = '%1' AND session <> ''")
                              .arg(held().submixes[0].hashValue())),
              QStringLiteral("untouched"));
    EXPECT_EQ(storedValue(QStringLiteral("SELECT name FROM InputChannelMO WHERE position = 127")),
              QStringLiteral("untouched"));

    const int saves = log_.count(QStringLiteral("Session Autosaved"));
    tick();
    EXPECT_EQ(log_.count(QStringLiteral("Session Autosaved")), saves) << "an unchanged session is not written";
}

TEST_F(ChangedOnlyAutoSave, AChangeMadeWhileASaveRunsIsSavedByTheNextTick)
{
    // BEGIN IMMEDIATE takes SQLite's write lock on a second connection, which holds the save up at
    // a known point until the COMMIT below.
    RawStore blocker(storePath());
    blocker.run(QStringLiteral("BEGIN IMMEDIATE")); // the save waits for the store
    change([](Session& s) { changeAlice(s, [&](Mixer& alice) { alice.name = QStringLiteral("First"); }); });
    autosave_->saveCurrentSession();
    change([](Session& s) { changeAlice(s, [&](Mixer& alice) { alice.mix.channels[0].volume.level = 0.9f; }); });
    autosave_->saveCurrentSession(); // skipped while the first runs
    blocker.run(QStringLiteral("COMMIT"));
    store().waitForBackgroundTasks();
    // The save writes the session as it was read: the new name is in it, but the level is still
    // the sample's 0.5, as 0.9 was set after the read.
    EXPECT_EQ(stored().mixer(7)->name, QStringLiteral("First"));
    EXPECT_EQ(stored().mixer(7)->mix.channels[0].volume.level, 0.5f);

    // The skipped call must not have marked the level as saved, or this tick would find nothing to
    // write.
    tick();
    expectSameSession(storedAfterRestart(), held());
}

TEST_F(ChangedOnlyAutoSave, AFailedSaveIsWrittenAgainByTheNextOne)
{
    // The name and the level go to different tables, MixerMO and MixerChannelMO. The trigger
    // refuses only the second, so the save has to undo the first with it.
    const QString refuse = QStringLiteral(
        "CREATE TRIGGER refuse BEFORE UPDATE ON MixerChannelMO BEGIN SELECT RAISE(ABORT, 'refused'); END");
    RawStore(storePath()).run(refuse);
    change([](Session& s) {
        changeAlice(s, [](Mixer& alice) {
            alice.name = QStringLiteral("Written before the failure");
            alice.mix.channels[0].volume.level = 0.9f;
        });
    });
    tick();
    EXPECT_TRUE(log_.contains(QtCriticalMsg, QStringLiteral("refused")));
    EXPECT_EQ(stored().mixer(7)->name, QStringLiteral("Alice")) << "the failed save left nothing";

    RawStore(storePath()).run(QStringLiteral("DROP TRIGGER refuse"));
    // Another change, on a channel, comes before the retry. The name and level of the failed save
    // must still count as unsaved, or this tick would write the channel alone.
    change([](Session& s) { s.inputChannels[0].name = QStringLiteral("Kick"); });
    tick();
    expectSameSession(storedAfterRestart(), held());
}

TEST_F(ChangedOnlyAutoSave, NeverDeletesARowTheSessionHoldsAgain)
{
    const Submix extra({kestrow::test::slotOn(30, QStringLiteral("Extra"), 70)}, QStringLiteral("Extra"));
    change([&](Session& s) { s.submixes.push_back(extra); });
    tick();

    // The session is read without the submix; before the save runs it is back
    // and stored as a new submix is.
    change([&](Session& s) { s.submixes.pop_back(); });
    // The hook runs inside the controller's read, after the copy without the submix is made and
    // before it is queued. That fixes the order: read, submix back, save.
    afterNextRead([&] {
        change([&](Session& s) { s.submixes.push_back(extra); });
        Recorder<std::optional<StoreError>> storedSubmix;
        StoreWorker<Submix>(store()).insert({extra}, storedSubmix.callback());
        // Waited for, so that the insert has ended before the read returns and its save is queued.
        ASSERT_FALSE(storedSubmix.waitForCalls().front().has_value());
    });
    tick();
    EXPECT_EQ(stored().submixes.size(), 3u) << "the save that read the session without it kept its row";

    // Keeping a row that is held again must not stop real deletions: this mixer is gone for good
    // and has to leave the store.
    change([](Session& s) { s.mixers.pop_back(); });
    tick();
    expectSameSession(storedAfterRestart(), held());
}

// A mixer removed, held again while the save that reads it gone runs, and
// removed again, is deleted by a later save (before, that save's record
// lacked it, no later save saw it go, and it came back at every start).
TEST_F(ChangedOnlyAutoSave, ARowHeldAgainDuringASaveAndRemovedAgainIsDeleted)
{
    Mixer returning;
    change([&](Session& s) {
        returning = s.mixers.back();
        s.mixers.pop_back();
    });
    // The save's copy lacks the mixer, while the session holds it again by the time the save runs.
    afterNextRead([&] { change([&](Session& s) { s.mixers.push_back(returning); }); });
    tick();
    ASSERT_NE(stored().mixer(returning.id), nullptr) << "the save deleted a row the session held again";

    // The session now matches the copy the last save read, so a comparison with that copy alone
    // would find nothing to delete. The record has to know that the row was kept.
    change([](Session& s) { s.mixers.pop_back(); });
    tick();
    EXPECT_EQ(stored().mixer(returning.id), nullptr);
    expectSameSession(storedAfterRestart(), held());
}

} // namespace
