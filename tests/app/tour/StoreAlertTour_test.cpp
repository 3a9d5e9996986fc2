#include "persistence/DataFolderLock.h"
#include "persistence/SqliteStore.h"
#include "persistence/StoreProblem.h"
#include "support/OpenAlerts.h"
#include "support/ScratchDisk.h"
#include "support/StoreWriteLock.h"
#include "support/TourFixture.h"

#include <QLabel>

#include <optional>

namespace kestrow::test {
namespace {

using namespace std::chrono_literals;

const QString savesFail = QStringLiteral("Kestrow keeps trying");

class StoreAlertTour : public Tour {
protected:
    void TearDown() override
    {
        Tour::TearDown();
        readOnly.reset();
        disk.reset();
    }

    // The alert that says saves fail, once it names `cause`; its every label
    // shows all its lines, none over another, and it is kept as
    // tour/store-alert-<state>.png.
    void expectWholeAndKeep(const QString& cause, const QString& state)
    {
        AlertDialog* alert = awaitAlert(cause, 40s);
        ASSERT_TRUE(alert) << "no alert says " << cause.toStdString();
        ASSERT_TRUE(alert->message().startsWith(savesFail)) << alert->message().toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(alert));
        QCoreApplication::processEvents();
        std::vector<QRect> taken;
        for (const QLabel* label : alert->findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty())
                continue;
            EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                << "cut at " << alert->width() << " x " << alert->height() << ": " << label->text().toStdString();
            for (const QRect& other : taken)
                EXPECT_FALSE(label->geometry().intersects(other)) << "over another: " << label->text().toStdString();
            taken.push_back(label->geometry());
        }
        EXPECT_TRUE(alert->rect().contains(alert->childrenRect())) << "beyond its edge: " << state.toStdString();
        keep(QStringLiteral("store-alert"), state, alert->grab().toImage());
    }

    // Waits until no alert says saves fail, and closes the one that says they work again.
    void awaitSavesWorkAgain()
    {
        ASSERT_TRUE(waitFor([&] { return !alertSaying(savesFail); }, 40s)) << "the alert stays";
        for (QWidget* shown : QApplication::topLevelWidgets()) {
            auto* alert = qobject_cast<AlertDialog*>(shown);
            if (alert && alert->isVisible() && alert->windowTitle() == QStringLiteral("The session is saved again."))
                alert->dismiss();
        }
    }

    // A change of the session for the next autosave to store.
    void renameAMixer()
    {
        static int names = 0;
        const QString name = QStringLiteral("Renamed %1").arg(++names);
        workspace->modifySession([&](Session& session) {
            if (!session.modifyMixer(0x0301, [&](Mixer& mixer) { mixer.name = name; }))
                session.mixers.push_back(Mixer(name, MixerType::KestrowMixer, 0x0301));
        });
    }

    // Go after the program, in TearDown: the folder's small disk, and its read-only mount over it.
    std::optional<ScratchDisk> disk;
    std::optional<ScratchDisk> readOnly;
};

// The alert that says saves fail, with each cause (the longest, of a disk
// mounted read-only, with what is not stored yet, first), over the window at
// its smallest size: every line shows whole, the first clear of the title.
// Each real cause is ended as the user would, and the alert goes.
TEST_F(StoreAlertTour, EveryLineShowsWholeWithEachCauseAtTheSmallestWindow)
{
    disk.emplace(ScratchDisk::small(folder.path()));
    if (!disk->made())
        GTEST_SKIP() << "no disk can be mounted here";
    startSimulator(SimulatorConfig::standard(HubChannelCount::_32, 2));
    startProgram();
    ASSERT_TRUE(waitFor([&] { return workspace->isSessionPopulated(); }));
    program.reset();

    // The empty lock a power cut leaves, under a read-only mount of the folder.
    QFile emptyLock(folder.filePath(QLatin1StringView(DataFolderLock::lockFileName)));
    ASSERT_TRUE(emptyLock.open(QIODevice::WriteOnly | QIODevice::Truncate));
    emptyLock.close();
    readOnly.emplace(ScratchDisk::readOnly(folder.path()));
    ASSERT_TRUE(readOnly->made());
    startProgram(QSize(1, 1));
    renameAMixer();
    AppSettingsModel switches = *workspace->globalSettings();
    switches.keepScreenFromDimming = !switches.keepScreenFromDimming;
    workspace->changeGlobalSettings(switches);
    ASSERT_TRUE(awaitAlert(QStringLiteral("the session's latest changes and the settings"), 40s));
    expectWholeAndKeep(QStringLiteral("mounted read-only"), QStringLiteral("read-only-disk"));

    ASSERT_TRUE(readOnly->makeWritable());
    awaitSavesWorkAgain();

    disk->fill();
    renameAMixer();
    expectWholeAndKeep(QStringLiteral("is full"), QStringLiteral("full-disk"));
    disk->makeRoom();
    awaitSavesWorkAgain();

    {
        StoreWriteLock otherProgram(folder);
        renameAMixer();
        expectWholeAndKeep(QStringLiteral("Another program is using"), QStringLiteral("held-by-another-program"));
    }
    awaitSavesWorkAgain();

    // Causes no test can make here (the tests run as root): their words,
    // as the store tells them.
    SqliteStore& store = program->system().store();
    for (const auto& [code, state] : {std::pair{3, QStringLiteral("not-allowed")},      // SQLITE_PERM
                                      std::pair{10, QStringLiteral("disk-error")}}) {  // SQLITE_IOERR
        emit store.writingChanged(false, storeProblemInWords(store.storePath(), {QStringLiteral("failed"), code}, {}));
        expectWholeAndKeep(storeProblemInWords(store.storePath(), {QStringLiteral("failed"), code}, {}), state);
    }
    // A store another program (a newer release) changed while the folder was read-only.
    const QString unreadable = unreadableStoreInWords(
        store.storePath(), QStringLiteral("schema version 5 is unknown (this program knows up to 4)"));
    emit store.writingChanged(false, unreadable);
    expectWholeAndKeep(unreadable, QStringLiteral("changed-by-another-program"));
}

} // namespace
} // namespace kestrow::test
