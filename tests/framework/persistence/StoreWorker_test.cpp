/*
 * Drives a hub store worker against an SQLite file in a temporary folder, covering inserts,
 * fetches, deletions and failures. A fixture owns the folder, the store and the worker, and its
 * helpers turn asynchronous calls into blocking ones by waiting on a Recorder, which keeps the
 * results and the threads they arrived on. The parameterized failure tests build on that fixture:
 * they store one hub, disturb the file through a raw connection, run the operation that belongs to
 * the expected error, and then check the error's case and message.
 */
#include "persistence/AppSettingsRecord.h"
#include "persistence/StoreWorker.h"
#include "persistence/HubRecord.h"

#include "Recorder.h"
#include "StoreTestSupport.h"

#include <QTemporaryDir>

#include <thread>

using namespace kestrow;
using kestrow::test::mainThread;
using kestrow::test::RawStore;
using kestrow::test::Recorder;

namespace {

using HubResult = StoreResult<std::vector<Hub>>;
using StoreReport = std::optional<StoreError>;

// Only the identifier is set, which is enough because the tests tell hubs apart by id alone.
Hub hubWithID(std::uint16_t id)
{
    Hub hub;
    hub.id = id;
    return hub;
}

// Sorts the identifiers so that a comparison does not depend on the order in which the store
// returns rows. A missing list gives the same empty result as an empty list, so a test that must
// tell the two apart has to look at the optional itself.
std::vector<std::uint16_t> ids(const std::optional<std::vector<Hub>>& hubs)
{
    std::vector<std::uint16_t> result;
    for (const Hub& hub : hubs.value_or(std::vector<Hub>()))
        result.push_back(hub.id);
    std::sort(result.begin(), result.end());
    return result;
}

class Worker : public ::testing::Test {
protected:
    QString storePath() const { return folder_.filePath(QStringLiteral("KestrowModel.sqlite")); }

    // Returns only after the insert has reported, so a fetch that follows finds the rows. A failed
    // ASSERT leaves just this helper: the test is marked as failed, but its body goes on.
    void storeHubs(std::vector<Hub> hubs)
    {
        Recorder<StoreReport> stored;
        hubs_.insert(std::move(hubs), stored.callback());
        ASSERT_EQ(stored.waitForCalls().size(), 1u);
        ASSERT_FALSE(stored.waitForCalls().front().has_value());
    }

    // Blocks until the completion has been called. If no call came, the result is a cannotFetch
    // failure, so that front() is not taken from an empty list and the caller still gets something
    // to check.
    HubResult fetch(FetchRequest request, bool inBackground = false)
    {
        Recorder<HubResult> fetched;
        if (inBackground)
            hubs_.get_in_background(std::move(request), fetched.callback());
        else
            hubs_.get(std::move(request), fetched.callback());
        const std::vector<HubResult> results = fetched.waitForCalls();
        EXPECT_EQ(results.size(), 1u);
        return results.empty() ? HubResult::failure(StoreError::cannotFetch({})) : results.front();
    }

    // Declaration order matters here: the folder must exist before the store is given its path,
    // and the worker is built on the store. Destruction runs in reverse, so the folder goes last.
    QTemporaryDir folder_;
    SqliteStore store_{folder_.path(), StoreSchema::migrations(), std::chrono::milliseconds(100)};
    StoreWorker<Hub> hubs_{store_};
};

TEST_F(Worker, CompletesOnTheQueuesOfItsOperations)
{
    Recorder<StoreReport> stored;
    hubs_.insert({hubWithID(1), hubWithID(2), hubWithID(3)}, stored.callback());
    ASSERT_EQ(stored.waitForCalls().size(), 1u);
    EXPECT_NE(stored.threads().front(), mainThread());

    // A foreground fetch completes on the main thread even when asked from elsewhere.
    Recorder<HubResult> foreground;
    // join() waits for the asking thread, not for the fetch. The completion is due on the main
    // thread and arrives while waitForCalls waits there.
    std::thread([&] { hubs_.get({}, foreground.callback()); }).join();
    ASSERT_EQ(foreground.waitForCalls().size(), 1u);
    EXPECT_EQ(foreground.threads().front(), mainThread());
    EXPECT_EQ(ids(foreground.waitForCalls().front().value()), (std::vector<std::uint16_t>{1, 2, 3}));

    Recorder<HubResult> background;
    hubs_.get_in_background({}, background.callback());
    ASSERT_EQ(background.waitForCalls().size(), 1u);
    EXPECT_NE(background.threads().front(), mainThread());

    Recorder<HubResult> cleared;
    hubs_.deleteAll(cleared.callback());
    ASSERT_EQ(cleared.waitForCalls().size(), 1u);
    EXPECT_NE(cleared.threads().front(), mainThread());
}

// The flag is read straight after get() returns, before the main thread has handled another event.
// A completion called from inside get() would already have set it.
TEST_F(Worker, ForegroundFetchCompletesLaterEvenOnTheMainThread)
{
    bool completed = false;
    hubs_.get({}, [&](HubResult) { completed = true; });
    EXPECT_FALSE(completed);
    EXPECT_TRUE(kestrow::test::waitFor([&] { return completed; }));
}

TEST_F(Worker, FetchRequestNarrowsAndLimits)
{
    storeHubs({hubWithID(1), hubWithID(2), hubWithID(12)});

    EXPECT_EQ(ids(fetch({}).value()).size(), 3u);
    // The fields are, in order, the predicate, the sort keys and the limit. Three hubs are stored,
    // so a limit of 1 must leave one.
    EXPECT_EQ(ids(fetch(FetchRequest{std::nullopt, {}, 1}).value()).size(), 1u);
    EXPECT_EQ(ids(fetch(FetchRequest{FetchPredicate::idEquals(12), {}, std::nullopt}, true).value()),
              (std::vector<std::uint16_t>{12}));
    // A sort by two keys must succeed and keep all three rows; the check is on the count, not on
    // the order.
    const HubResult ordered = fetch(FetchRequest{std::nullopt, {{QStringLiteral("lastResponseTime"), false},
                                                                {QStringLiteral("id"), true}},
                                                 std::nullopt});
    ASSERT_TRUE(ordered.isSuccess());
    EXPECT_EQ(ordered.value()->size(), 3u);

    // An attribute is a name, never SQL: this one fails the fetch and harms nothing.
    const HubResult injected =
        fetch(FetchRequest{FetchPredicate::equals(QStringLiteral("id = id; DROP TABLE HubMO; --"), 1), {}, {}});
    ASSERT_FALSE(injected.isSuccess());
    EXPECT_EQ(injected.error().errorCase(), StoreError::Case::cannotFetch);
    // A name the table lacks is an error, not a constant that matches every row.
    for (const FetchRequest& unknown :
         {FetchRequest{FetchPredicate::equals(QStringLiteral("nmae"), QStringLiteral("nmae")), {}, {}},
          FetchRequest{std::nullopt, {{QStringLiteral("nmae"), true}}, {}}}) {
        // SQLite may read a double-quoted name that it cannot resolve as a string literal. The
        // comparison would then be 'nmae' = 'nmae', true for every row, and the sort would go by a
        // constant without any error.
        const HubResult result = fetch(unknown);
        ASSERT_FALSE(result.isSuccess());
        EXPECT_EQ(result.error().errorCase(), StoreError::Case::cannotFetch);
    }
    // A value is bound, never SQL.
    EXPECT_TRUE(fetch(FetchRequest{FetchPredicate::equals(QStringLiteral("id"), QStringLiteral("1' OR '1' = '1")),
                                   {}, {}})
                    .value()
                    ->empty());
    // All three hubs are still there, so neither the attribute name nor the value above ran as a
    // statement.
    EXPECT_EQ(fetch({}).value()->size(), 3u);
}

TEST_F(Worker, EmptyCasesSucceed)
{
    const HubResult empty = fetch({});
    ASSERT_TRUE(empty.isSuccess());
    ASSERT_TRUE(empty.value().has_value()) << "an empty store gives an empty list, not none";
    EXPECT_TRUE(empty.value()->empty());

    Recorder<StoreReport> stored;
    // Inserting nothing still reports once, without an error, so a caller waiting for the
    // completion is not left hanging.
    hubs_.insert({}, stored.callback());
    ASSERT_EQ(stored.waitForCalls().size(), 1u);
    EXPECT_FALSE(stored.waitForCalls().front().has_value());

    Recorder<HubResult> cleared;
    hubs_.deleteAll(cleared.callback());
    ASSERT_EQ(cleared.waitForCalls().size(), 1u);
    EXPECT_TRUE(cleared.waitForCalls().front().isSuccess());
    // A successful deleteAll carries no list at all, unlike the fetch above, whose list is present
    // but empty.
    EXPECT_FALSE(cleared.waitForCalls().front().value().has_value());

    Recorder<StoreReport> removed;
    hubs_.remove({}, removed.callback());
    // Removal reports once per value, so no values means no call to wait for. Letting the
    // background work finish first gives an unwanted report the chance to be counted.
    store_.waitForBackgroundTasks();
    EXPECT_EQ(removed.callCount(), 0u);
}

TEST_F(Worker, RemoveReportsOncePerValue)
{
    storeHubs({hubWithID(1), hubWithID(2), hubWithID(3)});
    Recorder<StoreReport> removed;
    // Hub 9 was not stored, yet it gets its report like the others: three values, three reports,
    // and only hub 2 is left.
    hubs_.remove({hubWithID(1), hubWithID(9), hubWithID(3)}, removed.callback());
    const std::vector<StoreReport> reports = removed.waitForCalls(3);
    ASSERT_EQ(reports.size(), 3u);
    for (const StoreReport& report : reports)
        EXPECT_FALSE(report.has_value()) << "a value that is not stored is no error";
    EXPECT_EQ(ids(fetch({}).value()), (std::vector<std::uint16_t>{2}));
}

TEST_F(Worker, ValueWithoutIdentifierCannotBeDeleted)
{
    // A second worker, for another record type, shares the fixture's store. Its value has no
    // identifier to find a row by, which is reported as cannotDelete, whereas a hub with an
    // unknown identifier is removed without an error.
    StoreWorker<AppSettingsModel> settings(store_);
    Recorder<StoreReport> removed;
    settings.remove({AppSettingsModel()}, removed.callback());
    const std::vector<StoreReport> reports = removed.waitForCalls();
    ASSERT_TRUE(reports.front().has_value());
    EXPECT_EQ(reports.front()->errorCase(), StoreError::Case::cannotDelete);
}

// The expected case does double duty: it selects the operation that run() starts and is the case
// the resulting error must carry.
struct ErrorCase {
    const char* name;
    StoreError::Case expected;
    const char* prefix;
};

class WorkerError : public Worker, public ::testing::WithParamInterface<ErrorCase> {
protected:
    // Maps an error case back to the operation that can cause it, waits for that operation and
    // returns its error. Success comes back as nullopt, which the callers' ASSERT turns into a
    // failure.
    std::optional<StoreError> run(StoreError::Case operation)
    {
        switch (operation) {
        case StoreError::Case::cannotFetch: {
            const HubResult result = fetch({});
            return result.isSuccess() ? std::nullopt : std::optional(result.error());
        }
        case StoreError::Case::cannotSave: {
            Recorder<StoreReport> stored;
            hubs_.insert({hubWithID(5)}, stored.callback());
            return stored.waitForCalls().front();
        }
        case StoreError::Case::cannotDelete: {
            Recorder<StoreReport> removed;
            hubs_.remove({hubWithID(1)}, removed.callback());
            return removed.waitForCalls().front();
        }
        case StoreError::Case::cannotDeleteAll: {
            Recorder<HubResult> cleared;
            hubs_.deleteAll(cleared.callback());
            const HubResult result = cleared.waitForCalls().front();
            return result.isSuccess() ? std::nullopt : std::optional(result.error());
        }
        }
        // Reached only for a case that the switch does not name.
        return std::nullopt;
    }
};

TEST_P(WorkerError, StoreInTheWrongFormatGivesTheNamedError)
{
    storeHubs({hubWithID(1)});
    {
        // Another program changed the file under the running store.
        RawStore raw(storePath());
        // storeHubs() has already waited for its insert, so the table exists by now. After the
        // rename, each of the four operations looks for HubMO and meets SQLite's "no such table".
        raw.run(QStringLiteral("ALTER TABLE HubMO RENAME TO Hubs"));
    }
    const std::optional<StoreError> error = run(GetParam().expected);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->errorCase(), GetParam().expected);
    const QString message = error->message();
    EXPECT_TRUE(message.startsWith(QLatin1String(GetParam().prefix))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("no such table"))) << message.toStdString();
    EXPECT_EQ(error->localizedDescription(), message);
}

// Readers are not blocked by a writer, so only the writing operations.
class WorkerWriteError : public WorkerError {};

TEST_P(WorkerWriteError, StoreThatCannotBeWrittenGivesTheNamedError)
{
    storeHubs({hubWithID(1)});
    // Stays open across the operation, unlike the raw connection in the test above: closing it
    // would end the transaction and release the lock.
    RawStore raw(storePath());
    // IMMEDIATE takes the write lock at once. A plain BEGIN would take none until its first write,
    // and the store could go on writing.
    raw.run(QStringLiteral("BEGIN IMMEDIATE")); // holds the write lock past the store's busy timeout
    const std::optional<StoreError> error = run(GetParam().expected);
    raw.run(QStringLiteral("ROLLBACK"));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->errorCase(), GetParam().expected);
    EXPECT_TRUE(error->message().startsWith(QLatin1String(GetParam().prefix)));
    EXPECT_TRUE(error->message().contains(QStringLiteral("locked"))) << error->message().toStdString();
    // Had an operation gone through, the insert would show here as {1, 5} and either deletion as
    // an empty list.
    EXPECT_EQ(ids(fetch({}).value()), (std::vector<std::uint16_t>{1})) << "nothing was changed";
}

// The last argument names each test after its case, so a failure ends in "/Fetch" rather than in
// an index. These names must be unique within the suite.
INSTANTIATE_TEST_SUITE_P(
    Operations, WorkerError,
    ::testing::Values(ErrorCase{"Fetch", StoreError::Case::cannotFetch, "Fetching Error: "},
                      ErrorCase{"Insert", StoreError::Case::cannotSave, ""},
                      ErrorCase{"Delete", StoreError::Case::cannotDelete, "Error deleting records: "},
                      ErrorCase{"DeleteAll", StoreError::Case::cannotDeleteAll,
                                "Error deleting all records: "}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// A derived fixture is a suite of its own: it needs its own instantiation and does not run the
// tests written for WorkerError.
INSTANTIATE_TEST_SUITE_P(
    Operations, WorkerWriteError,
    ::testing::Values(ErrorCase{"Insert", StoreError::Case::cannotSave, ""},
                      ErrorCase{"Delete", StoreError::Case::cannotDelete, "Error deleting records: "},
                      ErrorCase{"DeleteAll", StoreError::Case::cannotDeleteAll,
                                "Error deleting all records: "}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

TEST(StoreError, DescribesItselfByCaseAndMessage)
{
    // description() is the case name with the quoted text in parentheses, while message() for a
    // fetch puts a readable prefix before the text.
    EXPECT_EQ(StoreError::cannotSave(QStringLiteral("disk full")).description(),
              QStringLiteral("cannotSave(\"disk full\")"));
    EXPECT_EQ(StoreError::cannotFetch(QStringLiteral("x")).message(), QStringLiteral("Fetching Error: x"));
}

} // namespace
