/*
 * Feeds application states to the lifecycle delegate and checks the saves, network starts and
 * network stops that follow. A recorder supplies the callbacks, logging those calls in order and
 * keeping the last registered host. A table covers the state sequences; separate tests cover
 * registration at launch and the screen-awake switch when its service does not exist.
 */
#include "shell/AppLifecycle.h"
#include "shell/ScreenAwake.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrow {
namespace {

struct Recorder {
    std::vector<std::string> calls;
    PlatformHost* registered = nullptr;

    // The callbacks capture this recorder by address, so it must stay in place and outlive the
    // delegate that holds them.
    SystemLifecycle lifecycle()
    {
        return SystemLifecycle{
            .registerPlatformDelegate = [this](PlatformHost* delegate) { registered = delegate; },
            .saveCurrentSession = [this] { calls.push_back("save"); },
            .startNetworking = [this] { calls.push_back("start"); },
            .stopNetworking = [this] { calls.push_back("stop"); },
        };
    }
};

struct StateCase {
    const char* name;
    std::vector<Qt::ApplicationState> states;
    std::vector<std::string> calls;
};

class AppLifecycleStates : public ::testing::TestWithParam<StateCase> {};

TEST_P(AppLifecycleStates, StateChangesDriveTheSystem)
{
    Recorder recorder;
    ScreenAwake screenAwake(QStringLiteral("org.kestrow.test.NoSuchScreenSaver"));
    AppLifecycle delegate(recorder.lifecycle(), screenAwake);
    ::testing::internal::CaptureStdout();
    for (Qt::ApplicationState state : GetParam().states)
        delegate.applicationStateChanged(state);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "diagnostics go to the log, not to the output";
    EXPECT_EQ(recorder.calls, GetParam().calls);
}

// The outcome depends on the states before, not just the new one. In showingStartsItAgain,
// inactive saves, hidden stops, the second inactive saves again and active starts. Hidden straight
// from active does both the save and the stop, while hidden after suspended adds nothing. Active
// starts networking when a stop came before it, so a cold start or regained focus calls nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, AppLifecycleStates,
    ::testing::Values(
        StateCase{"losingFocusSaves", {Qt::ApplicationInactive}, {"save"}},
        StateCase{"regainingFocusDoesNothing", {Qt::ApplicationInactive, Qt::ApplicationActive}, {"save"}},
        StateCase{"hidingStopsTheLink", {Qt::ApplicationInactive, Qt::ApplicationHidden}, {"save", "stop"}},
        StateCase{"hiddenStraightFromActiveSavesFirst", {Qt::ApplicationHidden}, {"save", "stop"}},
        StateCase{"showingStartsItAgain",
                  {Qt::ApplicationInactive, Qt::ApplicationHidden, Qt::ApplicationInactive, Qt::ApplicationActive},
                  {"save", "stop", "save", "start"}},
        StateCase{"suspendedCountsAsHidden", {Qt::ApplicationInactive, Qt::ApplicationSuspended,
                                              Qt::ApplicationHidden, Qt::ApplicationActive},
                  {"save", "stop", "start"}},
        StateCase{"aColdStartCallsNothing", {Qt::ApplicationActive}, {}}),
    [](const ::testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

TEST(AppLifecycle, RegistersAtLaunchAndUnregistersWhenItGoes)
{
    Recorder recorder;
    ScreenAwake screenAwake(QStringLiteral("org.kestrow.test.NoSuchScreenSaver"));
    {
        // The inner scope destroys the delegate while the recorder still lives, so the null
        // registration made on destruction can be seen.
        AppLifecycle delegate(recorder.lifecycle(), screenAwake);
        EXPECT_TRUE(delegate.didFinishLaunching(*qApp));
        EXPECT_EQ(recorder.registered, &delegate);
        // Follows the application from launch on.
        emit qApp->applicationStateChanged(Qt::ApplicationInactive);
        // Exactly one save shows that launch connected the delegate to the application's signal,
        // since the test never calls the handler itself.
        EXPECT_EQ(recorder.calls, std::vector<std::string>{"save"});
    }
    EXPECT_EQ(recorder.registered, nullptr);
}

TEST(AppLifecycle, KeepingAwakeWithoutAnInhibitServiceIsALoggedNoOp)
{
    Recorder recorder;
    ScreenAwake screenAwake(QStringLiteral("org.kestrow.test.NoSuchScreenSaver"));
    AppLifecycle delegate(recorder.lifecycle(), screenAwake);
    delegate.setIdleTimerDisabled(true);
    // With no service under that name the request cannot take hold, so the state stays false after
    // enabling as well as after disabling.
    EXPECT_FALSE(screenAwake.isInhibiting());
    delegate.setIdleTimerDisabled(false);
    EXPECT_FALSE(screenAwake.isInhibiting());
}

} // namespace
} // namespace kestrow
