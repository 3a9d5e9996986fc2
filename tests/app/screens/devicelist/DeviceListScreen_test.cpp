#include "DeviceListFixture.h"

#include "support/OpenAlerts.h"

#include "shell/MixerDetail.h"
#include "screens/devicelist/MixerRowAnimations.h"
#include "screens/devicelist/ServerClientStatusView.h"
#include "screens/devicelist/TextMessagePopup.h"
#include "shell/KeysFocus.h"
#include "widgets/AlertDialog.h"
#include "widgets/BarButtonBadge.h"
#include "widgets/ConfirmationView.h"

#include "network/LevelsRequestType.h"
#include "support/RecordingHandler.h"

#include <QAction>
#include <QFontDatabase>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QDropEvent>
#include <QMenu>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>

namespace kestrow::test {
namespace {

bool confirms(const QWidget& screen, const QString& text)
{
    for (const ConfirmationView* view : screen.findChildren<ConfirmationView*>()) {
        if (view->text() == text)
            return true;
    }
    return false;
}

// The detail column, as far as the list reaches it.
struct RecordingDetail final : MixerDetail {
    void showMixer(const std::optional<Mixer>& mixer) override { shown = mixer; }
    QString shownName() const { return shown ? shown->name : QString(); }
    std::optional<Mixer> shown;
};

TEST_F(DeviceListTest, ShowsEveryMixerByGroupWithTheDisconnectedLast)
{
    start();
    open();
    EXPECT_TRUE(screen->emptyTableImageView()->isVisible());
    put(mixer(0x11, 0));
    put(mixer(0x12, 2));
    put(mixer(0x13, 7));
    put(mixer(0x14, 2));
    put(mixer(0x15, 3, HardwareConnection::disconnected));
    const Shown expected{{QStringLiteral("Ungrouped Mixers"), {0x11}},
                         {QStringLiteral("Group 2"), {0x12, 0x14}},
                         {QStringLiteral("Group 7"), {0x13}},
                         {QStringLiteral("Disconnected Mixers"), {0x15}}};
    ASSERT_TRUE(waitFor([&] { return shown() == expected; }));
    EXPECT_FALSE(screen->emptyTableImageView()->isVisible());

    // Only connected rows can be picked or dragged; a disconnected one has no menu but its name.
    const DeviceListItemModel& items = *screen->itemModel();
    const QModelIndex gone = items.indexOf(pathOf(0x15));
    EXPECT_FALSE(items.flags(gone) & (Qt::ItemIsSelectable | Qt::ItemIsDragEnabled));
    EXPECT_EQ(items.mimeData({gone}), nullptr);
    EXPECT_TRUE(items.flags(items.indexOf(pathOf(0x12))) & Qt::ItemIsDragEnabled);
    std::unique_ptr<QMenu> menu(screen->makeRowMenu(pathOf(0x15), nullptr));
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("Name"));
}

// The arrows, Home and End move between mixers, over the groups' titles, and
// stop at either end; Down with no current row goes to the first mixer.
TEST_F(DeviceListTest, TheKeysMoveBetweenMixersOnly)
{
    start();
    open();
    put(mixer(0x11, 0));
    put(mixer(0x12, 2));
    put(mixer(0x13, 7));
    put(mixer(0x14, 2));
    put(mixer(0x15, 3, HardwareConnection::disconnected));
    ASSERT_TRUE(waitFor([&] { return shown().size() == 4; }));
    MixerTable& table = *screen->mixerTable();
    table.setFocus();
    table.setCurrentIndex({});
    const auto walk = [&](std::initializer_list<Qt::Key> keys) {
        std::vector<int> visited;
        for (const Qt::Key key : keys) {
            QTest::keyClick(&table, key);
            const QModelIndex current = table.currentIndex();
            visited.push_back(current.parent().isValid() ? current.data(DeviceListItemModel::mixerIdRole).toInt() : -1);
        }
        return visited;
    };
    using K = Qt::Key;
    EXPECT_EQ(walk({K::Key_Down, K::Key_Down, K::Key_Down, K::Key_Down, K::Key_Down, K::Key_Down}),
              (std::vector<int>{0x11, 0x12, 0x14, 0x13, 0x15, 0x15}));
    EXPECT_EQ(walk({K::Key_Up, K::Key_Up, K::Key_Up, K::Key_Up, K::Key_Up}),
              (std::vector<int>{0x13, 0x14, 0x12, 0x11, 0x11}));
    EXPECT_EQ(walk({K::Key_End, K::Key_Home, K::Key_PageDown, K::Key_PageUp}),
              (std::vector<int>{0x15, 0x11, 0x15, 0x11}));
}

// The empty list's picture shows whole and as large as the column lets it,
// up to the size it was drawn at, whatever the column's shape.
TEST_F(DeviceListTest, TheNoMixersPictureFitsTheColumnWhole)
{
    start();
    open();
    for (const QSize size : {QSize(385, 700), QSize(900, 600), QSize(280, 500), QSize(1200, 1000)}) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        window->resize(size);
        QCoreApplication::processEvents();
        const QLabel& picture = *screen->emptyTableImageView();
        const QSizeF shown = picture.pixmap().deviceIndependentSize();
        EXPECT_LE(shown.width(), picture.width());
        EXPECT_LE(shown.height(), picture.height());
        EXPECT_GE(shown.width(), std::min({picture.width(), picture.height(), 600}) - 1);
    }
}

// A list change keeps the picture scaled for the column; a new size scales it afresh.
TEST_F(DeviceListTest, TheNoMixersPictureIsScaledAgainOnlyForANewSize)
{
    start();
    open();
    window->resize(385, 700);
    QCoreApplication::processEvents();
    const QLabel& picture = *screen->emptyTableImageView();
    const qint64 scaled = picture.pixmap().cacheKey();
    put(mixer(0x21, 0));
    ASSERT_TRUE(waitFor([&] { return shows(0x21); }));
    EXPECT_EQ(picture.pixmap().cacheKey(), scaled);
    window->resize(280, 500);
    QCoreApplication::processEvents();
    EXPECT_NE(picture.pixmap().cacheKey(), scaled);
}

// A row draws its mixer icon, made far larger than it shows, smoothly scaled
// whatever painter the table hands it.
TEST_F(DeviceListTest, RowsScaleTheirMixerIconsSmoothly)
{
    start();
    open();
    put(mixer(0x51, 0));
    ASSERT_TRUE(waitFor([&] { return shows(0x51); }));
    const QModelIndex row = screen->itemModel()->indexOf(pathOf(0x51));
    QAbstractItemDelegate& delegate = *screen->mixerTable()->itemDelegate();
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 240, 60);
    const auto paint = [&](QPainter::RenderHints hints) {
        QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        painter.setRenderHints(hints);
        delegate.paint(&painter, option, row);
        return image;
    };
    EXPECT_EQ(paint({}), paint(QPainter::SmoothPixmapTransform));
}

TEST_F(DeviceListTest, ARenameFromTheNetworkRepaintsOnlyItsRowAndALevelNone)
{
    start();
    open();
    for (const std::uint16_t id : {0x21, 0x22, 0x23})
        put(mixer(id, 1));
    ASSERT_TRUE(waitFor([&] { return shown().size() == 1 && shown().front().second.size() == 3; }));
    QSignalSpy changed(screen->itemModel(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(screen->itemModel(), &QAbstractItemModel::modelReset);
    QSignalSpy moved(screen->itemModel(), &QAbstractItemModel::rowsMoved);
    QSignalSpy inserted(screen->itemModel(), &QAbstractItemModel::rowsInserted);

    coordinator->receivedMixerName(0x22, QStringLiteral("Drums"));
    const QModelIndex row = screen->itemModel()->indexOf(pathOf(0x22));
    ASSERT_TRUE(waitFor([&] { return row.data().toString() == QStringLiteral("Drums"); }));
    QTest::qWait(50);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.front().at(0).toModelIndex(), row);
    EXPECT_EQ(changed.front().at(1).toModelIndex(), row);

    // A level report shows nothing new in a row: the next rename is the only other change.
    Mixer moved21 = mixer(0x21, 1);
    moved21.mix.masterVolume.level = 0.5f;
    coordinator->receivedMixerData(moved21);
    coordinator->receivedMixerName(0x23, QStringLiteral("Keys"));
    const QModelIndex row23 = screen->itemModel()->indexOf(pathOf(0x23));
    ASSERT_TRUE(waitFor([&] { return row23.data().toString() == QStringLiteral("Keys"); }));
    QTest::qWait(50);
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed.back().at(0).toModelIndex(), row23);
    EXPECT_EQ(reset.size() + moved.size() + inserted.size(), 0);
}

TEST_F(DeviceListTest, ChangesWhileSelectingShowAfterCancel)
{
    start();
    open({.delegate = &recorded});
    put(mixer(0x31, 0));
    ASSERT_TRUE(waitFor([&] { return shows(0x31); }));
    screen->startSendingMix(0x31);
    ASSERT_TRUE(waitFor([&] { return screen->sendMixButton()->isVisible(); }));
    EXPECT_EQ(screen->title(), QStringLiteral("Send Mix"));

    put(mixer(0x32, 4));
    ASSERT_TRUE(waitFor([&] { return screen->model()[mixer(0x32, 4)] != nullptr; }));
    QTest::qWait(50);
    EXPECT_FALSE(shows(0x32));

    click(screen->cancelButton());
    ASSERT_TRUE(waitFor([&] { return shows(0x32); }));
    EXPECT_EQ(stateKind(), DeviceListState::State::Kind::viewing);
    EXPECT_TRUE(screen->serverClientStatusView()->isVisible());
    EXPECT_TRUE(recorded.mixesSent.empty());
}

// Escape leaves Send Mix as Cancel does, from the rows and from the bar's
// Send Mix alike: nothing is sent, and the rows have the keys, where Return
// opens a mixer again instead of picking it.
TEST_F(DeviceListTest, EscapeLeavesSendMixAsCancelDoes)
{
    start();
    open({.delegate = &recorded});
    put(mixer(0x31, 0));
    put(mixer(0x32, 0));
    ASSERT_TRUE(waitFor([&] { return shows(0x32); }));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    MixerTable& table = *screen->mixerTable();
    for (QWidget* keys : {static_cast<QWidget*>(&table), static_cast<QWidget*>(screen->sendMixButton())}) {
        SCOPED_TRACE(keys == &table ? "from the rows" : "from Send Mix");
        screen->startSendingMix(0x31);
        ASSERT_TRUE(waitFor([&] { return screen->sendMixButton()->isVisible(); }));
        screen->rowSelectionChanged(pathOf(0x32));
        keys->setFocus(Qt::TabFocusReason);
        QTest::keyClick(keys, Qt::Key_Escape);
        EXPECT_EQ(stateKind(), DeviceListState::State::Kind::viewing);
        EXPECT_TRUE(waitFor([&] { return !screen->sendMixButton()->isVisible(); }));
        EXPECT_NE(screen->title(), QStringLiteral("Send Mix"));
        EXPECT_TRUE(table.hasFocus());

        table.setCurrentIndex(screen->itemModel()->indexOf(pathOf(0x32)));
        QTest::keyClick(&table, Qt::Key_Return);
        ASSERT_FALSE(recorded.selected.empty());
        EXPECT_EQ(recorded.selected.back(), std::optional<std::uint16_t>(0x32));
        recorded.selected.clear();
    }
    EXPECT_TRUE(recorded.mixesSent.empty());
}

TEST_F(DeviceListTest, DropsRegroupConnectedMixers)
{
    start();
    open({.delegate = &recorded});
    put(mixer(0x41, 0));
    put(mixer(0x42, 1));
    put(mixer(0x43, 3));
    put(mixer(0x44, 9, HardwareConnection::disconnected));
    ASSERT_TRUE(waitFor([&] { return shown().size() == 4; }));
    DeviceListItemModel& items = *screen->itemModel();

    // Nothing lands on the disconnected section.
    std::unique_ptr<QMimeData> one(DeviceListItemModel::dragData({0x41}));
    EXPECT_FALSE(items.canDropMimeData(one.get(), Qt::MoveAction, -1, 0, items.sectionIndex(3)));

    // Two mixers on NEW GROUP open groups 4 and 5, one after the other. (The
    // targets show while a drag runs over a header with a hub.)
    screen->hubSettingsView()->setState(HubAndSourcesView::State::reordering);
    std::unique_ptr<QMimeData> two(DeviceListItemModel::dragData({0x41, 0x42}));
    QDropEvent drop(QPointF(5, 5), Qt::MoveAction, two.get(), Qt::LeftButton, Qt::NoModifier);
    static_cast<QObject*>(screen->hubSettingsView()->newGroupButton())->event(&drop);
    ASSERT_EQ(recorded.regrouped.size(), 2u);
    EXPECT_EQ(recorded.regrouped[0].id, 0x41);
    EXPECT_EQ(recorded.regrouped[0].group, 4);
    EXPECT_EQ(recorded.regrouped[1].id, 0x42);
    EXPECT_EQ(recorded.regrouped[1].group, 5);
    // Stored as the coordinator would: the next announcement of these mixers
    // (a loaded machine may bring one at any time) keeps their new groups.
    put(recorded.regrouped[0]);
    put(recorded.regrouped[1]);

    // A drop on a group's section moves the mixer there; UNGROUP gives group 0.
    ASSERT_TRUE(waitFor([&] { return shown().size() == 4 && shown()[1].first == QStringLiteral("Group 4"); }));
    std::unique_ptr<QMimeData> third(DeviceListItemModel::dragData({0x43}));
    items.dropMimeData(third.get(), Qt::MoveAction, -1, 0, items.sectionIndex(1));
    ASSERT_EQ(recorded.regrouped.size(), 3u);
    EXPECT_EQ(recorded.regrouped[2].group, 4);
    std::unique_ptr<QMimeData> back(DeviceListItemModel::dragData({0x42}));
    QDropEvent ungroup(QPointF(5, 5), Qt::MoveAction, back.get(), Qt::LeftButton, Qt::NoModifier);
    static_cast<QObject*>(screen->hubSettingsView()->ungroupButton())->event(&ungroup);
    ASSERT_EQ(recorded.regrouped.size(), 4u);
    EXPECT_EQ(recorded.regrouped[3].group, 0);

    // Past group 255 nothing is sent: the user is told why.
    put(mixer(0x45, 255));
    ASSERT_TRUE(waitFor([&] { return screen->model().groups().back() == 255; }));
    screen->newGroup({0x41});
    EXPECT_EQ(recorded.regrouped.size(), 4u);
    const auto alerts = screen->findChildren<AlertDialog*>();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts.front()->message().contains(QStringLiteral("255")));
}

// Each time the list appears, the settings button says whether newer mixer
// firmware waits: a red "!" at its top right corner, or nothing.
TEST_F(DeviceListTest, TheSettingsButtonCarriesABadgeWhileMixerFirmwareWaits)
{
    start();
    open({.makeAppSettings = [] { return new QWidget; }});
    QPushButton& settings = *screen->settingsButton();
    for (const bool waiting : {true, false, true}) {
        AppSettingsModel stored = workspace->globalSettings().value_or(AppSettingsModel());
        stored.mixerFirmwareUpdateAvailable = waiting;
        workspace->setGlobalSettings(stored);
        screen->hide();
        screen->show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const BarButtonBadge* shown = badge(settings);
        ASSERT_EQ(shown != nullptr, waiting);
        const QImage picture = window->grab().toImage();
        const QPoint corner = settings.mapTo(window.get(), QPoint(settings.width() - 3, 7));
        EXPECT_EQ(picture.pixelColor(corner).red() > 200 && picture.pixelColor(corner).green() < 60, waiting)
            << picture.pixelColor(corner).name().toStdString();
        if (waiting) {
            EXPECT_EQ(shown->text(), QStringLiteral("!"));
            EXPECT_TRUE(shown->isVisible());
        }
    }
    // Hidden with its button while the list picks mixers.
    put(mixer(0x3A, 0));
    ASSERT_TRUE(waitFor([&] { return shows(0x3A); }));
    screen->startSendingMix(0x3A);
    ASSERT_TRUE(waitFor([&] { return !settings.isVisible(); }));
    const BarButtonBadge* hidden = badge(settings);
    EXPECT_TRUE(!hidden || !hidden->isVisible());
}

// A row picked for a mix turns dark grey with the selection spring and black
// again, more gently, when the pick is cancelled; a row that shows new data
// pulses its picture to 110 % and back.
TEST_F(DeviceListTest, RowsSpringToTheirHighlightAndPulseOnNewData)
{
    start();
    open({.delegate = &recorded});
    put(mixer(0x3C, 0));
    put(mixer(0x3D, 0));
    ASSERT_TRUE(waitFor([&] { return shows(0x3C) && shows(0x3D); }));
    const MixerRowAnimations& rows = screen->rowAnimations();
    MixerTable& table = *screen->mixerTable();
    const auto shownBackground = [&](std::uint16_t id) {
        const QRect row = table.visualRect(screen->itemModel()->indexOf(pathOf(id)));
        return table.viewport()->grab().toImage().pixel(row.right() - 2, row.bottom() - 2);
    };

    screen->startSendingMix(0x3C);
    ASSERT_TRUE(waitFor([&] { return stateKind() == DeviceListState::State::Kind::selecting; }));
    screen->rowSelectionChanged(pathOf(0x3D));
    ASSERT_TRUE(waitFor([&] { return rows.isHighlighted(0x3D); }));
    ASSERT_TRUE(waitFor([&] { return shownBackground(0x3D) == MixerRowAnimations::highlighted.rgb(); }));
    EXPECT_EQ(shownBackground(0x3C), MixerRowAnimations::plain.rgb());

    click(screen->cancelButton());
    ASSERT_TRUE(waitFor([&] { return !rows.isHighlighted(0x3D); }));
    ASSERT_TRUE(waitFor([&] { return shownBackground(0x3D) == MixerRowAnimations::plain.rgb(); }));

    ASSERT_TRUE(waitFor([&] { return rows.iconScale(0x3D) == 1.0; }));
    Mixer renamed = mixer(0x3D, 0);
    renamed.name = QStringLiteral("Keys");
    put(renamed);
    ASSERT_TRUE(waitFor([&] { return rows.iconScale(0x3D) > 1.0; }));
    EXPECT_LE(rows.iconScale(0x3D), MixerRowAnimations::pulseScale);
    EXPECT_EQ(rows.iconScale(0x3C), 1.0);
    EXPECT_TRUE(waitFor([&] { return rows.iconScale(0x3D) == 1.0; }));
}

// A list that repeats identify quickly, showing mixer 0x52 (and 0x51).
class IdentifyTest : public DeviceListTest {
protected:
    void SetUp() override
    {
        DeviceListTest::SetUp();
        start();
        DeviceListOptions options{.delegate = &recorded};
        options.timing.identifyRepeat = std::chrono::milliseconds(60);
        open(options);
        put(mixer(0x51, 0));
        put(mixer(0x52, 0));
        ASSERT_TRUE(waitFor([&] { return shows(0x52); }));
    }
};

TEST_F(IdentifyTest, RepeatsForItsMixerUntilStop)
{

    AlertDialog* alert = screen->identify(0x52);
    ASSERT_EQ(recorded.identified.size(), 1u);   // at once
    ASSERT_TRUE(waitFor([&] { return recorded.identified.size() >= 3; }));
    alert->actions().front()->click();
    const auto stopped = recorded.identified;
    QTest::qWait(200);
    EXPECT_EQ(recorded.identified, stopped);
    ASSERT_GE(stopped.size(), 4u);
    EXPECT_EQ(stopped.back(), std::make_pair(std::uint16_t(0x52), false));
    for (std::size_t i = 0; i + 1 < stopped.size(); ++i)
        EXPECT_EQ(stopped[i], std::make_pair(std::uint16_t(0x52), true));
}

// The list's alerts closed without a choice: identify stops at once, a rename
// renames nothing.
TEST_F(IdentifyTest, AlertsClosedWithoutAChoiceTakeTheirCancel)
{
    const auto shown = [](AlertDialog* alert) {
        return alert && waitFor([alert] { return alert->windowHandle() && alert->windowHandle()->isExposed(); });
    };

    for (const Unchosen how : {Unchosen::escape, Unchosen::windowClose}) {
        SCOPED_TRACE(nameOf(how));
        recorded.identified.clear();
        AlertDialog* identify = screen->identify(0x52);
        ASSERT_TRUE(shown(identify));
        closeWithoutChoice(identify, how);
        const auto stopped = recorded.identified;
        ASSERT_FALSE(stopped.empty());
        EXPECT_EQ(stopped.back(), std::make_pair(std::uint16_t(0x52), false));
        QTest::qWait(150);
        EXPECT_EQ(recorded.identified, stopped) << "no flash after the close";

        std::vector<QString> renamed;
        screen->renameMixer(mixer(0x52, 0), [&renamed](const Mixer& named) { renamed.push_back(named.name); });
        AlertDialog* rename = alertSaying();
        ASSERT_TRUE(shown(rename));
        rename->textField()->setText(QStringLiteral("Drums"));
        closeWithoutChoice(rename, how);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(alertSaying(), nullptr);
        EXPECT_TRUE(renamed.empty());
    }
}

TEST_F(DeviceListTest, ZeroOutGivesTheDefaultMix)
{
    start();
    open({.delegate = &recorded});
    Mixer loud = mixer(0x61, 0);
    loud.mix.masterVolume = MixerChannelVolume{0.9f};
    loud.mix.links = 0x3;
    put(loud);
    ASSERT_TRUE(waitFor([&] { return shows(0x61); }));

    screen->zeroOut(0x61);
    ASSERT_EQ(recorded.zeroed.size(), 1u);
    EXPECT_EQ(recorded.zeroed.front().id, 0x61);
    EXPECT_TRUE(recorded.zeroed.front().mix == Mix());
    EXPECT_EQ(recorded.zeroed.front().mix.intercomVolume, MixerChannelVolume{0.75f});
    EXPECT_TRUE(confirms(*screen, QStringLiteral("MIX RESET!")));
}

TEST_F(DeviceListTest, SendsOneMixersMixToThePickedMixers)
{
    start();
    open({.delegate = &recorded});
    Mixer source = mixer(0x71, 0);
    source.mix.masterVolume = MixerChannelVolume{0.5f};
    put(source);
    put(mixer(0x72, 0));
    put(mixer(0x73, 2));
    ASSERT_TRUE(waitFor([&] { return shows(0x73); }));

    // Nothing picked: nothing sent and no confirmation.
    screen->startSendingMix(0x71);
    ASSERT_TRUE(waitFor([&] { return stateKind() == DeviceListState::State::Kind::selecting; }));
    click(screen->sendMixButton());
    ASSERT_TRUE(waitFor([&] { return stateKind() == DeviceListState::State::Kind::viewing; }));
    EXPECT_TRUE(recorded.mixesSent.empty());
    EXPECT_FALSE(confirms(*screen, QStringLiteral("Mix Sent!")));

    screen->startSendingMix(0x71);
    ASSERT_TRUE(waitFor([&] { return screen->sendMixButton()->isVisible(); }));
    screen->rowSelectionChanged(pathOf(0x72));
    screen->rowSelectionChanged(pathOf(0x73));
    screen->rowSelectionChanged(pathOf(0x72));   // picked twice: left out again
    screen->rowSelectionChanged(pathOf(0x72));
    EXPECT_EQ(screen->state().selectedMixerIDs(), (std::set<std::uint16_t>{0x72, 0x73}));
    click(screen->sendMixButton());
    ASSERT_EQ(recorded.mixesSent.size(), 2u);
    for (const auto& [mix, target] : recorded.mixesSent)
        EXPECT_TRUE(mix == source.mix);
    EXPECT_EQ(recorded.mixesSent[0].second, 0x72);
    EXPECT_EQ(recorded.mixesSent[1].second, 0x73);
    EXPECT_TRUE(confirms(*screen, QStringLiteral("Mix Sent!")));
    EXPECT_TRUE(recorded.selected.empty());   // picking never opened a mixer
}

TEST_F(DeviceListTest, TheRoleButtonAndPopUpFollowThePeerLink)
{
    start();
    int becomeServer = 0;
    int resignServer = 0;
    open({.peerRequests = {.becomeServer = [&] { ++becomeServer; }, .resignServer = [&] { ++resignServer; }}});
    ServerClientStatusView& button = *screen->serverClientStatusView();
    // The link's own role first: arriving late on a loaded machine, it would
    // fall among the roles below.
    ASSERT_TRUE(waitFor([&] { return announced.contains("role server"); }));
    ASSERT_TRUE(waitFor([&] { return button.title() == QStringLiteral("Server"); }));
    struct Case {
        PeerRole state;
        QString title;
        bool pulsing;
    };
    const Case cases[] = {{PeerRole::client(false), QStringLiteral("Connecting"), true},
                          {PeerRole::client(true), QStringLiteral("Client"), false},
                          {PeerRole::server(), QStringLiteral("Server"), false}};
    for (const Case& c : cases) {
        emit coordinator->deviceRoleChanged(DeviceRoleChanged{c.state});
        ASSERT_TRUE(waitFor([&] { return button.title() == c.title; })) << c.title.toStdString();
        EXPECT_EQ(button.isPulsing(), c.pulsing);
    }

    click(&button);
    ServerClientSelectionPopup& chooser = screen->serverClientSelection();
    ASSERT_TRUE(chooser.isVisible());
    EXPECT_TRUE(chooser.serverRow()->text().contains(QChar(0x2713)));
    EXPECT_FALSE(chooser.clientRow()->text().contains(QChar(0x2713)));
    click(chooser.clientRow());
    click(chooser.serverRow());
    EXPECT_EQ(resignServer, 1);
    EXPECT_EQ(becomeServer, 1);
    // The pop-up follows the link by itself, and is the same one the next time.
    emit coordinator->deviceRoleChanged(DeviceRoleChanged{PeerRole::client(true)});
    ASSERT_TRUE(waitFor([&] { return chooser.clientRow()->text().contains(QChar(0x2713)); }));
    chooser.hide();
    click(&button);
    EXPECT_EQ(&screen->serverClientSelection(), &chooser);
}

// The role chooser from the keys: Space on the role button opens it with the
// current role's row outlined, Up and Down move the outline, Return and Space
// ask for the outlined role and leave the chooser open, and Escape closes it
// with the keys back on the role button.
TEST_F(DeviceListTest, TheRoleChooserFromTheKeys)
{
    const KeysFocus marks(*qApp);
    start();
    int becomeServer = 0;
    int resignServer = 0;
    open({.peerRequests = {.becomeServer = [&] { ++becomeServer; }, .resignServer = [&] { ++resignServer; }}});
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ServerClientStatusView& button = *screen->serverClientStatusView();
    ASSERT_TRUE(waitFor([&] { return announced.contains("role server"); }));
    ASSERT_TRUE(waitFor([&] { return button.title() == QStringLiteral("Server"); }));
    ServerClientSelectionPopup& chooser = screen->serverClientSelection();
    const auto openFromTheKeys = [&] {
        button.setFocus(Qt::TabFocusReason);
        QTest::keyClick(&button, Qt::Key_Space);
        return chooser.isVisible();
    };
    // Where the keys go while the chooser is open.
    const auto press = [&](Qt::Key key) {
        QWidget* keys = QApplication::activePopupWidget();
        ASSERT_EQ(keys, &chooser);
        QTest::keyClick(keys->focusWidget() ? keys->focusWidget() : keys, key);
    };

    ASSERT_TRUE(openFromTheKeys());
    EXPECT_TRUE(chooser.serverRow()->hasFocus());
    const QImage outlined = chooser.serverRow()->grab().toImage();
    press(Qt::Key_Down);
    EXPECT_TRUE(chooser.clientRow()->hasFocus());
    EXPECT_NE(chooser.serverRow()->grab().toImage(), outlined);
    press(Qt::Key_Down);
    EXPECT_TRUE(chooser.clientRow()->hasFocus());
    press(Qt::Key_Return);
    EXPECT_EQ(resignServer, 1);
    press(Qt::Key_Up);
    EXPECT_TRUE(chooser.serverRow()->hasFocus());
    press(Qt::Key_Space);
    EXPECT_EQ(becomeServer, 1);
    EXPECT_EQ(resignServer, 1);
    EXPECT_TRUE(chooser.isVisible());
    press(Qt::Key_Escape);
    EXPECT_FALSE(chooser.isVisible());
    EXPECT_TRUE(button.hasFocus());

    // A client's chooser opens on the client row.
    emit coordinator->deviceRoleChanged(DeviceRoleChanged{PeerRole::client(true)});
    ASSERT_TRUE(waitFor([&] { return button.title() == QStringLiteral("Client"); }));
    ASSERT_TRUE(openFromTheKeys());
    EXPECT_TRUE(chooser.clientRow()->hasFocus());
    press(Qt::Key_Escape);
}

// The role chooser opens under the role button with an arrow whose tip
// touches the button's bottom edge under its chevron, in a wide window and in
// a narrow one against the screen's edge, where the box moves in and the
// arrow still points at the chevron.
TEST_F(DeviceListTest, TheRoleChooserPointsAtTheRoleButtonWithAnArrow)
{
    start();
    open();
    ServerClientStatusView& button = *screen->serverClientStatusView();
    const QRect screenArea = window->screen()->availableGeometry();
    struct Case {
        const char* name;
        QRect frame;
    };
    const Case cases[] = {{"wide", {screenArea.topLeft(), QSize(640, 480)}},
                          {"narrow at the screen's edge", {screenArea.right() + 1 - 360, screenArea.top(), 360, 480}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->setGeometry(c.frame);
        QCoreApplication::processEvents();
        click(&button);
        ServerClientSelectionPopup& chooser = screen->serverClientSelection();
        ASSERT_TRUE(waitFor([&] { return chooser.isVisible(); }));
        EXPECT_TRUE(screenArea.contains(chooser.geometry()));

        const QPoint tip = chooser.mapToGlobal(chooser.arrowTip());
        EXPECT_NEAR(tip.x(), button.mapToGlobal(button.chevronRect().center()).x(), 1);
        EXPECT_EQ(tip.y(), button.mapToGlobal(QPoint(0, button.height())).y());
        // The arrow shows, in the chooser's face; beside it nothing of the window does.
        const QPoint inArrow = chooser.arrowTip() + QPoint(0, 6);
        EXPECT_TRUE(chooser.mask().contains(inArrow));
        EXPECT_FALSE(chooser.mask().contains(chooser.arrowTip() + QPoint(12, 2)));
        EXPECT_FALSE(chooser.mask().contains(QPoint(1, 1)));
        EXPECT_EQ(chooser.grab().toImage().pixelColor(inArrow).rgb(), QColor::fromRgbF(0.1f, 0.1f, 0.1f).rgb());
        chooser.hide();
    }
}

TEST_F(DeviceListTest, TextGoesToTheChosenMixerThenToAllMixers)
{
    start();
    open();
    put(mixer(0x81, 0));
    ASSERT_TRUE(waitFor([&] { return shows(0x81); }));
    screen->sendTextMessage(0x81);
    ASSERT_TRUE(screen->textMessagePopup());
    EXPECT_EQ(screen->textMessagePopup()->target(), 0x81);
    QPointer<TextMessagePopup> first = screen->textMessagePopup();
    click(first->closeButton());
    EXPECT_TRUE(waitFor([&] { return !first; }));

    click(screen->textMessageButton());
    ASSERT_TRUE(screen->textMessagePopup());
    EXPECT_EQ(screen->textMessagePopup()->target(), TextMessagePopup::allMixers);
}

// The pop-up comes in from 130 % and transparent to its size, and goes out
// the same way before it leaves; on its way out a second Send sends nothing.
TEST(TextMessagePopupTest, ScalesInAndOutAndSendsOnce)
{
    QWidget list;
    list.resize(600, 500);
    list.setStyleSheet(QStringLiteral("background: black;"));
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    RecordingHandler hardware;
    QPointer<TextMessagePopup> popUp = new TextMessagePopup(&hardware, 0x81, &list);
    const QRect panel = popUp->sendButton()->parentWidget()->geometry();
    // Its texts are the light pixels there.
    const auto panelShows = [&] {
        const QImage picture = list.grab().toImage();
        for (int y = panel.top(); y <= panel.bottom(); y += 2) {
            for (int x = panel.left(); x <= panel.right(); x += 2) {
                if (picture.pixelColor(x, y).value() > 150)
                    return true;
            }
        }
        return false;
    };

    popUp->transition()->pause();
    popUp->transition()->setCurrentTime(0);
    EXPECT_FALSE(panelShows());
    popUp->transition()->resume();
    ASSERT_TRUE(waitFor([&] { return !popUp->transition(); }));
    EXPECT_TRUE(panelShows());

    QTest::keyClicks(popUp->textView(), QStringLiteral("Hello"));
    popUp->sendTextMessage();
    popUp->sendTextMessage();
    ASSERT_TRUE(popUp);
    EXPECT_TRUE(popUp->isClosing());
    ASSERT_TRUE(waitFor([&] { return !popUp; }));
    EXPECT_EQ(hardware.packets().size(), 2u);   // one message, queued twice
}

// Return on the button that has the keys presses it, as Space does: Send
// hands the message over (queued twice), Close sends nothing.
TEST(TextMessagePopupTest, ReturnPressesTheButtonThatHasTheKeys)
{
    struct Case {
        const char* what;
        Qt::Key key;
        bool onSend;
        std::size_t packets;
    };
    const Case cases[] = {
        {"Return on Send", Qt::Key_Return, true, 2},
        {"Enter on Send", Qt::Key_Enter, true, 2},
        {"Space on Send", Qt::Key_Space, true, 2},
        {"Return on Close", Qt::Key_Return, false, 0},
    };
    QWidget list;
    list.resize(600, 500);
    list.show();
    list.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingHandler hardware;
        QPointer<TextMessagePopup> popUp = new TextMessagePopup(&hardware, 0x81, &list);
        QTest::keyClicks(popUp->textView(), QStringLiteral("Hello"));
        QPushButton* button = c.onSend ? popUp->sendButton() : popUp->closeButton();
        button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(button->hasFocus());
        QTest::keyClick(button, c.key);
        EXPECT_TRUE(waitFor([&] { return !popUp; })) << "still open";
        EXPECT_EQ(hardware.packets().size(), c.packets);
        delete popUp.data();
    }
}

// Thirteen spaces and a letter: the field shows the refusal centred, in the
// bold system font of 17 points, and the counter counts what can still be typed.
TEST(TextMessagePopupTest, TheRefusalIsCentredBoldAndCounted)
{
    QWidget list;
    list.resize(600, 500);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    RecordingHandler hardware;
    auto* popUp = new TextMessagePopup(&hardware, TextMessagePopup::allMixers, &list);
    TextMessageEdit* field = popUp->textView();
    QTest::keyClicks(field, QString(13, QLatin1Char(' ')));
    // 23 of the 36 characters the field takes are left (30 of the packet's 43 bytes).
    EXPECT_EQ(popUp->counterText(), QStringLiteral("23 characters left"));
    QTest::keyClicks(field, QStringLiteral("a"));

    const QString refusal = QStringLiteral("Kestrow Jack Says, \"Don't Do That Mack\"");
    ASSERT_EQ(field->toPlainText(), refusal);
    EXPECT_TRUE(field->font().bold());
    EXPECT_EQ(field->font().pointSize(), 17);
    EXPECT_EQ(field->font().family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    // Each line has as much room on its left as on its right.
    QCoreApplication::processEvents();
    const QTextLayout* layout = field->document()->firstBlock().layout();
    ASSERT_GT(layout->lineCount(), 0);
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const qreal left = line.naturalTextRect().left() - line.rect().left();
        const qreal right = line.rect().right() - line.naturalTextRect().right();
        EXPECT_GT(left, 1) << "line " << i;
        EXPECT_NEAR(left, right, 2) << "line " << i;
    }
    // Its 39 characters are past the allowance: nothing more can be typed.
    EXPECT_EQ(popUp->counterText(), QStringLiteral("0 characters left"));
}

TEST_F(DeviceListTest, OpeningAMixerKeepsItsKnobsSubmixes)
{
    start();
    RecordingDetail detail;
    open({.detail = &detail, .delegate = &recorded});
    const Submix submix({}, QStringLiteral("Horns"));
    Mixer withSubmix = mixer(0x91, 0);
    withSubmix.mix.channels[3].source = MapsToKnob(submix);
    workspace->modifySession([&](Session& session) { session.submixes.push_back(submix); });
    put(withSubmix);
    ASSERT_TRUE(waitFor([&] { return shows(0x91); }));

    screen->rowSelectionChanged(pathOf(0x91));
    EXPECT_EQ(recorded.selected, (std::vector<std::optional<std::uint16_t>>{0x91}));
    EXPECT_EQ(detail.shownName(), withSubmix.name);
    // A silent mixer's read-back never comes: its submixes stay until one replaces them.
    EXPECT_EQ(workspace->session().submixes.size(), 1u);
}

// Against the simulator: the list fills from the network, and a click opens a
// mixer in the detail screen and asks it for its knobs' sources.
TEST_F(DeviceListTest, OpensAMixerHeardOnTheNetwork)
{
    startSimulator(SimulatorConfig::standard(HubChannelCount::_32, 3));
    startSystem();
    RecordingDetail detail;
    open({.detail = &detail});
    ASSERT_TRUE(waitFor([&] { return allMixersHeard(); }));
    const std::uint16_t id = simulator->mixers()[1].id;
    ASSERT_TRUE(waitFor([&] { return shows(id); }));
    ASSERT_TRUE(waitFor([&] { return screen->hubSettingsView()->currentState() == HubAndSourcesView::State::viewing; }));
    simulator->clearReceivedPackets();

    MixerTable& table = *screen->mixerTable();
    const QRect row = table.visualRect(screen->itemModel()->indexOf(pathOf(id)));
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(detail.shownName(), workspace->session().mixer(id)->name);
    EXPECT_EQ(workspace->session().selectedMixerID, id);
    const std::uint8_t selector = *LevelsRequestType::mixChannelAssignments().selector();
    EXPECT_TRUE(waitFor([&] {
        for (const ReceivedPacket& packet : simulator->receivedPackets()) {
            const Packet& bytes = packet.bytes;
            if (bytes[0] == (id >> 8) && bytes[1] == (id & 0xFF) && bytes[2] == UDPPacket::GET_ALL_LEVELS_PACKET_TYPE
                && bytes[4] == 0 && bytes.back() == selector)
                return true;
        }
        return false;
    }));
}

} // namespace
} // namespace kestrow::test
