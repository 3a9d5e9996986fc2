/*
 * Shows the mixers by section and lets the user open one, regroup them, send one's mix to others,
 * and rename, identify, reset or text them. The screen is viewing, selecting (picking targets for
 * a mix) or reordering (during a drag); withValues changes the state, and stateDidChange brings
 * the bar, header, drop zone and highlights in line. List changes that come while mixers are
 * picked are held back until viewing returns. Row actions carry a mixer's id and look the mixer up
 * in the session when they run, as it may have changed or gone since the menu opened.
 */
#include "screens/devicelist/DeviceListScreen.h"

#include "coordinator/Coordinator.h"
#include "drawing/StyleKit.h"
#include "network/LevelsRequestType.h"
#include "screens/devicelist/DeviceListItemModel.h"
#include "screens/devicelist/MixerRowAnimations.h"
#include "screens/devicelist/MixerRowDelegate.h"
#include "screens/devicelist/MixerTable.h"
#include "screens/devicelist/NewGroupDropZoneView.h"
#include "screens/devicelist/NewGroupNumber.h"
#include "screens/devicelist/ServerClientStatusView.h"
#include "screens/devicelist/TextMessagePopup.h"
#include "shell/DeviceSplitView.h"
#include "shell/MixerDetail.h"
#include "shell/NavigationController.h"
#include "shell/SecondaryNavigationController.h"
#include "widgets/AlertDialog.h"
#include "widgets/BarButtonBadge.h"
#include "widgets/Enclosing.h"
#include "widgets/MixerRenameAlert.h"
#include "widgets/MoveInTitle.h"
#include "widgets/NotSentAlert.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QtMath>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrow {

namespace {

constexpr int barButtonPadding = 8;

// The bar's titles while mixers are picked for a mix and while they are dragged.
QString sendMixTitle()
{
    return QStringLiteral("Send Mix");
}

QString dragTitle()
{
    return QStringLiteral("Drag to Group");
}

// Style sheet padding runs top, right, bottom, left, so only the right side varies: a rightPadding
// of 20 gives "4px 20px 4px 8px".
QString barButtonStyle(const QColor& color, int rightPadding = barButtonPadding)
{
    return QStringLiteral("QPushButton { color: %1; font-size: 13pt; padding: 4px %2px 4px %3px; border: none; }")
        .arg(color.name())
        .arg(rightPadding)
        .arg(barButtonPadding);
}

QPushButton* barButton(const QString& text, const QColor& color, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(barButtonStyle(color));
    return button;
}

QImage faded(const QImage& image, double alpha)
{
    QImage result(image.size(), QImage::Format_ARGB32_Premultiplied);
    // The ratio is set before painting, so that the copy is measured in the same units as the
    // image. With a ratio of 2 on the image and 1 here, the picture would fill only the top left
    // quarter.
    result.setDevicePixelRatio(image.devicePixelRatio());
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setOpacity(alpha);
    painter.drawImage(QPointF(), image);
    return result;
}

} // namespace

// The connections, callbacks and diff calculator are set up before loadStoredMixers, so the first
// rows take the same path into the table as later changes and find their handlers in place.
DeviceListScreen::DeviceListScreen(Coordinator& coordinator, DeviceListOptions options, QWidget* parent)
    : QWidget(parent),
      DeviceListScreenContract(coordinator),
      RenamesMixerProtocol(coordinator),
      coordinator_(coordinator),
      options_(std::move(options)),
      header_(new HubAndSourcesView(StyleKit::imageOfAudioSourcesIcon(StyleKit::panIndicator()),
                                    StyleKit::imageOfAudioSourcesIcon(StyleKit::disconnectedMixerIconColor()), this)),
      table_(new MixerTable(this)),
      items_(new DeviceListItemModel(this)),
      rowAnimations_(new MixerRowAnimations(this)),
      rows_(new MixerRowDelegate(
          {StyleKit::imageOfMixerIcon(StyleKit::panIndicator()), StyleKit::imageOfMixerCardIcon(StyleKit::panIndicator()),
           StyleKit::imageOfMixerIcon(StyleKit::disconnectedMixerIconColor()),
           StyleKit::imageOfMixerCardIcon(StyleKit::disconnectedMixerIconColor())},
          *rowAnimations_, this)),
      emptyImage_(new QLabel(this)),
      noMixersPicture_(faded(StyleKit::imageOfNoMixersFoundIcon(), 0.25)),
      title_(new MoveInTitle(this)),
      textButton_(barButton(QStringLiteral("Send Text"), StyleKit::panIndicator(), this)),
      settingsButton_(barButton(QStringLiteral("Settings"), StyleKit::panIndicator(), this)),
      cancelButton_(barButton(QStringLiteral("Cancel"), StyleKit::panIndicator(), this)),
      sendMixButton_(barButton(QStringLiteral("Send Mix"), StyleKit::panIndicator(), this)),
      status_(new ServerClientStatusView(
          coordinator, coordinator.network() ? coordinator.network()->peerState().value_or(PeerRole::server())
                                             : PeerRole::server(),
          this))
{
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    // The mixer already open in the session is highlighted from the start, before the user taps a
    // row here.
    selectedMixerID_ = coordinator_.session().selectedMixerID;

    auto* bar = new QHBoxLayout;
    bar_ = bar;
    bar->setContentsMargins(8, 4, 8, 4);
    bar->addWidget(settingsButton_);
    bar->addWidget(textButton_);
    bar->addWidget(cancelButton_);
    bar->addWidget(title_, 1, Qt::AlignCenter);
    bar->addWidget(sendMixButton_);
    bar->addWidget(status_);
    // The bar keeps its height when a state hides its buttons, so the list
    // under it stays where the user aimed a drag.
    int barHeight = 0;
    for (const QWidget* item : {static_cast<QWidget*>(settingsButton_), static_cast<QWidget*>(textButton_),
                                static_cast<QWidget*>(cancelButton_), static_cast<QWidget*>(title_),
                                static_cast<QWidget*>(sendMixButton_), static_cast<QWidget*>(status_)})
        barHeight = std::max(barHeight, item->sizeHint().height());
    bar->addStrut(barHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(header_);
    layout->addWidget(table_, 1);

    emptyImage_->setAlignment(Qt::AlignCenter);
    // The picture lies over the whole table, so clicks have to pass through it to the rows.
    emptyImage_->setAttribute(Qt::WA_TransparentForMouseEvents);

    table_->setModel(items_);
    table_->setItemDelegate(rows_);
    rowAnimations_->setHighlighted(highlightedRows(), false);
    connect(rowAnimations_, &MixerRowAnimations::changed, table_->viewport(), qOverload<>(&QWidget::update));
    // A row that arrives or shows new data pulses its picture.
    connect(items_, &QAbstractItemModel::rowsInserted, this, &DeviceListScreen::pulseRows);
    connect(items_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& first, const QModelIndex& last) { pulseRows(first.parent(), first.row(), last.row()); });
    // Reordering turns the header into drop targets and brings up the new group zone; the end of
    // the drag, dropped or not, returns to viewing and takes them away.
    table_->dragBegan = [this] {
        withValues([](DeviceListModel&, DeviceListState::State& state) { state = DeviceListState::State::reordering(); });
    };
    table_->dragEnded = [this] { goBackToViewingState(); };
    // The drop targets differ only in the group they pass to regroup: a number joins that group,
    // nullopt opens a new one and 0 ungroups.
    items_->setDropOnGroup([this](const std::vector<std::uint16_t>& ids, std::int64_t group) { regroup(ids, group); });
    items_->setNotYetOnMixer([this](std::uint16_t id) { return coordinator_.notYetOnMixer(id); });
    // A change to a mixer may settle or raise what is still owed to it, so the answer is asked for
    // again; when it flips, the row gets dataChanged and pulses.
    connect(&coordinator_, &Coordinator::mixerDataChanged, this,
            [this](MixerUpdated change) { items_->recheckNotYetOnMixer(change.id); });
    header_->newGroupButton()->dropped = [this](const std::vector<std::uint16_t>& ids) { regroup(ids, std::nullopt); };
    header_->ungroupButton()->dropped = [this](const std::vector<std::uint16_t>& ids) { regroup(ids, 0); };

    connect(table_, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (const std::optional<IndexPath> path = items_->indexPath(index))
            rowSelectionChanged(*path);
    });
    connect(table_, &QWidget::customContextMenuRequested, this, &DeviceListScreen::showRowMenu);
    // The filter sees key presses before the table does, so the menu and Return keys can be given
    // this screen's meaning.
    table_->installEventFilter(this);
    // The keys of the screen go to its rows.
    setFocusProxy(table_);
    connect(header_, &HubAndSourcesView::hubSettingsButtonTapped, this, &DeviceListScreen::hubSettingsButtonTapped);
    connect(textButton_, &QPushButton::clicked, this, &DeviceListScreen::textMessageButtonTapped);
    connect(settingsButton_, &QPushButton::clicked, this, &DeviceListScreen::settingsButtonTapped);
    // The state goes back first, since that brings the rows up to date; only then can the source
    // mixer's row be found where it will stay. Escape and Send Mix keep the same order.
    connect(cancelButton_, &QPushButton::clicked, this, [this] {
        goBackToViewingState();
        keysBackToTheSourceRow();
    });
    connect(sendMixButton_, &QPushButton::clicked, this, [this] {
        handleSelectedRows();
        keysBackToTheSourceRow();
    });
    connect(status_, &QAbstractButton::clicked, this, &DeviceListScreen::serverClientStatusViewTapped);

    tableDiffCalculator() = makeTable([this](const SectionedDiff& diff) {
        // The current mixer is noted before the diff is applied, because removing or moving its
        // row makes Qt choose another current row; afterwards the keys are put back on it by id.
        const std::optional<std::uint16_t> current = currentRowMixer();
        items_->apply(diff, tableDiffCalculator()->sectionedValues());
        if (current)
            keepCurrentRowOn(*current);
    });
    updateBarAndHeader();
    // What the session holds already; from now on the announcements keep the list.
    loadStoredMixers();
    startObserving();
    updateEmptyTableImageView();
}

// Announcements stop while the screen is still whole, as their handlers use the table, the header
// and the item model.
DeviceListScreen::~DeviceListScreen()
{
    stopObserving();
}

// A delegate given in the options takes the coordinator's place for commands and selection.
DeviceListControllerDelegate& DeviceListScreen::delegate() const
{
    return options_.delegate ? *options_.delegate : coordinator_;
}

// The mixer is returned as a copy: the pointer leads into a snapshot that is held only for the
// length of this call.
std::optional<Mixer> DeviceListScreen::sessionMixer(std::uint16_t id) const
{
    const std::shared_ptr<const Session> session = coordinator_.workspace().sessionSnapshot();
    const Mixer* mixer = session->mixer(id);
    return mixer ? std::optional(*mixer) : std::nullopt;
}

// While targets are being picked, the picks replace the open mixer's highlight, even when there
// are none yet; leaving that state brings the open mixer's highlight back.
std::set<std::uint16_t> DeviceListScreen::highlightedRows() const
{
    if (state().kind() == DeviceListState::State::Kind::selecting)
        return state().selectedMixerIDs();
    if (selectedMixerID_)
        return {*selectedMixerID_};
    return {};
}

// An invalid parent means that the rows are section titles, which have no picture to pulse.
// Disconnected mixers do not pulse either.
void DeviceListScreen::pulseRows(const QModelIndex& parent, int first, int last)
{
    if (!parent.isValid())
        return;
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = items_->index(row, 0, parent);
        if (index.data(DeviceListItemModel::connectedRole).toBool())
            rowAnimations_->pulse(std::uint16_t(index.data(DeviceListItemModel::mixerIdRole).toUInt()));
    }
}

QString DeviceListScreen::title() const
{
    return title_->text();
}

// Made on first use and then kept, so each tap on the status button presents the same pop-up.
ServerClientSelectionPopup& DeviceListScreen::serverClientSelection()
{
    if (!roleChooser_)
        roleChooser_ = new ServerClientSelectionPopup(coordinator_, options_.peerRequests, this);
    return *roleChooser_;
}

// Above the rows, in reading order, the bar's buttons and the header; set
// once the screen is in its window, whose focus chain it then joins.
void DeviceListScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QWidget* const order[] = {settingsButton_, textButton_, cancelButton_, sendMixButton_,
                              status_,         header_->hubSettingsButton(), table_};
    // Each call places one widget after the one before it. Buttons that the current state hides
    // stay in the chain, and Qt passes over them.
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    // Each appearance shows the list's membership and the badge as they are now.
    updateEmptyTableImageView();
    updateFirmwareBadge();
}

void DeviceListScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeEmptyTableImage();
    if (newGroupZone_)
        newGroupZone_->setRestingFrame(newGroupZoneFrame());
}

// Over the table, the whole picture as large as the table's width and height
// allow, never larger than it was drawn.
void DeviceListScreen::placeEmptyTableImage()
{
    const QRect room = table_->geometry();
    emptyImage_->setGeometry(room);
    const QSizeF drawn = noMixersPicture_.deviceIndependentSize();
    // The smallest of the four lengths wins: a picture drawn at 240 by 240 stays 240 in a room of
    // 300 by 500 and shrinks to 180 in a room 180 wide. Below 1, as before the table has a size,
    // there is nothing to scale.
    const qreal side = std::min({qreal(room.width()), qreal(room.height()), drawn.width(), drawn.height()});
    if (side < 1)
        return;
    const qreal ratio = devicePixelRatioF();
    // The image is scaled in device pixels and then marked with the ratio: a side of 180 at a
    // ratio of 2 becomes 360 pixels, shown as 180 and sharp.
    const QSize pixels = (QSizeF(side, side) * ratio).toSize();
    // Every list change comes here: the smooth scale is redone only when its result would differ.
    if (pixels == fittedPixels_ && ratio == fittedRatio_)
        return;
    fittedPixels_ = pixels;
    fittedRatio_ = ratio;
    QImage fitted = noMixersPicture_.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    fitted.setDevicePixelRatio(ratio);
    emptyImage_->setPixmap(QPixmap::fromImage(fitted));
}

// Plain Escape does what Cancel does while targets are picked. In the other states, or with a
// modifier held, the key is passed on, so whatever encloses the screen can still use it.
void DeviceListScreen::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier
        || state().kind() != DeviceListState::State::Kind::selecting) {
        QWidget::keyPressEvent(event);
        return;
    }
    goBackToViewingState();
    keysBackToTheSourceRow();
}

bool DeviceListScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != table_ || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const QModelIndex current = table_->currentIndex();
    // visualRect is in the viewport's coordinates, which is what showRowMenu expects. The key is
    // consumed even without a current row, so the table does not act on it as well.
    if (key->key() == Qt::Key_Menu || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
        if (current.isValid())
            showRowMenu(table_->visualRect(current).center());
        return true;
    }
    // Return does what a click on the current row does: it opens the mixer while viewing and
    // toggles it while picking.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        if (const std::optional<IndexPath> path = items_->indexPath(current))
            rowSelectionChanged(*path);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Each appearance tells whether newer mixer firmware waits: the settings
// button carries "!" while it does, and nothing once it is installed.
void DeviceListScreen::updateFirmwareBadge()
{
    const bool waiting = coordinator_.workspace().globalSettings().value_or(AppSettingsModel()).mixerFirmwareUpdateAvailable;
    updateBadge(*settingsButton_, waiting ? QStringLiteral("!") : QString());
    // The badge sits in the button's top right corner: the title makes room for it.
    const BarButtonBadge* shown = badge(*settingsButton_);
    // The badge has to be updated before it is measured here. A box 14.2 wide is rounded up to 15,
    // for a right padding of 8 + 15 = 23; without a badge it is 8 again.
    const QString style = barButtonStyle(
        StyleKit::panIndicator(), barButtonPadding + (shown ? qCeil(shown->boxInButton().width()) : 0));
    // Setting a style sheet makes Qt style and lay out the button anew, so this is skipped when
    // the text is the same, as on most appearances.
    if (settingsButton_->styleSheet() != style)
        settingsButton_->setStyleSheet(style);
}

// Model and state

void DeviceListScreen::modelDidChange(const DeviceListModel::Diff& diff)
{
    // Rows must not move under the user while targets are picked. The list catches up in
    // stateDidChange, which lays the table out from the whole model once viewing returns, so a
    // skipped row change is not lost.
    if (!diff.hasAnyChanges() || state().kind() == DeviceListState::State::Kind::selecting)
        return;
    for (const DeviceListModel::Diff::ModelChange& change : diff.modelChange) {
        switch (change.kind) {
        case DeviceListModel::Diff::ModelChange::Kind::listChange:
            updateEmptyTableImageView();
            showTable();
            break;
        case DeviceListModel::Diff::ModelChange::Kind::updated: {
            // The rows whose shown fields changed get dataChanged, nothing else;
            // the rest of the list is not looked at.
            std::vector<Mixer> rows;
            rows.reserve(change.updated.size());
            for (const auto& [mixer, stateChanged] : change.updated)
                rows.push_back(mixer);
            tableDiffCalculator()->replaceRows(rows);
            break;
        }
        case DeviceListModel::Diff::ModelChange::Kind::hubCommunicationChange:
            showHeaderFor(change.hasConnectedHub);
            break;
        }
    }
}

// Hands over the complete layout; the calculator works out what differs from the rows shown and
// passes that to the closure set in the constructor.
void DeviceListScreen::showTable()
{
    tableDiffCalculator()->setSectionedValues(model().tableLayout());
}

// A missing hub outranks the state: the header stays deactivated even during a drag. A hub that
// connects in mid-drag takes the header straight to its drop targets.
void DeviceListScreen::showHeaderFor(bool hasConnectedHub)
{
    if (!hasConnectedHub)
        header_->setState(HubAndSourcesView::State::deactivated);
    else if (state().kind() == DeviceListState::State::Kind::reordering)
        header_->setState(HubAndSourcesView::State::reordering);
    else
        header_->setState(HubAndSourcesView::State::viewing);
}

void DeviceListScreen::updateEmptyTableImageView()
{
    placeEmptyTableImage();
    // Judged by the model and not by the rows, as the two can differ while targets are picked.
    emptyImage_->setVisible(model().mixers().empty());
    emptyImage_->raise();
}

void DeviceListScreen::stateDidChange(bool changed)
{
    if (!changed)
        return;
    updateBarAndHeader();
    updateNewGroupZone();
    // The highlight depends on the state as well as on the mixers, so it is worked out anew
    // whenever the state changes.
    rowAnimations_->setHighlighted(highlightedRows());
    if (state().kind() == DeviceListState::State::Kind::viewing) {
        // What arrived while the user picked mixers shows now.
        updateEmptyTableImageView();
        showTable();
    }
}

void DeviceListScreen::updateBarAndHeader()
{
    using Kind = DeviceListState::State::Kind;
    const Kind kind = state().kind();
    // A drag hides the buttons and the status and leaves the title alone in the bar. Settings also
    // needs a factory in the options, without which its button never shows.
    textButton_->setVisible(kind == Kind::viewing);
    settingsButton_->setVisible(kind == Kind::viewing && options_.makeAppSettings);
    status_->setVisible(kind == Kind::viewing);
    cancelButton_->setVisible(kind == Kind::selecting);
    sendMixButton_->setVisible(kind == Kind::selecting);
    // A drag's title comes down from above, the way back up from below; picking mixers fades in.
    if (kind == Kind::selecting)
        title_->setText(sendMixTitle(), MoveInTitle::Transition::fade);
    else if (kind == Kind::reordering)
        title_->setText(dragTitle(), MoveInTitle::Transition::fromTop);
    else
        title_->setText(windowTitle(), MoveInTitle::Transition::fromBottom);
    // Without a connected hub the header stays grey in every state.
    if (header_->currentState() != HubAndSourcesView::State::deactivated)
        header_->setState(kind == Kind::reordering ? HubAndSourcesView::State::reordering
                                                   : HubAndSourcesView::State::viewing);
}

// A drag of mixers can also open a group over the foot of the list, where
// the pointer is more often than on the header.
void DeviceListScreen::updateNewGroupZone()
{
    const bool reordering = state().kind() == DeviceListState::State::Kind::reordering;
    // The pointer tells whether a zone is up, so repeated state changes during one drag make no
    // second zone.
    if (reordering && !newGroupZone_) {
        newGroupZone_ = new NewGroupDropZoneView(newGroupZoneFrame(), this);
        newGroupZone_->dropped = [this](const std::vector<std::uint16_t>& ids) { regroup(ids, std::nullopt); };
    } else if (!reordering && newGroupZone_) {
        newGroupZone_->remove();
        // Cleared at once, so that the next drag makes a fresh zone and resizeEvent no longer
        // places the one being removed.
        newGroupZone_ = nullptr;
    }
}

QRect DeviceListScreen::newGroupZoneFrame() const
{
    constexpr int zoneHeight = 56;
    const QRect table = table_->geometry();
    // QRect's bottom() is the last row inside, hence the + 1. A table from y 100 with height 400
    // has its bottom at 499, so the zone starts at 444 and ends on the table's last row.
    return {table.x(), table.bottom() + 1 - zoneHeight, table.width(), zoneHeight};
}

// Rows

void DeviceListScreen::rowSelectionChanged(IndexPath path)
{
    const std::optional<Mixer> row = mixerAt(path);
    // Disconnected mixers can be neither opened nor picked as the target of a mix.
    if (!row || row->connection() != HardwareConnection::connected)
        return;
    switch (state().kind()) {
    case DeviceListState::State::Kind::viewing:
        openMixer(row->id);
        break;
    case DeviceListState::State::Kind::selecting: {
        std::set<std::uint16_t> ids = state().selectedMixerIDs();
        // erase returns 0 when the id was not picked, so a tap toggles: with {3, 7}, tapping 7
        // leaves {3}, and tapping it again brings {3, 7} back.
        if (!ids.erase(row->id))
            ids.insert(row->id);
        withValues([&](DeviceListModel&, DeviceListState::State& state) {
            state = DeviceListState::State::selecting(ids);
        });
        break;
    }
    case DeviceListState::State::Kind::reordering:
        break;
    }
}

// Opens the mixer as the session holds it now, not as the row last showed it; one that has left
// the session is ignored. Without a split view, a detail or a hardware controller that step is
// skipped, and the delegate and the highlight still follow.
void DeviceListScreen::openMixer(std::uint16_t id)
{
    const std::optional<Mixer> mixer = sessionMixer(id);
    if (!mixer)
        return;
    if (auto* split = enclosing<DeviceSplitView>(this))
        split->showDetailScreen(split->secondaryNavigationController());
    if (options_.detail)
        options_.detail->showMixer(mixer);
    // The knobs' submixes stay in the session until the mixer's read-back replaces them.
    if (HardwareControlHandlerProtocol* hardware = coordinator_.hardwareController())
        hardware->sendLevelsRequest(LevelsRequestType::mixChannelAssignments(), LevelsRequestResponseType::immediate,
                                    id, 2);
    delegate().mixerSelected(mixer);
    selectedMixerID_ = id;
    rowAnimations_->setHighlighted(highlightedRows());
}

// The position is in the viewport's coordinates, for indexAt and mapToGlobal alike. popup returns
// at once, so the menu is set to delete itself when it closes.
void DeviceListScreen::showRowMenu(const QPoint& at)
{
    const std::optional<IndexPath> path = items_->indexPath(table_->indexAt(at));
    if (!path)
        return;
    if (QMenu* menu = makeRowMenu(*path, this)) {
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(table_->viewport()->mapToGlobal(at));
    }
}

// Null when the path has no mixer or a drag is under way. A connected mixer gets the full menu,
// but Move to Group only while viewing, since the rows hold still during picking; a disconnected
// one gets Name, also only while viewing. The actions hold the id, because the path may name
// another row by the time one is chosen.
QMenu* DeviceListScreen::makeRowMenu(IndexPath path, QWidget* parent)
{
    const std::optional<Mixer> row = mixerAt(path);
    if (!row || state().kind() == DeviceListState::State::Kind::reordering)
        return nullptr;
    const std::uint16_t id = row->id;
    auto* menu = new QMenu(parent);
    const bool connected = row->connection() == HardwareConnection::connected;
    if (connected) {
        QMenu* more = menu->addMenu(QStringLiteral("More Actions"));
        if (options_.makeMixerSettings)
            more->addAction(QStringLiteral("Settings"), this, [this, id] { showSettings(id); });
        more->addAction(QStringLiteral("Identify"), this, [this, id] { identify(id); });
        more->addAction(QStringLiteral("Zero Out Mix"), this, [this, id] { zeroOut(id); });
        more->addAction(QStringLiteral("Send Text Message"), this, [this, id] { sendTextMessage(id); });
        menu->addAction(QStringLiteral("Send Mix"), this, [this, id] { startSendingMix(id); });
        if (state().kind() == DeviceListState::State::Kind::viewing)
            addRegroupActions(*menu->addMenu(QStringLiteral("Move to Group")), *row);
    }
    if (connected || state().kind() == DeviceListState::State::Kind::viewing)
        menu->addAction(QStringLiteral("Name"), this, [this, id] { rename(id); });
    return menu;
}

std::optional<std::uint16_t> DeviceListScreen::currentRowMixer() const
{
    const QModelIndex current = table_->currentIndex();
    if (!current.parent().isValid())
        return std::nullopt;   // none, or a section's title
    return std::uint16_t(current.data(DeviceListItemModel::mixerIdRole).toUInt());
}

// A section that empties or opens may take the current row with it: the
// keys stay on the mixer wherever the change put it.
void DeviceListScreen::keepCurrentRowOn(std::uint16_t id)
{
    if (currentRowMixer() == id)
        return;
    const QModelIndexList found = items_->match(items_->index(0, 0), DeviceListItemModel::mixerIdRole, id, 1,
                                                Qt::MatchExactly | Qt::MatchRecursive);
    // NoUpdate moves the current row and leaves the selection as it is. A mixer that is no longer
    // in the list leaves the current row where Qt put it.
    if (!found.isEmpty())
        table_->selectionModel()->setCurrentIndex(found.front(), QItemSelectionModel::NoUpdate);
}

// Every regrouping a drop can make, for a user without a pointer: the
// header's targets and the other groups' sections.
void DeviceListScreen::addRegroupActions(QMenu& menu, const Mixer& row)
{
    const std::uint16_t id = row.id;
    // For a mixer in group 2 with groups 0, 2 and 5 in the list, the menu reads NEW GROUP,
    // UNGROUP, Group 5: its own group is left out, and 0 has its own entry.
    menu.addAction(QStringLiteral("NEW GROUP"), this, [this, id] { regroup({id}, std::nullopt); });
    if (row.group != 0)
        menu.addAction(QStringLiteral("UNGROUP"), this, [this, id] { regroup({id}, 0); });
    for (const std::int64_t group : model().groups()) {
        if (group != 0 && group != row.group)
            menu.addAction(DeviceListItemModel::sectionTitle(group), this, [this, id, group] { regroup({id}, group); });
    }
}

// Row actions

void DeviceListScreen::rename(std::uint16_t mixerID)
{
    const std::optional<Mixer> mixer = sessionMixer(mixerID);
    if (!mixer)
        return;
    // The alert answers later, by when the screen may be gone; the guarded pointer then turns the
    // answer into nothing.
    QPointer<DeviceListScreen> self(this);
    renameMixer(*mixer, [self](const Mixer& renamed) {
        if (self)
            self->renamesMixerDelegate()->mixerNameChanged(renamed);
    });
}

void DeviceListScreen::renameMixer(const Mixer& mixer, std::function<void(const Mixer&)> completion)
{
    openMixerRenameAlert(mixer, std::move(completion), this);
}

void DeviceListScreen::showSettings(std::uint16_t mixerID)
{
    const std::optional<Mixer> mixer = sessionMixer(mixerID);
    auto* stack = enclosing<NavigationController>(this);
    // The stack is checked before the factory runs, so no settings widget is made that nothing
    // would take over.
    if (!mixer || !options_.makeMixerSettings || !stack)
        return;
    if (QWidget* settings = options_.makeMixerSettings(*mixer))
        stack->push(settings);
}

// The mixer flashes only once the network took the command: otherwise the
// alert says it was not sent, and nothing repeats it.
AlertDialog* DeviceListScreen::identify(std::uint16_t mixerID)
{
    QPointer<DeviceListScreen> self(this);
    // Looks the mixer up on every call, so a repeat uses its current data, and one for a mixer
    // that has left the session sends nothing and returns false.
    const auto send = [self, mixerID](bool on) {
        if (!self)
            return false;
        const std::optional<Mixer> mixer = self->sessionMixer(mixerID);
        return mixer && self->delegate().identifyMixer(*mixer, on);
    };
    if (!send(true))
        return openNotSentAlert(QStringLiteral("Identify Not Sent"), this);
    auto* alert = new AlertDialog(QStringLiteral("IDENTIFYING MIXER"), QStringLiteral("Mixer is flashing"), this);
    // The timer goes with the alert; both name the mixer by its id.
    auto* repeat = new QTimer(alert);
    repeat->setInterval(options_.timing.identifyRepeat);
    connect(repeat, &QTimer::timeout, alert, [send] { send(true); });
    const auto stop = [repeat, send] {
        // Stop runs this from the action and can run it again when the dialog finishes; an
        // inactive timer marks the second time, so the mixer gets one command to stop. The timer
        // is halted before that command, so no later tick can turn the flashing on again.
        if (!repeat->isActive())
            return;
        repeat->stop();
        send(false);
    };
    alert->addAction(QStringLiteral("Stop"), AlertDialog::ActionStyle::normal, stop);
    // Closed any other way, the mixer still stops flashing.
    connect(alert, &QDialog::finished, repeat, stop);
    repeat->start();
    alert->open();
    return alert;
}

void DeviceListScreen::zeroOut(std::uint16_t mixerID)
{
    std::optional<Mixer> mixer = sessionMixer(mixerID);
    if (!mixer)
        return;
    // Only the copy is emptied here; the delegate receives it and its answer decides between the
    // confirmation and the alert.
    mixer->mix = Mix();
    if (delegate().zeroOutMix(*mixer))
        confirm(QStringLiteral("MIX RESET!"));
    else
        openNotSentAlert(QStringLiteral("Mix Not Reset"), this);
}

void DeviceListScreen::sendTextMessage(std::uint16_t mixerID)
{
    // The earlier pop-up is closed first, so that one at a time is open, whether it was for one
    // mixer or for all.
    if (textPopup_)
        textPopup_->close();
    textPopup_ = new TextMessagePopup(coordinator_.hardwareController(), mixerID, this);
}

// The layout counts only the widgets visible now, so the bar's width is taken over all states: the
// window then need not grow when a drag or Send Mix begins. An open text pop-up has to fit as
// well.
QSize DeviceListScreen::minimumSizeHint() const
{
    QSize own = QWidget::minimumSizeHint();
    own.setWidth(std::max(own.width(), widestBar()));
    return textPopup_ && !textPopup_->isHidden() ? own.expandedTo(textPopup_->minimumSizeHint()) : own;
}

// The bar as each state shows it, the titles Send Mix and a drag bring whole
// (the list's own, when it has one, gives way to its buttons): the widest.
int DeviceListScreen::widestBar() const
{
    // Adds the margins, the gaps between the items and the items: widths 60, 80 and 50 with
    // margins of 8 and a spacing of 6 make 16 + 12 + 190 = 218. A negative spacing counts as 0.
    const auto across = [this](std::initializer_list<int> widths) {
        const QMargins margins = bar_->contentsMargins();
        int total = margins.left() + margins.right() + std::max(0, bar_->spacing()) * (int(widths.size()) - 1);
        for (const int width : widths)
            total += width;
        return total;
    };
    const auto least = [](const QWidget* widget) { return widget->minimumSizeHint().width(); };
    const int viewing = options_.makeAppSettings
        ? across({least(settingsButton_), least(textButton_), least(title_), least(status_)})
        : across({least(textButton_), least(title_), least(status_)});
    // These titles are measured from their texts, since title_ holds the text of the current state
    // only.
    const int selecting = across({least(cancelButton_), title_->widthFor(sendMixTitle()), least(sendMixButton_)});
    const int reordering = across({title_->widthFor(dragTitle())});
    return std::max({viewing, selecting, reordering});
}

void DeviceListScreen::textMessageButtonTapped()
{
    sendTextMessage(TextMessagePopup::allMixers);
}

void DeviceListScreen::startSendingMix(std::uint16_t source)
{
    // The source is kept after the state ends, because keysBackToTheSourceRow needs it once
    // viewing has returned. Starting again from another row's menu while picking replaces it.
    sendMixSource_ = source;
    withValues([](DeviceListModel&, DeviceListState::State& state) { state = DeviceListState::State::selecting(); });
}

void DeviceListScreen::handleSelectedRows()
{
    if (state().kind() == DeviceListState::State::Kind::selecting && sendMixSource_) {
        // Said sent only when the network took the mix for every picked mixer.
        std::optional<bool> allTaken;
        if (const std::optional<Mixer> source = sessionMixer(*sendMixSource_)) {
            for (const std::uint16_t target : state().selectedMixerIDs())
                allTaken = delegate().sendMix(source->mix, target) && allTaken.value_or(true);
        }
        if (allTaken == true)
            confirm(QStringLiteral("Mix Sent!"));
        else if (allTaken == false)
            openNotSentAlert(QStringLiteral("Mix Not Sent"), this);
    }
    // Send Mix ends the picking whatever the outcome, also when nothing was picked.
    goBackToViewingState();
}

void DeviceListScreen::goBackToViewingState()
{
    withValues([](DeviceListModel&, DeviceListState::State& state) { state = DeviceListState::State::viewing(); });
}

// Send Mix is over, and Cancel and Send Mix go with it: the keys go back to
// the rows, on the mixer whose mix was to be sent, where they were when its
// menu began it.
void DeviceListScreen::keysBackToTheSourceRow()
{
    if (sendMixSource_)
        keepCurrentRowOn(*sendMixSource_);
    table_->setFocus(Qt::OtherFocusReason);
}

void DeviceListScreen::confirm(const QString& text)
{
    auto* popUp = new ConfirmationView(ConfirmationView::centredFrame(*this, text), text, options_.checkmark, this,
                                       QColor(85, 85, 85), Qt::white, options_.timing.confirmation);
    popUp->show();
    popUp->raise();
}

void DeviceListScreen::refuse(const QString& reason)
{
    auto* alert = new AlertDialog(QStringLiteral("Cannot Make a New Group"), reason, this);
    alert->addAction(QStringLiteral("OK"), AlertDialog::ActionStyle::normal, {});
    // open returns without waiting for the user, so regroup ends while the alert is still up.
    alert->open();
}

// Regrouping

void DeviceListScreen::regroup(const std::vector<std::uint16_t>& ids, std::optional<std::int64_t> group)
{
    for (const std::uint16_t id : ids) {
        // Read anew for each id, since the insert below changes the model that both this search
        // and the next new group number work from.
        const std::vector<Mixer> connected = model().connectedMixers();
        const auto found = std::find_if(connected.begin(), connected.end(), [id](const Mixer& m) { return m.id == id; });
        if (found == connected.end())
            continue;   // gone during the drag
        Mixer moved = *found;
        if (group) {
            // Dropped on its own group, a mixer needs no command and keeps its place.
            if (moved.group == *group)
                continue;
            moved.group = *group;
        } else {
            // Each mixer opens a group of its own after the one before.
            const NewGroupNumber next = NewGroupNumber::after(model());
            if (!next.group) {
                // The first mixer that finds no number free ends the loop; those already moved
                // keep their new groups.
                refuse(next.refusal);
                return;
            }
            moved.group = *next.group;
        }
        // A change the delegate does not take leaves this mixer in its old group, and the loop
        // goes on with the next.
        if (!delegate().mixerGroupChanged(moved))
            continue;
        // The move enters the list's own model at once, without waiting for an announcement, so
        // the next mixer in a drop on NEW GROUP counts from a model that holds this group.
        withValues([&](DeviceListModel& model, DeviceListState::State&) { model.insert(moved); });
    }
}

void DeviceListScreen::hubSettingsButtonTapped()
{
    pushScreen(options_.makeHubScreen);
}

void DeviceListScreen::settingsButtonTapped()
{
    pushScreen(options_.makeAppSettings);
}

void DeviceListScreen::pushScreen(const std::function<QWidget*()>& make)
{
    auto* stack = enclosing<NavigationController>(this);
    // An empty factory or a screen outside a navigation controller makes this do nothing. The
    // factory runs only once there is a stack to push its widget onto, and it may still decline by
    // returning null.
    if (!make || !stack)
        return;
    if (QWidget* screen = make())
        stack->push(screen);
}

// The pop-up points at the chevron: as wide as it, from its top to the button's bottom edge.
void DeviceListScreen::serverClientStatusViewTapped()
{
    const QRect chevron = status_->chevronRect();
    // With the chevron's top at 10 in a button 30 high, the anchor is 20 high and ends at the
    // button's bottom edge.
    const QRect anchor(chevron.left(), chevron.top(), chevron.width(), status_->height() - chevron.top());
    serverClientSelection().present(status_, anchor, status_->connectionState());
}

} // namespace kestrow
