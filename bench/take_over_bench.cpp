// The resident memory of a take-over of the store (what another copy stored
// since this copy read it taken in, then this copy's session stored whole)
// after another program planted a million rows in the session's mixers,
// nobody touching them: every device id written with five digits (leading
// zeros and all), the rest ids that are no device id. Reported: the resident memory before and its peak during the
// take-over and the save it hands over, in MiB.
#include "BenchSupport.h"

#include "coordinator/UserDefaults.h"
#include "coordinator/WorkspaceController.h"
#include "persistence/SqliteStore.h"
#include "persistence/StoreConnection.h"
#include "persistence/StoreContext.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace kestrow;

// A field of /proc/self/status, in MiB.
double statusMiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QRegularExpression line(QStringLiteral("%1:\\s+(\\d+) kB").arg(QLatin1StringView(field)));
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toDouble() / 1024 : 0;
}

// From now on VmHWM counts from the resident memory as it is.
void resetPeak()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

bool plantRows(const QString& storePath, const QString& sessionID, std::int64_t rows)
{
    bool planted = false;
    {
        QSqlDatabase planter = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("planter"));
        planter.setDatabaseName(storePath);
        if (planter.open()) {
            QSqlQuery query(planter);
            query.prepare(QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                "INSERT INTO MixerMO (session, id, name, connection, \"group\", mixerType, lastResponseTime, "
                "brightnessLevel, lockouts, firmware, bootloaderFirmware, touched) "
                "SELECT m.session, CASE WHEN i < 65536 THEN printf('%05d', i) ELSE 'x' || i END, 'Planted', "
                "m.connection, m.\"group\", m.mixerType, m.lastResponseTime, m.brightnessLevel, m.lockouts, "
                "m.firmware, m.bootloaderFirmware, 0 FROM n JOIN MixerMO AS m ON m.session = ? AND m.id = '257'"));
            query.addBindValue(static_cast<qlonglong>(rows));
            query.addBindValue(sessionID);
            planted = query.exec();
            if (!planted)
                qWarning() << query.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("planter"));
    return planted;
}

// The session as a run finds it in `store`, kept for a take-over.
bool load(WorkspaceController& workspace)
{
    bool loaded = false;
    workspace.loadGlobalSettings();
    workspace.loadSession([&loaded](bool populated) { loaded = populated; });
    return bench::spinUntil([&] { return loaded && workspace.areGlobalSettingsRead(); }, std::chrono::seconds(30));
}

void BM_TakeOverBesidePlantedRows(benchmark::State& state)
{
    for (auto _ : state) {
        QTemporaryDir folder;
        UserDefaults defaults(folder.filePath(QStringLiteral("defaults.ini")));
        {
            SqliteStore store(folder.path());
            WorkspaceController first(WorkspaceController::DataControllers::onStore(store), defaults);
            if (!load(first)) {
                state.SkipWithError("no session was made");
                return;
            }
            first.modifySession([](Session& session) {
                session.mixers.push_back(Mixer(QStringLiteral("Kept"), MixerType::KestrowMixer, 257));
            });
            first.saveSession();
        }
        SqliteStore store(folder.path());
        WorkspaceController workspace(WorkspaceController::DataControllers::onStore(store), defaults);
        if (!load(workspace) || !plantRows(store.storePath(), workspace.session().id, state.range(0))) {
            state.SkipWithError("the session was not read, or the rows not planted");
            return;
        }

        const double before = statusMiB("VmRSS");
        resetPeak();
        {
            StoreConnection connection(store.storePath(), SqliteStore::defaultBusyTimeout);
            StoreContext context(&connection);
            if (workspace.takeOverStore(context, [] {})) {
                state.SkipWithError("the take-over could not read the store");
                return;
            }
        }
        store.waitForBackgroundTasks();
        state.counters["resident_before_MiB"] = before;
        state.counters["peak_during_MiB"] = statusMiB("VmHWM");
        state.counters["mixers_after"] = double(workspace.session().mixers.size());
    }
}
BENCHMARK(BM_TakeOverBesidePlantedRows)->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    return kestrow::bench::runBenchmarks(argc, argv);
}
