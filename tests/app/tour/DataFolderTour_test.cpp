#include "composition/DataFolderRefusal.h"
#include "composition/StoreWaitWindow.h"
#include "support/OpenAlerts.h"
#include "support/StoreWriteLock.h"
#include "support/TourFixture.h"

namespace kestrow::test {
namespace {

using namespace std::chrono_literals;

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

    std::optional<QString> refusal;
    try {
        KestrowSystem second(timing.settings(folder.path(), port));
    } catch (const DataFolderInUse& refused) {
        refusal = refused.message();
    }
    ASSERT_TRUE(refusal) << "a second copy started on the folder";
    std::unique_ptr<AlertDialog> refused(dataFolderRefusal(*qApp, *refusal));
    refused->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(refused.get()));
    keep(QStringLiteral("data-folder-refusal"), QStringLiteral("second-copy"), refused->grab().toImage());
}

} // namespace
} // namespace kestrow::test
