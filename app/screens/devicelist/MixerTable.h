#pragma once

#include <QTreeView>

#include <functional>

namespace kestrow {

// The device list's table: sections as open title bars, rows a mixer each,
// drags of connected rows and drops onto a group's section. A drag runs
// between dragBegan and dragEnded, so the screen can show its regrouping
// state meanwhile.
class MixerTable final : public QTreeView {
    Q_OBJECT
public:
    explicit MixerTable(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;

    std::function<void()> dragBegan;
    std::function<void()> dragEnded;

protected:
    void startDrag(Qt::DropActions supportedActions) override;
};

} // namespace kestrow
