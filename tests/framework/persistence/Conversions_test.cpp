/*
 * Saves sessions, mixers, submixes, hubs, channels and settings through a real store and compares
 * what loads back, often after restart() has opened the file anew. Where the entities cannot show
 * or produce a case, a raw connection reads columns or plants values, rows, triggers and older
 * schemas behind the store's back. Three rules run through the tests: a save writes over rows in
 * place, a stored value out of range either falls back or makes its entity unreadable, and a row
 * that cannot be read outlives a save. Workers answer from the background, so their recorder is
 * waited for before the store is looked at.
 */
#include "peer/EditOrder.h"
#include "peer/PeerMessages.h"
#include "persistence/AppSettingsRecord.h"
#include "persistence/HubRecord.h"
#include "persistence/MixerRecord.h"
#include "persistence/SessionDataController.h"
#include "persistence/SessionRecord.h"
#include "persistence/StoreSchema.h"
#include "persistence/SubmixRecord.h"

#include "SessionComparison.h"
#include "SessionSamples.h"
#include "StoreFixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>

using namespace kestrow;
using kestrow::test::expectSameMixer;
using kestrow::test::expectSameSession;
using kestrow::test::expectSameSubmix;
using kestrow::test::mixerWithID;
using kestrow::test::RawStore;
using kestrow::test::Recorder;
using kestrow::test::sampleSession;
using kestrow::test::slotOn;

namespace {

using Conversions = kestrow::test::StoreFixture;

TEST_F(Conversions, SessionSurvivesARestartWithOnlyTheIntendedLosses)
{
    const Session saved = sampleSession();
    save<Session>({saved});
    restart();

    const std::vector<Session> sessions = load<Session>();
    ASSERT_EQ(sessions.size(), 1u);
    const Session& loaded = sessions.front();
    EXPECT_EQ(loaded.id, saved.id);

    ASSERT_EQ(loaded.inputChannels.size(), 128u);
    // Channels are compared by position, as they come back ordered by number. Mixers and submixes
    // below are looked up by id and hash, so their order is not relied on.
    for (std::size_t i = 0; i < saved.inputChannels.size(); ++i) {
        EXPECT_EQ(loaded.inputChannels[i].channelNumber, saved.inputChannels[i].channelNumber);
        EXPECT_EQ(loaded.inputChannels[i].name, saved.inputChannels[i].name) << "channel " << i;
        EXPECT_EQ(loaded.inputChannels[i].mode, saved.inputChannels[i].mode);
    }

    ASSERT_EQ(loaded.submixes.size(), 2u);
    for (const Submix& submix : saved.submixes) {
        const Submix* found = loaded.submix(submix.hashValue());
        ASSERT_NE(found, nullptr);
        expectSameSubmix(*found, submix);
    }

    ASSERT_EQ(loaded.mixers.size(), 2u);
    expectSameMixer(mixerWithID(loaded, 7), saved.mixers[0]);
    expectSameMixer(mixerWithID(loaded, 8), saved.mixers[1]);
    // Sources are found in the loaded session itself: the input channel with its
    // stored name, the submix whole.
    const Mix& aliceMix = mixerWithID(loaded, 7).mix;
    // The optional and the kind of source are both asserted first: a knob without a source, or
    // with a source of the other kind, has nothing to dereference.
    ASSERT_TRUE(aliceMix.channels[5].source && aliceMix.channels[5].source->inputChannel());
    EXPECT_EQ(aliceMix.channels[5].source->inputChannel()->name, QStringLiteral("Vox \u2602"));
    ASSERT_TRUE(aliceMix.channels[1].source && aliceMix.channels[1].source->submix());
    EXPECT_EQ(aliceMix.channels[1].source->submix()->name, QStringLiteral("Drums"));

    // Intended losses: hubs and the selected mixer are not stored.
    ASSERT_EQ(loaded.hubs.size(), 4u);
    // Four hubs with id 0, all disconnected, are what a new session starts with, so finding them
    // shows that none came from the store.
    for (const Hub& hub : loaded.hubs) {
        EXPECT_EQ(hub.id, 0);
        EXPECT_EQ(hub.connection(), HardwareConnection::disconnected);
    }
    EXPECT_FALSE(loaded.selectedMixerID.has_value());
}

TEST_F(Conversions, RepeatedSavesUpdateInPlace)
{
    // The counts are those of one sample session: 128 channels, two mixers with a mix each, 2 x 16
    // = 32 knobs and two submixes. A save that appended instead of updating would exceed them.
    const std::map<const char*, int> expected = {
        {"SessionMO", 1}, {"InputChannelMO", 128}, {"MixerMO", 2},        {"MixMO", 2},
        {"MixerChannelMO", 32}, {"SubmixMO", 2}};
    const Session session = sampleSession();
    // A thousand saves of the same session, in one transaction to keep the test quick...
    Session small = session;
    // The thousand saves leave only 8 channels in the store, so the full saves after them also
    // show that the table grows back to 128 rows.
    small.inputChannels.resize(8);
    save<Session>(std::vector<Session>(1000, small));
    // ...then a few in their own.
    for (int i = 0; i < 3; ++i)
        save<Session>({session});
    for (const auto& [table, count] : expected)
        EXPECT_EQ(rows(table), count) << table;

    // Children are replaced, not appended: a smaller session leaves fewer rows.
    Session smaller = session;
    // Dropped are one of two mixers, one of two submixes and channels 100 to 127, which leaves the
    // 16 knobs of a single mix.
    smaller.mixers.pop_back();
    smaller.submixes.pop_back();
    smaller.inputChannels.resize(100);
    save<Session>({smaller});
    EXPECT_EQ(rows("InputChannelMO"), 100);
    EXPECT_EQ(rows("MixerMO"), 1);
    EXPECT_EQ(rows("SubmixMO"), 1);
    EXPECT_EQ(rows("MixerChannelMO"), 16) << "a mixer the session no longer holds goes with its mix";

    const std::vector<Session> loaded = load<Session>();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded.front().mixers.size(), 1u);
    EXPECT_EQ(loaded.front().submixes.size(), 1u);
    EXPECT_EQ(loaded.front().inputChannels.size(), 100u);
}

// A session's rows are bound through SQLite's own interface, a hub's through
// Qt's driver: a refused write reads the same either way.
TEST_F(Conversions, RefusedWritesReadAlikeWhateverBindsThem)
{
    // The triggers refuse the insert inside SQLite itself, so both errors start from the same text
    // and only the path that bound the rows differs.
    RawStore raw(storePath());
    for (const char* table : {"SessionMO", "HubMO"})
        raw.run(QStringLiteral("CREATE TRIGGER refuse%1 BEFORE INSERT ON %1 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                    .arg(QLatin1StringView(table)));
    Recorder<std::optional<StoreError>> session;
    StoreWorker<Session>(store()).insert({sampleSession()}, session.callback());
    Recorder<std::optional<StoreError>> hub;
    StoreWorker<Hub>(store()).insert({Hub()}, hub.callback());
    const std::optional<StoreError> sessionError = session.waitForCalls().front();
    const std::optional<StoreError> hubError = hub.waitForCalls().front();
    ASSERT_TRUE(sessionError.has_value());
    ASSERT_TRUE(hubError.has_value());
    EXPECT_TRUE(sessionError->message().startsWith(QStringLiteral("refused"))) << sessionError->message().toStdString();
    // The whole messages are compared, so whatever follows the trigger's own text has to match
    // too, not just the start.
    EXPECT_EQ(sessionError->message(), hubError->message());
    EXPECT_EQ(rows("SessionMO"), 0);
}

TEST_F(Conversions, NumbersThatAreNotFiniteAndTextsThatStartWithAMarkStillSave)
{
    constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    Session session = sampleSession();
    session.mixers.modify(0, [&](Mixer& bass) {
        // U+FEFF at the start of a text is a byte order mark, and U+FFFE is that mark with its
        // bytes swapped. A reader of UTF-16 that heeds them would drop the first unit or swap the
        // bytes of the rest.
        bass.name = QChar(0xFFFE) + QStringLiteral("Bass");
        // SQLite turns a bound NaN into NULL, so one passed on as it is could be refused by a NOT
        // NULL column and fail the whole save.
        bass.lastResponseTime = notANumber;
        bass.mix.masterVolume.level = static_cast<float>(notANumber);
        bass.mix.channels[0].volume.level = static_cast<float>(infinity);
        bass.mix.channels[0].pan.level = static_cast<float>(notANumber);
        bass.mix.channels[0].width.level = static_cast<float>(-infinity);
    });
    session.mixers.modify(1, [](Mixer& keys) { keys.name = QChar(0xFEFF) + QStringLiteral("Keys"); });
    const Mixer& bass = session.mixers[0];
    // A name of nothing but the two marks: if a leading mark were dropped, little or nothing of it
    // would be left.
    session.submixes[0].name = QString(QChar(0xFFFE)) + QChar(0xFEFF);
    session.submixes[0].timeBuilt = infinity;
    session.inputChannels[1].name = QChar(0xFFFE) + QStringLiteral("Gtr");
    session.inputChannels[2].name = QStringLiteral("");   // empty, not absent: nothing to look at first
    // A hub's values are bound by another path than a session's, so the NaN is tried on both.
    Hub hub;
    hub.id = 4;
    hub.lastResponseTime = notANumber;
    save<Session>({session});
    save<Hub>({hub});
    restart();

    const std::vector<Session> loaded = load<Session>();
    ASSERT_EQ(loaded.size(), 1u);
    const Mixer& loadedBass = mixerWithID(loaded.front(), bass.id);
    EXPECT_EQ(loadedBass.name, bass.name);
    EXPECT_EQ(mixerWithID(loaded.front(), session.mixers[1].id).name, session.mixers[1].name);
    EXPECT_EQ(loaded.front().inputChannels[1].name, session.inputChannels[1].name);
    // value_or accepts both outcomes: the test asks that no text appears, not whether the empty
    // name comes back empty or absent.
    EXPECT_TRUE(loaded.front().inputChannels[2].name.value_or(QString()).isEmpty());
    ASSERT_NE(loaded.front().submix(session.submixes[0].hashValue()), nullptr);
    EXPECT_EQ(loaded.front().submix(session.submixes[0].hashValue())->name, session.submixes[0].name);
    EXPECT_EQ(loaded.front().submix(session.submixes[0].hashValue())->timeBuilt, 0.0);
    // What is not a number is stored as what an empty store reads as.
    EXPECT_EQ(loadedBass.lastResponseTime, 0.0);
    EXPECT_EQ(loadedBass.mix.masterVolume.level, 0.0f);
    EXPECT_EQ(loadedBass.mix.channels[0].volume.level, 0.0f);
    // The fallback depends on the column: the pan goes to 0.5 and the width to 1, while volumes
    // and times go to 0.
    EXPECT_EQ(loadedBass.mix.channels[0].pan.level, 0.5f);
    EXPECT_EQ(loadedBass.mix.channels[0].width.level, 1.0f);
    ASSERT_EQ(load<Hub>().size(), 1u);
    EXPECT_EQ(load<Hub>().front().lastResponseTime, 0.0);
}

TEST_F(Conversions, EveryTextComesBackExactlyAndASessionFindsItsOwn)
{
    // Unicode sets U+FFFE and U+FFFF aside as non-characters. A converter may replace them, and an
    // id changed on its way into the store would no longer match.
    const QString nonCharacters = QString(QChar(0xFFFE)) + QChar(0xFFFF);
    // The ids have the non-characters at the end, U+FFFE at the start, U+FEFF at the start, and
    // the non-characters alone.
    const QString ids[] = {QStringLiteral("S-") + nonCharacters, QChar(0xFFFE) + QStringLiteral("S"),
                           QChar(0xFEFF) + QStringLiteral("S"), nonCharacters};
    for (const QString& id : ids) {
        // The ids do not print well, so the trace shows their length in UTF-16 units: 4, 2, 2 and
        // 2.
        SCOPED_TRACE(id.toStdU16String().size());
        Session session = sampleSession();
        session.id = id;
        session.submixes[0].builtDuringSesssion = QStringLiteral("B-") + nonCharacters;
        save<Session>({session});
        restart();
        // The sessions of earlier rounds stay in the store, as each id makes a session of its own.
        // Sorting by saveOrder from the highest down, with a limit of one, picks the session saved
        // in this round.
        FetchRequest lastSaved;
        lastSaved.sortDescriptors = {{QStringLiteral("saveOrder"), false}};
        lastSaved.fetchLimit = 1;
        const std::vector<Session> loaded = load<Session>(lastSaved);
        ASSERT_EQ(loaded.size(), 1u);
        EXPECT_EQ(loaded.front().id, id);
        // Mixer rows refer to their session by its id. If the id were written one way in one table
        // and differently in the other, the session would load without mixers.
        EXPECT_EQ(loaded.front().mixers.size(), session.mixers.size()) << "the session's own mixers are found";
        ASSERT_NE(loaded.front().submix(session.submixes[0].hashValue()), nullptr);
        EXPECT_EQ(loaded.front().submix(session.submixes[0].hashValue())->builtDuringSesssion,
                  session.submixes[0].builtDuringSesssion);
    }
}

TEST_F(Conversions, ASaveKeepsTheRowsThatCouldNotBeRead)
{
    const Session session = sampleSession();
    save<Session>({session});
    {
        RawStore raw(storePath());
        // 99 is no connection state and the text below is no JSON, so one of the two mixers and
        // one of the two submixes become unreadable while their rows stay. The block ends the raw
        // connection before the restart.
        raw.run(QStringLiteral("UPDATE MixerMO SET connection = 99 WHERE id = ?"),
                {QString::number(session.mixers[0].id)});
        raw.run(QStringLiteral("UPDATE SubmixMO SET slots = 'not json' WHERE id = ?"),
                {QString::number(session.submixes[0].hashValue())});
    }
    restart();
    std::vector<Session> loaded = load<Session>();
    ASSERT_EQ(loaded.size(), 1u);
    ASSERT_EQ(loaded.front().mixers.size(), session.mixers.size() - 1);
    ASSERT_EQ(loaded.front().submixes.size(), session.submixes.size() - 1);

    // What was read is saved again, and a readable mixer the session dropped goes.
    Session resaved = loaded.front();
    // With both lists empty, the save has to delete the one readable mixer and the one readable
    // submix. Of two rows each, one is left: the unreadable one, which the loaded session could
    // not know about.
    resaved.mixers.clear();
    resaved.submixes.clear();
    save<Session>({resaved});
    EXPECT_EQ(rows("MixerMO"), 1) << "the unreadable mixer stays for a program that can read it";
    EXPECT_EQ(rows("SubmixMO"), 1);
}

// Rows planted among a session's mixers: ids that are no mixer's (other
// spellings, other texts) and untouched mixers beyond what a reader keeps. A
// read with a selection keeps the mixers it names, every touched one and the
// others that answered last, as many as it keeps, in the order read; a whole
// save deletes the readable mixers it does not hold and never a row whose id
// is no mixer's.
TEST_F(Conversions, AReadKeepsTheMixersItsSelectionKeepsAndASaveDeletesOnlyMixers)
{
    Session session(QStringLiteral("S"));
    session.mixers.push_back(Mixer(QStringLiteral("Named"), MixerType::KestrowMixer, 257));
    save<Session>({session});
    {
        RawStore raw(storePath());
        // Each planted row copies the other columns of mixer 257, so only the id, the time of the
        // last answer and the touch tell the rows apart.
        const QString planted = QStringLiteral(
            "INSERT INTO MixerMO (session, id, name, connection, \"group\", mixerType, lastResponseTime, "
            "brightnessLevel, lockouts, firmware, bootloaderFirmware, touched) SELECT session, ?, 'Planted', "
            "connection, \"group\", mixerType, ?, brightnessLevel, lockouts, firmware, bootloaderFirmware, ? "
            "FROM MixerMO WHERE id = '257'");
        // Untouched 300-309, 300 answering first; 400 touched, answering first of all.
        for (int n = 0; n < 10; ++n)
            raw.run(planted, {QString::number(300 + n), 100.0 + n, 0});
        raw.run(planted, {QStringLiteral("400"), 1.0, 1});
        // None of these is a mixer id in its plain decimal form: leading zeros, a value above the
        // 65535 that 16 bits hold, a letter, a space, nothing at all. Touched and with the latest
        // answers, they would be among the first kept if they were taken for mixers.
        for (const char* other : {"0300", "00400", "70000", "x1", "3 0", ""})
            raw.run(planted, {QLatin1StringView(other).toString(), 500.0, 1});
    }
    // Returns the ids that a fetch yields, sorted, with -1 for a row that makes no mixer. The
    // background task fills a local vector by reference, so the wait has to come before the vector
    // is sorted or returned.
    const auto idsRead = [&](const MixerSelection* selection) {
        std::vector<int> ids;
        Recorder<bool> done;
        store().performBackgroundTask([&, callback = done.callback()](StoreContext& context) {
            context.beginReading();
            for (const SessionRecord& stored : SessionRecord::fetch(context, FetchRequest(), selection)) {
                for (const MixerRecord& mixer : stored.mixers)
                    ids.push_back(mixer.toEntity() ? mixer.toEntity()->id : -1);
            }
            context.commit();
            callback(true);
        });
        done.waitForCalls();
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    MixerSelection selection;
    selection.named = {257, 301};
    selection.othersAtMost = 3;
    // 257 and 301 are named, and 400 stays for its touch although it answered first of all. Of the
    // nine others, 309, 308 and 307 answered last and fill the three places. The planted texts
    // take no place and add no -1.
    EXPECT_EQ(idsRead(&selection), (std::vector<int>{257, 301, 307, 308, 309, 400}));
    selection.othersAtMost = 0;
    // With no places for others the named and the touched mixers remain: they do not count against
    // the limit.
    EXPECT_EQ(idsRead(&selection), (std::vector<int>{257, 301, 400}));
    // Without one, every row, the unreadable ones too (they are left out later).
    EXPECT_EQ(idsRead(nullptr).size(), 18u);

    // The session holds only 257, so the save deletes 300 to 309 and 400, eleven readable mixers,
    // and 18 - 11 = 7 rows stay.
    save<Session>({session});
    EXPECT_EQ(rows("MixerMO"), 7) << "mixer 257 and the six rows whose ids are no mixer's";
}

TEST_F(Conversions, EachSessionKeepsItsOwnMixersAndSubmixes)
{
    // The two samples differ in their session id but hold the same mixer ids and submix hashes.
    // Rows keyed by the mixer id alone would let the second save overwrite the first one's.
    Session first = sampleSession();
    Session second = sampleSession();
    second.mixers.modify(0, [](Mixer& mixer) {
        mixer.name = QStringLiteral("Other");
        mixer.mix.masterVolume.level = 0.125f;
    });
    second.submixes[0].name = QStringLiteral("Other drums");
    const std::uint16_t sharedMixer = first.mixers[0].id;
    const std::int64_t sharedSubmix = first.submixes[0].hashValue();
    save<Session>({first});
    save<Session>({second});

    // Finds a session by id, since the order of a plain load is not relied on. A missing one fails
    // the test and gives a default session, so the caller needs no check of its own.
    const auto stored = [this](const QString& id) {
        for (Session& session : load<Session>()) {
            if (session.id == id)
                return session;
        }
        ADD_FAILURE() << "no session " << id.toStdString();
        return Session();
    };
    const Session loadedFirst = stored(first.id);
    EXPECT_EQ(mixerWithID(loadedFirst, sharedMixer).name, first.mixers[0].name);
    EXPECT_EQ(mixerWithID(loadedFirst, sharedMixer).mix.masterVolume.level, first.mixers[0].mix.masterVolume.level);
    ASSERT_NE(loadedFirst.submix(sharedSubmix), nullptr);
    EXPECT_EQ(loadedFirst.submix(sharedSubmix)->name, first.submixes[0].name);
    EXPECT_EQ(mixerWithID(stored(second.id), sharedMixer).name, QStringLiteral("Other"));

    // A session's own go with it; the other's stay.
    Recorder<std::optional<StoreError>> removed;
    StoreWorker<Session>(store()).remove({second}, removed.callback());
    ASSERT_FALSE(removed.waitForCalls().front().has_value());
    // The counts must equal the first session's exactly: more would mean rows left behind by the
    // second, fewer that the shared ids took the first one's rows along.
    EXPECT_EQ(rows("MixerMO"), static_cast<int>(first.mixers.size()));
    EXPECT_EQ(rows("SubmixMO"), static_cast<int>(first.submixes.size()));
    EXPECT_EQ(mixerWithID(stored(first.id), sharedMixer).name, first.mixers[0].name);
}

// A store of the first schema, as the program wrote it, held the links in tables of their own.
TEST_F(Conversions, SessionsOfTheFirstSchemaKeepTheirMixersAndSubmixes)
{
    // The store has to be closed before its file is removed and made again with the first
    // migration alone.
    store_.reset();
    ASSERT_TRUE(QFile::remove(storePath()));
    { SqliteStore firstSchema(folder_.path(), {StoreSchema::migrations().front()}); }
    {
        // Mixer 7 and submix 4660 are linked to session S through the link tables, while mixer 9
        // is linked to nothing.
        RawStore raw(storePath());
        for (const char* statement :
             {"INSERT INTO SessionMO (id, saveOrder) VALUES ('S', 1)",
              "INSERT INTO MixerMO (id, brightnessLevel, connection, \"group\", lastResponseTime, lockouts, mixerType, "
              "name) VALUES ('7', 0, 1, 0, 0, 0, 0, 'Bass')",
              "INSERT INTO MixerMO (id, brightnessLevel, connection, \"group\", lastResponseTime, lockouts, mixerType, "
              "name) VALUES ('9', 0, 1, 0, 0, 0, 0, 'Alone')",
              "INSERT INTO MixMO (mixer, auxVolume, intercomVolume, links, masterVolume) VALUES ('7', 0, 0.75, 0, 0.5)",
              "INSERT INTO MixerChannelMO (mix, position, pan, volume, width) VALUES ('7', 0, 0.5, 0.25, 1)",
              "INSERT INTO SessionMixers VALUES ('S', '7')",
              "INSERT INTO SubmixMO (id, name, slots, timeBuilt) VALUES ('4660', 'Drums', '[]', 0)",
              "INSERT INTO SessionSubmixes VALUES ('S', '4660')"})
            raw.run(QString::fromLatin1(statement));
    }
    // Opening the file again runs the migrations it has not had yet, which have to carry the links
    // over.
    restart();
    ASSERT_TRUE(store().isStoreLoaded());

    const std::vector<Session> sessions = load<Session>();
    ASSERT_EQ(sessions.size(), 1u);
    // Mixer 9 had no link, so it must not slip into the session during the upgrade.
    ASSERT_EQ(sessions.front().mixers.size(), 1u);
    EXPECT_EQ(sessions.front().mixers.front().name, QStringLiteral("Bass"));
    EXPECT_EQ(sessions.front().mixers.front().mix.masterVolume.level, 0.5f);
    EXPECT_EQ(sessions.front().mixers.front().mix.channels[0].volume.level, 0.25f);
    ASSERT_EQ(sessions.front().submixes.size(), 1u);
    EXPECT_EQ(sessions.front().submixes.front().name, QStringLiteral("Drums"));
    EXPECT_EQ(load<Mixer>().size(), 2u) << "every mixer is still found on its own too";
}

// Whether a user touched a mixer is kept, among a session's mixers and on its
// own, and a later touch is saved over the row in place.
TEST_F(Conversions, AUsersTouchIsKeptBySavesAndLoads)
{
    Session session = sampleSession();
    session.mixers.modify(0, [](Mixer& mixer) { mixer.touched = true; });
    save<Session>({session});
    // The same two mixers are now stored twice, among the session's and on their own, which makes
    // four rows in MixerMO.
    save<Mixer>({session.mixers[0], session.mixers[1]});
    restart();

    std::vector<Session> sessions = load<Session>();
    ASSERT_EQ(sessions.size(), 1u);
    expectSameMixer(mixerWithID(sessions.front(), 7), session.mixers[0]);
    expectSameMixer(mixerWithID(sessions.front(), 8), session.mixers[1]);
    // Collected by id because the order of the loaded mixers is not part of the test; the map
    // compares both id and touch at once.
    std::map<std::uint16_t, bool> ownTouched;
    for (const Mixer& mixer : load<Mixer>())
        ownTouched[mixer.id] = mixer.touched;
    EXPECT_EQ(ownTouched, (std::map<std::uint16_t, bool>{{7, true}, {8, false}}));

    // Only the session's copy of mixer 8 is touched now. The count of four at the end shows that
    // its row was updated and no fifth added.
    session.mixers.modify(1, [](Mixer& mixer) { mixer.touched = true; });
    save<Session>({session});
    sessions = load<Session>();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_TRUE(mixerWithID(sessions.front(), 8).touched);
    EXPECT_EQ(rows("MixerMO"), 4);
}

// A store of the second schema kept no touch: the upgrade keeps every row and
// marks each mixer named or grouped, which the release before never let give way.
TEST_F(Conversions, SessionsOfTheSecondSchemaKeepEveryMixerAndMarkTheNamedOrGroupedOnes)
{
    store_.reset();
    ASSERT_TRUE(QFile::remove(storePath()));
    {
        // Only the first two migrations run here, so the raw rows below meet the tables as the
        // second schema had them.
        const std::vector<SchemaMigration> steps = StoreSchema::migrations();
        SqliteStore secondSchema(folder_.path(), {steps[0], steps[1]});
    }
    {
        RawStore raw(storePath());
        raw.run(QStringLiteral("INSERT INTO SessionMO (id, saveOrder) VALUES ('S', 1)"));
        // Each row gives session, id, name and group. An empty session stands for a mixer kept on
        // its own, so mixer 9 exists both ways.
        for (const char* row : {"'S', '7', 'Bass', 0", "'S', '8', 'New Mixer', 3", "'S', '9', 'New Mixer', 0",
                                "'', '9', 'New Mixer', 0", "'', '10', 'Keys', 0"}) {
            raw.run(QStringLiteral("INSERT INTO MixerMO (session, id, name, \"group\", brightnessLevel, connection, "
                                   "lastResponseTime, lockouts, mixerType) VALUES (%1, 255, 0, 0, 0, 0)")
                        .arg(QLatin1StringView(row)));
        }
        // The one mix belongs to mixer 9, which the upgrade does not mark, so its level of 0.5
        // shows that an unmarked mixer keeps its mix as well.
        raw.run(QStringLiteral("INSERT INTO MixMO (session, mixer, auxVolume, intercomVolume, links, masterVolume) "
                               "VALUES ('S', '9', 0, 0.75, 0, 0.5)"));
    }
    restart();
    ASSERT_TRUE(store().isStoreLoaded());
    EXPECT_EQ(rows("MixerMO"), 5);
    EXPECT_EQ(rows("MixMO"), 1);

    const std::vector<Session> sessions = load<Session>();
    ASSERT_EQ(sessions.size(), 1u);
    std::map<std::uint16_t, bool> touched;
    for (const Mixer& mixer : sessions.front().mixers)
        touched[mixer.id] = mixer.touched;
    // 7 is marked for its name and 8 for its group 3, though it has the default name. 9 has the
    // default name and group 0, so it stays unmarked.
    EXPECT_EQ(touched, (std::map<std::uint16_t, bool>{{7, true}, {8, true}, {9, false}}));
    EXPECT_EQ(mixerWithID(sessions.front(), 9).mix.masterVolume.level, 0.5f);
    std::map<std::uint16_t, bool> ownTouched;
    for (const Mixer& mixer : load<Mixer>())
        ownTouched[mixer.id] = mixer.touched;
    EXPECT_EQ(ownTouched, (std::map<std::uint16_t, bool>{{9, false}, {10, true}}));
}

// The stamps of the edits that set a session's shared values are written
// with the values; a save of changes writes them alone when only they
// changed, a stamp gone from the session leaves the store, and one that
// cannot be read is left out.
TEST_F(Conversions, TheStampsOfSharedValuesAreSavedWithThemAndAloneWhenOnlyTheyChange)
{
    Session session = sampleSession();
    // The stamps come in three shapes: with one time, with two, and a default one with neither set
    // here.
    session.stamps = {{QStringLiteral("channel 6"), EditStamp{1'790'000'000'000, std::nullopt, std::nullopt}},
                      {QStringLiteral("mixer 0x7"), EditStamp{1'790'000'000'500, 1'790'000'000'000, std::nullopt}},
                      {QStringLiteral("channel 9"), EditStamp{}}};
    SessionDataController sessions(std::make_shared<StoreWorker<Session>>(store()));
    // Remembers what the store was last known to hold; saveOf() works out each save against it.
    SessionSaveRecord record;
    // Asks the record for a save, writes it, and tells the record only after the store has
    // answered. Told earlier, the record would count values as stored before they were.
    const auto write = [&](const Session& now) {
        SessionSave save = record.saveOf(std::make_shared<const Session>(now));
        Recorder<std::optional<StoreError>> stored;
        sessions.save(save, {}, stored.callback());
        EXPECT_FALSE(stored.waitForCalls().front().has_value());
        record.saved(save.fingerprints, *save.kept);
        return save;
    };
    // A new record knows nothing of the store, so the first save has to carry the whole session.
    EXPECT_TRUE(write(session).whole);

    // One stamp is replaced and one removed while every value stays as it was, so the next save
    // must consist of stamps alone.
    session.stamps[QStringLiteral("channel 6")] = EditStamp{1'790'000'009'000, 1'790'000'000'000, std::nullopt};
    session.stamps.erase(QStringLiteral("channel 9"));
    const SessionSave changes = write(session);
    EXPECT_FALSE(changes.whole);
    EXPECT_TRUE(changes.stamps);
    EXPECT_FALSE(changes.inputChannels);
    EXPECT_TRUE(changes.mixerRows.empty() && changes.submixes.empty());
    EXPECT_TRUE(record.saveOf(std::make_shared<const Session>(session)).isEmpty()) << "nothing changed since";

    restart();
    const std::vector<Session> loaded = load<Session>();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded.front().stamps, session.stamps);

    // A stamp no copy wrote (not a whole number of ms, no entry) is left out, the rest read.
    RawStore(storePath()).run(QStringLiteral(
        R"(UPDATE EditStampMO SET stamps = '{"channel 1": {"madeAt": 1.5}, "channel 2": 7, "channel 3": {"madeAt": 9}}')"));
    EXPECT_EQ(load<Session>().front().stamps,
              (EditStamps{{QStringLiteral("channel 3"), EditStamp{9, std::nullopt, std::nullopt}}}));
    session.stamps.clear();
    save<Session>({session});
    EXPECT_EQ(rows("EditStampMO"), 0) << "a session without stamps keeps no row of them";
}

// Two renames made apart over one edit stamped ahead of both makers' clocks
// are stamped alike, and what those clocks read decides between them. The
// store keeps that reading with the value's stamp, so that a start orders
// the stored value and a kept edit of its thing as a live copy orders them.
TEST_F(Conversions, AStoredStampKeepsItsMakersClockReadingAndDecidesATieAtTheStartAsLive)
{
    const QString thing = EditOrder::channelThing(5);
    const qint64 wall = 1'790'000'000'000;
    const qint64 ahead = wall + 240'000;   // the edit both were made over
    // Makes an order whose clocks stand still, the wall clock at one minute past `wall`, so no
    // verdict depends on how long the test takes. The orders made here differ only in their boot
    // id.
    const auto orderOn = [wall](const QString& bootId) {
        EditOrder::Settings settings;
        settings.wallClock = [wall] { return wall + 60'000; };
        settings.steadyClock = [] { return EditOrder::SteadyClock::time_point{}; };
        settings.bootClock = [] { return qint64(90'000); };
        settings.bootId = bootId;
        return std::make_unique<EditOrder>(std::move(settings));
    };
    const auto renamed = [](const QString& name) { return InputChannel{name, ChannelMode::mono, 5}.toJson(); };
    // Made apart 3 s apart, each stamped past the edit it was made over.
    const auto sent = [&](const QString& name, qint64 ownClock) {
        // Both renames get the stamp ahead + 1 over the same edit, and only the last argument, the
        // maker's own clock, tells them apart. Cutting the first byte and the last four off the
        // frame leaves the payload that received() takes.
        return peer_messages::stampedFrame(peer_messages::frame(AppDevice::PacketType::channelName, renamed(name)),
                                           wall, peer_messages::maximumEditAge, 90'000, ahead + 1, ahead, ownClock)
            .mid(1)
            .chopped(4);
    };
    const QString earlier = QStringLiteral("B-APART");
    const QString later = QStringLiteral("S-LATER");
    // The makers' clocks read `wall` and `wall` + 3000 ms, so with equal stamps the second rename
    // is the one that has to win.
    const std::map<QString, QByteArray> payloads{{earlier, sent(earlier, wall)}, {later, sent(later, wall + 3'000)}};

    struct Case {
        QString stored;
        QString kept;
    };
    Session session = sampleSession();
    // Both ways round: the kept edit has to win over the earlier name and lose to the later one. A
    // rule that simply favoured the stored side, or the kept one, would fail one of the rounds.
    for (const Case& c : {Case{earlier, later}, Case{later, earlier}}) {
        SCOPED_TRACE(c.stored.toStdString());
        const bool keptIsLater = c.kept == later;
        // Live: a server that took the stored one takes the kept one only if later.
        SenderClock peer;
        // The live copy goes first and shows the verdict that the start below has to reach from
        // stored data alone.
        const std::unique_ptr<EditOrder> live = orderOn(QStringLiteral("live"));
        const EditOrder::Verdict storedVerdict = live->received(AppDevice::PacketType::channelName,
                                                                renamed(c.stored), thing, payloads.at(c.stored), true, peer);
        ASSERT_TRUE(storedVerdict.taken);
        EXPECT_EQ(live->received(AppDevice::PacketType::channelName, renamed(c.kept), thing, payloads.at(c.kept), true,
                                 peer)
                      .taken.has_value(),
                  keptIsLater);

        session.inputChannels[5].name = c.stored;
        session.stamps = {{thing, EditOrder::stampOf(storedVerdict.taken->madeAt)}};
        // Checked before the save: if the stamp did not hold the maker's clock reading here,
        // nothing the store does could bring it back and the tie could not be settled.
        ASSERT_TRUE(session.stamps.at(thing).ownClock);
        save<Session>({session});
        restart();
        const std::vector<Session> loaded = load<Session>();
        ASSERT_EQ(loaded.size(), 1u);
        EXPECT_EQ(loaded.front().stamps, session.stamps);

        // The start: the kept edit, another copy's, is laid over the stored value only if later.
        const std::unique_ptr<EditOrder> keeper = orderOn(QStringLiteral("before the cut"));
        // The keeper stands for a copy before a power cut. It receives the kept edit with nothing
        // to weigh it against, so it takes it and latestToStore() has it to hand on.
        ASSERT_TRUE(keeper->received(AppDevice::PacketType::channelName, renamed(c.kept), thing, payloads.at(c.kept),
                                     false, peer)
                        .taken);
        const std::unique_ptr<EditOrder> started = orderOn(QStringLiteral("after the cut"));
        // The kept edits are weighed against the stamps of the loaded session, so the maker's
        // reading that the store kept is what the tie is decided by on that side.
        started->restoreLatest(keeper->latestToStore(), loaded.front());
        // takeUnsaved() gives the edits that won over the loaded session: one if the kept rename
        // is the later, none if the stored one is.
        const std::vector<EditOrder::Edit> laidOver = started->takeUnsaved();
        EXPECT_EQ(laidOver.size(), keptIsLater ? 1u : 0u);
    }
}

// A store of the third schema, as the release before this one left it, keeps
// every value; its values keep no stamps until an edit sets them.
TEST_F(Conversions, SessionsOfTheThirdSchemaKeepEverythingAndTakeStampsFromThen)
{
    Session saved = sampleSession();
    saved.mixers.modify(0, [](Mixer& mixer) { mixer.touched = true; });
    save<Session>({saved});
    save<Mixer>({saved.mixers[1]});
    // A store of the current schema is taken back to the third by hand: the stamps' trigger and
    // table go and the version is set to 3. The store is closed meanwhile, so it meets the result
    // only when it opens again.
    store_.reset();
    {
        RawStore raw(storePath());
        raw.run(QStringLiteral("DROP TRIGGER SessionMOTakesItsStamps"));
        raw.run(QStringLiteral("DROP TABLE EditStampMO"));
        raw.run(QStringLiteral("PRAGMA user_version = 3"));
        EXPECT_EQ(raw.value(QStringLiteral("PRAGMA user_version")).toInt(), 3);
    }
    restart();
    ASSERT_TRUE(store().isStoreLoaded());
    // The version of 4 shows that the missing step ran when the store opened and was recorded, so
    // the next opening does not run it again.
    EXPECT_EQ(RawStore(storePath()).value(QStringLiteral("PRAGMA user_version")).toInt(), 4);

    std::vector<Session> sessions = load<Session>();
    ASSERT_EQ(sessions.size(), 1u);
    expectSameSession(sessions.front(), saved);
    EXPECT_TRUE(mixerWithID(sessions.front(), 7).touched);
    EXPECT_TRUE(sessions.front().stamps.empty());
    EXPECT_EQ(load<Mixer>().size(), 1u) << "the mixer kept on its own too";

    Session stamped = sessions.front();
    stamped.stamps[QStringLiteral("channel 1")] = EditStamp{1'790'000'000'000, std::nullopt, std::nullopt};
    save<Session>({stamped});
    sessions = load<Session>();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions.front().stamps, stamped.stamps);
    // Deleting the session takes its stamps along.
    RawStore(storePath()).run(QStringLiteral("DELETE FROM SessionMO"));
    // The statement names only SessionMO, so the stamps go by a rule in the database itself. The
    // trigger was dropped above, so the upgrade has to have put that rule back.
    EXPECT_EQ(rows("EditStampMO"), 0);
}

TEST_F(Conversions, TheLastSavedSessionComesFirst)
{
    Session first = sampleSession();
    Session second = sampleSession();
    // Lists the ids by saveOrder from the highest down, so the session saved last should stand
    // first.
    const auto order = [this] {
        QStringList ids;
        for (const Session& session : load<Session>(FetchRequest{
                 std::nullopt, {{QString(SessionRecord::saveOrderAttribute), false}}, std::nullopt}))
            ids << session.id;
        return ids;
    };
    save<Session>({first});
    save<Session>({second});
    EXPECT_EQ(order(), QStringList({second.id, first.id}));
    // Saving the first session again updates its row and has to raise its saveOrder as well. An
    // order given only on insert would leave the second in front.
    save<Session>({first});
    EXPECT_EQ(order(), QStringList({first.id, second.id}));
}

TEST_F(Conversions, SessionChannelLists)
{
    Session empty = sampleSession();
    empty.inputChannels.clear();
    Session many = sampleSession();
    many.inputChannels.clear();
    // 140 channels are added from 139 down to 0. Cutting the list at 128 as it was added would
    // keep 139 to 12, so the channels have to be put in order of number before the cut.
    for (int number = 139; number >= 0; --number)
        many.inputChannels.push_back(InputChannel{QString::number(number), ChannelMode::mono, number});
    save<Session>({empty, many});

    for (const Session& loaded : load<Session>()) {
        if (loaded.id == empty.id) {
            EXPECT_TRUE(loaded.inputChannels.empty()) << "no padding: the session load does that";
        } else {
            ASSERT_EQ(loaded.inputChannels.size(), 128u) << "the 128 of lowest number";
            EXPECT_EQ(loaded.inputChannels.front().channelNumber, 0);
            EXPECT_EQ(loaded.inputChannels.back().channelNumber, 127);
            EXPECT_EQ(loaded.inputChannels.back().name, QStringLiteral("127"));
        }
    }
}

TEST_F(Conversions, DefaultChannelIsStoredUnderMinusOne)
{
    save<InputChannel>({InputChannel()});
    RawStore raw(storePath());
    // The row is joined into one text for a single comparison. In SQL one NULL would make the
    // whole text NULL, so coalesce turns the missing name into a word.
    EXPECT_EQ(raw.value(QStringLiteral("SELECT id || '/' || channelNumber || '/' || mode || '/' || "
                                       "coalesce(name, 'none') FROM InputChannelMO"))
                  .toString(),
              QStringLiteral("-1/-1/0/none"));
    const std::vector<InputChannel> loaded = load<InputChannel>();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded.front().channelNumber, -1);
    EXPECT_FALSE(loaded.front().name.has_value());
    EXPECT_EQ(loaded.front().mode, ChannelMode::mono);
}

TEST_F(Conversions, MixerEncodings)
{
    Session session = sampleSession();
    Mixer mixer = session.mixers[0];
    // Set1 goes into the low byte of the column and Set2 into the high one: 0x08 x 256 + 0x11 =
    // 0x0811.
    mixer.lockout = Mixer::Lockout(Mixer::Lockout::Set1(0x11), Mixer::Lockout::Set2(0x08));
    // An absent firmware has to be stored as NULL, so that it does not read back as a version of
    // zeros.
    mixer.firmware.reset();
    save<Mixer>({mixer});

    RawStore raw(storePath());
    EXPECT_EQ(raw.value(QStringLiteral("SELECT lockouts FROM MixerMO")).toInt(), 0x0811);
    EXPECT_TRUE(raw.value(QStringLiteral("SELECT firmware FROM MixerMO")).isNull());
    EXPECT_EQ(raw.value(QStringLiteral("SELECT count(*) FROM MixerChannelMO WHERE sourceID IS NULL")).toInt(), 1)
        << "only the knob without a source";

    // Stored data the program never writes, and how it reads back.
    struct Case {
        const char* update;
        std::function<void(const Mixer&)> check; // none: the mixer cannot be read
    };
    // Damage to a detail falls back, while a bad value in a main column loses the mixer. -65536 +
    // 0x0811 still has 0x0811 in its low 16 bits. Of the bytes 05 18 03 the first two give
    // firmware 5.24 and the third is ignored, but a single byte is too few. A knob with an unknown
    // source kind or the id -1 loses only its source. The id 65536 exceeds 16 bits, and 256
    // exceeds the byte that holds a group or the links, where 255 still fits.
    const Case cases[] = {
        {"UPDATE MixerMO SET lockouts = -65536 + 0x0811",
         [](const Mixer& m) {
             EXPECT_EQ(m.lockout.set1.rawValue, 0x11) << "bits 16-31 are ignored";
             EXPECT_EQ(m.lockout.set2.rawValue, 0x08);
         }},
        {"UPDATE MixerMO SET firmware = x'051803'", [](const Mixer& m) { EXPECT_EQ(m.firmware, Firmware(5, 24)); }},
        {"DELETE FROM MixMO", [](const Mixer& m) { EXPECT_EQ(m.mix, Mixer().mix) << "a new mixer's mix"; }},
        {"DELETE FROM MixerChannelMO WHERE position >= 3",
         [&mixer](const Mixer& m) {
             EXPECT_EQ(m.mix.channels[2], mixer.mix.channels[2]);
             EXPECT_EQ(m.mix.channels[3], Mix().channels[3]) << "knobs past the stored channels are a new mix's";
         }},
        {"UPDATE MixerChannelMO SET sourceKind = 9 WHERE position = 0",
         [](const Mixer& m) { EXPECT_FALSE(m.mix.channels[0].source.has_value()); }},
        {"UPDATE MixerChannelMO SET sourceID = -1 WHERE position = 0",
         [](const Mixer& m) { EXPECT_FALSE(m.mix.channels[0].source.has_value()); }},
        {"UPDATE MixerMO SET id = '65536'", nullptr},
        {"UPDATE MixerMO SET name = NULL", nullptr},
        {"UPDATE MixerMO SET mixerType = 2", nullptr},
        {"UPDATE MixerMO SET \"group\" = -1", nullptr},
        {"UPDATE MixerMO SET \"group\" = 256", nullptr},
        {"UPDATE MixerMO SET \"group\" = 255", [](const Mixer& m) { EXPECT_EQ(m.group, 255); }},
        {"UPDATE MixerMO SET bootloaderFirmware = x'05'", nullptr},
        {"UPDATE MixMO SET links = 256", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.update);
        // Saved anew for each case, so that every case starts from good values and shows the
        // effect of its own statement alone.
        save<Mixer>({mixer});
        raw.run(QString::fromLatin1(c.update));
        const std::vector<Mixer> loaded = load<Mixer>();
        ASSERT_EQ(loaded.size(), c.check ? 1u : 0u);
        if (c.check)
            c.check(loaded.front());
        // A case may have changed the id. The next save would then add a second row beside it, and
        // the following statement, which has no row condition, would hit both.
        raw.run(QStringLiteral("DELETE FROM MixerMO"));
    }
}

TEST_F(Conversions, HubEncodingsAndReadingRules)
{
    Hub hub;
    hub.id = 3;
    hub.setConnection(HardwareConnection::connected);
    // The fraction .75 has an exact binary form, so the loaded time can be compared for equality
    // and shows that parts of a second are kept.
    hub.lastResponseTime = 1'700'000'000.75;
    hub.firmware = Firmware(5, 3);
    hub.positionInHubChain = 2;
    hub.channelCount = Hub::ChannelCount::_64;
    hub.setTemperature(41);
    hub.setSamplingRate(Hub::SamplingRate::kHz96);
    hub.setInputSelect(Hub::InputSelect::inputB);
    hub.setClockStatus(Hub::ClockStatus::locked);
    for (std::size_t i = 0; i < 5; ++i)
        hub.meter.LED[i].state = static_cast<HubMeterLedState>(i);
    save<Hub>({hub});

    RawStore raw(storePath());
    // The blob has one byte for each of the 16 LEDs, in order: the five set above give 00 to 04,
    // the other eleven are off and give 00.
    EXPECT_EQ(raw.value(QStringLiteral("SELECT hex(meters) FROM HubMO")).toString(),
              QStringLiteral("00010203040000000000000000000000"));
    std::vector<Hub> loaded = load<Hub>();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded.front().lastResponseTime, hub.lastResponseTime);
    EXPECT_EQ(loaded.front().firmware, hub.firmware);
    EXPECT_EQ(loaded.front().positionInHubChain, 2);
    EXPECT_EQ(loaded.front().channelCount, Hub::ChannelCount::_64);
    EXPECT_EQ(loaded.front().temperature(), 41);
    EXPECT_EQ(loaded.front().samplingRate(), Hub::SamplingRate::kHz96);
    EXPECT_EQ(loaded.front().inputSelect(), Hub::InputSelect::inputB);
    EXPECT_EQ(loaded.front().clockStatus(), Hub::ClockStatus::locked);
    EXPECT_EQ(loaded.front().meter, hub.meter);
    EXPECT_EQ(loaded.front().stats, hub.stats) << "texts rebuilt from the restored values";

    struct Case {
        const char* update;
        std::function<void(const Hub&)> check; // none: the hub cannot be read
    };
    // An unknown setting falls back: 24 channels to none, sampling rate 9 to invalid, clock status
    // 7 to unlocked, while 255 is the stored form of a mismatch. In the meter 01 02 07 03 04, LED
    // 1 takes the 2 and LED 4 the 4, the 7 becomes off, and LED 5 lies past the end and is off
    // too. An id that is no number, an unknown connection, a temperature above 255 or a meter
    // longer than 16 bytes makes the hub unreadable.
    const Case cases[] = {
        {"UPDATE HubMO SET connection = 0",
         [&hub](const Hub& h) {
             EXPECT_EQ(h.connection(), HardwareConnection::disconnected);
             EXPECT_EQ(h.meter, hub.meter) << "the stored meter, set after going disconnected";
         }},
        {"UPDATE HubMO SET meters = x'0102070304'",
         [](const Hub& h) {
             EXPECT_EQ(h.meter.LED[1].state, HubMeterLedState::green);
             EXPECT_EQ(h.meter.LED[2].state, HubMeterLedState::off) << "7 is no LED state";
             EXPECT_EQ(h.meter.LED[4].state, HubMeterLedState::red);
             EXPECT_EQ(h.meter.LED[5].state, HubMeterLedState::off);
         }},
        {"UPDATE HubMO SET channelCount = 24", [](const Hub& h) { EXPECT_EQ(h.channelCount, Hub::ChannelCount::_0); }},
        {"UPDATE HubMO SET inputSelect = 0", [](const Hub& h) { EXPECT_EQ(h.inputSelect(), Hub::InputSelect::KBUS); }},
        {"UPDATE HubMO SET samplingRate = 255",
         [](const Hub& h) { EXPECT_EQ(h.samplingRate(), Hub::SamplingRate::mismatch); }},
        {"UPDATE HubMO SET samplingRate = 9",
         [](const Hub& h) { EXPECT_EQ(h.samplingRate(), Hub::SamplingRate::invalid); }},
        {"UPDATE HubMO SET clockStatus = 7",
         [](const Hub& h) { EXPECT_EQ(h.clockStatus(), Hub::ClockStatus::unlocked); }},
        {"UPDATE HubMO SET id = '3x'", nullptr},
        {"UPDATE HubMO SET connection = 2", nullptr},
        {"UPDATE HubMO SET temperature = 256", nullptr},
        {"UPDATE HubMO SET meters = zeroblob(17)", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.update);
        // No row is deleted between the cases, as the save writes over hub 3's own row. The row
        // renamed to '3x' does stay behind, but it cannot be read and so does not add to the
        // counts.
        save<Hub>({hub});
        raw.run(QString::fromLatin1(c.update));
        loaded = load<Hub>();
        ASSERT_EQ(loaded.size(), c.check ? 1u : 0u);
        if (c.check)
            c.check(loaded.front());
    }
}

TEST_F(Conversions, SubmixSlotsAsJson)
{
    Submix submix({slotOn(3, std::nullopt, 200), std::nullopt, std::nullopt}, QStringLiteral("Trio"));
    save<Submix>({submix});

    RawStore raw(storePath());
    const QJsonArray slotArray =
        QJsonDocument::fromJson(raw.value(QStringLiteral("SELECT slots FROM SubmixMO")).toByteArray()).array();
    // An empty slot is written as null and not left out, so three slots give three entries and
    // each keeps its position.
    ASSERT_EQ(slotArray.size(), 3);
    EXPECT_TRUE(slotArray[1].isNull());
    EXPECT_TRUE(slotArray[2].isNull());
    // An absent name leaves no key at all, which keeps it apart from an empty name.
    EXPECT_FALSE(slotArray[0].toObject().value(QStringLiteral("channel")).toObject().contains(QStringLiteral("name")));
    EXPECT_EQ(raw.value(QStringLiteral("SELECT id FROM SubmixMO")).toString(), QString::number(submix.hashValue()));

    std::vector<Submix> loaded = load<Submix>();
    ASSERT_EQ(loaded.size(), 1u);
    expectSameSubmix(loaded.front(), submix);
    EXPECT_FALSE(loaded.front().mixerBuiltOn.has_value());

    // A missing name and a mixer that is no number are forgiven: the name becomes the one a submix
    // with these slots gets by default, and the mixer is simply absent.
    raw.run(QStringLiteral("UPDATE SubmixMO SET name = NULL, mixerBuiltOn = 'twelve'"));
    loaded = load<Submix>();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded.front().name, Submix(submix.slotList).name) << "the default name";
    EXPECT_FALSE(loaded.front().mixerBuiltOn.has_value());

    // This slot has a volume but no channel. Unlike the name, the slots have no fallback, so the
    // whole submix is given up.
    raw.run(QStringLiteral("UPDATE SubmixMO SET slots = '[{\"volume\": 1}]'"));
    EXPECT_TRUE(load<Submix>().empty()) << "slots that do not decode make the submix unreadable";
}

// A submix saved again stores the slots it has now, also when they changed only
// where its hash does not look (names, modes, stereo flags, numbers past a byte).
TEST_F(Conversions, ASubmixSavedAgainStoresTheSlotsItHasNow)
{
    Submix submix({slotOn(300, std::nullopt, 200), std::nullopt, slotOn(4, QStringLiteral("Kick"), 90)},
                  QStringLiteral("Drums"));
    // The steps build on one another: the name is given, then emptied, then taken away, so each
    // step differs from the row stored just before it.
    const struct {
        const char* change;
        std::function<void(Submix&)> apply;
    } changes[] = {
        {"a name given", [](Submix& s) { s.slotList[0]->channel.name = QStringLiteral("Snare"); }},
        {"a name emptied", [](Submix& s) { s.slotList[0]->channel.name = QString(); }},
        {"a name taken away", [](Submix& s) { s.slotList[0]->channel.name.reset(); }},
        {"another mode", [](Submix& s) { s.slotList[2]->channel.mode = ChannelMode::stereo; }},
        {"stereo", [](Submix& s) { s.slotList[2]->isStereo = true; }},
        {"a number past a byte", [](Submix& s) { s.slotList[0]->channel.channelNumber = 301; }},
        {"an empty slot filled", [](Submix& s) { s.slotList[1] = slotOn(5, std::nullopt, 7); }},
        {"a level", [](Submix& s) { s.slotList[2]->volume = 91; }},
    };
    save<Submix>({submix});
    for (const auto& [change, apply] : changes) {
        SCOPED_TRACE(change);
        apply(submix);
        save<Submix>({submix});
        const std::vector<Submix> loaded = load<Submix>();
        // Looked up by the hash the submix has now. A step that changes the hash gives the submix
        // a new id, so the store may hold earlier forms of it as well.
        const auto found = std::ranges::find(loaded, submix.hashValue(), &Submix::hashValue);
        ASSERT_NE(found, loaded.end());
        ASSERT_EQ(found->slotList.size(), submix.slotList.size());
        for (std::size_t k = 0; k < submix.slotList.size(); ++k) {
            const std::optional<SubmixSlot>& stored = found->slotList[k];
            const std::optional<SubmixSlot>& saved = submix.slotList[k];
            ASSERT_EQ(stored.has_value(), saved.has_value()) << k;
            if (!saved)
                continue;
            // Presence is checked apart from the equality below, so that an emptied name and one
            // taken away are told apart whatever slot equality looks at. The channel number has
            // its own check for the same reason.
            EXPECT_EQ(stored->channel.name.has_value(), saved->channel.name.has_value()) << k;
            EXPECT_EQ(*stored, *saved) << k;
            EXPECT_EQ(stored->channel.channelNumber, saved->channel.channelNumber) << k;
        }
    }
}

TEST_F(Conversions, SettingsAreOneRecord)
{
    // The two models are separate objects with different values, yet the second save has to
    // overwrite the row of the first.
    AppSettingsModel first;
    AppSettingsModel second;
    second.getNamesFromDevices = false;
    second.mixerFirmwareUpdateAvailable = true;
    save<AppSettingsModel>({first});
    save<AppSettingsModel>({second});
    EXPECT_EQ(rows("AppSettingsModelMO"), 1);
    std::vector<AppSettingsModel> loaded = load<AppSettingsModel>();
    ASSERT_EQ(loaded.size(), 1u);
    // The three checks cover a value turned off, one left at its default and one turned on, so a
    // mix-up of the columns would show.
    EXPECT_FALSE(loaded.front().getNamesFromDevices);
    EXPECT_TRUE(loaded.front().syncMixerLinksWithSources);
    EXPECT_TRUE(loaded.front().mixerFirmwareUpdateAvailable);

    RawStore(storePath()).run(QStringLiteral("UPDATE AppSettingsModelMO SET getNamesFromDevices = 2"));
    EXPECT_TRUE(load<AppSettingsModel>().front().getNamesFromDevices) << "any number but 0 is on";
}

// A peer's texts may hold a lone UTF-16 surrogate (JSON escapes one), which no
// encoding holds and SQLite would pair with the next unit: they are made well
// formed as they are taken in, so the store keeps what the session holds.
TEST_F(Conversions, APeersTextsWithALoneSurrogateAreStoredAsTheSessionHoldsThem)
{
    Session session = sampleSession();
    // A raw literal, so the backslashes reach the decoder as JSON escapes: a lone high surrogate
    // after the S and a NUL after the T.
    const QByteArray sent = R"("S\ud800T\u0000V")";
    // Writes the JSON with an ordinary name and then swaps the quoted name for the text above. The
    // bytes are put in afterwards because UTF-8 has no form for a lone surrogate, so a name
    // holding one could not be written out as it is.
    const auto withSentName = [&](const QJsonValue& json, const QString& name) {
        QByteArray payload = (json.isArray() ? QJsonDocument(json.toArray()) : QJsonDocument(json.toObject()))
                                 .toJson(QJsonDocument::Compact);
        payload.replace('"' + name.toUtf8() + '"', sent);
        return payload;
    };
    const Mixer& mixerSent = session.mixers[0];
    const auto mixers = peer_messages::decodeMixers(withSentName(QJsonArray{mixerSent.toJson()}, mixerSent.name), session);
    const auto renamed =
        peer_messages::decodeMixerName(withSentName(peer_messages::MixerName{session.mixers[1].id, QStringLiteral("Renamed")}.toJson(), QStringLiteral("Renamed")));
    const auto submix = peer_messages::decodeSubmix(withSentName(session.submixes[0].toJson(), session.submixes[0].name));
    InputChannel channelSent = session.inputChannels[1];
    // Given a plain name first, because the swap looks for the quoted name in the payload and
    // would change nothing if the sample's channel had none.
    channelSent.name = QStringLiteral("Channel");
    const auto channel = peer_messages::decodeChannel(withSentName(channelSent.toJson(), QStringLiteral("Channel")));
    ASSERT_TRUE(mixers.value && renamed.value && submix.value && channel.value);

    const QString taken = mixers.value->front().name;
    // The surrogate becomes U+FFFD and the NUL stays, which makes five units. The NUL is added as
    // a string of its own, since a plain literal would end at it.
    EXPECT_EQ(taken.toStdU16String(), (u"S\uFFFDT" + std::u16string(1, u'\0') + u"V"));
    for (const QString& text : {renamed.value->name, submix.value->name, channel.value->name.value_or(QString())})
        EXPECT_EQ(text, taken);

    // What the decoders returned goes into the session unchanged, so the comparisons after the
    // restart show whether the store altered a text that was already mended.
    session.mixers.modify(0, [&](Mixer& held) { held = mixers.value->front(); });
    session.mixers.modify(1, [&](Mixer& held) { held.name = renamed.value->name; });
    session.submixes[0] = *submix.value;
    session.inputChannels[1] = *channel.value;
    save<Session>({session});
    restart();
    const std::vector<Session> loaded = load<Session>();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(mixerWithID(loaded.front(), session.mixers[0].id).name, taken);
    EXPECT_EQ(mixerWithID(loaded.front(), session.mixers[1].id).name, taken);
    // The submix is found by the hash of its decoded form, so a difference in the stored slots
    // would show here before the name is compared.
    ASSERT_NE(loaded.front().submix(submix.value->hashValue()), nullptr);
    EXPECT_EQ(loaded.front().submix(submix.value->hashValue())->name, taken);
    EXPECT_EQ(loaded.front().inputChannels[1].name, taken);
}

} // namespace
