/*
 * Lays out and paints a bar with a top row for the back button, leading item and title, and a
 * second row for the large title. Both captions carry the same text; showTitle picks which is
 * visible and fixes the bar's height, so changes to the title, the mode or the pinned views go
 * through it. Pinned views stand outside the layouts and are placed by hand from the bar's size.
 * The background is one colour, painted in full, that a fade moves step by step.
 */
#include "shell/NavigationBar.h"

#include "shell/BackButton.h"
#include "widgets/FittedCaption.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrow {

namespace {

constexpr int plainHeight = 52;
constexpr int largeTitleMargin = 16;

} // namespace

NavigationBar::NavigationBar(QWidget* parent)
    : QWidget(parent),
      topRow_(new QHBoxLayout),
      back_(new BackButton(this)),
      titleLabel_(new FittedCaption(QString(), font(), this)),
      largeTitle_(new FittedCaption(QString(), font(), this))
{
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->addLayout(topRow_, 1);
    rows->addWidget(largeTitle_);
    topRow_->setContentsMargins(8, 4, 8, 4);
    back_->setVisible(false);
    titleLabel_->setAlignment(Qt::AlignCenter);
    // A long title shrinks or is elided, never widens the column.
    titleLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    topRow_->addWidget(back_);
    topRow_->addWidget(titleLabel_, 1);
    // Takes up the free width when the title text is hidden, keeping the back button and leading
    // item at the left.
    topRow_->addStretch();
    QFont large = font();
    large.setPointSizeF(20);
    large.setBold(true);
    largeTitle_->setCaptionFont(large);
    largeTitle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    largeTitle_->setFixedHeight(largeTitleRowHeight);
    largeTitle_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // These two calls bring the margins, visibility and fixed height in line with the field
    // defaults; they need both captions to exist.
    setLargeTitleIndent(0);
    setPrefersLargeTitles(false);
    connect(back_, &BackButton::clicked, this, &NavigationBar::backRequested);
    // Each step is stored in background_, so backgroundColor() gives the colour on screen during a
    // fade, not its end.
    connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        background_ = value.value<QColor>();
        update();
    });
}

void NavigationBar::setTitle(const QString& title, QWidget* titleView)
{
    titleLabel_->setCaption(title);
    largeTitle_->setCaption(title);
    if (titleView_ != titleView) {
        replaceInTopRow(titleView_, titleView);
        // replaceInTopRow has already set titleView_ to the new view. It goes in just before the
        // title text, which stays in the layout as the place marker even while hidden.
        if (titleView_)
            topRow_->insertWidget(topRow_->indexOf(titleLabel_), titleView_, 1, Qt::AlignCenter);
    }
    showTitle();
}

QString NavigationBar::title() const
{
    return titleLabel_->caption();
}

void NavigationBar::setBack(bool visible, const QString& title)
{
    back_->setTitle(title);
    back_->setVisible(visible);
}

void NavigationBar::setLeadingItem(QWidget* item)
{
    if (leadingItem_ == item)
        return;
    replaceInTopRow(leadingItem_, item);
    if (leadingItem_) {
        // Counted from the back button, which keeps its place in the layout when hidden.
        topRow_->insertWidget(topRow_->indexOf(back_) + 1, leadingItem_);
        leadingItem_->show();
    }
}

void NavigationBar::setPrefersLargeTitles(bool large)
{
    largeTitles_ = large;
    showTitle();
}

void NavigationBar::setLargeTitleIndent(int indent)
{
    largeTitleIndent_ = indent;
    fitLargeTitle();
}

// The large title ends clear of a view pinned to the bottom trailing corner.
void NavigationBar::fitLargeTitle()
{
    int right = largeTitleMargin;
    for (const Pinned& p : pinned_) {
        // A view 40 wide on the right needs 2 * 8 + 40 = 56: the inset at its side and the same
        // gap before the title. The widest one decides, and 16 is the least. Views on the left
        // change nothing here.
        if (p.view && p.edge == Qt::RightEdge)
            right = std::max(right, 2 * cornerInset + p.size.width());
    }
    largeTitle_->setContentsMargins(largeTitleMargin + largeTitleIndent_, 0, right, 0);
    largeTitle_->setCaption(largeTitle_->caption());   // fitted again to its new room
}

void NavigationBar::pinToBottomCorner(QWidget* view, Qt::Edge edge, QSize size)
{
    // Pinning a view again replaces its edge and size instead of adding a second entry.
    unpin(view);
    view->setParent(this);
    pinned_.push_back(Pinned{view, edge, size});
    fitLargeTitle();
    showTitle();
    // After showTitle, because that can change the height the position is measured from.
    placePinned();
    // Changing a widget's parent hides it, so it has to be shown again.
    view->show();
    view->raise();
}

void NavigationBar::unpin(QWidget* view)
{
    // Entries whose view has been destroyed are dropped along the way.
    std::erase_if(pinned_, [view](const Pinned& p) { return !p.view || p.view == view; });
    fitLargeTitle();
    showTitle();
}

void NavigationBar::setBackgroundColor(const QColor& color, int durationMs)
{
    target_ = color;
    // Leaves background_ at the last step shown, and keeps a running fade from overwriting a
    // colour set at once.
    fade_.stop();
    if (durationMs <= 0) {
        background_ = color;
        update();
        return;
    }
    // From whatever is on screen, so a quick second change turns back smoothly.
    fade_.setStartValue(background_);
    fade_.setEndValue(color);
    fade_.setDuration(durationMs);
    fade_.start();
}

void NavigationBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), background_);
}

void NavigationBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placePinned();
}

// The widget `slot` held leaves the top row hidden; `next` becomes the bar's child.
void NavigationBar::replaceInTopRow(QPointer<QWidget>& slot, QWidget* next)
{
    // A view destroyed meanwhile reads as null here and is skipped. Removing a widget from a
    // layout neither hides it nor changes its parent, hence the explicit hide.
    if (slot) {
        topRow_->removeWidget(slot);
        slot->hide();
    }
    slot = next;
    if (slot)
        slot->setParent(this);
}

void NavigationBar::placePinned()
{
    for (const Pinned& p : pinned_) {
        if (!p.view)
            continue;
        // In a bar 320 wide and 96 high, a 40 by 30 view on the right stands at x = 320 - 8 - 40 =
        // 272 and y = 96 - 12 - 30 = 54.
        const int x = p.edge == Qt::RightEdge ? width() - cornerInset - p.size.width() : cornerInset;
        p.view->setGeometry(QRect(QPoint(x, height() - cornerBottomInset - p.size.height()), p.size));
    }
}

// The title text stands in the top row only while it is not large and no
// title view takes its place. The large title's row takes room only when it
// has something to show.
void NavigationBar::showTitle()
{
    titleLabel_->setVisible(!titleView_ && !largeTitles_);
    if (titleView_)
        titleView_->show();
    const bool largeRow = largeTitles_ && (!largeTitle_->caption().isEmpty() || !pinned_.empty());
    largeTitle_->setVisible(largeRow);
    // Large titles give 44 + 52 = 96 with the second row and 44 without it; otherwise the bar is
    // 52 high.
    setFixedHeight(largeTitles_ ? rowHeight + (largeRow ? largeTitleRowHeight : 0) : plainHeight);
}

} // namespace kestrow
