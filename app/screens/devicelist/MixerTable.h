#pragma once

#include <QPixmap>
#include <QTreeView>

#include <functional>

namespace kestrow {

// The device list's table: sections as open title bars, rows a mixer each,
// drags of connected rows and drops onto a group's section. A drag runs
// between dragBegan and dragEnded, so the screen can show its regrouping
// state meanwhile. A drag over a section lands in that section wherever it
// points, its title included; a green marker lines the bottom of the title
// of the group a drop would join, and shows nowhere a drop is refused.
class MixerTable final : public QTreeView {
    Q_OBJECT
public:
    explicit MixerTable(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;

    // The marker under the hovered group's title; hidden outside a drag.
    QWidget* dropMarker() const { return dropMarker_; }
    // The section (a top-level index) a drop at `point` of the viewport lands in.
    QModelIndex sectionAt(const QPoint& point) const;

    // What a drag of `rows` grabbed at `grabbedAt` (viewport coordinates)
    // carries under the pointer: the rows' picture, held below the pointer so
    // that the drop target it points at stays readable.
    struct DragPicture {
        QPixmap pixmap;
        QPoint hotSpot;
    };
    DragPicture dragPicture(const QModelIndexList& rows, QPoint grabbedAt) const;

    std::function<void()> dragBegan;
    std::function<void()> dragEnded;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void mousePressEvent(QMouseEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The section a drop event lands in, when the model takes the drop there.
    QModelIndex acceptingSection(const QDropEvent& event) const;
    void showDropMarker(const QModelIndex& section);

    QWidget* dropMarker_;
    QPoint pressedAt_;
};

} // namespace kestrow
