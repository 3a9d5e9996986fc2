/*
 * Builds a scrolling column of sections, each a header label above a box of fixed-height rows. The
 * calls fill it from the top down: a row goes into the section added last, so an earlier section
 * cannot be extended once another is begun. The row methods share one helper that makes the empty
 * row, and differ in what they lay out inside it. The table's minimum width follows its content,
 * and a change in the content's layout makes the table announce its new needs.
 */
#include "widgets/GroupedTable.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrow {

namespace {

constexpr int sideMargin = 16;

} // namespace

GroupedTable::GroupedTable(QWidget* parent) : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("groupedTableContent"));
    content->setStyleSheet(QStringLiteral("#groupedTableContent { background: #101012; }"));
    rows_ = new QVBoxLayout(content);
    rows_->setContentsMargins(0, 8, 0, 16);
    rows_->setSpacing(0);
    // The content is stretched to the viewport; this takes the spare height, so that the rows stay
    // together at the top.
    rows_->addStretch();
    setWidget(content);
}

QSize GroupedTable::minimumSizeHint() const
{
    const QSize area = QScrollArea::minimumSizeHint();
    // Rows that need 300 beside a scroll bar of 15 make 315, the frame being 0 wide here. The
    // bar's width is counted even while it is hidden, so its appearing never squeezes the rows.
    const int rows = widget()->minimumSizeHint().width() + verticalScrollBar()->sizeHint().width() + 2 * frameWidth();
    return {std::max(area.width(), rows), area.height()};
}

bool GroupedTable::eventFilter(QObject* watched, QEvent* event)
{
    // QScrollArea installs itself as a filter on the widget it is given, so the content's events
    // arrive here. The base class must still see them, to resize the content.
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}

void GroupedTable::addSection(const QString& title)
{
    auto* header = new QLabel(title.toUpper());
    header->setStyleSheet(QStringLiteral("color: #8E8E93; font-size: 12px; padding: 18px 16px 6px 16px;"));
    // Inserted before the last item, the stretch, which has to stay at the end.
    rows_->insertWidget(rows_->count() - 1, header);
    section_ = new QWidget;
    section_->setObjectName(QStringLiteral("groupedTableSection"));
    section_->setStyleSheet(QStringLiteral("#groupedTableSection { background: #1C1C1E; }"));
    auto* sectionRows = new QVBoxLayout(section_);
    sectionRows->setContentsMargins(0, 0, 0, 0);
    sectionRows->setSpacing(0);
    rows_->insertWidget(rows_->count() - 1, section_);
}

QWidget* GroupedTable::newRow(int height)
{
    // A row added before any section opens one with an empty title.
    if (!section_)
        addSection(QString());
    auto* row = new QWidget;
    row->setFixedHeight(height);
    static_cast<QVBoxLayout*>(section_->layout())->addWidget(row);
    return row;
}

QLabel* GroupedTable::addRow(const QString& caption, QWidget* accessory, int height)
{
    QWidget* row = newRow(height);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(sideMargin, 0, sideMargin, 0);
    auto* label = new QLabel(caption);
    label->setStyleSheet(QStringLiteral("color: white;"));
    // The stretch gives the caption the spare width, which pushes the accessory to the right edge.
    layout->addWidget(label, 1);
    if (accessory)
        layout->addWidget(accessory);
    return label;
}

void GroupedTable::addWideRow(QWidget* content, int height)
{
    QWidget* row = newRow(height);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(sideMargin, 0, sideMargin, 0);
    layout->addWidget(content);
}

QPushButton* GroupedTable::addButtonRow(int height)
{
    auto* button = new QPushButton;
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; }"));
    button->setCursor(Qt::PointingHandCursor);
    // A push button keeps to its own height by default; expanding, it fills the row and takes
    // clicks all over it.
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    button->setContentsMargins(sideMargin, 0, sideMargin, 0);
    auto* layout = new QHBoxLayout(newRow(height));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(button);
    return button;
}

QPushButton* GroupedTable::addDisclosureRow(const QString& caption, int height)
{
    QPushButton* button = addButtonRow(height);
    // Its caption is a label of its own, which no reader of the screen hears.
    button->setAccessibleName(caption);
    auto* label = new QLabel(caption);
    label->setStyleSheet(QStringLiteral("color: white;"));
    // No margins of its own: the layout already works inside the button's contents margins, and
    // more here would inset the caption twice.
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label, 1);
    layout->addWidget(disclosureMark());
    return button;
}

QLabel* GroupedTable::disclosureMark()
{
    auto* mark = new QLabel(QStringLiteral("›"));
    mark->setStyleSheet(QStringLiteral("color: #8E8E93; font-size: 20pt;"));
    return mark;
}

} // namespace kestrow
