#include "screens/devicelist/MixerTable.h"

#include "drawing/StyleKit.h"

#include <QDropEvent>
#include <QHeaderView>

namespace kestrow {

namespace {

constexpr int markerHeight = 2;

} // namespace

MixerTable::MixerTable(QWidget* parent) : QTreeView(parent), dropMarker_(new QWidget(viewport()))
{
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setIndentation(0);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    // A drag starts from the selected row; the rows' look comes from the screen, not the selection.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    // The marker says where a drop lands; Qt's line between rows would name a place that does not count.
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    QPalette black = palette();
    black.setColor(QPalette::Base, Qt::black);
    setPalette(black);

    dropMarker_->setObjectName(QStringLiteral("dropMarker"));
    dropMarker_->setAttribute(Qt::WA_TransparentForMouseEvents);
    dropMarker_->setAutoFillBackground(true);
    dropMarker_->setBackgroundRole(QPalette::Window);
    QPalette green = dropMarker_->palette();
    green.setColor(QPalette::Window, StyleKit::panIndicator());
    dropMarker_->setPalette(green);
    dropMarker_->hide();
}

void MixerTable::setModel(QAbstractItemModel* model)
{
    QTreeView::setModel(model);
    // Sections are always open: a new one opens as it arrives.
    connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent, int first, int last) {
        if (parent.isValid())
            return;
        for (int row = first; row <= last; ++row)
            expand(this->model()->index(row, 0));
    });
    connect(model, &QAbstractItemModel::modelReset, this, &QTreeView::expandAll);
    connect(model, &QAbstractItemModel::rowsMoved, this, &QTreeView::expandAll);
    expandAll();
}

QModelIndex MixerTable::sectionAt(const QPoint& point) const
{
    const QModelIndex index = indexAt(point);
    return index.parent().isValid() ? index.parent() : index;
}

QModelIndex MixerTable::acceptingSection(const QDropEvent& event) const
{
    const QModelIndex section = sectionAt(event.position().toPoint());
    if (!section.isValid() || !model()->canDropMimeData(event.mimeData(), Qt::MoveAction, -1, 0, section))
        return {};
    return section;
}

void MixerTable::showDropMarker(const QModelIndex& section)
{
    const QRect title = visualRect(section);
    dropMarker_->setGeometry(0, title.bottom() + 1 - markerHeight, viewport()->width(), markerHeight);
    dropMarker_->show();
    dropMarker_->raise();
}

void MixerTable::startDrag(Qt::DropActions supportedActions)
{
    if (dragBegan)
        dragBegan();
    QTreeView::startDrag(supportedActions);
    dropMarker_->hide();
    if (dragEnded)
        dragEnded();
}

void MixerTable::dragMoveEvent(QDragMoveEvent* event)
{
    // The view scrolls near its edges; where the drop lands is decided here.
    QTreeView::dragMoveEvent(event);
    const QModelIndex section = acceptingSection(*event);
    if (!section.isValid()) {
        dropMarker_->hide();
        event->ignore();
        return;
    }
    showDropMarker(section);
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void MixerTable::dragLeaveEvent(QDragLeaveEvent* event)
{
    dropMarker_->hide();
    QTreeView::dragLeaveEvent(event);
}

void MixerTable::dropEvent(QDropEvent* event)
{
    dropMarker_->hide();
    stopAutoScroll();
    setState(NoState);
    viewport()->update();
    const QModelIndex section = acceptingSection(*event);
    if (section.isValid())
        model()->dropMimeData(event->mimeData(), Qt::MoveAction, -1, 0, section);
    // The rows follow the model's own change; the drag must not remove them.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
}

} // namespace kestrow
