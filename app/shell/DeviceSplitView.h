#pragma once

#include "network/ReachabilityMonitor.h"
#include "shell/ShellDrawings.h"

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
// for. It watches the network with a monitor of its own and puts the
// unreachable banner on both stacks. GUI thread only.
class DeviceSplitView final : public QWidget {
    Q_OBJECT
public:
    enum class DisplayMode { automatic = 0, allVisible = 2 };
    using MonitorFactory = std::function<std::unique_ptr<ReachabilityMonitor>()>;

    // `makeMonitor` makes the split view's monitor on its first use (by default
    // the platform's, which falls back to watching the interfaces).
    explicit DeviceSplitView(ShellDrawings drawings, MonitorFactory makeMonitor = {}, QWidget* parent = nullptr);
    ~DeviceSplitView() override;

    static DisplayMode displayMode(QSize size);
    DisplayMode preferredDisplayMode() const { return preferredDisplayMode_; }

    PrimaryNavigationController* primaryNavigationController() const { return primary_; }
    SecondaryNavigationController* secondaryNavigationController() const { return secondary_; }
    bool isSecondaryColumnVisible() const;

    // Shows the detail stack, also in a view taller than wide.
    void showDetailViewController(QWidget* detail);

    // The split view's own monitor, made on first use.
    ReachabilityMonitor& reachability();
    void startObserving();
    void stopObserving();
    void reachabilityChanged(ReachabilityMonitor::Connection connection);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void viewDidLoad();
    void applyDisplayMode();

    ShellDrawings drawings_;
    MonitorFactory makeMonitor_;
    std::unique_ptr<ReachabilityMonitor> reachability_;
    QMetaObject::Connection observation_;
    QSplitter* splitter_;
    PrimaryNavigationController* primary_;
    SecondaryNavigationController* secondary_;
    DisplayMode preferredDisplayMode_ = DisplayMode::automatic;
    bool loaded_ = false;
    bool detailRequested_ = false;
};

} // namespace kestrow
