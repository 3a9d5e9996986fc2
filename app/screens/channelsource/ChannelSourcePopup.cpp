/*
 * Lets the user pick an input channel or a submix as a knob's source from a pop-over with two
 * segments, by mouse or by keys. present() sets the knob, fills the list and shows the panel. A
 * change of segment, source or open row updates the selection state and then calls reloadData(),
 * which takes a new model into shown_ and passes its rows through the diff to the cells. Cells
 * report taps by widget, and the row is looked up at that moment. The key row and key action are
 * separate indexes, checked against the current rows before use.
 */
#include "screens/channelsource/ChannelSourcePopup.h"

#include "coordinator/Coordinator.h"
#include "drawing/FocusOutline.h"
#include "drawing/StyleKit.h"
#include "screens/channelsource/InputChannelSelectionCell.h"
#include "screens/channelsource/SubmixSelectionCell.h"
#include "widgets/AlertDialog.h"
#include "widgets/RenameAlertController.h"
#include "widgets/SubmixSelectionActionButton.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrow {

namespace {

// The frame of the row the keys are on, over the row's own cell.
class RowOutline final : public QWidget {
public:
    explicit RowOutline(QWidget* parent) : QWidget(parent)
    {
        // The outline lies over the cells, so clicks must pass through it to reach them.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Stays hidden until placeKeyRowOutline() finds that the list has the focus.
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        focus_outline::drawFrame(painter, rect());
    }
};

} // namespace

ChannelSourcePopup::ChannelSourcePopup(Coordinator& coordinator, QWidget& window)
    : FloatingPanel(window)
    , ChannelSelectionControllerProtocol(coordinator)
    , RenamesSubmixProtocol(coordinator)
    , inputs_(new QPushButton(tr("Inputs"), this))
    , submixes_(new QPushButton(tr("Submixes"), this))
    , list_(new QListView(this))
    , calculator_(&ChannelSourceItemModel::identity, &ChannelSourceItemModel::sameValue,
                  [this](const SectionedDiff& diff) { rows_.apply(diff, calculator_.sectionedValues()); })
    , keyRowOutline_(new RowOutline(list_->viewport()))
{
    setObjectName(QStringLiteral("channelSourcePopup"));
    setStyleSheet(QStringLiteral(
        "#channelSourcePopup { background: #333333; border: 1px solid #555555; border-radius: 10px; }"
        "QPushButton[segment=\"true\"] { color: white; background: #262626; border: 1px solid #7a7a7a; padding: 5px; }"
        "QPushButton[segment=\"true\"]:checked { color: black; background: #d8d8d8; }"
        "QListView { background: #1a1a1a; border: none; }"));
    setFixedSize(preferredSize);
    // A button group is exclusive by default, so checking one segment unchecks the other.
    auto* segments = new QButtonGroup(this);
    for (QPushButton* segment : {inputs_, submixes_}) {
        segment->setProperty("segment", true);
        segment->setCheckable(true);
        // A click on a segment does not take the focus, so the list keeps the keys; Tab still
        // reaches the buttons.
        segment->setFocusPolicy(Qt::TabFocus);
        segments->addButton(segment);
    }
    inputs_->setChecked(true);
    // clicked comes from the user or click(), not from setChecked(), so showSegment() can check
    // the button without being called again.
    connect(inputs_, &QPushButton::clicked, this, [this] { showSegment(ChannelSourceSegment::inputChannels); });
    connect(submixes_, &QPushButton::clicked, this, [this] { showSegment(ChannelSourceSegment::submixes); });

    list_->setModel(&rows_);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    // The list's keys are the chooser's, as are the pop-over's first.
    list_->installEventFilter(this);
    // Focus given to the pop-over lands on the list, where the event filter handles the keys.
    setFocusProxy(list_);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setSpacing(0);
    connect(&rows_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                // Only rows have a valid parent. Their cells do not read the model, so each
                // changed value has to be set on its cell.
                if (topLeft.parent().isValid())
                    refreshCells(topLeft.row(), bottomRight.row());
            });

    auto* bar = new QHBoxLayout;
    bar->setSpacing(0);
    bar->addWidget(inputs_);
    bar->addWidget(submixes_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->addLayout(bar);
    column->addWidget(list_, 1);
    // The outline is placed in viewport coordinates, so it has to be placed again whenever the
    // rows scroll beneath it.
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, &ChannelSourcePopup::placeKeyRowOutline);
    startObserving();
}

ChannelSourcePopup::~ChannelSourcePopup()
{
    // Announcements must end before the members they would update are destroyed.
    stopObserving();
}

void ChannelSourcePopup::present(const Mixer& mixer, int knobIndex, QWidget& anchor)
{
    // The knob is set first, because the segment and the rows read below belong to the selection
    // it starts. No submix is open at the start, whatever was open last time.
    setKnob(mixer, knobIndex);
    setExpandedSubmix(std::nullopt);
    anchor_ = &anchor;
    segmentButton(segment()).setChecked(true);
    reloadData();
    presentBeside(anchor, Side::belowOrAbove);
    // Only once shown does the list know its height; before, any row is out of view.
    setKeyRow(segment() == ChannelSourceSegment::inputChannels && shown_ ? shown_->currentInputRow() : std::nullopt);
}

void ChannelSourcePopup::showSegment(ChannelSourceSegment segment)
{
    setSegment(segment);
    // A click has already checked the button; the Left and Right keys have not.
    segmentButton(segment).setChecked(true);
    reloadData();
    // The old index counted rows of the other list and means nothing in this one.
    setKeyRow(std::nullopt);
}

// The list's keys move the key row, never the list's own current row; Tab
// and Escape go on to walk and close the pop-over.
bool ChannelSourcePopup::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list_) {
        // The outline is shown only while the list has the focus. The event itself still goes on,
        // so the list handles it as usual.
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            placeKeyRowOutline();
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab && key->key() != Qt::Key_Escape) {
                takeListKey(*key);
                // Returning true keeps the key from the list, even one that takeListKey() ignores;
                // otherwise the list would move its own current row or search by typed letters.
                return true;
            }
        }
    }
    return FloatingPanel::eventFilter(watched, event);
}

// Tab and Shift+Tab walk the open submix row's actions instead of moving on from the list.
bool ChannelSourcePopup::focusNextPrevChild(bool next)
{
    const SubmixSelectionCell* cell = keySubmixCell();
    // Applies only while the list has the keys and the key row is an open submix. Returning true
    // tells Qt that the focus move is done, so the focus itself stays on the list.
    if (isVisible() && window()->focusWidget() == list_ && cell && cell->isExpanded()) {
        stepKeyAction(next ? 1 : -1);
        return true;
    }
    return FloatingPanel::focusNextPrevChild(next);
}

void ChannelSourcePopup::takeListKey(const QKeyEvent& event)
{
    const int rows = rowCount();
    SubmixSelectionCell* submixCell = keySubmixCell();
    const bool menu = event.key() == Qt::Key_Menu
                      || (event.key() == Qt::Key_F10 && event.modifiers().testFlag(Qt::ShiftModifier));
    if (menu && submixCell) {
        submixCell->dropdownButton().click();
        return;
    }
    switch (event.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (rows > 0) {
            const int step = event.key() == Qt::Key_Down ? 1 : -1;
            // Without a key row, either arrow starts at row 0. Otherwise the step is held within
            // the list: in 5 rows, Down on row 4 gives 5, which is clamped back to 4.
            setKeyRow(std::clamp(keyRow_ ? *keyRow_ + step : 0, 0, rows - 1));
        }
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        showSegment(event.key() == Qt::Key_Right ? ChannelSourceSegment::submixes
                                                 : ChannelSourceSegment::inputChannels);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // An outlined action takes the key before its row does, so Return on a button does not
        // also select the source.
        if (QAbstractButton* action = keyActionButton())
            action->click();
        else if (keyRow_ && *keyRow_ < rows)
            rowTapped(cellForRow(*keyRow_));
        break;
    case Qt::Key_F2:
        // click() works on a button that is not in view, so the shortcut does not require the row
        // to be open; only a disabled button ignores it.
        if (submixCell)
            submixCell->renameButton().click();
        break;
    case Qt::Key_Delete:
        if (submixCell)
            submixCell->deleteButton().click();
        break;
    default:
        break;
    }
}

void ChannelSourcePopup::setKeyRow(std::optional<int> row)
{
    keyRow_ = row;
    // The action index belonged to the previous key row, so a new one starts with the row itself
    // outlined.
    keyAction_.reset();
    if (keyRow_)
        list_->scrollTo(rows_.indexOf({0, *keyRow_}), QAbstractItemView::EnsureVisible);
    // Comes after the scrolling, since the outline is taken from where the row now stands.
    placeKeyRowOutline();
}

SubmixSelectionCell* ChannelSourcePopup::keySubmixCell() const
{
    // A reload can leave fewer rows than the stored index, so it is checked here; an input row
    // gives null through the cast.
    return keyRow_ && *keyRow_ < rowCount() ? qobject_cast<SubmixSelectionCell*>(cellForRow(*keyRow_)) : nullptr;
}

// Only an open row's actions can be outlined.
QAbstractButton* ChannelSourcePopup::keyActionButton() const
{
    const SubmixSelectionCell* cell = keySubmixCell();
    if (!keyAction_ || !cell || !cell->isExpanded())
        return nullptr;
    // The index is in range because stepKeyAction() stores only values from 0 to count - 1.
    return cell->actionButtons()[std::size_t(*keyAction_)];
}

// From the row, forward to the first action and back to the last; past either end, back to the row.
void ChannelSourcePopup::stepKeyAction(int step)
{
    const SubmixSelectionCell* cell = keySubmixCell();
    if (!cell)
        return;
    const int count = int(cell->actionButtons().size());
    // The row counts as the place before the first action going forward and after the last going
    // back. With three actions, Tab from the row gives -1 + 1 = 0, Shift+Tab gives 3 - 1 = 2, and
    // Tab from 2 gives 3, which is out of range and returns to the row.
    const int at = keyActionButton() ? *keyAction_ : (step > 0 ? -1 : count);
    const int next = at + step;
    keyAction_ = next >= 0 && next < count ? std::optional<int>(next) : std::nullopt;
    placeKeyRowOutline();
}

void ChannelSourcePopup::placeKeyRowOutline()
{
    if (keyRow_ && *keyRow_ < rowCount()) {
        // visualRect() is in viewport coordinates, and the viewport is the outline's parent, so
        // the rectangle can be used as it is.
        const QRect row = list_->visualRect(rows_.indexOf({0, *keyRow_}));
        if (const QAbstractButton* action = keyActionButton()) {
            // The button's place is measured within the cell and added to the row's corner. For a
            // row at (0, 100) and a 40 by 30 button at (20, 60) in its cell, the frame is 50 by 40
            // at (15, 155).
            const QPoint inCell = action->mapTo(cellForRow(*keyRow_), QPoint(0, 0));
            // Around the button, clear of its own frame.
            keyRowOutline_->setGeometry(QRect(row.topLeft() + inCell, action->size()).adjusted(-5, -5, 5, 5));
        } else {
            keyRowOutline_->setGeometry(row);
        }
    } else {
        // With no key row the whole list is framed, which still shows where the keys are.
        keyRowOutline_->setGeometry(list_->viewport()->rect());
    }
    // Cells are siblings of the outline in the viewport, and ones made later would cover it.
    keyRowOutline_->raise();
    keyRowOutline_->setVisible(list_->hasFocus());
}

QPushButton& ChannelSourcePopup::segmentButton(ChannelSourceSegment segment) const
{
    return segment == ChannelSourceSegment::submixes ? *submixes_ : *inputs_;
}

void ChannelSourcePopup::reloadData()
{
    // Kept as a member so that a tapped row is looked up in the same model the list was filled
    // from.
    shown_ = model();
    SectionedValues<int, ChannelSourceRow> values;
    std::vector<ChannelSourceRow> rows;
    if (segment() == ChannelSourceSegment::inputChannels)
        rows.assign(shown_->inputRows().begin(), shown_->inputRows().end());
    else
        rows.assign(shown_->submixRows().begin(), shown_->submixRows().end());
    values.sections.push_back({0, std::move(rows)});
    const int before = rowCount();
    calculator_.setSectionedValues(std::move(values));
    // The list shows the children of its root index, so the one section must be the root before
    // its rows can appear.
    if (list_->rootIndex() != rows_.sectionIndex(0))
        list_->setRootIndex(rows_.sectionIndex(0));
    makeMissingCells();
    if (before != rowCount())
        refreshCells(0, rowCount() - 1);
    // Heights follow the open row.
    list_->doItemsLayout();
    // The rows must have their new heights by now, or the outline would keep the old place and
    // size.
    placeKeyRowOutline();
}

int ChannelSourcePopup::rowCount() const
{
    return rows_.rowCount(rows_.sectionIndex(0));
}

// Null when the row has no cell yet, so callers check the result or compare it.
QWidget* ChannelSourcePopup::cellForRow(int row) const
{
    return list_->indexWidget(rows_.indexOf({0, row}));
}

void ChannelSourcePopup::makeMissingCells()
{
    for (int row = 0; row < rowCount(); ++row) {
        const ChannelSourceRow* value = rows_.rowAt(rows_.indexOf({0, row}));
        QWidget* existing = cellForRow(row);
        const bool wantsSubmix = value && std::holds_alternative<SubmixSourceRow>(*value);
        // A cell is kept only if its kind fits the row. After a change of segment a row may need
        // the other kind, and setIndexWidget() then replaces the old widget and deletes it.
        if (existing && (qobject_cast<SubmixSelectionCell*>(existing) != nullptr) == wantsSubmix)
            continue;
        QWidget* cell = nullptr;
        if (wantsSubmix) {
            auto* submix = new SubmixSelectionCell;
            // The lambdas hold the cell and not its row number, since rows can move between the
            // making of the cell and the tap.
            connect(submix, &SubmixSelectionCell::tapped, this, [this, submix] { rowTapped(submix); });
            connect(submix, &SubmixSelectionCell::dropdownTapped, this, [this, submix] { dropdownTapped(submix); });
            connect(submix, &SubmixSelectionCell::renameTapped, this, [this, submix] { renameTapped(submix); });
            connect(submix, &SubmixSelectionCell::expandTapped, this, [this, submix] { expandTapped(submix); });
            connect(submix, &SubmixSelectionCell::deleteTapped, this, [this, submix] { deleteTapped(submix); });
            cell = submix;
        } else {
            auto* input = new InputChannelSelectionCell;
            connect(input, &InputChannelSelectionCell::tapped, this, [this, input] { rowTapped(input); });
            cell = input;
        }
        list_->setIndexWidget(rows_.indexOf({0, row}), cell);
        // The cell is found through its row, so it can be filled only after it is installed.
        refreshCells(row, row);
    }
}

// Includes both ends, so an empty list, given 0 and -1, is left alone. A changed row can be
// announced before makeMissingCells() has given it a cell of the right kind; the null checks and
// casts skip such a row, and it is filled when its cell is made.
void ChannelSourcePopup::refreshCells(int first, int last)
{
    for (int row = first; row <= last; ++row) {
        const ChannelSourceRow* value = rows_.rowAt(rows_.indexOf({0, row}));
        QWidget* cell = cellForRow(row);
        if (!value || !cell)
            continue;
        if (const auto* input = std::get_if<InputChannelSourceRow>(value)) {
            if (auto* inputCell = qobject_cast<InputChannelSelectionCell*>(cell))
                inputCell->setRow(*input);
        } else if (auto* submixCell = qobject_cast<SubmixSelectionCell*>(cell)) {
            submixCell->setRow(std::get<SubmixSourceRow>(*value));
        }
    }
}

int ChannelSourcePopup::rowOf(QWidget* cell) const
{
    for (int row = 0; row < rowCount(); ++row)
        if (cellForRow(row) == cell)
            return row;
    // The widget is no longer in the list; callers treat this as a tap to ignore.
    return -1;
}

void ChannelSourcePopup::rowTapped(QWidget* cell)
{
    const int row = rowOf(cell);
    if (row < 0 || !shown_)
        return;
    // The model decides what selecting the row leads to. The delegate then gets the source as the
    // selection state holds it, and the reload brings the marks in the rows up to date.
    setChannelSource(shown_->sourceAfterSelecting(segment(), row));
    if (delegate_)
        delegate_->channelSourceSelected(channelSource());
    reloadData();
}

std::optional<Submix> ChannelSourcePopup::submixOfCell(QWidget* cell) const
{
    const int row = rowOf(cell);
    // Returns a copy, so the submix stays valid for the caller when a reload replaces shown_. A
    // row past the submix rows gives nothing.
    if (row < 0 || !shown_ || std::size_t(row) >= shown_->submixRows().size())
        return std::nullopt;
    return shown_->submixRows()[std::size_t(row)].submix;
}

// One row open at a time; a second tap closes it.
void ChannelSourcePopup::dropdownTapped(QWidget* cell)
{
    const std::optional<Submix> submix = submixOfCell(cell);
    if (!submix)
        return;
    // The comparison is made by knob mapping and not by row, so it holds even if the submix has
    // moved in the list.
    const bool open = expandedSubmix() && *expandedSubmix() == MapsToKnob(*submix);
    setExpandedSubmix(open ? std::nullopt : std::optional<MapsToKnob>(*submix));
    // The action index applied to the row that was open; the key row itself stays.
    keyAction_.reset();
    reloadData();
}

void ChannelSourcePopup::renameTapped(QWidget* cell)
{
    const std::optional<Submix> submix = submixOfCell(cell);
    if (!submix)
        return;
    // The rename finishes later, when the pop-over may be gone; the guarded pointer turns that
    // into a no-op.
    const QPointer<ChannelSourcePopup> self(this);
    renameSubmix(*submix, [self](const Submix& renamed) {
        if (self)
            self->renamesSubmixDelegate()->submixNameChanged(renamed);
    });
}

void ChannelSourcePopup::renameSubmix(const Submix& submix, std::function<void(const Submix&)> completion)
{
    AlertDialog* alert = RenameAlertController<Submix>().makeAlert(
        tr("Rename Submix"), QStringLiteral("Current Name: ") + submix.name, QuenvarAlertController::Style::alert,
        submix, {}, std::move(completion), window());
    alert->open();
}

// The submix is the one at the cell's row when the user confirms.
void ChannelSourcePopup::expandTapped(QWidget* cell)
{
    auto* alert = new AlertDialog(tr("Expand Submix"), tr("This will overwrite you current mix"), window());
    const QPointer<ChannelSourcePopup> self(this);
    // Either the pop-over or the cell can be deleted while the alert is open, for instance by a
    // reload that replaces the cell. Continue then does nothing.
    const QPointer<QWidget> tapped(cell);
    alert->addAction(tr("Continue"), AlertDialog::ActionStyle::normal, [self, tapped] {
        if (!self || !tapped || !self->delegate_)
            return;
        if (const std::optional<Submix> submix = self->submixOfCell(tapped))
            self->delegate_->expandSubmix(*submix);
    });
    // Cancel doubles as the close action and has no handler, so the mix stays as it is.
    alert->setCloseAction(alert->addAction(tr("Cancel"), AlertDialog::ActionStyle::normal, {}));
    alert->open();
}

void ChannelSourcePopup::deleteTapped(QWidget* cell)
{
    // The delegate is asked at once, with no question here. The row is not removed by this method
    // either; it goes when a later reload no longer finds the submix.
    if (const std::optional<Submix> submix = submixOfCell(cell); submix && delegate_)
        delegate_->deleteSubmix(*submix);
}

} // namespace kestrow
