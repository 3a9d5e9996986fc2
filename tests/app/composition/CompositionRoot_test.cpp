#include "coordinator/KestrowSystem.h"
#include "composition/CompositionRoot.h"
#include "composition/DataFolderRefusal.h"
#include "composition/StoreWaitWindow.h"
#include "shell/AppLifecycle.h"
#include "shell/EmptyStateScreen.h"
#include "shell/PrimaryNavigationController.h"
#include "shell/SecondaryNavigationController.h"
#include "support/OfflineSystem.h"
#include "support/OpenAlerts.h"
#include "support/ScratchDisk.h"
#include "support/StoreWriteLock.h"
#include "support/WaitFor.h"
#include "viewmodel/DeviceListScreenContract.h"
#include "widgets/PanelColors.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace kestrow {
namespace {

using namespace std::chrono_literals;
using test::waitFor;

// A device list that only counts what its contract tells it.
class CountingDeviceList final : public QWidget, public DeviceListScreenContract {
public:
    explicit CountingDeviceList(Coordinator& coordinator) : DeviceListScreenContract(coordinator)
    {
        startObserving();
    }
    ~CountingDeviceList() override { stopObserving(); }

    void modelDidChange(const DeviceListModel::Diff&) override { ++modelChanges; }
    void stateDidChange(bool) override {}

    int modelChanges = 0;
};

// What the factory was asked for; it outlives the root, which owns the factory.
struct Made {
    std::vector<KestrowSystem*> systems;
    std::vector<QPointer<CountingDeviceList>> screens;
};

// Makes a device list for the primary column and nothing for the detail.
class FakeScreens final : public ScreenFactory {
public:
    explicit FakeScreens(Made& made) : made_(made) {}

    QWidget* makePrimaryScreen(KestrowSystem& system) override
    {
        made_.systems.push_back(&system);
        auto* screen = new CountingDeviceList(system.coordinator());
        made_.screens.emplace_back(screen);
        return screen;
    }
    QWidget* makeSecondaryScreen(KestrowSystem& system) override
    {
        made_.systems.push_back(&system);
        return nullptr;
    }

private:
    Made& made_;
};

// The program on `folder`, offline, with the fake screens, its launch quick.
std::unique_ptr<CompositionRoot> makeRoot(const QTemporaryDir& folder, Made& factory)
{
    return std::make_unique<CompositionRoot>(
        *qApp, test::offlineSystemSettings(folder), std::make_unique<FakeScreens>(factory),
        ApplicationShell::Options{
            .launchTiming = {.stepInterval = 5ms, .fadeDelay = 10ms, .fadeDuration = 10ms},
            .makeMonitor = [] { return std::make_unique<ReachabilityMonitor>(
                                    [] { return ReachabilityMonitor::Connection::localNetwork; }, 5ms); },
            .screenSaverService = QStringLiteral("org.kestrow.test.NoSuchScreenSaver")});
}

TEST(CompositionRoot, StartsTheProgramWithTheFactorysScreensOnItsSystemAndTakesThemDownFirst)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    Made factory;
    auto root = makeRoot(folder, factory);
    ASSERT_TRUE(waitFor([&] { return root->hasShell(); }, 40s));
    // No screen before the window shows; the shell is registered with the system.
    EXPECT_TRUE(factory.systems.empty());
    EXPECT_EQ(root->system().coordinator().platformHost(), &root->shell().appLifecycle());

    root->show();
    ASSERT_TRUE(waitFor([&] { return root->shell().window().isTransitionComplete(); }));
    DeviceSplitView* split = root->shell().splitView();
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(factory.systems, (std::vector<KestrowSystem*>{&root->system(), &root->system()}));
    ASSERT_EQ(factory.screens.size(), 1u);
    CountingDeviceList* list = factory.screens.front();
    EXPECT_EQ(split->primaryNavigationController()->screens(), (std::vector<QWidget*>{list}));
    // A column its factory left empty keeps its empty state.
    ASSERT_EQ(split->secondaryNavigationController()->screens().size(), 1u);
    EXPECT_NE(qobject_cast<EmptyStateScreen*>(split->secondaryNavigationController()->topScreen()), nullptr);
    // The split view follows the network through its contract.
    ReachabilitySplitScreenContract& contract = *split;
    ASSERT_TRUE(waitFor([&] { return contract.reachability()->isAnnouncing(); }));

    // The screen's contract works on the root's coordinator.
    list->withValues([](DeviceListModel&, DeviceListState::State&) {});
    ASSERT_TRUE(waitFor([&] { return list->modelChanges >= 1; }));

    // A screen popped just before the end is destroyed with the shell, before
    // the system it observes (ASan sees any use after the coordinator went).
    QPointer<CountingDeviceList> pushed = new CountingDeviceList(root->system().coordinator());
    split->primaryNavigationController()->push(pushed);
    ASSERT_TRUE(split->primaryNavigationController()->pop());
    EXPECT_FALSE(pushed.isNull());
    root.reset();
    EXPECT_TRUE(pushed.isNull());
    EXPECT_TRUE(factory.screens.front().isNull());
}

// While another program holds the store the program shows no screen but a
// window of its own look that says which file, why, that Kestrow starts as
// soon as it can, and offers to quit; once the store can be read the
// program's window takes its place by itself.
TEST(CompositionRoot, WhileTheStoreCannotBeReadAWindowSaysWhyAndTheProgramStartsOnceItCan)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    Made factory;
    {
        auto root = makeRoot(folder, factory);
        ASSERT_TRUE(waitFor([&] { return root->hasShell(); }, 40s));
    }
    std::optional<test::StoreWriteLock> otherProgram(std::in_place, folder);
    auto root = makeRoot(folder, factory);
    root->show();
    ASSERT_TRUE(waitFor([&] { return root->waitWindow() && root->waitWindow()->isVisible(); }, 20s));
    const QPointer<StoreWaitWindow> waiting = root->waitWindow();
    const QString file = QDir::toNativeSeparators(folder.filePath(QStringLiteral("KestrowModel.sqlite")));
    EXPECT_TRUE(waiting->reason().startsWith(
        QStringLiteral("Another program is using %1. Close it, or wait until it is done.").arg(file)))
        << waiting->reason().toStdString();
    const QStringList texts = [&] {
        QStringList shown;
        for (const QLabel* label : waiting->findChildren<QLabel*>())
            shown << label->text();
        return shown;
    }();
    EXPECT_TRUE(texts.contains(StoreWaitWindow::heading()));
    EXPECT_TRUE(texts.contains(StoreWaitWindow::promise()));
    EXPECT_EQ(waiting->quitButton()->text(), QStringLiteral("Quit"));
    EXPECT_EQ(waiting->palette().color(QPalette::Window), QColor(Qt::black)) << "the program's look";
    EXPECT_FALSE(root->hasShell());
    EXPECT_TRUE(factory.systems.empty()) << "a screen made before the store was read";
    otherProgram.reset();

    ASSERT_TRUE(waitFor([&] { return root->hasShell() && root->shell().window().isVisible(); }, 40s));
    EXPECT_TRUE(waiting.isNull());
    EXPECT_EQ(root->waitWindow(), nullptr);
}

// Quit, Return, Escape and the window's close button all quit while the
// program waits for its store.
TEST(StoreWaitWindow, QuitsFromTheButtonAndTheKeys)
{
    const std::vector<std::pair<const char*, std::function<void(StoreWaitWindow&)>>> ways = {
        {"click", [](StoreWaitWindow& window) { QTest::mouseClick(window.quitButton(), Qt::LeftButton); }},
        {"Return", [](StoreWaitWindow& window) { QTest::keyClick(window.quitButton(), Qt::Key_Return); }},
        {"Escape", [](StoreWaitWindow& window) { QTest::keyClick(&window, Qt::Key_Escape); }},
        {"close", [](StoreWaitWindow& window) { window.close(); }},
    };
    for (const auto& [name, way] : ways) {
        SCOPED_TRACE(name);
        int quits = 0;
        StoreWaitWindow window([&] { ++quits; });
        window.setReason(QStringLiteral("Another program is using /tmp/KestrowModel.sqlite."));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        window.quitButton()->setFocus();
        way(window);
        EXPECT_EQ(quits, 1);
    }
}

// A damaged store put aside at the start is told in the program's own alert,
// with its face and edge, over the program's window wherever it stands.
TEST(CompositionRoot, AStorePutAsideIsToldOverTheProgramsWindow)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile store(folder.filePath(QStringLiteral("KestrowModel.sqlite")));
    ASSERT_TRUE(store.open(QIODevice::WriteOnly | QIODevice::Truncate));
    store.write(QByteArray(4096, 'x'));
    store.close();
    Made factory;
    auto root = makeRoot(folder, factory);
    ASSERT_TRUE(waitFor([&] { return root->hasShell(); }, 40s));
    QWidget& window = root->shell().window();
    window.setGeometry(0, 0, 320, 240);
    ASSERT_FALSE(window.geometry().contains(window.screen()->geometry().center()));
    root->show();
    QPointer<AlertDialog> putAside = test::awaitAlert(QStringLiteral("put the old file aside"));
    ASSERT_TRUE(putAside);
    EXPECT_EQ(putAside->palette().color(QPalette::Window), panelColors::face);
    EXPECT_EQ(putAside->parentWidget(), &window);
    EXPECT_TRUE(window.geometry().contains(putAside->geometry().center()))
        << "the alert at " << putAside->geometry().center().x() << "," << putAside->geometry().center().y();
    QTest::mouseClick(putAside->actions().front(), Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return !putAside; }));
}

// Whether one of the labels of `window` says `text`.
bool showsText(const QWidget& window, const QString& text)
{
    const QList<QLabel*> labels = window.findChildren<QLabel*>();
    return std::any_of(labels.begin(), labels.end(), [&](const QLabel* label) { return label->text() == text; });
}

// A data folder on a disk mounted read-only, with a saved session and the
// empty lock a power cut leaves: the program reads it, and since saves failed
// from the start, before the alerts listened, the alert that says so stands
// over the window as soon as it shows.
TEST(CompositionRoot, SavesThatFailFromTheStartAreToldOnceTheWindowShows)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    Made factory;
    {
        auto root = makeRoot(folder, factory);
        ASSERT_TRUE(waitFor([&] { return root->hasShell(); }, 40s));
    }
    QFile emptyLock(folder.filePath(QLatin1StringView(DataFolderLock::lockFileName)));
    ASSERT_TRUE(emptyLock.open(QIODevice::WriteOnly));
    emptyLock.close();
    test::ScratchDisk disk = test::ScratchDisk::readOnly(folder.path());
    if (!disk.made())
        GTEST_SKIP() << "no disk can be mounted here";
    auto root = makeRoot(folder, factory);
    QSignalSpy savesFail(&root->system().store(), &SqliteStore::writingChanged);
    ASSERT_TRUE(waitFor([&] { return root->hasShell() && savesFail.size() == 1; }, 40s));
    root->show();
    const QPointer<AlertDialog> alert = test::awaitAlert(QStringLiteral("Kestrow keeps trying"));
    ASSERT_TRUE(alert) << "no alert says that saves fail";
    EXPECT_TRUE(showsText(*alert, QStringLiteral("The session cannot be saved.")));
    EXPECT_TRUE(alert->message().contains(QStringLiteral("read-only"))) << alert->message().toStdString();
    root.reset();
}

// A switch turned while another program holds the store: the alert over the
// window names it among what is not stored yet, so that a quit then loses
// nothing unsaid; once the lock goes and it is stored, the session is said to
// be saved again.
TEST(CompositionRoot, TheSavesAlertNamesWhatIsNotStoredYet)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    Made factory;
    auto root = makeRoot(folder, factory);
    ASSERT_TRUE(waitFor([&] { return root->hasShell(); }, 40s));
    root->show();
    std::optional<test::StoreWriteLock> otherProgram(std::in_place, folder);
    WorkspaceController& workspace = root->system().workspace();
    AppSettingsModel switches = *workspace.globalSettings();
    switches.keepScreenFromDimming = !switches.keepScreenFromDimming;
    workspace.changeGlobalSettings(switches);
    const QPointer<AlertDialog> alert = test::awaitAlert(QStringLiteral("Not stored yet: the settings."), 30s);
    ASSERT_TRUE(alert) << "no alert names the switch";
    otherProgram.reset();
    EXPECT_TRUE(waitFor([&] { return !alert; }, 30s));
    const QWidgetList windows = QApplication::topLevelWidgets();
    EXPECT_TRUE(std::any_of(windows.begin(), windows.end(), [](const QWidget* window) {
        return qobject_cast<const AlertDialog*>(window) && window->isVisible()
            && showsText(*window, QStringLiteral("The session is saved again."));
    }));
}

// WCAG's contrast ratio of two colours.
double contrast(const QColor& one, const QColor& other)
{
    const auto luminance = [](const QColor& color) {
        const auto linear = [](double channel) {
            return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
    };
    const double a = luminance(one) + 0.05;
    const double b = luminance(other) + 0.05;
    return std::max(a, b) / std::min(a, b);
}

// The colours an alert is drawn in: its face, its message and its button.
std::map<QString, QColor> alertColors(const AlertDialog& alert)
{
    std::map<QString, QColor> colors{{QStringLiteral("face"), alert.palette().color(QPalette::Window)}};
    for (const QLabel* label : alert.findChildren<QLabel*>()) {
        if (label->text() == alert.message())
            colors[QStringLiteral("message")] = label->palette().color(QPalette::WindowText);
    }
    const QPushButton* button = alert.actions().front();
    colors[QStringLiteral("button")] = button->palette().color(QPalette::Button);
    colors[QStringLiteral("button text")] = button->palette().color(QPalette::ButtonText);
    return colors;
}

// A copy refused its data folder says so before the program's window (and its
// look) exists: its alert still has the look of every other alert, and can be read.
TEST(CompositionRoot, TheRefusalOfATakenDataFolderHasTheProgramsAlertLook)
{
    QApplication::setPalette(QApplication::style()->standardPalette());
    std::map<QString, QColor> refusal;
    {
        std::unique_ptr<AlertDialog> refused(dataFolderRefusal(*qApp, QStringLiteral("Another copy of Kestrow is "
                                                                                     "already using the data folder.")));
        refusal = alertColors(*refused);
    }
    AppLifecycle::configureAppearance(*qApp);
    AlertDialog other(QStringLiteral("The saved session was put aside."), QString());
    other.addAction(QStringLiteral("OK"), AlertDialog::ActionStyle::normal, {});
    const std::map<QString, QColor> program = alertColors(other);
    for (const auto& [part, color] : program)
        EXPECT_EQ(refusal[part].name(), color.name()) << part.toStdString();
    EXPECT_GE(contrast(refusal[QStringLiteral("message")], refusal[QStringLiteral("face")]), 4.5);
    EXPECT_GE(contrast(refusal[QStringLiteral("button text")], refusal[QStringLiteral("button")]), 4.5);
}

// The refusal is the copy's last word: Return ends it, as Escape and Space do,
// and the copy with it.
TEST(CompositionRoot, TheRefusalOfATakenDataFolderEndsOnReturn)
{
    QPointer<AlertDialog> refused(dataFolderRefusal(*qApp, QStringLiteral("Another copy of Kestrow is already "
                                                                         "using the data folder.")));
    QTimer::singleShot(0, refused, [refused] {
        QWidget* focused = refused->focusWidget();
        QTest::keyClick(focused ? focused : refused.data(), Qt::Key_Return);
    });
    bool stillOpen = false;
    QTimer::singleShot(20s, refused, [refused, &stillOpen] {
        stillOpen = true;
        refused->dismiss();
    });
    EXPECT_EQ(refused->exec(), QDialog::Accepted);
    EXPECT_FALSE(stillOpen) << "Return left the refusal open";
}

} // namespace
} // namespace kestrow
