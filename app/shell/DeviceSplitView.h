#pragma once

#include "network/ReachabilityMonitor.h"
#include "shell/ColumnScreens.h"
#include "shell/ShellDrawings.h"
#include "viewmodel/ReachabilitySplitViewControllerProtocol.h"

#include <QWidget>

#include <functional>
#include <memory>

class QSplitter;

namespace kestrow {

class PrimaryNavigationController;
class SecondaryNavigationController;

// The root of the running interface: the primary stack (the device list) beside
// the detail stack (the mixer control surface). Both columns show while the view
// is wider than tall; otherwise the detail shows only once it has been asked
// for. The screen at the bottom of each stack comes from the composition root.
// It watches the network with a monitor of its own, through its contract, and
// puts the unreachable banner on both stacks. GUI thread only.
class DeviceSplitView final : public QWidget, public ReachabilitySplitViewControllerProtocol {
    Q_OBJECT
public:
    enum class DisplayMode { automatic = 0, allVisible = 2 };
    using MonitorFactory = std::function<std::unique_ptr<ReachabilityMonitor>()>;

    // `screens` makes the bottom screen of each stack (an empty state where it
    // makes none); `makeMonitor` the split view's monitor (by default the
    // platform's, which falls back to watching the interfaces).
    explicit DeviceSplitView(ShellDrawings drawings, ColumnScreens screens = {}, MonitorFactory makeMonitor = {},
                             QWidget* parent = nullptr);
    ~DeviceSplitView() override;

    static DisplayMode displayMode(QSize size);
    DisplayMode preferredDisplayMode() const { return preferredDisplayMode_; }

    PrimaryNavigationController* primaryNavigationController() const { return primary_; }
    SecondaryNavigationController* secondaryNavigationController() const { return secondary_; }
    bool isSecondaryColumnVisible() const;

    // Shows the detail stack, also in a view taller than wide.
    void showDetailViewController(QWidget* detail);

    // ReachabilitySplitViewControllerProtocol: observed from the first show on.
    void reachabilityChanged(ReachabilityMonitor::Connection connection) override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void viewDidLoad();
    void applyDisplayMode();

    ShellDrawings drawings_;
    QSplitter* splitter_;
    PrimaryNavigationController* primary_;
    SecondaryNavigationController* secondary_;
    DisplayMode preferredDisplayMode_ = DisplayMode::automatic;
    bool loaded_ = false;
    bool detailRequested_ = false;
};

} // namespace kestrow
