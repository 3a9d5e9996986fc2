#pragma once

#include "widgets/FocusMark.h"

#include <QScrollArea>

class QLabel;
class QVBoxLayout;

namespace kestrow {

// A static table of settings in titled sections: each row a caption with its
// control at the right edge, scrolling when the window is short.
class GroupedTable final : public QScrollArea, public FocusMark {
    Q_OBJECT
public:
    explicit GroupedTable(QWidget* parent = nullptr);

    void addSection(const QString& title);
    // The row's caption label; `accessory` (may be null) is owned from now on.
    QLabel* addRow(const QString& caption, QWidget* accessory, int height = 44);
    // A row that the whole row's width belongs to (owned from now on).
    void addWideRow(QWidget* row, int height = 44);

    // Its own keys scroll it: framed whole.
    std::optional<Frame> focusFrame() const override { return Frame{QRectF(rect())}; }

private:
    QWidget* newRow(int height);

    QVBoxLayout* rows_;
    QWidget* section_ = nullptr;
};

} // namespace kestrow
