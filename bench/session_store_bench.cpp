// One full save and one full load of a large session (64 mixers, 128 named
// channels, 64 submixes) through the store's worker, beside the same rows
// written by plain SQL statements on one connection in one transaction. The
// full saves are the explicit ones: the session is already stored and is
// written again. An autosave tick writes only what changed since its last save.
#include "BenchSupport.h"

#include "model/Session.h"
#include "persistence/AutoSaveController.h"
#include "persistence/StoreWorker.h"
#include "persistence/SessionDataController.h"
#include "persistence/SessionRecord.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <future>

#include <sqlite3.h>

namespace {

using namespace kestrow;

// Values come from the indexes alone, so each call builds the same session. The order matters:
// slots are made from channels that already have their names, and each mixer takes its submix from
// a list that must already be filled.
Session largeSession()
{
    Session session;
    for (std::size_t n = 0; n < session.inputChannels.size(); ++n) {
        session.inputChannels[n].name = QStringLiteral("Input %1").arg(n + 1);
        session.inputChannels[n].mode = channelModeFromFlag(n % 4 == 0);
    }
    for (int s = 0; s < 64; ++s) {
        // Only the first four slots are filled. The rest stay empty, and plainRows turns them into
        // JSON nulls.
        std::vector<std::optional<Submix::Slot>> slotList(Submix::maxNumSlots);
        for (int k = 0; k < 4; ++k) {
            // The four channels of a submix lie 17 apart: submix 10 takes indexes 10, 27, 44 and
            // 61. The highest index reached is 63 + 51 = 114. The second value peaks at 63 * 3 + 3
            // = 192, which still fits in eight bits.
            const auto channel = static_cast<std::size_t>((s + k * 17) % 128);
            slotList[static_cast<std::size_t>(k)] =
                Submix::Slot{session.inputChannels[channel], static_cast<std::uint8_t>(s * 3 + k), 127, 255, false};
        }
        Submix submix(std::move(slotList), QStringLiteral("Submix %1").arg(s + 1));
        // plainRows dereferences both timeBuilt and mixerBuiltOn without a check, so every submix
        // needs them set. The ids 1 to 64 match those given to the mixers below.
        submix.timeBuilt = 1'700'000'000.0 + s;
        submix.mixerBuiltOn = static_cast<std::uint16_t>(s + 1);
        session.submixes.push_back(std::move(submix));
    }
    for (int m = 0; m < 64; ++m) {
        Mixer mixer(QStringLiteral("Mixer %1").arg(m + 1));
        mixer.id = static_cast<std::uint16_t>(m + 1);
        mixer.group = m % 32;
        mixer.firmware = Firmware(5, 24);
        for (std::size_t knob = 0; knob < mixer.mix.channels.size(); ++knob) {
            MixerChannel& channel = mixer.mix.channels[knob];
            // Neighbouring knobs differ by 0.01. The last mixer's knob 15 gets (63 + 15) % 100 =
            // 78, so 0.78, and the remainder keeps any level below 1.
            channel.volume.level = static_cast<float>((m + knob) % 100) / 100.0f;
            channel.pan.level = 0.5f;
            // Knob 15 of mixer m plays submix m, so there must be at least as many submixes as
            // mixers. The other knobs keep the source the mixer was constructed with.
            if (knob == 15)
                channel.source = MapsToKnob(session.submixes[static_cast<std::size_t>(m)]);
        }
        session.mixers.push_back(std::move(mixer));
    }
    return session;
}

// As a session a copy on the peer link holds: each named channel, mixer and
// submix with the stamp of the edit that named it.
void stampEveryValue(Session& session)
{
    // The counter rises before each use, so no two stamps are equal, even across the three loops.
    // Braces evaluate from left to right: the first channel gets 1790000000001 followed by
    // 1790000000000.
    qint64 stamp = 1'790'000'000'000;
    for (const InputChannel& channel : session.inputChannels)
        session.stamps[shared_thing::channel(channel.channelNumber)] = EditStamp{++stamp, stamp - 1, std::nullopt};
    for (const Mixer& mixer : session.mixers)
        session.stamps[shared_thing::mixer(mixer.id)] = EditStamp{++stamp, std::nullopt, std::nullopt};
    for (const Submix& submix : session.submixes)
        session.stamps[shared_thing::submix(submix.slotID())] = EditStamp{++stamp, std::nullopt, std::nullopt};
}

// Turns the worker's callback into a blocking call. The callback holds a reference to the promise
// on this stack frame, so the function must not return before the result has arrived. A store
// error marks the benchmark as failed.
void saveAndWait(StoreWorker<Session>& worker, std::vector<Session> sessions, benchmark::State& state)
{
    std::promise<std::optional<StoreError>> saved;
    worker.insert(std::move(sessions), [&saved](std::optional<StoreError> error) { saved.set_value(error); });
    if (const auto error = saved.get_future().get())
        state.SkipWithError(error->message().toUtf8().constData());
}

void BM_SaveSession(benchmark::State& state)
{
    // Destruction runs in reverse order: the worker goes first, then the store it refers to, and
    // the folder with the database file last.
    QTemporaryDir folder;
    SqliteStore store(folder.path());
    StoreWorker<Session> worker(store);
    Session session = largeSession();
    if (state.range(0) == 1)
        stampEveryValue(session);
    // This untimed save puts the rows in place, so that the first timed save does the same work as
    // the later ones.
    saveAndWait(worker, {session}, state);
    for (auto _ : state) {
        // The copy is autosave's read of the workspace's session, not part of the save.
        state.PauseTiming();
        std::vector<Session> sessions{session};
        state.ResumeTiming();
        // saveAndWait takes the vector by value; moving it in keeps a second copy of the session
        // out of the measured time.
        saveAndWait(worker, std::move(sessions), state);
    }
}
// With argument 1 every shared value carries its stamp.
BENCHMARK(BM_SaveSession)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_LoadSession(benchmark::State& state)
{
    QTemporaryDir folder;
    SqliteStore store(folder.path());
    StoreWorker<Session> worker(store);
    saveAndWait(worker, {largeSession()}, state);
    for (auto _ : state) {
        std::promise<std::size_t> loaded;
        // An error or an absent value is reported as 0 mixers, so the one comparison with 64 below
        // catches a failed load as well as a short one. The time includes the hand-over to the
        // worker and the wait for its answer.
        worker.get_in_background({}, [&loaded](StoreResult<std::vector<Session>> result) {
            loaded.set_value(result.isSuccess() && result.value() ? result.value()->front().mixers.size() : 0);
        });
        if (loaded.get_future().get() != 64)
            state.SkipWithError("the session did not load whole");
    }
}
BENCHMARK(BM_LoadSession)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One autosave tick: the read of the session (a copy, as the workspace gives
// it) and whatever it writes. With argument 0 nothing changed since the last
// tick; with 1 one knob of one mixer did.
void BM_AutoSaveTick(benchmark::State& state)
{
    QTemporaryDir folder;
    SqliteStore store(folder.path());
    Session session = largeSession();
    // The controller reads the session through the lambda's reference, so a change made in the
    // loop is seen at the next tick. The hour is far longer than a run, and the loop asks for each
    // tick itself.
    AutoSaveController autosave(
        [&session](const auto& queue) { queue(session); },
        std::make_shared<SessionDataController>(std::make_shared<StoreWorker<Session>>(store)),
        std::chrono::hours(1));
    autosave.setShouldAutoSave(true);
    // Whatever switching autosave on has put in the background ends here, before the timing
    // starts.
    store.waitForBackgroundTasks();
    const bool oneChanged = state.range(0) == 1;
    float level = 0;
    for (auto _ : state) {
        if (oneChanged) {
            state.PauseTiming();
            // The level climbs in steps of 0.01 until it has passed 0.5, then falls back to 0. It
            // always differs from the previous one, so each tick has a real change to write.
            level = level > 0.5f ? 0.0f : level + 0.01f;
            session.mixers.modify(17, [&](Mixer& mixer) { mixer.mix.channels[3].volume.level = level; });
            state.ResumeTiming();
        }
        autosave.saveCurrentSession();
        // Waiting inside the loop counts the background writing as part of the tick, and keeps one
        // tick's work from running into the next.
        store.waitForBackgroundTasks();
    }
}
BENCHMARK(BM_AutoSaveTick)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The same rows as the session save written by plain statements on the calling
// thread: no worker, no managed objects, through Qt's binding or through SQLite
// alone. With argument 1 the rows are made from the session each time, as any
// save must; with 0 they are made beforehand and only the statements are timed.
struct Row {
    // Points into the vector of statements and serves as an index too: the writers subtract the
    // vector's data() from it to find the prepared statement. It must therefore point into the
    // same vector those were prepared from.
    const QString* sql;
    // In the order of the statement's question marks, since both writers bind by position.
    QVariantList values;
};

// Rows that others belong to come first: the session, then a mixer, its mix and that mix's
// channels. With foreign keys switched on, a row written before the one it refers to could be
// refused. The rows keep pointers into sql, which has to outlive them.
std::vector<Row> plainRows(const Session& session, const std::vector<QString>& sql)
{
    std::vector<Row> rows;
    rows.push_back({&sql[0], {session.id, 1}});
    for (std::size_t n = 0; n < session.inputChannels.size(); ++n) {
        const InputChannel& channel = session.inputChannels[n];
        // The name is dereferenced unchecked, which holds because largeSession names every
        // channel.
        rows.push_back({&sql[1], {session.id, int(n), QString::number(channel.channelNumber),
                                  qlonglong(channel.channelNumber), int(boolValue(channel.mode)), *channel.name}});
    }
    for (const Mixer& mixer : session.mixers) {
        const QString id = QString::number(mixer.id);
        // The two bytes are 5 and 24, the firmware largeSession sets. The last value is a typed
        // null, which is written as NULL for bootloaderFirmware.
        rows.push_back({&sql[2], {session.id, id, mixer.name, 1, qlonglong(mixer.group), 0, mixer.lastResponseTime,
                                  255, 0, QByteArray("\x05\x18", 2), QVariant(QMetaType::fromType<QByteArray>())}});
        rows.push_back({&sql[3], {session.id, id, QString::number(mixer.mix.hashValue()), 0.0, 0.0, 0.75, 0}});
        for (std::size_t knob = 0; knob < mixer.mix.channels.size(); ++knob) {
            const MixerChannel& channel = mixer.mix.channels[knob];
            rows.push_back({&sql[4], {session.id, id, int(knob), QString::number(channel.volume.level),
                                      double(channel.volume.level), double(channel.pan.level),
                                      double(channel.width.level), qlonglong(channel.source->slotID()),
                                      int(channel.source->contentType())}});
        }
    }
    for (const Submix& submix : session.submixes) {
        QJsonArray slotArray;
        // An empty slot still adds an element, a null, so a slot's place in the array remains its
        // slot number.
        for (const auto& slot : submix.slotList)
            slotArray.append(slot ? QJsonValue(slot->toJson()) : QJsonValue());
        // toJson returns a QByteArray, so bindPlain binds the slots as a blob. The typed null
        // after it fills builtDuringSession.
        rows.push_back({&sql[5], {session.id, QString::number(submix.hashValue()), submix.name,
                                  QJsonDocument(slotArray).toJson(QJsonDocument::Compact),
                                  QVariant(QMetaType::fromType<QString>()), *submix.timeBuilt,
                                  QString::number(*submix.mixerBuiltOn)}});
    }
    return rows;
}

// The statements the plain saves run: the store's upserts, without its
// firmware-keeping and submix-mixer rules.
const std::vector<QString>& plainStatements()
{
    // The positions 0 to 5 are a contract with plainRows, which picks statements by number, so a
    // new one must not shift the others. Being static, the vector stays at one address for the
    // whole run, and the pointers held by rows stay valid.
    static const std::vector<QString> sql = {
        "INSERT INTO SessionMO (id, saveOrder) VALUES (?, ?) ON CONFLICT (id) DO UPDATE SET saveOrder = "
        "excluded.saveOrder",
        "INSERT INTO InputChannelMO (session, position, id, channelNumber, mode, name) VALUES (?, ?, ?, ?, ?, ?) "
        "ON CONFLICT (session, position) DO UPDATE SET id = excluded.id, channelNumber = excluded.channelNumber, "
        "mode = excluded.mode, name = excluded.name",
        "INSERT INTO MixerMO (session, id, name, connection, \"group\", mixerType, lastResponseTime, "
        "brightnessLevel, lockouts, firmware, bootloaderFirmware) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT (session, id) DO UPDATE SET name = excluded.name, connection = excluded.connection, "
        "\"group\" = excluded.\"group\", mixerType = excluded.mixerType, "
        "lastResponseTime = excluded.lastResponseTime, brightnessLevel = excluded.brightnessLevel, "
        "lockouts = excluded.lockouts, firmware = excluded.firmware",
        "INSERT INTO MixMO (session, mixer, identifier, masterVolume, auxVolume, intercomVolume, links) VALUES "
        "(?, ?, ?, ?, ?, ?, ?) ON CONFLICT (session, mixer) DO UPDATE SET identifier = excluded.identifier, "
        "masterVolume = excluded.masterVolume, auxVolume = excluded.auxVolume, "
        "intercomVolume = excluded.intercomVolume, links = excluded.links",
        "INSERT INTO MixerChannelMO (session, mix, position, identifier, volume, pan, width, sourceID, sourceKind) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (session, mix, position) DO UPDATE SET "
        "identifier = excluded.identifier, volume = excluded.volume, pan = excluded.pan, width = excluded.width, "
        "sourceID = excluded.sourceID, sourceKind = excluded.sourceKind",
        "INSERT INTO SubmixMO (session, id, name, slots, builtDuringSession, timeBuilt, mixerBuiltOn) VALUES "
        "(?, ?, ?, ?, ?, ?, ?) ON CONFLICT (session, id) DO UPDATE SET name = excluded.name, "
        "slots = excluded.slots, builtDuringSession = excluded.builtDuringSession, "
        "timeBuilt = excluded.timeBuilt, mixerBuiltOn = excluded.mixerBuiltOn",
    };
    return sql;
}

// A stored schema, the session and its rows, for one plain save benchmark.
struct PlainSave {
    explicit PlainSave(const benchmark::State& state) : makeRowsEachTime(state.range(0) == 1)
    {
        // The store lives only for the constructor's body. It leaves a database with the schema in
        // the folder, and the benchmark then opens that file on its own connection.
        SqliteStore schema(folder.path());
    }
    QString storePath() const { return folder.filePath(QStringLiteral("KestrowModel.sqlite")); }

    QTemporaryDir folder;
    const Session session = largeSession();
    const std::vector<QString>& sql = plainStatements();
    // Members are initialised in the order they are declared, so this must stay below the session
    // and sql it is made from.
    const std::vector<Row> prepared = plainRows(session, sql);
    const bool makeRowsEachTime;
};

// Qt's binding: by position, each value under a placeholder name Qt makes.
void BM_PlainSqlSave(benchmark::State& state)
{
    const PlainSave plain(state);
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("plain"));
        database.setDatabaseName(plain.storePath());
        database.open();
        // SQLite keeps this setting per connection, so it has to be set again here, whatever the
        // store does on its own.
        QSqlQuery(QStringLiteral("PRAGMA foreign_keys = ON"), database);
        QSqlQuery(QStringLiteral("PRAGMA synchronous = NORMAL"), database);
        std::vector<std::unique_ptr<QSqlQuery>> statements;
        for (const QString& text : plain.sql) {
            statements.push_back(std::make_unique<QSqlQuery>(database));
            statements.back()->prepare(text);
        }
        const auto write = [&] {
            std::vector<Row> made;
            // Both branches are lvalues, so the reference binds to made or to prepared without
            // copying the rows. With argument 1 the building of the rows falls inside the timed
            // call.
            const std::vector<Row>& rows =
                plain.makeRowsEachTime ? (made = plainRows(plain.session, plain.sql)) : plain.prepared;
            database.transaction();
            for (const Row& row : rows) {
                // The pointer difference is the statement's position: a row made with &sql[4]
                // gives 4, the mixer channel upsert.
                QSqlQuery& query = *statements[static_cast<std::size_t>(row.sql - plain.sql.data())];
                for (int i = 0; i < row.values.size(); ++i)
                    query.bindValue(i, row.values[i]);
                if (!query.exec()) {
                    state.SkipWithError(query.lastError().text().toUtf8().constData());
                    break;
                }
            }
            database.commit();
        };
        // The first write inserts the rows untimed; the timed ones then all take the ON CONFLICT
        // path.
        write();
        for (auto _ : state)
            write();
        // The queries must be gone before the connection is removed. The enclosing block ends the
        // database handle for the same reason, as Qt expects no open query or handle when
        // removeDatabase is called.
        statements.clear();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("plain"));
    state.counters["rows"] = double(plain.prepared.size());
}
BENCHMARK(BM_PlainSqlSave)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int bindPlain(sqlite3_stmt* statement, int index, const QVariant& value)
{
    // Must come before the switch: a typed null still reports QString or QByteArray as its type
    // and would otherwise be bound as an empty value instead of NULL.
    if (value.isNull())
        return sqlite3_bind_null(statement, index);
    switch (value.typeId()) {
    case QMetaType::QString: {
        const QString* text = static_cast<const QString*>(value.constData());
        // The length is in bytes, two for each UTF-16 unit, so a text of 8 units passes 16.
        // SQLITE_STATIC means SQLite makes no copy: the variant must stay alive and unchanged
        // until the statement has run, which the caller's rows ensure.
        return sqlite3_bind_text16(statement, index, text->constData(), int(text->size() * 2), SQLITE_STATIC);
    }
    case QMetaType::QByteArray: {
        const QByteArray* bytes = static_cast<const QByteArray*>(value.constData());
        return sqlite3_bind_blob(statement, index, bytes->constData(), int(bytes->size()), SQLITE_STATIC);
    }
    case QMetaType::Double:
        return sqlite3_bind_double(statement, index, value.toDouble());
    default:
        // Takes the int and qlonglong values; any other type would have to convert to a whole
        // number.
        return sqlite3_bind_int64(statement, index, value.toLongLong());
    }
}

// The same rows through SQLite alone: its own connection and statements,
// values bound by position.
void BM_PlainSqliteSave(benchmark::State& state)
{
    const PlainSave plain(state);
    sqlite3* database = nullptr;
    // Without the create flag a wrong path fails to open, instead of yielding an empty database
    // that has no tables.
    sqlite3_open_v2(plain.storePath().toUtf8().constData(), &database,
                    SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(database, "PRAGMA foreign_keys = ON; PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    std::vector<sqlite3_stmt*> statements;
    for (const QString& text : plain.sql) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare16_v3(database, text.constData(), int(text.size() * 2), SQLITE_PREPARE_PERSISTENT, &statement,
                             nullptr);
        statements.push_back(statement);
    }
    const auto write = [&] {
        std::vector<Row> made;
        const std::vector<Row>& rows =
            plain.makeRowsEachTime ? (made = plainRows(plain.session, plain.sql)) : plain.prepared;
        // Takes the write lock at the start rather than at the first insert.
        sqlite3_exec(database, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (const Row& row : rows) {
            sqlite3_stmt* statement = statements[static_cast<std::size_t>(row.sql - plain.sql.data())];
            // SQLite numbers parameters from 1, so value 0 goes to parameter 1.
            for (int i = 0; i < row.values.size(); ++i)
                bindPlain(statement, i + 1, row.values[i]);
            // An insert without RETURNING yields no rows, so a single step completes it and
            // anything but SQLITE_DONE is an error.
            if (sqlite3_step(statement) != SQLITE_DONE) {
                state.SkipWithError(sqlite3_errmsg(database));
                break;
            }
            // A statement that has been stepped refuses new bindings until it is reset, and the
            // next row often uses the same one.
            sqlite3_reset(statement);
        }
        sqlite3_exec(database, "COMMIT", nullptr, nullptr, nullptr);
    };
    write();
    for (auto _ : state)
        write();
    // sqlite3_close refuses to close a connection that still has unfinalized statements, so they
    // go first.
    for (sqlite3_stmt* statement : statements)
        sqlite3_finalize(statement);
    sqlite3_close(database);
}
BENCHMARK(BM_PlainSqliteSave)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    return kestrow::bench::runBenchmarks(argc, argv);
}
