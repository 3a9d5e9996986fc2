#include "support/FirmwareTestLink.h"
#include "support/SystemFixture.h"

#include "model/MixerSendablePacket.h"
#include "network/firmware/FirmwareTransferEngine.h"

#include <gtest/gtest.h>

namespace kestrow {
namespace {

using namespace std::chrono_literals;
using Ending = FirmwareInstallSummary::Ending;

constexpr std::size_t fullImageSize = 639742;
constexpr Firmware oldVersion{5, 10};
constexpr Firmware newVersion{5, 24};
constexpr std::uint16_t corruptingMixer = 0x0104;
const std::vector<std::uint16_t> intactMixers{0x0101, 0x0102, 0x0103};

// The whole road of a firmware install over real broadcasts in the private
// network, on the install link a screen asks the system for: the engine sends
// through its own queue on the link's socket, the simulated mixers answer, and
// the link's decoder hands their answers back. Both directions lose, duplicate
// and reorder datagrams, all but the mixers' completion answers.
class FirmwareTransferWithSimulatorTest : public test::SystemTest {
protected:
    void TearDown() override
    {
        recorder.reset();
        if (system) {
            system->releaseFirmwareInstall();
            EXPECT_FALSE(system->holdsFirmwareInstall());
        }
        test::SystemTest::TearDown();
    }

    void startRig()
    {
        SimulatorConfig config = SimulatorConfig::standard(HubChannelCount::_32, 4, oldVersion);
        config.faults = {.drop = 0.01, .duplicate = 0.02, .reorder = 0.02};
        config.firmware.inbound = {.drop = 0.02, .duplicate = 0.01, .reorder = 0.02};
        config.firmware.faults[corruptingMixer] = SimulatedFirmwareFault::corruptsImage;
        config.firmware.repeatRequestsAfter = 100ms;
        // A mixer's answer to its last packet goes out once and nothing asks for it again: the
        // install would rightly time out without it (the engine's tests cover that ending).
        config.sparedFromFaults = &SimulatedFirmwareTransfers::isCompletion;
        startSimulator(std::move(config));
        if (HasFatalFailure())
            return;

        timing.packetSpacing = 5ms;
        // Room for a whole image queued at once, so the loop may pass faster than the queue ticks.
        timing.firmwareInstall = {.tick = 1ms,
                                  .periods = {.pass = 1500us, .startPause = 100ms, .stopFollowUp = 100ms},
                                  .capacity = 20000};
        startSystem();
        ASSERT_TRUE(test::waitFor([&] { return system->network().isSocketOpen(); }));
        engine = &system->firmwareInstall().engine();
        recorder = std::make_unique<test::EngineRecorder>(*engine);
    }

    std::vector<Mixer> connectedMixers() const
    {
        std::vector<Mixer> connected;
        for (const Mixer& mixer : workspace->session().mixers) {
            if (mixer.connection() == HardwareConnection::connected)
                connected.push_back(mixer);
        }
        return connected;
    }

    std::optional<Firmware> heardFirmware(std::uint16_t id) const
    {
        const Session session = workspace->session();
        const Mixer* mixer = session.mixer(id);
        return mixer ? mixer->firmware : std::nullopt;
    }

    // Asks every mixer for its versions, again and again, until `condition` holds.
    template <typename Condition>
    bool askVersionsUntil(Condition condition)
    {
        int round = 0;
        return test::waitFor([&] {
            if (round++ % 50 == 0)
                system->network().hardwareScheduler().send(MixerSendablePacket::Parameters::ACTIONBYTE,
                                                           MixerSendablePacket::ActionBytes::MIXER_FIRMWARE_VERSION_REQUEST,
                                                           0xFFFF, 1);
            return condition();
        }, 20s);
    }

    FirmwareTransferEngine* engine = nullptr;
    std::unique_ptr<test::EngineRecorder> recorder;
};

TEST_F(FirmwareTransferWithSimulatorTest, EveryMixerTakesTheExactImageUnderLossAndAFailedCrcIsReported)
{
    startRig();
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return connectedMixers().size() == 4; }, 20s));

    const std::vector<std::uint8_t> image = test::patternImage(fullImageSize);
    ASSERT_FALSE(engine->startFirmwareInstall(image, newVersion, connectedMixers()));
    ASSERT_TRUE(test::waitFor([&] { return !recorder->summaries().empty(); }, 180s));
    test::waitFor([] { return false; }, 300ms);

    const std::vector<FirmwareInstallSummary> summaries = recorder->summaries();
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].ending, Ending::everyMixerReported);
    std::unordered_set<Mixer> intact;
    for (std::uint16_t id : intactMixers) {
        intact.insert(*workspace->session().mixer(id));
        const auto receiver = simulator->firmwareReceiver(id);
        ASSERT_TRUE(receiver);
        EXPECT_TRUE(receiver->image() == image) << "mixer " << id << " holds another image";
        EXPECT_EQ(receiver->phase(), SimulatedFirmwareReceiver::Phase::waitingForReboot);
    }
    EXPECT_EQ(summaries[0].mixers.succeeded, intact);
    EXPECT_EQ(summaries[0].mixers.failed, (std::unordered_set<Mixer>{*workspace->session().mixer(corruptingMixer)}));
    EXPECT_EQ(simulator->firmwareReceiver(corruptingMixer)->transferResult(), 0xFFF9);

    // The faults did strike, and every loss was mended by a resend.
    const SimulatedFirmwareStatistics figures = simulator->firmwareStatistics();
    EXPECT_GT(figures.packetsLost, 0u);
    EXPECT_GT(figures.retriesHeard, 0u);
    EXPECT_GT(simulator->statistics().faults.duplicated, 0u);
    EXPECT_GE(engine->counts().resends, figures.packetsLost / 2);

    // After a reboot the intact mixers report the new version; the other keeps its own.
    system->network().hardwareScheduler().send(MixerSendablePacket::Parameters::ACTIONBYTE,
                                               MixerSendablePacket::ActionBytes::MIXER_REBOOT, 0xFFFF, 2);
    ASSERT_TRUE(askVersionsUntil([&] {
        return std::all_of(intactMixers.begin(), intactMixers.end(),
                           [&](std::uint16_t id) { return heardFirmware(id) == newVersion; });
    }));
    EXPECT_EQ(heardFirmware(corruptingMixer), oldVersion);
}

} // namespace
} // namespace kestrow
