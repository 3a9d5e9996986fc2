/*
 * Runs the system end to end inside one test process, against simulated hardware that it reaches
 * by UDP broadcast. SetUp picks a port; a test then starts the simulator and the system, in that
 * order or the reverse, and both take the port and the periods in timing as they stand at that
 * moment. Packets go through the network controller and its link to the coordinator, which changes
 * the workspace and emits signals; these are kept as strings that a test can look up. The store
 * and the defaults lie in one temporary folder that outlives a stop, so a later start finds what
 * an earlier run saved.
 */
#pragma once

#include "coordinator/KestrowAppDelegate.h"
#include "coordinator/NetworkControllerLink.h"
#include "coordinator/UserDefaults.h"
#include "coordinator/WorkspaceController.h"
#include "network/NetworkController.h"
#include "persistence/AutoSaveController.h"
#include "persistence/CoreDataService.h"
#include "persistence/CoreDataWorker.h"
#include "persistence/SessionDataController.h"
#include "persistence/SessionMO.h"

#include "HardwareSimulator.h"

#include "support/TestNetwork.h"
#include "support/WaitFor.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kestrow::test {

// Periods of the whole system, shortened in proportion so that tests do not
// wait for seconds: the send queue keeps its 40 ms pace.
struct SystemTiming {
    CoordinatorTiming coordinator = [] {
        CoordinatorTiming timing;
        timing.connectionWatchPeriod = std::chrono::milliseconds(50);
        // Silence limits must stay above the period of what breaks the silence: 0.6 s spans six
        // broadcasts of 100 ms.
        timing.mixerSilenceSeconds = 0.6;
        // Above the 2000 ms subscription heartbeat by 600 ms; a limit below that period would run
        // out between two heartbeats.
        timing.subscribedMixerSilenceSeconds = 2.6;
        // Six times the simulator's 100 ms hub status interval, so single late packets do not make
        // a hub count as silent.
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
};

// The headless system on a port of its own in the private test network: the
// real store on a temporary file, the workspace, the network controller with
// its link against the hardware simulator, the coordinator and autosave.
// restart() ends the run and starts the next on the same store.
class SystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip here leaves out the test body but not TearDown, which therefore has to cope with
        // a system and a simulator that were never made.
        if (!insideTestNetwork())
            GTEST_SKIP() << "broadcasts only inside scripts/in-test-network.sh";
        ASSERT_TRUE(folder.isValid());
        port = freeUdpPort();
        ASSERT_NE(port, 0);
    }

    void TearDown() override
    {
        // The system goes while the hardware still sends, so it does not see the rig fall silent
        // during teardown.
        stopSystem();
        if (simulator)
            simulator->stop();
    }

    // Port, destination and hub status interval of the given config are overwritten; the rest
    // stays as the caller set it. A failed start ends only this helper, so a caller that must not
    // go on wraps the call in ASSERT_NO_FATAL_FAILURE.
    void startSimulator(SimulatorConfig config)
    {
        config.port = port;
        config.destination = QHostAddress::Broadcast;
        config.timing.hubStatusInterval = timing.hubStatus;
        simulator = std::make_unique<HardwareSimulator>(std::move(config));
        ASSERT_TRUE(simulator->start()) << simulator->errorString().toStdString();
    }

    // Builds from the store upwards, since each part takes references or pointers to earlier ones
    // and owns none of them.
    void startSystem()
    {
        userDefaults = std::make_unique<UserDefaults>(folder.filePath(QStringLiteral("defaults.ini")));
        store = std::make_unique<CoreDataService>(folder.path());
        workspace = std::make_unique<WorkspaceController>(WorkspaceController::DataControllers::onStore(*store),
                                                          *userDefaults);
        autoSave = std::make_unique<AutoSaveController>(
            [this] { return workspace->session(); },
            std::make_shared<SessionDataController>(std::make_shared<CoreDataWorker<Session>>(*store)),
            timing.autoSave);

        NetworkController::Settings settings;
        settings.address = QHostAddress::Broadcast;
        settings.port = port;
        settings.packetSpacing = timing.packetSpacing;
        settings.retryDelay = std::chrono::milliseconds(100);
        settings.heartbeatPeriods = timing.heartbeats;
        // Reports a local network whatever the machine's own state, so sending does not depend on
        // the host's interfaces.
        settings.makeMonitor = [] {
            return std::make_unique<ReachabilityMonitor>(
                [] { return ReachabilityMonitor::Connection::localNetwork; }, std::chrono::milliseconds(5));
        };
        network = std::make_unique<NetworkController>(settings);
        link = std::make_unique<NetworkControllerLink>(*network);
        // The callback dereferences autoSave, which must exist before the coordinator can call it.
        coordinator = std::make_unique<KestrowAppDelegate>(
            *workspace, link.get(), [this](bool on) { autoSave->setShouldAutoSave(on); }, timing.coordinator);
        recordSignals();
    }

    // Takes the parts down in the reverse of their construction, so that none outlives what it
    // refers to. Resetting an empty pointer does nothing, so a second call, as from TearDown after
    // a test has stopped the system itself, is harmless. The coordinator's
    // applicationWillTerminate is not called here.
    void stopSystem()
    {
        coordinator.reset();
        link.reset();
        network.reset();
        autoSave.reset();
        workspace.reset();
        store.reset();
        userDefaults.reset();
    }

    void restart()
    {
        stopSystem();
        {
            // Cleared between the two runs, when no coordinator exists to add to it: what is found
            // afterwards was announced by the new run.
            std::lock_guard lock(signalsMutex);
            announced.clear();
        }
        startSystem();
    }

    // Every signal as "mixer 257", "hub 1", "channel 4", "submix 4660", "role server".
    void recordSignals()
    {
        auto* c = coordinator.get();
        // Copied into each connection below; it holds only the fixture's pointer, and the fixture
        // outlives the coordinator.
        const auto add = [this](std::string event) {
            std::lock_guard lock(signalsMutex);
            announced.push_back(std::move(event));
        };
        // A direct connection runs the lambda at once on the emitting thread, without waiting for
        // an event loop; that thread need not be the test's, hence the lock in add. With the
        // coordinator as context, the connections end with it.
        QObject::connect(c, &KestrowAppDelegate::mixerDataChanged, c,
                         [add](MixerUpdated change) { add("mixer " + std::to_string(change.id)); },
                         Qt::DirectConnection);
        QObject::connect(c, &KestrowAppDelegate::hubDataChanged, c,
                         [add](HubUpdated change) { add("hub " + std::to_string(change.id)); }, Qt::DirectConnection);
        QObject::connect(c, &KestrowAppDelegate::inputChannelChanged, c,
                         [add](InputChannelUpdated change) { add("channel " + std::to_string(change.channelNumber)); },
                         Qt::DirectConnection);
        QObject::connect(c, &KestrowAppDelegate::submixChanged, c,
                         [add](SubmixUpdated change) { add("submix " + std::to_string(change.slotID)); },
                         Qt::DirectConnection);
        QObject::connect(c, &KestrowAppDelegate::deviceRoleChanged, c,
                         [add](DeviceRoleChanged change) {
                             add(std::string("role ") + (change.state.isServer() ? "server" : "client"));
                         },
                         Qt::DirectConnection);
    }

    // Compares whole strings, so "mixer 25" does not match "mixer 257". An event stays found until
    // restart() clears the list, so this cannot show that it came a second time.
    bool announcedEvent(const std::string& event) const
    {
        std::lock_guard lock(signalsMutex);
        return std::find(announced.begin(), announced.end(), event) != announced.end();
    }

    // Every simulated mixer is in the session, connected.
    bool allMixersHeard() const
    {
        // A copy held for the whole loop: the mixer pointers below point into it. With no
        // simulated mixers the answer is true.
        const Session session = workspace->session();
        for (const SimulatedMixer& mixer : simulator->mixers()) {
            const Mixer* heard = session.mixer(mixer.id);
            if (!heard || heard->connection() != HardwareConnection::connected)
                return false;
        }
        return true;
    }

    // The sessions in the store, the last saved first.
    std::vector<Session> storedSessions()
    {
        // Stays empty when the fetch fails, which the caller then sees as no sessions, just like
        // an empty store.
        std::optional<std::vector<Session>> fetched;
        std::atomic<bool> done{false};
        SessionDataController(std::make_shared<CoreDataWorker<Session>>(*store))
            .fetchSessions(true, [&](std::optional<std::vector<Session>> sessions) {
                fetched = std::move(sessions);
                // Set after the result is in place, so the waiting thread reads fetched only once
                // it is complete.
                done = true;
            });
        waitFor([&] { return done.load(); });
        return fetched.value_or(std::vector<Session>());
    }

    // Read when the simulator and the system start; a test changes it before then.
    SystemTiming timing;
    QTemporaryDir folder;
    quint16 port = 0;
    std::unique_ptr<HardwareSimulator> simulator;
    std::unique_ptr<UserDefaults> userDefaults;
    std::unique_ptr<CoreDataService> store;
    std::unique_ptr<WorkspaceController> workspace;
    std::unique_ptr<AutoSaveController> autoSave;
    std::unique_ptr<NetworkController> network;
    std::unique_ptr<NetworkControllerLink> link;
    std::unique_ptr<KestrowAppDelegate> coordinator;

    // Mutable so that the const lookup can lock it. Destroyed before the coordinator, being
    // declared after it, which is why TearDown must already have stopped the system.
    mutable std::mutex signalsMutex;
    std::vector<std::string> announced;   // guarded by signalsMutex
};

} // namespace kestrow::test
