#include "shell/DeviceSplitView.h"

#include "shell/DisplayModeButton.h"
#include "shell/EmptyStateScreen.h"
#include "shell/NavigationBar.h"
#include "shell/PrimaryNavigationController.h"
#include "shell/ReachabilityBanner.h"
#include "shell/ScreenRoom.h"
#include "shell/SecondaryNavigationController.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QSplitter>

#include <algorithm>

namespace kestrow {

namespace {

std::unique_ptr<ReachabilityMonitor> makeReachability(const DeviceSplitView::MonitorFactory& makeMonitor)
{
    std::unique_ptr<ReachabilityMonitor> monitor = makeMonitor ? makeMonitor() : std::make_unique<ReachabilityMonitor>();
    if (!monitor)
        qFatal("The split view's reachability monitor could not be made");
    return monitor;
}

// The composition root's screen for a stack, else the stack's empty state.
template <typename MakeEmptyState>
QWidget* bottomScreen(const ColumnScreens::Factory& make, MakeEmptyState makeEmptyState)
{
    QWidget* screen = make ? make() : nullptr;
    return screen ? screen : makeEmptyState();
}

} // namespace

DeviceSplitView::DeviceSplitView(ShellDrawings drawings, ColumnScreens screens, MonitorFactory makeMonitor,
                                 QWidget* parent)
    : QWidget(parent),
      ReachabilitySplitScreenContract(makeReachability(makeMonitor)),
      drawings_(std::move(drawings)),
      splitter_(new QSplitter(Qt::Horizontal, this)),
      primary_(new PrimaryNavigationController(drawings_.wifiUnreachableIcon, splitter_)),
      secondary_(new SecondaryNavigationController(drawings_.wifiUnreachableIcon, splitter_)),
      displayModeButton_(new DisplayModeButton(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter_);
    splitter_->setChildrenCollapsible(false);
    splitter_->installEventFilter(this);
    splitter_->setStretchFactor(1, 1);
    setAutoFillBackground(true);
    displayModeButton_->hide();
    connect(displayModeButton_, &DisplayModeButton::clicked, this, &DeviceSplitView::toggleDisplayMode);
    // In one column the detail's back button leads back to the primary stack.
    connect(secondary_, &NavigationController::backFromBottomRequested, this, [this] {
        detailRequested_ = false;
        applyDisplayMode();
    });

    for (NavigationController* stack : {static_cast<NavigationController*>(primary_),
                                        static_cast<NavigationController*>(secondary_)}) {
        // Every push or pop asks for large titles again.
        auto largeTitles = [stack] { stack->navigationBar()->setPrefersLargeTitles(true); };
        connect(stack, &NavigationController::willShowScreen, this, largeTitles);
        connect(stack, &NavigationController::didShowScreen, this, largeTitles);
    }
    // The detail's back button in one column names the primary stack's top screen.
    connect(primary_, &NavigationController::didShowScreen, this, &DeviceSplitView::applyDisplayMode);
    primary_->push(bottomScreen(screens.primary, [] {
        return new EmptyStateScreen(tr("Devices"), tr("Looking for the hub and mixers on the network"));
    }));
    secondary_->push(
        bottomScreen(screens.secondary, [] { return new EmptyStateScreen(QString(), tr("No mixer selected")); }));
}

DeviceSplitView::~DeviceSplitView()
{
    stopObserving();
}

DeviceSplitView::DisplayMode DeviceSplitView::displayMode(QSize size)
{
    return size.height() < size.width() ? DisplayMode::allVisible : DisplayMode::automatic;
}

bool DeviceSplitView::isPrimaryColumnVisible() const
{
    return !primary_->isHidden();
}

bool DeviceSplitView::isSecondaryColumnVisible() const
{
    return !secondary_->isHidden();
}

void DeviceSplitView::showDetailScreen(QWidget* detail)
{
    if (detail != secondary_)
        return;
    detailRequested_ = true;
    applyDisplayMode();
}

void DeviceSplitView::reachabilityChanged(ReachabilityMonitor::Connection connection)
{
    applyReachability({primary_, secondary_}, connection);
}

void DeviceSplitView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!loaded_) {
        loaded_ = true;
        viewDidLoad();
        startObserving();
    }
}

// The columns' needs change as their screens come and go and as pop-ups open
// over them, which the splitter hears: the primary column's limits follow.
bool DeviceSplitView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == splitter_ && event->type() == QEvent::LayoutRequest && loaded_)
        limitPrimaryColumn();
    return QWidget::eventFilter(watched, event);
}

void DeviceSplitView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!loaded_)
        return;
    DisplayMode mode = displayMode(size());
    // A view in one column made shorter, or smaller every way, keeps its one
    // column: only one made wider, past its height, shows both. Otherwise a
    // window shrunk below square would jump into two columns, and grow wider
    // for them.
    if (mode == DisplayMode::allVisible && isCollapsed() && event->oldSize().isValid() &&
        width() <= event->oldSize().width())
        mode = preferredDisplayMode_;
    if (mode != preferredDisplayMode_) {
        // Collapsing keeps the primary stack; separating shows both columns.
        preferredDisplayMode_ = mode;
        detailRequested_ = false;
        primaryHidden_ = false;
    }
    applyDisplayMode();
}

void DeviceSplitView::viewDidLoad()
{
    // The primary column's limits follow the size the view first has.
    const int shorter = std::min(width(), height());
    primaryMinimumWidth_ = shorter / 2;
    primaryMaximumWidth_ = shorter;
    preferredDisplayMode_ = displayMode(size());
    applyDisplayMode();
}

// One column fills the view, whatever the primary column's limits. Beside the
// detail the column is never narrower than its screens' controls need (a
// pop-up's over them too), however short the view it was first given. On a
// screen too narrow for both columns' needs the detail, which fits whatever
// size it is given, takes the room the column leaves it there rather than
// lying under it.
void DeviceSplitView::limitPrimaryColumn()
{
    const bool collapsed = isCollapsed();
    const int needed = std::max(primaryMinimumWidth_, primary_->minimumSizeHint().width());
    primary_->setMinimumWidth(collapsed ? 0 : needed);
    primary_->setMaximumWidth(collapsed ? QWIDGETSIZE_MAX : std::max(primaryMaximumWidth_, needed));
    const int beside = screen_room::roomInWindow(*this).width() - needed - splitter_->handleWidth();
    // A least width of 0 leaves the detail's own needs in force.
    secondary_->setMinimumWidth(collapsed || beside >= secondary_->minimumSizeHint().width() ? 0 : std::max(1, beside));
}

void DeviceSplitView::applyDisplayMode()
{
    const bool collapsed = isCollapsed();
    const bool primaryShown = collapsed ? !detailRequested_ : !primaryHidden_;
    const bool secondaryShown = !collapsed || detailRequested_;
    limitPrimaryColumn();
    // The column that goes hands its keys to the one that stays, shown first:
    // a hidden column keeps the focus when no other control shows.
    const QWidget* focused = QApplication::focusWidget();
    NavigationController* losingKeys = nullptr;
    if (!primaryShown && primary_->isAncestorOf(focused))
        losingKeys = primary_;
    else if (!secondaryShown && secondary_->isAncestorOf(focused))
        losingKeys = secondary_;
    primary_->setVisible(primaryShown || losingKeys == primary_);
    secondary_->setVisible(secondaryShown || losingKeys == secondary_);
    if (losingKeys) {
        NavigationController* gaining = losingKeys == primary_ ? static_cast<NavigationController*>(secondary_)
                                                                : static_cast<NavigationController*>(primary_);
        if (QWidget* top = gaining->topScreen(); top && !gaining->isHidden())
            top->setFocus(Qt::OtherFocusReason);
        losingKeys->hide();
    }
    const QWidget* under = primary_->topScreen();
    secondary_->setOffersBackFromBottom(collapsed, under ? under->windowTitle() : QString());
    displayModeButton_->setAvailable(!collapsed);
    displayModeButton_->setPrimaryColumnShown(primaryShown);
}

void DeviceSplitView::toggleDisplayMode()
{
    if (isCollapsed())
        return;
    primaryHidden_ = !primaryHidden_;
    applyDisplayMode();
}

} // namespace kestrow
