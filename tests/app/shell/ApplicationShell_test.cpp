/*
 * Runs the shell twice: once over a lifecycle made of two lambdas, with the launch held and moved
 * by hand, and once over a real KestrowSystem, where the launch and the socket are polled. Both
 * tests construct the shell first and check that its platform host is registered, and only then
 * call show(). Application states are emitted by hand on qApp, so they reach the shell through the
 * signal Qt itself would raise. The first test counts the calls that come out, the second watches
 * the socket close and open again.
 */
#include "coordinator/KestrowSystem.h"
#include "shell/ApplicationShell.h"
#include "shell/PrimaryNavigationController.h"
#include "support/BroadcastTest.h"
#include "support/HeldLaunch.h"
#include "support/WaitFor.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kestrow {
namespace {

using namespace std::chrono_literals;
using test::waitFor;

TEST(ApplicationShell, StartRegistersWithTheSystemThenHandsTheLaunchScreenToTheSplitView)
{
    // Both locals are captured by reference in the lifecycle, so they have to be declared before
    // the shell and outlive it.
    PlatformHost* registered = nullptr;
    int stops = 0;
    ApplicationShell shell(
        *qApp,
        SystemLifecycle{.registerPlatformDelegate = [&](PlatformHost* delegate) { registered = delegate; },
                        .stopNetworking = [&] { ++stops; }},
        ApplicationShell::Options{
            .launchTiming = {.stepInterval = 5ms, .fadeDelay = 40ms, .fadeDuration = 20ms},
            .makeMonitor = [] { return std::make_unique<ReachabilityMonitor>(
                                    [] { return ReachabilityMonitor::Connection::localNetwork; }, 5ms); },
            .screenSaverService = QStringLiteral("org.kestrow.test.NoSuchScreenSaver")});
    // Registered before any window exists, so the loaded settings find it.
    EXPECT_EQ(registered, &shell.appLifecycle());
    // The constructor builds no main view; it comes with the first step of the launch, after the
    // window shows.
    EXPECT_EQ(shell.splitView(), nullptr);

    shell.show();
    ASSERT_TRUE(test::holdLaunch(shell.window()));
    // Time zero is enough to build the split view, but the transition is still running. Holding
    // the launch first keeps real time from moving it past this moment.
    test::showLaunchAt(shell.window(), 0ms);
    ASSERT_NE(shell.splitView(), nullptr);
    EXPECT_FALSE(shell.window().isTransitionComplete());
    // The timeline's own duration is used, so the jump lands on the end whatever the pace set in
    // the options.
    test::showLaunchAt(shell.window(), std::chrono::milliseconds(shell.window().timeline()->duration()));
    ASSERT_TRUE(shell.window().isTransitionComplete());
    EXPECT_TRUE(shell.splitView()->isVisible());
    EXPECT_EQ(shell.splitView()->primaryNavigationController()->screens().size(), 1u);

    // From now on the application's states reach the system.
    emit qApp->applicationStateChanged(Qt::ApplicationHidden);
    // Exactly one also covers the launch: a stop sent while the window was opening would make this
    // 2.
    EXPECT_EQ(stops, 1);
}

using ApplicationShellOnTheNetwork = test::BroadcastTest;

TEST_F(ApplicationShellOnTheNetwork, DrivesARealSystemThroughTheApplicationsStates)
{
    // Declared before the system and the shell, so it is destroyed last and the folder outlives
    // everything that uses it.
    QTemporaryDir folder;
    SystemSettings settings;
    settings.dataFolder = folder.path();
    settings.userDefaultsFile = folder.filePath(QStringLiteral("defaults.ini"));
    settings.link.address = QHostAddress::Broadcast;
    settings.link.port = port;
    KestrowSystem system(std::move(settings));
    ASSERT_TRUE(test::waitFor([&] { return system.hasStarted(); }, 40s));
    ApplicationShell shell(*qApp, ApplicationShell::lifecycleOf(system),
                           ApplicationShell::Options{
                               .launchTiming = {.stepInterval = 5ms, .fadeDelay = 10ms, .fadeDuration = 10ms},
                               .screenSaverService = QStringLiteral("org.kestrow.test.NoSuchScreenSaver")});
    EXPECT_EQ(system.coordinator().platformHost(), &shell.appLifecycle());
    shell.show();
    ASSERT_TRUE(waitFor([&] { return shell.window().isTransitionComplete(); }));
    // The open socket has to be seen before the application hides; otherwise the wait for a closed
    // one could pass on a socket that had yet to open.
    ASSERT_TRUE(waitFor([&] { return system.network().isSocketOpen(); }));

    emit qApp->applicationStateChanged(Qt::ApplicationHidden);
    ASSERT_TRUE(waitFor([&] { return !system.network().isSocketOpen(); }));
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(waitFor([&] { return system.network().isSocketOpen(); }));
}

} // namespace
} // namespace kestrow
