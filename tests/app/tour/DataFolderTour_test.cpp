#include "composition/DataFolderRefusal.h"
#include "composition/StoreWaitWindow.h"
#include "support/EndedProcess.h"
#include "support/OpenAlerts.h"
#include "support/ScratchDisk.h"
#include "support/StoreWriteLock.h"
#include "support/TourFixture.h"
#include "shell/AppLifecycle.h"
#include "widgets/WrappedText.h"

#include <QLabel>

#include <functional>

namespace kestrow::test {
namespace {

using namespace std::chrono_literals;

// The alert a copy started with `settings` shows before any window of its
// own, on screen; none if the copy started.
std::unique_ptr<AlertDialog> shownRefusal(SystemSettings settings)
{
    std::optional<QString> refusal;
    try {
        KestrowSystem refused(std::move(settings));
    } catch (const DataFolderInUse& refused) {
        refusal = refused.message();
    }
    if (!refusal)
        return nullptr;
    std::unique_ptr<AlertDialog> refused(dataFolderRefusal(*qApp, *refusal));
    refused->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(refused.get()));
    return refused;
}

// The window a program started on a store another program holds shows
// instead of its screens, and the refusal a second copy on the same data
// folder shows before any window of its own.
TEST_F(Tour, TheWaitForAHeldStoreAndTheRefusalOfASecondCopy)
{
    startSimulator(SimulatorConfig::standard(HubChannelCount::_32, 2));
    startProgram();
    ASSERT_TRUE(waitFor([&] { return workspace->isSessionPopulated(); }));
    program.reset();

    {
        StoreWriteLock otherProgram(folder);
        makeProgram();
        program->show();
        ASSERT_TRUE(waitFor([&] { return program->waitWindow() && program->waitWindow()->isVisible(); }, 20s));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(program->waitWindow()));
        keep(QStringLiteral("store-wait"), QStringLiteral("held-by-another-program"),
             program->waitWindow()->grab().toImage());
    }
    ASSERT_NO_FATAL_FAILURE(awaitProgramWindow(QSize(1180, 820)));

    const std::unique_ptr<AlertDialog> refused = shownRefusal(timing.settings(folder.path(), port));
    ASSERT_TRUE(refused) << "a second copy started on the folder";
    keep(QStringLiteral("data-folder-refusal"), QStringLiteral("second-copy"), refused->grab().toImage());
}

// Each text of `window` shows all its lines, as tall as its words need at its
// width, and no line runs past its right edge.
void expectEveryWordShown(const QWidget& window)
{
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (label->isVisible() && !label->text().isEmpty()) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                << "cut at " << window.width() << " x " << window.height() << ": " << label->text().toStdString();
        }
    }
    for (const WrappedText* text : window.findChildren<WrappedText*>()) {
        if (text->isVisible() && !text->text().isEmpty()) {
            EXPECT_GE(text->height(), text->heightForWidth(text->width()))
                << "cut at " << window.width() << " x " << window.height() << ": " << text->text().toStdString();
            EXPECT_LE(text->widestLine(), text->viewport()->width())
                << "cut on the right at " << window.width() << " x " << window.height();
        }
    }
}

// The waiting window at its smallest size and at 1600 x 1000, every word of
// it shown, each handed to `picture` with its size's name.
void everyWordAtTheSmallestAndALargeSize(StoreWaitWindow& waiting,
                                         const std::function<void(const QString&, const QImage&)>& picture)
{
    for (const auto& [state, size] : {std::pair{QStringLiteral("smallest"), waiting.minimumSize()},
                                      std::pair{QStringLiteral("1600x1000"), QSize(1600, 1000)}}) {
        SCOPED_TRACE(state.toStdString());
        waiting.resize(size);
        ASSERT_TRUE(waitFor([&] { return waiting.size() == size; }));
        QCoreApplication::processEvents();
        expectEveryWordShown(waiting);
        picture(state, waiting.grab().toImage());
    }
}

// The waiting window on a store another program keeps even readers from, at
// its own smallest size and at 1600 x 1000: its heading, the cause in the
// program's words and the promise show whole, and Quit, which has the keys,
// is marked.
TEST_F(Tour, TheWaitWindowShowsEveryWordAtEverySizeAndMarksQuit)
{
    startSimulator(SimulatorConfig::standard(HubChannelCount::_32, 2));
    startProgram();
    ASSERT_TRUE(waitFor([&] { return workspace->isSessionPopulated(); }));
    program.reset();

    StoreWriteLock otherProgram(folder, StoreWriteLock::Reach::exclusively);
    ASSERT_TRUE(otherProgram.held());
    makeProgram();
    program->show();
    ASSERT_TRUE(waitFor([&] { return program->waitWindow() && program->waitWindow()->isVisible(); }, 20s));
    StoreWaitWindow& waiting = *program->waitWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&waiting));
    EXPECT_FALSE(waiting.reason().contains(QStringLiteral("SQLite"))) << waiting.reason().toStdString();
    waiting.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&waiting));
    ASSERT_TRUE(waiting.quitButton()->hasFocus());
    everyWordAtTheSmallestAndALargeSize(
        waiting, [](const QString& size, const QImage& shown) { keep(QStringLiteral("store-wait"), size, shown); });
    // The mark: Quit drawn with the keys differs from Quit drawn without them.
    const QImage marked = waiting.quitButton()->grab().toImage();
    waiting.quitButton()->clearFocus();
    const QImage unmarked = waiting.quitButton()->grab().toImage();
    EXPECT_NE(marked, unmarked) << "Quit has the keys and shows no mark";
}

// A folder's name longer than a line, without a "/" to break at, wraps
// inside the name in the waiting window, at its smallest and at 1600 x 1000.
TEST_F(Tour, TheWaitWindowWrapsAFolderNameTooLongForALine)
{
    AppLifecycle::configureAppearance(*qApp);
    // No hyphen either, where a line may break.
    const QString name = QStringLiteral("KestrowSessionsOfTheSummerTourMonitorWorldFrontOfHouseAndTheBacklineCrew"
                                        "OnTheNorthernLegs2");
    ASSERT_EQ(name.size(), 90);
    StoreWaitWindow waiting([] {});
    waiting.setReason(QStringLiteral("Another program is using %1. Close it, or wait until it is done.")
                          .arg(folder.path() + QLatin1Char('/') + name + QStringLiteral("/KestrowModel.sqlite")));
    waiting.resize(640, 300);
    waiting.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&waiting));
    everyWordAtTheSmallestAndALargeSize(waiting, [](const QString& size, const QImage& shown) {
        keep(QStringLiteral("store-wait"), QStringLiteral("long-folder-name-") + size, shown);
    });
}

// The refusal of a copy started on a folder whose lock a copy that ended left
// where this one cannot remove it (here a read-only mount of the lock file
// itself, as another account's lock is to this one): it says no copy runs,
// and which file to delete.
TEST_F(Tour, TheRefusalOfAFolderAnEndedCopysLockKeeps)
{
    const QString lockPath = folder.filePath(QLatin1StringView(DataFolderLock::lockFileName));
    QFile lock(lockPath);
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::number(endedProcessId()) + "\nkestrow\n" + QSysInfo::machineHostName().toUtf8() + '\n');
    lock.close();
    ScratchDisk disk = ScratchDisk::readOnly(lockPath);
    if (!disk.made())
        GTEST_SKIP() << "no disk can be mounted here";
    const std::unique_ptr<AlertDialog> refused = shownRefusal(timing.settings(folder.path(), port));
    ASSERT_TRUE(refused) << "a copy started on the folder";
    EXPECT_TRUE(refused->message().startsWith(QStringLiteral("No other copy of Kestrow is using")))
        << refused->message().toStdString();
    keep(QStringLiteral("data-folder-refusal"), QStringLiteral("ended-copy"), refused->grab().toImage());
}

} // namespace
} // namespace kestrow::test
