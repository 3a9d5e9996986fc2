#include "support/PacketBytes.h"
#include "support/ScreenFixture.h"
#include "widgets/RenameAlertController.h"

#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace kestrow::test {
namespace {

using namespace std::chrono_literals;

using RenameOnTheWire = ScreenTest;

// The rename alert on a screen of the running program: typed and confirmed by
// hand, the name reaches the mixer cut to the twelve bytes it keeps.
TEST_F(RenameOnTheWire, AMixerRenamedInItsAlertReachesTheMixer)
{
    const SimulatorConfig config = SimulatorConfig::standard(HubChannelCount::_32, 1);
    const std::uint16_t id = config.mixers.front().id;
    startSimulator(config);
    startSystem();
    // The hub is asked for its names once the store is read: that too comes before the rename.
    ASSERT_TRUE(waitFor([&] { return allMixersHeard() && hubNamesAsked(); }));
    // Let the start-up traffic drain before reading what the rename sends.
    waitFor([] { return false; }, 300ms);
    simulator->clearReceivedPackets();

    QWidget* screen = host(new QWidget);
    AlertDialog* alert = RenameAlertController<Mixer>().makeAlert(
        QStringLiteral("Mixer name"), QStringLiteral("Rename"), QuenvarAlertController::Style::alert,
        *workspace->session().mixer(id), {}, [this](const Mixer& renamed) { coordinator->mixerNameChanged(renamed); },
        screen);
    alert->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(alert));
    alert->textField()->selectAll();
    type(alert->textField(), QStringLiteral("Bass monitors"));
    click(alert->actions().at(1));

    Packet name = bytes({std::uint8_t(id >> 8), std::uint8_t(id), 0x68, 0x38, 0x00, 0x90}, 48);
    const QByteArray kept = QByteArrayLiteral("Bass monitor");
    std::copy(kept.begin(), kept.end(), name.begin() + 6);
    EXPECT_EQ(awaitCommands(1), std::vector<Packet>{name});
    EXPECT_EQ(simulator->mixer(id)->name, QStringLiteral("Bass monitor"));
    EXPECT_EQ(workspace->session().mixer(id)->name, QStringLiteral("Bass monitor"));
}

} // namespace
} // namespace kestrow::test
