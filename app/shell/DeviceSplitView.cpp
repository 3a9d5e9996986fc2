#include "shell/DeviceSplitView.h"

#include "shell/EmptyStateScreen.h"
#include "shell/NavigationBar.h"
#include "shell/PrimaryNavigationController.h"
#include "shell/ReachabilityBanner.h"
#include "shell/SecondaryNavigationController.h"
#include "shell/ShellLog.h"

#include <QHBoxLayout>
#include <QSplitter>

#include <algorithm>

namespace kestrow {

DeviceSplitView::DeviceSplitView(ShellDrawings drawings, MonitorFactory makeMonitor, QWidget* parent)
    : QWidget(parent),
      drawings_(std::move(drawings)),
      makeMonitor_(std::move(makeMonitor)),
      splitter_(new QSplitter(Qt::Horizontal, this)),
      primary_(new PrimaryNavigationController(drawings_.wifiUnreachableIcon, splitter_)),
      secondary_(new SecondaryNavigationController(drawings_.wifiUnreachableIcon, splitter_))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter_);
    splitter_->setChildrenCollapsible(false);
    splitter_->setStretchFactor(1, 1);
    setAutoFillBackground(true);

    for (NavigationController* stack : {static_cast<NavigationController*>(primary_),
                                        static_cast<NavigationController*>(secondary_)}) {
        // Every push or pop asks for large titles again.
        auto largeTitles = [stack] { stack->navigationBar()->setPrefersLargeTitles(true); };
        connect(stack, &NavigationController::willShowScreen, this, largeTitles);
        connect(stack, &NavigationController::didShowScreen, this, largeTitles);
    }
    primary_->push(new EmptyStateScreen(tr("Devices"), tr("Looking for the hub and mixers on the network")));
    secondary_->push(new EmptyStateScreen(QString(), tr("No mixer selected")));
}

DeviceSplitView::~DeviceSplitView()
{
    stopObserving();
}

DeviceSplitView::DisplayMode DeviceSplitView::displayMode(QSize size)
{
    return size.height() < size.width() ? DisplayMode::allVisible : DisplayMode::automatic;
}

bool DeviceSplitView::isSecondaryColumnVisible() const
{
    return !secondary_->isHidden();
}

void DeviceSplitView::showDetailViewController(QWidget* detail)
{
    if (detail != secondary_)
        return;
    detailRequested_ = true;
    applyDisplayMode();
}

ReachabilityMonitor& DeviceSplitView::reachability()
{
    if (!reachability_) {
        reachability_ = makeMonitor_ ? makeMonitor_() : std::make_unique<ReachabilityMonitor>();
        if (!reachability_)
            qFatal("The split view's reachability monitor could not be made");
    }
    return *reachability_;
}

void DeviceSplitView::startObserving()
{
    ReachabilityMonitor& monitor = reachability();
    disconnect(observation_);
    observation_ = connect(&monitor, &ReachabilityMonitor::connectionChanged, this,
                           &DeviceSplitView::reachabilityChanged);
    if (!monitor.start()) {
        qCWarning(shellLog) << "The split view cannot watch the network";
        stopObserving();
    }
}

void DeviceSplitView::stopObserving()
{
    if (reachability_)
        reachability_->stop();
    disconnect(observation_);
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

void DeviceSplitView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!loaded_)
        return;
    preferredDisplayMode_ = displayMode(size());
    applyDisplayMode();
}

void DeviceSplitView::viewDidLoad()
{
    // The primary column's limits follow the size the view first has.
    const int shorter = std::min(width(), height());
    primary_->setMinimumWidth(shorter / 2);
    primary_->setMaximumWidth(shorter);
    preferredDisplayMode_ = displayMode(size());
    applyDisplayMode();
}

void DeviceSplitView::applyDisplayMode()
{
    secondary_->setVisible(preferredDisplayMode_ == DisplayMode::allVisible || detailRequested_);
}

} // namespace kestrow
