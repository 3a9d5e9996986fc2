#include "coordinator/KestrowSystem.h"
#include "support/OfflineSystem.h"
#include "support/WaitFor.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kestrow {
namespace {

TEST(FirmwareInstallLink, IsMadeAtTheFirstAskKeptUntilReleasedAndTakenDownWithTheSystem)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SystemSettings settings = test::offlineSystemSettings(folder);
    settings.firmwareServerUrl = QUrl(QStringLiteral("http://127.0.0.1:1/firmware/"));
    auto system = std::make_unique<KestrowSystem>(std::move(settings));
    ASSERT_TRUE(test::waitFor([&] { return system->hasStarted(); }, std::chrono::seconds(40)));
    EXPECT_FALSE(system->holdsFirmwareInstall());

    FirmwareInstallLink& link = system->firmwareInstall();
    EXPECT_TRUE(system->holdsFirmwareInstall());
    EXPECT_EQ(&system->firmwareInstall(), &link);
    // The downloader reads the system's firmware server.
    EXPECT_EQ(link.downloader().serverUrl(), QUrl(QStringLiteral("http://127.0.0.1:1/firmware/")));
    EXPECT_FALSE(link.engine().isTransferring());
    // Refused with its reason, not started, while no mixer is given.
    EXPECT_TRUE(link.engine().startFirmwareInstall({1, 2, 3}, Firmware{5, 24}, {}));

    system->releaseFirmwareInstall();
    EXPECT_FALSE(system->holdsFirmwareInstall());

    // Asked again, it comes anew; a link still held goes with the system.
    system->firmwareInstall();
    EXPECT_TRUE(system->holdsFirmwareInstall());
    system.reset();
}

} // namespace
} // namespace kestrow
