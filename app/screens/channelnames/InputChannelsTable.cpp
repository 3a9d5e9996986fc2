/*
 * Keeps one cell widget per input channel in a list and carries the user's names and stereo links
 * out to the delegate. reloadData() copies the session's channels into the calculator, whose diff
 * updates rows_, and changed rows are then pushed into their cells. Edits go the other way: a
 * cell's signals and switch end in handOver(), which updates the cell before it tells the
 * delegate, and inputChannelChanged() reads the session again. Row, channel number and index in
 * the session are used as one and the same zero-based number.
 */
#include "screens/channelnames/InputChannelsTable.h"

#include "coordinator/Coordinator.h"
#include "coordinator/UserDefaults.h"
#include "widgets/AlertDialog.h"
#include "widgets/ConsoleLine.h"
#include "widgets/Enclosing.h"
#include "widgets/ToggleSwitch.h"

#include <QApplication>
#include <QLineEdit>

namespace kestrow {

namespace {

// The flag is stored in the user defaults under this string, so changing it would show the alert
// once more to users who have already seen it.
const QString seenLinkingInfoKey = QStringLiteral("hasSeenOlderFirmwareStereoLinkInfoWarning");

// Pairs start on even zero-based numbers: 4 gives 5, and 5 gives 4. With an odd count the result
// can lie past the last row, so the caller has to check that a cell exists there.
int partnerOf(int channel)
{
    return channel % 2 == 0 ? channel + 1 : channel - 1;
}

// An empty name and no name are both unnamed.
bool sameChannel(const InputChannel& a, const InputChannel& b)
{
    return a.mode == b.mode && a.name.value_or(QString()) == b.name.value_or(QString());
}

} // namespace

// The row's cell shows the channel; the view itself draws nothing under it.
QVariant InputChannelsItemModel::rowData(const InputChannel&, int role) const
{
    return role == Qt::SizeHintRole ? QVariant(QSize(0, InputChannelsTable::rowHeight)) : QVariant();
}

// A row is known by its channel number and compared by sameChannel(), so a new name or mode is a
// change to the same row. The diff callback writes to rows_, which is declared before calculator_
// and therefore exists before it and outlives it.
InputChannelsTable::InputChannelsTable(Coordinator& coordinator, QWidget* parent)
    : QListView(parent)
    , InputChannelsTableControllerProtocol(coordinator)
    , coordinator_(coordinator)
    , delegate_(&coordinator)
    , calculator_([](const InputChannel& channel) { return std::size_t(channel.channelNumber); }, &sameChannel,
                  [this](const SectionedDiff& diff) { rows_.apply(diff, calculator_.sectionedValues()); })
{
    setModel(&rows_);
    // Each row reports the same height of 52, so the view may measure one row and use the result
    // for the rest.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setStyleSheet(QStringLiteral("QListView { background: #101012; border: none; }"));
    // The row with the keys is in view, however they reached it: Tab and
    // Return move them on to rows below the fold.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // Focus changes from the whole application arrive here, so widgets outside the rows are
        // dropped first.
        if (!now || !viewport()->isAncestorOf(now))
            return;
        if (const InputChannelCell* cell = enclosing<InputChannelCell>(now); cell && cell->channel())
            scrollTo(rows_.indexOf({0, int(cell->channel()->channelNumber)}), QAbstractItemView::EnsureVisible);
    });
    connect(&rows_, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
        // Cells are widgets that do not read the model, so changed values must be pushed into
        // them. Channel rows have the section as their parent; a change without a parent concerns
        // the section and needs no cell.
        if (topLeft.parent().isValid())
            refreshCells(topLeft.row(), bottomRight.row());
    });
    // Observed before the first read, so a change landing in between is not missed.
    startObserving();
    reloadData();
}

InputChannelsTable::~InputChannelsTable()
{
    // No announcement may reach reloadData() once the members start to go.
    stopObserving();
    // The cells outlive this part of the table; a focused one may end its editing,
    // and hand on the keys, as it goes.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    // rows_ is still whole in this body, so the cells can be found through it.
    for (int row = 0; row < rowCount(); ++row)
        if (InputChannelCell* cell = cellForRow(row))
            disconnect(cell->nameField(), nullptr, this, nullptr);
}

void InputChannelsTable::reloadData()
{
    const Session session = coordinator_.session();
    // The smaller count wins, so the range copied below never runs past the session's channels: a
    // workspace total of 16 with 8 channels in the session gives 8 rows.
    const auto total = std::min<std::ptrdiff_t>(coordinator_.workspace().totalNumOfInputChannels(),
                                                std::ptrdiff_t(session.inputChannels.size()));
    // Taken before the diff is applied, which changes what rowCount() returns.
    const int before = rowCount();
    SectionedValues<int, InputChannel> values;
    values.sections.push_back(
        {0, std::vector<InputChannel>(session.inputChannels.begin(), session.inputChannels.begin() + total)});
    calculator_.setSectionedValues(std::move(values));
    // A list view shows the children of its root index, so section 0 must be the root for its
    // channels to appear as rows.
    if (rootIndex() != rows_.sectionIndex(0))
        setRootIndex(rows_.sectionIndex(0));
    makeMissingCells();
    // Which row is the last with a name field depends on the count.
    if (before != rowCount())
        refreshCells(0, rowCount() - 1);
}

int InputChannelsTable::rowCount() const
{
    return rows_.rowCount(rows_.sectionIndex(0));
}

InputChannelCell* InputChannelsTable::cellForRow(int row) const
{
    // Null for a row that has no cell yet, which makeMissingCells() relies on.
    return qobject_cast<InputChannelCell*>(indexWidget(rows_.indexOf({0, row})));
}

void InputChannelsTable::scrollToChannel(int channel)
{
    scrollTo(rows_.indexOf({0, channel}), QAbstractItemView::PositionAtTop);
}

void InputChannelsTable::makeMissingCells()
{
    for (int row = 0; row < rowCount(); ++row) {
        if (cellForRow(row))
            continue;
        // The cell has no parent until setIndexWidget() below hands it to the view. The lambdas
        // can hold the bare pointer because the signals come from the cell's own field, and the
        // connections end with it.
        auto* cell = new InputChannelCell;
        cell->setDelegate(this);
        connect(cell->nameField(), &QLineEdit::editingFinished, this, [this, cell] { nameEdited(*cell); });
        connect(cell->nameField(), &QLineEdit::returnPressed, this, [this, cell] { nameReturned(*cell); });
        // The rows keep the keys, so a second Escape leaves the screen.
        connect(cell, &InputChannelCell::nameEditAbandoned, this, [this] { setFocus(Qt::OtherFocusReason); });
        setIndexWidget(rows_.indexOf({0, row}), cell);
        // refreshCells() finds the cell through its row, so the cell must be installed before it
        // can be filled.
        refreshCells(row, row);
    }
}

// Both ends are included, so a call with 0 and rowCount() - 1 does nothing for an empty table.
void InputChannelsTable::refreshCells(int first, int last)
{
    const int total = rowCount();
    for (int row = first; row <= last; ++row) {
        const InputChannel* channel = rows_.rowAt(rows_.indexOf({0, row}));
        InputChannelCell* cell = cellForRow(row);
        if (channel && cell)
            cell->setChannel(*channel, total);
    }
}

// Return moves the keys to the next name field that is not hidden, or drops them at the end. From
// row 2, with row 3 the second of a pair, they go to row 4; in a table of 4 rows, 3 + 1 >= 4 ends
// the editing instead.
void InputChannelsTable::nameReturned(InputChannelCell& cell)
{
    if (!cell.channel())
        return;
    const int row = int(cell.channel()->channelNumber);
    const int total = rowCount();
    if (total <= row + 1 || cell.returnKeyIsDone()) {
        cell.nameField()->clearFocus();
        return;
    }
    int next = row + 1;
    // The second channel of a stereo pair is named from the first.
    if (InputChannelCell* following = cellForRow(next); following && following->nameField()->isHidden()) {
        if (next + 1 >= total) {
            cell.nameField()->clearFocus();
            return;
        }
        ++next;
    }
    // With the Tab reason a line edit selects its text, so typing replaces the old name.
    if (InputChannelCell* target = cellForRow(next))
        target->nameField()->setFocus(Qt::TabFocusReason);
}

// editingFinished also comes when the field merely loses the keys, so only a real difference is
// handed over. A cleared field equals a channel without a name, which keeps a visit to an unnamed
// channel from counting as an edit.
void InputChannelsTable::nameEdited(InputChannelCell& cell)
{
    if (!cell.channel())
        return;
    const InputChannel edited = cell.editedChannel();
    if (!sameChannel(edited, *cell.channel()))
        handOver(cell, edited);
}

void InputChannelsTable::handOver(InputChannelCell& cell, const InputChannel& channel)
{
    // The cell keeps what it handed over, so the same edit is not handed over twice.
    cell.setChannel(channel, rowCount());
    if (delegate_)
        delegate_->inputChannelUpdated(channel);
}

void InputChannelsTable::inputChannelCellDidToggleStereo(InputChannelCell& cell)
{
    if (!cell.channel())
        return;
    // Read from the field as well as the switch, so a name still being typed goes along with the
    // new mode.
    const InputChannel flipped = cell.editedChannel();
    // Both halves of a pair must agree on the mode, so the partner follows and keeps its own name.
    // Flipping channel 4 to stereo hands over 5, if it was not stereo yet, and then 4. In a table
    // of five rows channel 4 has no partner cell and goes alone.
    if (InputChannelCell* partner = cellForRow(partnerOf(int(flipped.channelNumber))); partner && partner->channel()) {
        // setStereo() does not tell the delegate, so the partner's switch cannot start this method
        // again.
        partner->setStereo(flipped.mode == ChannelMode::stereo);
        if (partner->channel()->mode != flipped.mode) {
            InputChannel partnerChannel = *partner->channel();
            partnerChannel.mode = flipped.mode;
            handOver(*partner, partnerChannel);
        }
    }
    handOver(cell, flipped);
    if (flipped.mode == ChannelMode::stereo)
        showLinkingInfo();
}

std::optional<InputChannel> InputChannelsTable::heldChannel(const InputChannelCell& cell) const
{
    if (!cell.channel())
        return std::nullopt;
    const Session session = coordinator_.session();
    const auto number = std::size_t(cell.channel()->channelNumber);
    // The session can hold fewer channels than when the cell was filled; the cell's own channel
    // then stands in.
    if (number >= session.inputChannels.size())
        return cell.channel();
    return session.inputChannels[number];
}

void InputChannelsTable::inputChannelChanged(int channelNumber)
{
    // The number serves only the log, counted from one; the reload below reads all channels and
    // leaves it to the diff to find the changed ones.
    consoleLine(QStringLiteral("Handling Input channel %1 changed").arg(channelNumber + 1));
    reloadData();
}

void InputChannelsTable::showLinkingInfo()
{
    const Session session = coordinator_.session();
    // The seen flag is tested after the other conditions and set only when the alert is due, so a
    // return up to then leaves it unset and a later call can still show the alert. Only the first
    // hub counts, and unknown firmware shows nothing.
    if (session.hubs.empty())
        return;
    const std::optional<Firmware>& firmware = session.hubs.front().firmware;
    if (!firmware || *firmware >= Hub::v5_FW_MIN_VERSION)
        return;
    WorkspaceController& workspace = coordinator_.workspace();
    // Before the settings have loaded nothing is known of the user's choice.
    const std::optional<AppSettingsModel> settings = workspace.globalSettings();
    if (!settings || settings->syncMixerLinksWithSources)
        return;
    if (workspace.userDefaults().boolValue(seenLinkingInfoKey))
        return;
    // Set before the alert opens, so it counts as seen whichever button is pressed.
    workspace.userDefaults().setBool(seenLinkingInfoKey, true);

    auto* alert = new AlertDialog(
        QStringLiteral("Info About Linking"),
        QStringLiteral("With your current version of firmware, stereo linking is handled individually by each Mixer. "
                       "Selecting 'Sync Stereo Links' will force all Mixers to follow the link status of these switches "
                       "while the app is running. Otherwise, linking channels will only be useful for naming "
                       "conventions.\n\nThis option can also be found in the App Settings page."),
        this);
    alert->setCloseAction(alert->addAction(QStringLiteral("Okay"), AlertDialog::ActionStyle::normal, {}));
    Coordinator* coordinator = &coordinator_;
    alert->addAction(QStringLiteral("Sync Stereo Links"), AlertDialog::ActionStyle::normal, [coordinator] {
        WorkspaceController& workspace = coordinator->workspace();
        // The settings are read again at the press, so changes made while the alert was open are
        // kept and only the sync option is altered.
        AppSettingsModel synced = workspace.globalSettings().value_or(AppSettingsModel());
        synced.syncMixerLinksWithSources = true;
        workspace.changeGlobalSettings(synced);
        coordinator->syncMixerLinks(true);
    });
    linkingInfo_ = alert;
    alert->open();
}

} // namespace kestrow
