#pragma once

#include "network/ReachabilityMonitor.h"
#include "shell/ColumnScreens.h"
#include "shell/ShellDrawings.h"
#include "viewmodel/ReachabilitySplitScreenContract.h"

#include <QWidget>

#include <functional>
#include <memory>

class QSplitter;

namespace kestrow {

class DisplayModeButton;
class PrimaryNavigationController;
class SecondaryNavigationController;

// The root of the running interface: the primary stack (the device list) beside
// the detail stack (the mixer control surface). While the view is wider than
// tall both columns show, the primary one between half and all of the
// shorter side the view first had, yet never narrower than its screens'
// controls (and a pop-up over them) need, and the display-mode button hides
// or shows the primary one; otherwise the view has one column: the primary
// stack, or the detail over it once asked for, whose back button returns to
// the primary stack. A view in one column made no wider keeps it, however
// short: only one made wider, past its height, separates the columns. The
// screen at the bottom of each stack comes from the composition root. It
// watches the network with a monitor of its own, through its contract, and
// puts the unreachable banner on both stacks. GUI thread only.
class DeviceSplitView final : public QWidget, public ReachabilitySplitScreenContract {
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
    bool isPrimaryColumnVisible() const;
    bool isSecondaryColumnVisible() const;
    // One column: the view is not wider than tall, or was made no wider since it was.
    bool isCollapsed() const { return preferredDisplayMode_ != DisplayMode::allVisible; }

    // Shows the detail stack; in one column it stands over the primary stack.
    void showDetailScreen(QWidget* detail);

    // Hides or shows the primary column beside the detail; shown only while
    // both columns can show. The detail's screens put it in their bar.
    DisplayModeButton* displayModeButtonItem() const { return displayModeButton_; }

    // ReachabilitySplitScreenContract: observed from the first show on.
    void reachabilityChanged(ReachabilityMonitor::Connection connection) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void viewDidLoad();
    void applyDisplayMode();
    void limitPrimaryColumn();
    void toggleDisplayMode();

    ShellDrawings drawings_;
    QSplitter* splitter_;
    PrimaryNavigationController* primary_;
    SecondaryNavigationController* secondary_;
    DisplayModeButton* displayModeButton_;
    DisplayMode preferredDisplayMode_ = DisplayMode::automatic;
    int primaryMinimumWidth_ = 0;
    int primaryMaximumWidth_ = QWIDGETSIZE_MAX;
    bool loaded_ = false;
    // In one column: the detail stands over the primary stack.
    bool detailRequested_ = false;
    // Beside the detail: the user closed the primary column.
    bool primaryHidden_ = false;
};

} // namespace kestrow
