#include "screens/hub/HubSettingsView.h"

#include "coordinator/WorkspaceController.h"
#include "layout/MixerCellStringStyle.h"
#include "screens/hub/MeterView.h"
#include "screens/hub/SlidingPanel.h"
#include "shell/ScreenRoom.h"
#include "widgets/FittedCaption.h"
#include "widgets/FittedText.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QtMath>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace kestrow {

namespace {

// The meters' height where the window has the room for it.
constexpr int metersHeight = 170;

const char* const statisticNames[HubSettingsView::statisticsCount] = {
    "Temperature:", "Sample Rate:", "Input:", "Clock:"};

QLabel* whiteLabel(const QString& text = {})
{
    auto* label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("color: white;"));
    return label;
}

QPushButton* pageButton(const QString& text)
{
    auto* button = new QPushButton(text);
    button->setFixedWidth(36);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // The buttons' green is the same in every state; a button with no page to go to is greyed.
    QPalette colors = button->palette();
    colors.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x4A, 0x4A, 0x4A));
    button->setPalette(colors);
    return button;
}

} // namespace

HubSettingsView::HubSettingsView(const WorkspaceController& workspace, QWidget* channelsTable, QWidget* parent)
    : QWidget(parent), workspace_(workspace)
{
    segments_ = new QTabBar;
    segments_->setExpanding(false);
    segments_->setDrawBase(false);
    connect(segments_, &QTabBar::tabBarClicked, this, [this](int index) {
        if (index >= 0)
            hubSegmentTapped(index);
    });
    statsPanel_ = new SlidingPanel(makeStatistics());
    statsPanel_->setMinimumHeight(48);
    metersPanel_ = new SlidingPanel(makeMeters());
    metersPanel_->setMinimumHeight(metersHeight);
    previous_ = pageButton(QStringLiteral("‹"));
    next_ = pageButton(QStringLiteral("›"));
    connect(previous_, &QPushButton::clicked, this, &HubSettingsView::previousButtonTapped);
    connect(next_, &QPushButton::clicked, this, &HubSettingsView::nextButtonTapped);

    auto* meterRow = new QHBoxLayout;
    meterRow->addWidget(previous_);
    meterRow->addWidget(metersPanel_, 1);
    meterRow->addWidget(next_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->addWidget(segments_, 0, Qt::AlignHCenter);
    layout->addWidget(statsPanel_);
    layout->addLayout(meterRow);
    if (channelsTable)
        layout->addWidget(channelsTable, 1);
    setUpView();
}

QWidget* HubSettingsView::makeStatistics()
{
    auto* statistics = new QWidget;
    auto* grid = new QGridLayout(statistics);
    grid->setContentsMargins(0, 4, 0, 4);
    grid->setHorizontalSpacing(0);
    // Two statistics a line, so a narrow column holds them, the second a
    // gap apart from the first's value however narrow the column: columns
    // 0-1 and 3-4, the gap between.
    grid->setColumnMinimumWidth(2, 2 * fontMetrics().horizontalAdvance(QLatin1Char('M')));
    for (int k = 0; k < statisticsCount; ++k) {
        QLabel* name = whiteLabel(tr(statisticNames[k]));
        name->setStyleSheet(QStringLiteral("color: #8E8E93;"));
        // The value as large as its caption, a space apart, so it reads at any window size.
        QLabel* value = whiteLabel();
        value->setIndent(value->fontMetrics().horizontalAdvance(QLatin1Char(' ')));
        grid->addWidget(name, k / 2, 3 * (k % 2), Qt::AlignRight);
        grid->addWidget(value, k / 2, 3 * (k % 2) + 1, Qt::AlignLeft);
        statNames_.push_back(name);
        stats_.push_back(value);
    }
    lastConnectedAt_ = whiteLabel();
    lastConnectedAt_->setAlignment(Qt::AlignCenter);
    lastConnectedAt_->hide();
    grid->addWidget(lastConnectedAt_, 0, 0, 2, 5, Qt::AlignCenter);
    statistics->setMinimumHeight(48);
    return statistics;
}

QWidget* HubSettingsView::makeMeters()
{
    auto* strip = new QWidget;
    auto* grid = new QGridLayout(strip);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    for (int k = 0; k < metersPerPage; ++k) {
        auto* meter = new MeterView;
        // Every meter as wide as the others; a number too wide for its meter shrinks.
        auto* number = new FittedCaption(QString(), font(), nullptr);
        number->setStyleSheet(QStringLiteral("color: white;"));
        number->setAlignment(Qt::AlignCenter);
        number->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        number->installEventFilter(this);
        grid->addWidget(meter, 0, k);
        grid->addWidget(number, 1, k);
        grid->setColumnStretch(k, 1);
        meters_.push_back(meter);
        meterNumbers_.push_back(number);
    }
    grid->setRowStretch(0, 1);
    strip->installEventFilter(this);
    return strip;
}

void HubSettingsView::setUpView()
{
    const Session session = workspace_.session();
    setCurrentPage(session.hubs.empty() ? 0 : int(session.hubs.front().positionInHubChain));
    while (segments_->count() > 0)
        segments_->removeTab(0);
    const auto withChannels = std::count_if(session.hubs.begin(), session.hubs.end(), [](const Hub& hub) {
        return hub.channelCount != Hub::ChannelCount::_0;
    });
    for (int i = 0; i < int(withChannels); ++i)
        segments_->insertTab(i, QStringLiteral("Hub %1").arg(i + 1));
    if (segments_->count() > 0)
        segments_->setCurrentIndex(0);
}

void HubSettingsView::setCurrentPage(int page)
{
    const int old = currentPage_;
    currentPage_ = page;
    pageChanged(old, page);
}

void HubSettingsView::pageChanged(int oldPage, int newPage)
{
    makeRoomForNumbers();
    for (std::size_t i = 0; i < meterNumbers_.size(); ++i)
        meterNumbers_[i]->setCaption(QString::number(newPage * metersPerPage + int(i) + 1));
    fitMeterNumbers();
    const int lastPage = workspace_.totalNumOfInputChannels() / metersPerPage - 1;
    // Below the last page rather than apart from it: with no channels there is no page to go to.
    enablePageButtons(newPage != 0, newPage < lastPage && newPage < lastPageShown);

    const Session session = workspace_.session();
    if (const std::optional<Hub> hub = session.hubContainingChannel(std::int64_t(newPage) * metersPerPage)) {
        if (hub->positionInHubChain < segments_->count())
            segments_->setCurrentIndex(hub->positionInHubChain);
        if (oldPage != newPage) {
            bool hubChanged = false;
            const std::optional<Hub> oldHub = session.hubContainingChannel(std::int64_t(oldPage) * metersPerPage);
            if (oldHub && oldHub->id != hub->id) {
                hubChanged = true;
                if (delegate_)
                    delegate_->displayedHubChanged(hub->positionInHubChain);
                updateHubStatus(boolValue(hub->connection()), hub->lastResponseTime);
            }
            animatePageChange(oldPage > newPage ? Direction::right : Direction::left, hubChanged);
        }
    }
    if (delegate_)
        delegate_->metersPageDidChange();
}

// A page button turning unavailable with the keys hands them to the other
// one, or to the view: left to Qt they would go on down the chain to the
// first channel's name, its text selected for the next key to replace.
void HubSettingsView::enablePageButtons(bool previous, bool next)
{
    const std::pair<QPushButton*, bool> buttons[] = {{previous_, previous}, {next_, next}};
    for (const auto& [button, enabled] : buttons) {
        if (enabled)
            button->setEnabled(true);
    }
    for (const auto& [button, enabled] : buttons) {
        if (enabled)
            continue;
        if (button->window()->focusWidget() == button) {
            QPushButton* other = button == previous_ ? next_ : previous_;
            (other->isEnabled() ? static_cast<QWidget*>(other) : this)->setFocus(Qt::OtherFocusReason);
        }
        button->setEnabled(false);
    }
}

// The meters' least width, and so the column's, holds the digits of the
// rig's last number at three quarters of the view's size, the size a knob's
// title reads at: however narrow the column, no number is elided.
void HubSettingsView::makeRoomForNumbers()
{
    const int lastNumber =
        std::clamp(workspace_.totalNumOfInputChannels(), metersPerPage, (lastPageShown + 1) * metersPerPage);
    QFont smallest = font();
    smallest.setPixelSize(std::max(1, QFontInfo(font()).pixelSize() * 3 / 4));
    // A pixel over, as the shrinking stops a step short of an exact fit.
    const int room = qCeil(QFontMetricsF(smallest).horizontalAdvance(
                         QString(QString::number(lastNumber).size(), QLatin1Char('8'))))
        + 1;
    for (FittedCaption* number : meterNumbers_)
        number->setMinimumWidth(room);
}

// One size for the page's numbers: the largest at which the widest of them
// fits under the narrowest meter.
void HubSettingsView::fitMeterNumbers()
{
    int room = std::numeric_limits<int>::max();
    QString widest;
    const QFontMetricsF metrics(font());
    for (const FittedCaption* number : meterNumbers_) {
        room = std::min(room, number->contentsRect().width());
        if (metrics.horizontalAdvance(number->caption()) > metrics.horizontalAdvance(widest))
            widest = number->caption();
    }
    if (room <= 0)
        return;
    const QFont shared = fitText(widest, font(), room).font;
    for (FittedCaption* number : meterNumbers_)
        number->setCaptionFont(shared);
}

// On a screen too short for the whole view (a window manager's frame takes
// its part of the screen too) the meters give up the height it lacks, down
// to what a meter and the number under it need, rather than the layout
// squeezing the names below over the numbers.
void HubSettingsView::fitMetersToTheRoom()
{
    if (!isVisible())
        return;
    const int whole = layout()->minimumSize().height() - metersPanel_->minimumHeight() + metersHeight;
    const int lacking = whole - screen_room::roomInWindow(*this).height();
    const int least = metersPanel_->content()->minimumSizeHint().height();
    const int meters = std::clamp(metersHeight - lacking, std::min(least, metersHeight), metersHeight);
    if (meters != metersPanel_->minimumHeight())
        metersPanel_->setMinimumHeight(meters);
}

void HubSettingsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitMetersToTheRoom();
}

void HubSettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    fitMetersToTheRoom();
}

void HubSettingsView::updateHubStatus(bool connected, double lastConnected)
{
    for (QLabel* name : statNames_)
        name->setVisible(connected);
    if (connected) {
        for (QLabel* value : stats_)
            value->show();
        lastConnectedAt_->hide();
        lastConnectedAt_->setText(QString());
        return;
    }
    for (QLabel* value : stats_) {
        value->setText(QString());
        value->hide();
    }
    lastConnectedAt_->setText(QStringLiteral("Hub last connected on \n") + formatDateToString(lastConnected)
                              + QStringLiteral(" at ") + formatTimeToString(lastConnected));
    lastConnectedAt_->show();
}

void HubSettingsView::metersSwiped(PanState state, double velocityX)
{
    if (state != PanState::changed) {
        lastSwipeVelocity_ = 0;
        return;
    }
    const bool turned = (velocityX > 0 && lastSwipeVelocity_ <= 0) || (velocityX < 0 && lastSwipeVelocity_ >= 0);
    if (!turned)
        return;
    if (velocityX > swipeSpeed && previous_->isEnabled())
        previousButtonTapped();
    else if (velocityX < -swipeSpeed && next_->isEnabled())
        nextButtonTapped();
    lastSwipeVelocity_ = velocityX;
}

void HubSettingsView::previousButtonTapped()
{
    setCurrentPage(currentPage_ - 1);
}

void HubSettingsView::nextButtonTapped()
{
    setCurrentPage(currentPage_ + 1);
}

void HubSettingsView::hubSegmentTapped(int index)
{
    const Session session = workspace_.session();
    if (index < 0 || index >= int(session.hubs.size()))
        return;
    const Hub& hub = session.hubs[std::size_t(index)];
    const std::int64_t first = hub.channelRange(session.hubs).first;
    setCurrentPage(int(first / metersPerPage));
    if (scrollChannels_)
        scrollChannels_(int(first));
}

void HubSettingsView::animatePageChange(Direction direction, bool hubChanged)
{
    const AnimationTiming reset{std::chrono::milliseconds(pageAnimationMilliseconds), QEasingCurve::InOutQuad};
    for (MeterView* meter : meters_)
        meter->animateMeter(HubMeterLeds{HubMeterLedState::off}, reset);
    const auto way = direction == Direction::left ? SlidingPanel::Direction::left : SlidingPanel::Direction::right;
    metersPanel_->slide(way, pageAnimationMilliseconds);
    if (hubChanged)
        statsPanel_->slide(way, pageAnimationMilliseconds);
}

bool HubSettingsView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize
        && std::find(meterNumbers_.begin(), meterNumbers_.end(), watched) != meterNumbers_.end()) {
        fitMeterNumbers();
        return false;
    }
    if (!metersPanel_ || watched != metersPanel_->content())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        panPosition_ = static_cast<QMouseEvent*>(event)->globalPosition();
        panClock_.start();
        metersSwiped(PanState::began, 0);
        return true;
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (!(mouse->buttons() & Qt::LeftButton) || !panClock_.isValid())
            return false;
        const double seconds = std::max<qint64>(1, panClock_.restart()) / 1000.0;
        const double velocity = (mouse->globalPosition().x() - panPosition_.x()) / seconds;
        panPosition_ = mouse->globalPosition();
        metersSwiped(PanState::changed, velocity);
        return true;
    }
    case QEvent::MouseButtonRelease:
        panClock_.invalidate();
        metersSwiped(PanState::ended, 0);
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

} // namespace kestrow
