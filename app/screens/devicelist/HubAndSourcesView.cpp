/*
 * Builds the header's two drop targets and switches the header between its three looks. A state
 * change runs through applyState, which sets the hub button's content and enabled flag and shows
 * or hides the targets. A target accepts only drags whose mime data DeviceListItemModel can turn
 * into mixer ids, and passes the ids of a drop to its dropped callback. The hub button's click is
 * re-emitted as this view's own signal.
 */
#include "screens/devicelist/HubAndSourcesView.h"

#include "drawing/StyleKit.h"
#include "screens/devicelist/DeviceListItemModel.h"
#include "widgets/ButtonBorder.h"

#include <QDragEnterEvent>
#include <QDropEvent>

namespace kestrow {

GroupDropTarget::GroupDropTarget(const QString& title, const QColor& color, QWidget* parent) : QPushButton(title, parent)
{
    setAcceptDrops(true);
    QPalette colors = palette();
    colors.setColor(QPalette::ButtonText, color);
    colors.setColor(QPalette::Button, Qt::black);
    setPalette(colors);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    setBorderColor(*this, color);
    setCornerRadius(*this, 5);
    setBorderWidth(*this, 0);
}

void GroupDropTarget::dragEnterEvent(QDragEnterEvent* event)
{
    // A drag left unaccepted here leads to no drop event, and the border stays at width zero.
    if (!DeviceListItemModel::draggedIds(event->mimeData()))
        return;
    setBorderWidth(*this, 2);
    event->acceptProposedAction();
}

void GroupDropTarget::dragLeaveEvent(QDragLeaveEvent* event)
{
    setBorderWidth(*this, 0);
    QPushButton::dragLeaveEvent(event);
}

void GroupDropTarget::dropEvent(QDropEvent* event)
{
    setBorderWidth(*this, 0);
    const auto ids = DeviceListItemModel::draggedIds(event->mimeData());
    if (!ids)
        return;
    event->acceptProposedAction();
    // The callback is optional: with none set, the drop is accepted and does nothing more.
    if (dropped)
        dropped(*ids);
}

HubAndSourcesView::HubAndSourcesView(QImage connectedIcon, QImage disconnectedIcon, QWidget* parent)
    : QWidget(parent),
      connectedIcon_(std::move(connectedIcon)),
      disconnectedIcon_(std::move(disconnectedIcon)),
      hubButton_(new HubButton(this)),
      newGroup_(new GroupDropTarget(QStringLiteral("NEW GROUP"), StyleKit::panIndicator(), this)),
      ungroup_(new GroupDropTarget(QStringLiteral("UNGROUP"), StyleKit::auxIndicator(), this))
{
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setMinimumHeight(64);
    connect(hubButton_, &HubButton::clicked, this, &HubAndSourcesView::hubSettingsButtonTapped);
    // Brings the child widgets in line with the initial deactivated state, since setState would
    // return early for that same state.
    applyState();
}

void HubAndSourcesView::setState(State state)
{
    if (state == state_)
        return;
    state_ = state;
    applyState();
}

void HubAndSourcesView::applyState()
{
    const bool reordering = state_ == State::reordering;
    // Has to come before the text and icon change, because it captures the button as it looks now.
    hubButton_->fadeNextContentChange();
    hubButton_->setText(reordering ? QString() : QStringLiteral("Hub & Sources"));
    const QImage* icon = state_ == State::viewing ? &connectedIcon_
                         : state_ == State::deactivated ? &disconnectedIcon_
                                                        : nullptr;
    hubButton_->setIcon(icon ? *icon : QImage());
    hubButton_->setEnabled(state_ == State::viewing);
    newGroup_->setVisible(reordering);
    ungroup_->setVisible(reordering);
    if (reordering) {
        // A border still lit from an earlier drag must not show when the targets reappear.
        setBorderWidth(*newGroup_, 0);
        setBorderWidth(*ungroup_, 0);
        newGroup_->raise();
        ungroup_->raise();
    }
}

void HubAndSourcesView::placeGroupButtons()
{
    // The right half takes the odd pixel: at width 321 the left is 160 wide and the right 161, so
    // no gap remains.
    const int half = width() / 2;
    newGroup_->setGeometry(0, 0, half, height());
    ungroup_->setGeometry(half, 0, width() - half, height());
}

void HubAndSourcesView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    hubButton_->setGeometry(rect());
    placeGroupButtons();
}

} // namespace kestrow
