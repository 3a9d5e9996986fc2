/*
 * Shows one hub at a time with its meters, statistics and channel names, and lets the user make it
 * flash. The screen keeps a model of the hubs, filled from the session and then updated by
 * observation; modelDidChange() passes on to the view what concerns the displayed page. Identify
 * and page changes go out through the delegate, while hiding the screen writes to the hubs through
 * the hardware controller. A flag set on hiding makes the next show announce the current page
 * again.
 */
#include "screens/hub/HubSettingsScreen.h"

#include "coordinator/Coordinator.h"
#include "screens/channelnames/InputChannelsTable.h"
#include "screens/hub/MeterView.h"
#include "widgets/AlertDialog.h"
#include "widgets/NotSentAlert.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTabBar>
#include <QVBoxLayout>

#include <utility>

namespace kestrow {

namespace {

using HubParameters = Hub::SendablePacket::Parameters;
using Identify = Hub::SendablePacket::IdentifyByteType;

// A hub whose firmware is not known yet counts as unable, and the version is read only after that
// test.
bool canIdentify(const Hub& hub)
{
    return boolValue(hub.connection()) && hub.firmware && *hub.firmware >= Hub::v5_FW_MIN_VERSION;
}

} // namespace

HubSettingsScreen::HubSettingsScreen(Coordinator& coordinator, QWidget* parent)
    : QWidget(parent)
    , HubInfoControllerProtocol(coordinator)
    , coordinator_(coordinator)
    , delegate_(&coordinator)
    , inputChannelsTable_(new InputChannelsTable(coordinator))
    , hubView_(new HubSettingsView(coordinator.workspace(), inputChannelsTable_))
    , identifyButton_(new QPushButton)
{
    setWindowTitle(tr("Hub Settings"));
    const Session session = coordinator_.session();
    withValues([&](std::vector<Hub>& hubs) { hubs = session.hubs; });

    identifyButton_->setFlat(true);
    identifyButton_->setCursor(Qt::PointingHandCursor);
    identifyButton_->setStyleSheet(QStringLiteral("QPushButton { color: #00FF00; border: none; padding: 4px 8px; }"));
    identifyButton_->setText(QStringLiteral("Identify Hub: 1"));
    connect(identifyButton_, &QPushButton::clicked, this, &HubSettingsScreen::identifyHub);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 4, 12, 0);
    header->addStretch();
    header->addWidget(identifyButton_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addWidget(hubView_, 1);

    setDisplayedHubNum(0);
    if (!model().empty())
        showStatistics(model().front());
    hubView_->setDelegate(this);
    hubView_->setChannelScroller([this](int channel) { inputChannelsTable_->scrollToChannel(channel); });
    // Observation starts last, when the model is filled and the view is wired, because a change
    // makes use of both.
    startObserving();
}

HubSettingsScreen::~HubSettingsScreen()
{
    // Changes are stopped first, then the view's ways back into this object are cut, since the
    // child view is destroyed after this body has run.
    stopObserving();
    hubView_->setDelegate(nullptr);
    hubView_->setChannelScroller({});
}

void HubSettingsScreen::setDisplayedHubNum(int hub)
{
    displayedHubNum_ = hub;
    // Queued, so the button is refreshed from the event loop after this method, and for the
    // constructor's call after construction too.
    QMetaObject::invokeMethod(this, &HubSettingsScreen::refreshIdentifyAvailability, Qt::QueuedConnection);
    const Session session = coordinator_.session();
    withValues([&](std::vector<Hub>& hubs) {
        // The index must exist in both lists. With two hubs, number 2 is remembered as displayed
        // but copies nothing.
        if (hub >= 0 && std::size_t(hub) < hubs.size() && std::size_t(hub) < session.hubs.size())
            hubs[std::size_t(hub)] = session.hubs[std::size_t(hub)];
    });
}

void HubSettingsScreen::refreshIdentifyAvailability()
{
    const int shown = displayedHubNum_.value_or(0);
    const Session session = coordinator_.session();
    // The button follows the displayed hub: shown, with its number, while it can identify.
    const bool available = std::size_t(shown) < session.hubs.size() && canIdentify(session.hubs[std::size_t(shown)]);
    if (available)
        identifyButton_->setText(QStringLiteral("Identify Hub: %1").arg(shown + 1));
    identifyButton_->setVisible(available);
    animateMeters(meterDataAnimation);
}

void HubSettingsScreen::showStatistics(const Hub& hub)
{
    const std::vector<QLabel*>& labels = hubView_->statsLabels();
    // The shorter list decides, so labels beyond the hub's statistics keep their previous text.
    for (std::size_t k = 0; k < labels.size() && k < hub.stats.size(); ++k)
        labels[k]->setText(hub.stats[k]);
}

void HubSettingsScreen::modelDidChange(const Hub::Diff& diff, int slot)
{
    if (!diff.hasAnyChanges() || slot < 0 || std::size_t(slot) >= model().size())
        return;
    const Hub& hub = model()[std::size_t(slot)];
    // Handled for whichever hub changed, ahead of the test for the displayed one, because the tabs
    // stand for all hubs. A change in slot 1 with one tab present adds "Hub 2".
    if (diff.channelCountChanged) {
        QTabBar* segments = hubView_->hubSegmentControl();
        if (segments->count() < slot + 1)
            segments->insertTab(slot, QStringLiteral("Hub %1").arg(slot + 1));
        hubView_->makeRoomForNumbers();
        QMetaObject::invokeMethod(inputChannelsTable_, &InputChannelsTable::reloadData, Qt::QueuedConnection);
    }
    // The rest only matters for the hub whose channels are shown; a hub
    // without channels shows none.
    const std::int64_t firstShown = std::int64_t(hubView_->currentPage()) * HubSettingsView::metersPerPage;
    // The hub whose channel range holds the page's first channel is the one on display. The range
    // is worked out against the whole model.
    if (hub.channelCount == Hub::ChannelCount::_0 || !hub.channelRange(model()).contains(firstShown))
        return;
    if (diff.connectionChanged)
        hubView_->updateHubStatus(boolValue(hub.connection()), hub.lastResponseTime);
    if (diff.statsChanged)
        showStatistics(hub);
    if (diff.meterChanged)
        animateMeters(meterDataAnimation);
}

void HubSettingsScreen::animateMeters(std::chrono::milliseconds duration)
{
    const int shown = displayedHubNum_.value_or(0);
    if (shown < 0 || std::size_t(shown) >= model().size())
        return;
    const Hub::Meter& meter = model()[std::size_t(shown)].meter;
    const AnimationTiming timing{duration, QEasingCurve::InOutQuad};
    const std::vector<MeterView*>& meters = hubView_->meters();
    for (std::size_t k = 0; k < meters.size() && k < meter.LED.size(); ++k)
        meters[k]->animateMeter(meter.LED[k], timing);
}

void HubSettingsScreen::identifyHub()
{
    const Session session = coordinator_.session();
    const std::size_t shown = std::size_t(displayedHubNum_.value_or(0));
    if (shown >= session.hubs.size())
        return;
    // The Stop action captures this copy, so it ends the flashing on the hub that started it, even
    // if another is displayed by then.
    const Hub hub = session.hubs[shown];
    // The request goes out before any dialog opens. A missing delegate and a refused request end
    // alike, with the not-sent alert and no claim that the hub is flashing.
    if (!delegate_ || !delegate_->identifyingHub(hub, true)) {
        identifyAlert_ = openNotSentAlert(QStringLiteral("Identify Not Sent"), this);
        return;
    }
    auto* alert = new AlertDialog(QStringLiteral("IDENTIFYING HUB"), QStringLiteral("Hub is flashing"), this);
    alert->addAction(QStringLiteral("Stop"), AlertDialog::ActionStyle::normal, [this, hub] {
        if (delegate_)
            (void)delegate_->identifyingHub(hub, false);
    });
    identifyAlert_ = alert;
    alert->open();
}

void HubSettingsScreen::metersPageDidChange()
{
    if (delegate_)
        delegate_->metersPageChanged(hubView_->currentPage());
    animateMeters(pageChangeAnimation);
}

// Shown again after leaving (its column closed and opened again), the view
// still shows its page: the hub, put back on its first bank, is asked for it.
void HubSettingsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, as when a window is restored, and leave the
    // flag alone. The exchange clears it, so one hide leads to one announcement.
    if (!event->spontaneous() && std::exchange(hubsReset_, false))
        metersPageDidChange();
}

void HubSettingsScreen::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    // The flag is set even if resetHubs() found no hardware controller, so the next show still
    // announces the page.
    resetHubs();
    hubsReset_ = true;
}

void HubSettingsScreen::resetHubs()
{
    HardwareControlHandlerProtocol* hardware = coordinator_.hardwareController();
    if (!hardware)
        return;
    const Session session = coordinator_.session();
    // Each hub is taken by value: bank zero is set on the copy that is sent, and the session's
    // entry stays as it was. The same packet carries IDENTIFY_OFF.
    for (Hub hub : session.hubs) {
        hub.selectedMeters = 0;
        hardware->sendToHub(session, hub, HubParameters::HUBSETTINGS, Identify::IDENTIFY_OFF, 1);
    }
}

} // namespace kestrow
