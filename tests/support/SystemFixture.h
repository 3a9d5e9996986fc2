#pragma once

#include "coordinator/KestrowSystem.h"
#include "persistence/StoreWorker.h"
#include "persistence/SessionDataController.h"
#include "persistence/SessionRecord.h"

#include "network/UDPPacket.h"

#include "HardwareSimulator.h"

#include "support/BroadcastTest.h"
#include "support/CoordinatorSignals.h"
#include "support/WaitFor.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kestrow::test {

// Periods of the whole system, shortened in proportion so that tests do not
// wait for seconds: the send queue keeps its 40 ms pace.
struct SystemTiming {
    CoordinatorTiming coordinator = [] {
        CoordinatorTiming timing;
        timing.connectionWatchPeriod = std::chrono::milliseconds(50);
        timing.mixerSilenceSeconds = 0.6;
        timing.subscribedMixerSilenceSeconds = 2.6;
        timing.hubSilenceSeconds = 0.6;
        timing.userInteractionReset = std::chrono::milliseconds(300);
        return timing;
    }();
    HeartbeatPeriods heartbeats{.broadcast = std::chrono::milliseconds(100),
                                .subscription = std::chrono::milliseconds(2000),
                                .focusedCycle = std::chrono::milliseconds(180),
                                .focusedMinimum = std::chrono::milliseconds(50)};
    std::chrono::milliseconds autoSave{200};
    std::chrono::milliseconds packetSpacing{40};
    std::chrono::milliseconds hubStatus{100};
    FirmwareInstallLink::Settings firmwareInstall{};
    // What the watches of the network find (the link's, and a program's bar);
    // a test takes the network away by setting it.
    std::shared_ptr<std::atomic<ReachabilityMonitor::Connection>> network =
        std::make_shared<std::atomic<ReachabilityMonitor::Connection>>(ReachabilityMonitor::Connection::localNetwork);
    // The firmware server, when a test runs one.
    std::optional<QUrl> firmwareServerUrl;

    // Mixers and hubs never go silent: on a loaded machine the short periods
    // above mark them silent for a moment, and what follows (the list
    // regrouping, the versions asked for again) upsets checks about something else.
    void neverSilent()
    {
        coordinator.mixerSilenceSeconds = 3600;
        coordinator.subscribedMixerSilenceSeconds = 3600;
        coordinator.hubSilenceSeconds = 3600;
    }

    // The program's settings with these periods, on `port`, its store in `folder`.
    SystemSettings settings(const QString& folder, quint16 port) const
    {
        SystemSettings result;
        result.dataFolder = folder;
        result.userDefaultsFile = folder + QStringLiteral("/defaults.ini");
        result.coordinator = coordinator;
        result.autoSavePeriod = autoSave;
        result.link.address = QHostAddress::Broadcast;
        result.link.port = port;
        result.link.packetSpacing = packetSpacing;
        result.firmwareInstall = firmwareInstall;
        if (firmwareServerUrl)
            result.firmwareServerUrl = *firmwareServerUrl;
        result.link.retryDelay = std::chrono::milliseconds(100);
        result.link.heartbeatPeriods = heartbeats;
        result.link.makeMonitor = networkMonitor();
        return result;
    }

    // Makes a watch of `network`.
    std::function<std::unique_ptr<ReachabilityMonitor>()> networkMonitor() const
    {
        return [network = network] {
            return std::make_unique<ReachabilityMonitor>([network] { return network->load(); },
                                                         std::chrono::milliseconds(5));
        };
    }
};

// A hub of 32 channels, mixers 0x0101 and 0x0102 of today's firmware, and
// `oldMixer` on firmware 4.9.
constexpr std::uint16_t oldMixer = 0x0201;
inline SimulatorConfig rigWithAnOldMixer()
{
    SimulatorConfig config = SimulatorConfig::standard(HubChannelCount::_32, 2);
    SimulatedMixer old = config.mixers.front();
    old.id = oldMixer;
    old.firmware = Firmware{4, 9};
    config.mixers.push_back(old);
    return config;
}

// The headless system (the program's KestrowSystem) on a port of its own in
// the private test network: the real store on a temporary file, the
// workspace, the network controller with its link against the hardware
// simulator, the coordinator and autosave.
// restart() ends the run and starts the next on the same store.
class SystemTest : public BroadcastTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        BroadcastTest::SetUp();
    }

    void TearDown() override
    {
        stopSystem();
        if (simulator)
            simulator->stop();
    }

    void startSimulator(SimulatorConfig config)
    {
        config.port = port;
        config.destination = QHostAddress::Broadcast;
        config.timing.hubStatusInterval = timing.hubStatus;
        simulator = std::make_unique<HardwareSimulator>(std::move(config));
        ASSERT_TRUE(simulator->start()) << simulator->errorString().toStdString();
    }

    void startSystem() { startSystem(timing.settings(folder.path(), port)); }

    // Starts the system and waits until it has read its store and started.
    void startSystem(SystemSettings settings)
    {
        launchSystem(std::move(settings));
        awaitStart();
    }

    // Makes the system without waiting for it to start (the store may be held
    // by another program): only its store and workspace are there yet.
    void launchSystem() { launchSystem(timing.settings(folder.path(), port)); }
    void launchSystem(SystemSettings settings)
    {
        system = std::make_unique<KestrowSystem>(std::move(settings));
        userDefaults = &system->userDefaults();
        workspace = &system->workspace();
        // Logged from the turn that makes the coordinator: the link may open
        // and tell its first role at the event loop's next turn, before the
        // wait for the start sees it.
        KestrowSystem& running = *system;
        QObject::connect(&running.startup(), &StartAfterStoreRead::started, &running.startup(),
                         [this, &running] { logSignals(running.coordinator(), announced); });
    }

    // Waits until the launched system has read its store and started.
    void awaitStart()
    {
        ASSERT_TRUE(waitFor([&] { return system->hasStarted(); }, std::chrono::seconds(40)));
        takeStartedParts();
    }

    // The parts a started system made.
    void takeStartedParts()
    {
        autoSave = &system->autoSave();
        coordinator = &system->coordinator();
        link = coordinator->network();
    }

    void stopSystem()
    {
        system.reset();
        userDefaults = nullptr;
        workspace = nullptr;
        autoSave = nullptr;
        coordinator = nullptr;
        link = nullptr;
    }

    void restart()
    {
        stopSystem();
        announced.clear();
        startSystem();
    }

    // Every simulated mixer is in the session, connected.
    bool allMixersHeard() const
    {
        const Session session = workspace->session();
        for (const SimulatedMixer& mixer : simulator->mixers()) {
            const Mixer* heard = session.mixer(mixer.id);
            if (!heard || heard->connection() != HardwareConnection::connected)
                return false;
        }
        return true;
    }

    // Every mixer of the session has told its firmware version.
    bool allMixerVersionsHeard() const
    {
        const Session session = workspace->session();
        return std::all_of(session.mixers.begin(), session.mixers.end(),
                           [](const Mixer& mixer) { return mixer.firmware.has_value(); });
    }

    // Every simulated mixer's four status pages are in the session. A mixer
    // reports one page per levels answer, so a mixer heard moments ago may
    // still hold the pages of its record's defaults.
    bool allMixerStatesHeard() const
    {
        const Session session = workspace->session();
        for (const SimulatedMixer& mixer : simulator->mixers()) {
            Mixer::State reported;
            for (int page = 0; page < 4; ++page)
                reported.storeStatusByte(mixer.statusByte(page), Mixer::State::ResponseFormat::newMix);
            const Mixer* heard = session.mixer(mixer.id);
            if (!heard || !(heard->state == reported))
                return false;
        }
        return true;
    }

    // What the devices took from the application, without the link's own
    // polling (levels and firmware requests).
    std::vector<Packet> commands() const
    {
        std::vector<Packet> taken;
        for (const ReceivedPacket& received : simulator->receivedPackets()) {
            const Packet& bytes = received.bytes;
            const bool levelsRequest = bytes[2] == UDPPacket::GET_ALL_LEVELS_PACKET_TYPE;
            const bool firmwareRequest = bytes[2] == UDPPacket::SET_PARAMETER_PACKET_TYPE && bytes[3] == 0x2C
                && bytes[4] == Mixer::SendablePacket::ActionBytes::MIXER_FIRMWARE_VERSION_REQUEST;
            if (!levelsRequest && !firmwareRequest)
                taken.push_back(bytes);
        }
        return taken;
    }

    // Every simulated hub that keeps channel names has been asked for them. The
    // server asks each once as the hub connects, in the link's follow-up lane,
    // which may still hold the request after the mixers were heard: a test that
    // checks that nothing was sent waits for it before it starts looking.
    bool hubNamesAsked() const
    {
        constexpr auto settings = std::uint8_t(Hub::SendablePacket::Parameters::HUBSETTINGS);
        constexpr auto namesRequest = std::uint8_t(Hub::SendablePacket::IdentifyByteType::CHANNEL_NAMES_REQUEST);
        constexpr std::size_t identifyByte = 13;
        const std::vector<ReceivedPacket> taken = simulator->receivedPackets();
        const std::vector<SimulatedHub> hubs = simulator->hubs();
        return std::all_of(hubs.begin(), hubs.end(), [&](const SimulatedHub& hub) {
            return hub.firmware < SimulatedHub::storesNamesMinimumFirmware
                || std::any_of(taken.begin(), taken.end(), [&](const ReceivedPacket& received) {
                       return received.deviceId() == hub.id && received.type() == settings
                           && received.bytes[identifyByte] == namesRequest;
                   });
        });
    }

    // Waits until the devices have taken every packet the link has queued so far: a
    // version request to an id no device holds, queued now, leaves after them.
    bool everythingQueuedTaken() { return everythingQueuedTaken(*system); }

    // The same through `running`'s link, for a system the test does not hold itself.
    bool everythingQueuedTaken(KestrowSystem& running)
    {
        constexpr std::uint16_t nobody = 0x7FFE;
        running.network().hardwareScheduler().send(Mixer::SendablePacket::Parameters::ACTIONBYTE,
                                                   Mixer::SendablePacket::ActionBytes::MIXER_FIRMWARE_VERSION_REQUEST,
                                                   nobody, 1);
        return waitFor([&] {
            const std::vector<ReceivedPacket> taken = simulator->receivedPackets();
            return std::any_of(taken.begin(), taken.end(),
                               [](const ReceivedPacket& received) { return received.deviceId() == nobody; });
        });
    }

    // Takes the rig's network away, or brings it back, and waits for the
    // link's socket to close or open with it.
    bool switchTheNetwork(bool up)
    {
        using Connection = ReachabilityMonitor::Connection;
        timing.network->store(up ? Connection::localNetwork : Connection::none);
        return waitFor([&] { return system->network().isSocketOpen() == up; });
    }

    // Waits for `count` commands and returns them.
    std::vector<Packet> awaitCommands(std::size_t count) const
    {
        waitFor([&] { return commands().size() >= count; });
        return commands();
    }

    // The sessions in the store, the last saved first; none if the store has
    // not answered within `bound`.
    std::vector<Session> storedSessions(std::chrono::milliseconds bound = std::chrono::seconds(10))
    {
        // Shared with the store's thread: a fetch that outlasts the wait still
        // has somewhere to put its answer.
        struct Fetch {
            std::optional<std::vector<Session>> sessions;
            std::atomic<bool> done{false};
        };
        const auto fetch = std::make_shared<Fetch>();
        SessionDataController(std::make_shared<StoreWorker<Session>>(system->store()))
            .fetchSessions(true, [fetch](std::optional<std::vector<Session>> sessions) {
                fetch->sessions = std::move(sessions);
                fetch->done = true;
            });
        if (!waitFor([&] { return fetch->done.load(); }, bound))
            return {};
        return fetch->sessions.value_or(std::vector<Session>());
    }

    SystemTiming timing;
    QTemporaryDir folder;
    std::unique_ptr<HardwareSimulator> simulator;
    std::unique_ptr<KestrowSystem> system;
    // The system's parts, while it runs.
    UserDefaults* userDefaults = nullptr;
    WorkspaceController* workspace = nullptr;
    AutoSaveController* autoSave = nullptr;
    Coordinator* coordinator = nullptr;
    NetworkControllerProtocol* link = nullptr;

    EventLog announced;   // every signal of the running system, as logSignals() writes them
};

} // namespace kestrow::test
