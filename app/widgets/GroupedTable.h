#pragma once

#include <QScrollArea>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kestrow {

// A static table of settings in titled sections: each row a caption with its
// control at the right edge, scrolling when the window is short, never
// sideways: it is never narrower than its rows.
class GroupedTable final : public QScrollArea {
    Q_OBJECT
public:
    explicit GroupedTable(QWidget* parent = nullptr);

    // As wide as the widest row needs beside the scroll bar; as short as a scroll area gets.
    QSize minimumSizeHint() const override;

    void addSection(const QString& title);
    // The row's caption label; `accessory` (may be null) is owned from now on.
    QLabel* addRow(const QString& caption, QWidget* accessory, int height = 44);
    // A row that the whole row's width belongs to (owned from now on).
    void addWideRow(QWidget* row, int height = 44);
    // A row that takes a click as a whole: a flat button over all of it, for
    // the caller to lay out, its contents inset as the other rows' captions
    // so that the focus frame round its edge runs clear of them.
    QPushButton* addButtonRow(int height = 44);
    // A button row that leads to another screen: its caption, and the mark.
    QPushButton* addDisclosureRow(const QString& caption, int height = 44);

    // The mark at a row's right that says it leads to another screen.
    static QLabel* disclosureMark();

protected:
    // A row whose needs change asks the screen for room again.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* newRow(int height);

    QVBoxLayout* rows_;
    QWidget* section_ = nullptr;
};

} // namespace kestrow
