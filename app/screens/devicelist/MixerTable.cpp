#include "screens/devicelist/MixerTable.h"

#include <QHeaderView>

namespace kestrow {

MixerTable::MixerTable(QWidget* parent) : QTreeView(parent)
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
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    QPalette black = palette();
    black.setColor(QPalette::Base, Qt::black);
    setPalette(black);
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

void MixerTable::startDrag(Qt::DropActions supportedActions)
{
    if (dragBegan)
        dragBegan();
    QTreeView::startDrag(supportedActions);
    if (dragEnded)
        dragEnded();
}

} // namespace kestrow
