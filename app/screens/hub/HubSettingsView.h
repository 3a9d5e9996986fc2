#pragma once

#include <QElapsedTimer>
#include <QPointF>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QTabBar;

namespace kestrow {

class FittedCaption;
class MeterView;
class SlidingPanel;
class WorkspaceController;

// What the hub view tells its owner.
class HubSettingsViewDelegate {
public:
    virtual ~HubSettingsViewDelegate() = default;

    // After every setting of the page, also to the same page.
    virtual void metersPageDidChange() = 0;
    // The page shown now belongs to the hub at this position of the chain.
    virtual void displayedHubChanged(int positionInHubChain) = 0;
};

// The hub screen's view: one segment per hub with channels, the shown hub's
// statistics or when it was last heard, and sixteen meters for one page of
// sixteen input channels, turned by the page buttons, a fast horizontal drag
// over the meters, or a hub's segment.
class HubSettingsView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int metersPerPage = 16;
    static constexpr int lastPageShown = 7;
    static constexpr int statisticsCount = 4;
    // Points per second a drag must reach, at a change of direction, to turn a page.
    static constexpr double swipeSpeed = 500;
    static constexpr int pageAnimationMilliseconds = 175;

    enum class PanState { began, changed, ended };

    // `channelsTable` (owned from now on) sits below the meters.
    HubSettingsView(const WorkspaceController& workspace, QWidget* channelsTable, QWidget* parent = nullptr);

    void setDelegate(HubSettingsViewDelegate* delegate) { delegate_ = delegate; }
    // Brings a channel's row of the names table to the top.
    void setChannelScroller(std::function<void(int channel)> scroll) { scrollChannels_ = std::move(scroll); }

    int currentPage() const { return currentPage_; }
    // Every setting runs the page change, also to the page shown.
    void setCurrentPage(int page);

    void updateHubStatus(bool connected, double lastConnected);
    // Room under each meter for the widest number the rig's pages show; again
    // whenever the rig's channels change.
    void makeRoomForNumbers();

    // A pan over the meters; the velocity in points per second.
    void metersSwiped(PanState state, double velocityX);
    void previousButtonTapped();
    void nextButtonTapped();
    void hubSegmentTapped(int index);

    double lastSwipeVelocity() const { return lastSwipeVelocity_; }
    const std::vector<MeterView*>& meters() const { return meters_; }
    const std::vector<FittedCaption*>& meterNumberLabels() const { return meterNumbers_; }
    const std::vector<QLabel*>& statNameLabels() const { return statNames_; }
    const std::vector<QLabel*>& statsLabels() const { return stats_; }
    QLabel* lastConnectedAtLabel() const { return lastConnectedAt_; }
    QPushButton* previousButton() const { return previous_; }
    QPushButton* nextButton() const { return next_; }
    QTabBar* hubSegmentControl() const { return segments_; }
    SlidingPanel* metersContainer() const { return metersPanel_; }
    SlidingPanel* statsContainer() const { return statsPanel_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    enum class Direction { left, right };

    QWidget* makeStatistics();
    QWidget* makeMeters();
    void setUpView();
    void pageChanged(int oldPage, int newPage);
    void enablePageButtons(bool previous, bool next);
    void fitMeterNumbers();
    void fitMetersToTheRoom();
    void animatePageChange(Direction direction, bool hubChanged);

    const WorkspaceController& workspace_;
    HubSettingsViewDelegate* delegate_ = nullptr;
    std::function<void(int)> scrollChannels_;
    std::vector<MeterView*> meters_;
    std::vector<FittedCaption*> meterNumbers_;
    std::vector<QLabel*> statNames_;
    std::vector<QLabel*> stats_;
    QLabel* lastConnectedAt_ = nullptr;
    QPushButton* previous_ = nullptr;
    QPushButton* next_ = nullptr;
    QTabBar* segments_ = nullptr;
    SlidingPanel* metersPanel_ = nullptr;
    SlidingPanel* statsPanel_ = nullptr;
    int currentPage_ = 0;
    double lastSwipeVelocity_ = 0;
    // The drag over the meters, for its velocity.
    QPointF panPosition_;
    QElapsedTimer panClock_;
};

} // namespace kestrow
