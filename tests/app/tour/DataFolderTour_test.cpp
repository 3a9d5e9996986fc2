#include "composition/DataFolderRefusal.h"
#include "support/OpenAlerts.h"
#include "support/StoreWriteLock.h"
#include "support/TourFixture.h"

namespace kestrow::test {
namespace {

using namespace std::chrono_literals;

// The store's alert as it stands over the window, and the refusal a second
// copy on the same data folder shows before any window of its own.
TEST_F(Tour, TheStoresAlertOverTheWindowAndTheRefusalOfASecondCopy)
{
    startSimulator(SimulatorConfig::standard(HubChannelCount::_32, 2));
    startProgram();
    ASSERT_TRUE(waitFor([&] { return workspace->isSessionPopulated(); }));
    program.reset();

    {
        StoreWriteLock otherProgram(folder);
        startProgram();
        AlertDialog* locked = awaitAlert(QStringLiteral("Kestrow keeps trying"), 20s);
        ASSERT_NE(locked, nullptr);
        snap(QStringLiteral("store-alert"), QStringLiteral("over-window"), {locked});
    }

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
