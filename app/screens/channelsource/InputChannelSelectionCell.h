#pragma once

#include "viewmodel/ChannelSelectionModel.h"

#include <QWidget>

class QLabel;

namespace kestrow {

// One row of the input list: the channel number in a fixed column, the
// channel's name beside it and the mark of the knob's source at the end.
class InputChannelSelectionCell final : public QWidget {
    Q_OBJECT
public:
    explicit InputChannelSelectionCell(QWidget* parent = nullptr);

    void setRow(const InputChannelSourceRow& row);
    QString numberText() const;
    QString nameText() const;
    bool isMarked() const { return marked_; }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* number_;
    QLabel* name_;
    bool marked_ = false;
};

} // namespace kestrow
