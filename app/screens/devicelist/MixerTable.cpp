#include "screens/devicelist/MixerTable.h"

#include "drawing/StyleKit.h"

#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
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

// The keys move between mixers only: a group's title is nothing to open or act on.
QModelIndex MixerTable::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex target = QTreeView::moveCursor(cursorAction, modifiers);
    if (!target.isValid() || target.parent().isValid())
        return target;
    bool upward = false;
    switch (cursorAction) {
    case MoveUp:
    case MovePageUp:
    case MovePrevious:
    case MoveEnd:
        upward = true;
        break;
    case MoveDown:
    case MovePageDown:
    case MoveNext:
    case MoveHome:
        break;
    default:
        return currentIndex();
    }
    // On past the title the way the key goes; at the list's end, back to the nearest mixer.
    for (const bool up : {upward, !upward}) {
        for (QModelIndex row = up ? indexAbove(target) : indexBelow(target); row.isValid();
             row = up ? indexAbove(row) : indexBelow(row)) {
            if (row.parent().isValid())
                return row;
        }
    }
    return currentIndex();
}

MixerTable::DragPicture MixerTable::dragPicture(const QModelIndexList& rows, QPoint grabbedAt) const
{
    QRect drawn;
    for (const QModelIndex& row : rows)
        drawn |= visualRect(row);
    // A line of text's height below the pointer: the target's caption at the pointer stays clear.
    const int clearance = fontMetrics().height() * 3 / 2;
    return {viewport()->grab(drawn), QPoint(grabbedAt.x() - drawn.left(), -clearance)};
}

void MixerTable::mousePressEvent(QMouseEvent* event)
{
    pressedAt_ = event->position().toPoint();
    QTreeView::mousePressEvent(event);
}

void MixerTable::startDrag(Qt::DropActions supportedActions)
{
    QModelIndexList rows;
    for (const QModelIndex& index : selectedIndexes())
        if (model()->flags(index).testFlag(Qt::ItemIsDragEnabled))
            rows.append(index);
    QMimeData* data = rows.isEmpty() ? nullptr : model()->mimeData(rows);
    if (!data)
        return;
    if (dragBegan)
        dragBegan();
    const DragPicture picture = dragPicture(rows, pressedAt_);
    // The drag manager deletes it once the drag is over.
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(picture.pixmap);
    drag->setHotSpot(picture.hotSpot);
    // The rows follow the model's own change; whatever the drop answered, none is removed here.
    drag->exec(supportedActions, defaultDropAction());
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
