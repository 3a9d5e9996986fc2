#pragma once

#include "viewmodel/ChannelSelectionModel.h"

#include <QWidget>

#include <array>

class QLabel;
class QToolButton;

namespace kestrow {

class SubmixLevelsView;
class SubmixSelectionActionButton;

// One row of the submix list. Closed, a 44-point band: the drop-down arrow,
// the levels of the filled slots, the name and the mark of the knob's source.
// Open, a panel under it tells where and when the submix was built and
// offers RENAME, EXPAND SUBMIX and delete. The cell decides nothing: every
// tap is a signal.
class SubmixSelectionCell final : public QWidget {
    Q_OBJECT
public:
    static constexpr int bandHeight = 44;
    static constexpr int panelHeight = 88;

    explicit SubmixSelectionCell(QWidget* parent = nullptr);

    void setRow(const SubmixSourceRow& row);
    bool isExpanded() const { return expanded_; }
    bool isMarked() const { return marked_; }

    QString name() const;
    QString infoText() const;
    SubmixLevelsView& levels() const { return *levels_; }
    QToolButton& dropdownButton() const { return *dropdown_; }
    SubmixSelectionActionButton& renameButton() const { return *rename_; }
    SubmixSelectionActionButton& expandButton() const { return *expand_; }
    SubmixSelectionActionButton& deleteButton() const { return *delete_; }
    // The open row's actions, left to right.
    std::array<SubmixSelectionActionButton*, 3> actionButtons() const { return {rename_, expand_, delete_}; }
    QWidget& panel() const { return *panel_; }

signals:
    void tapped();
    void dropdownTapped();
    void renameTapped();
    void expandTapped();
    void deleteTapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setExpanded(bool expanded);
    void placePanel();

    QToolButton* dropdown_;
    SubmixLevelsView* levels_;
    QLabel* name_;
    QWidget* panel_;
    QLabel* info_;
    SubmixSelectionActionButton* rename_;
    SubmixSelectionActionButton* expand_;
    SubmixSelectionActionButton* delete_;
    bool expanded_ = false;
    bool marked_ = false;
};

} // namespace kestrow
