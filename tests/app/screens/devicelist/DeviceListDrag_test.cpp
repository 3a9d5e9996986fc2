#include "DeviceListFixture.h"

#include "drawing/StyleKit.h"
#include "model/MixerSendablePacket.h"
#include "screens/devicelist/NewGroupDropZoneView.h"

#include <QAction>
#include <QImage>
#include <QMenu>

namespace kestrow::test {
namespace {

bool isMarkerGreen(QRgb pixel)
{
    const QColor green = StyleKit::panIndicator();
    return qRed(pixel) == green.red() && qGreen(pixel) == green.green() && qBlue(pixel) == green.blue();
}

// Rows of the viewport's picture between `top` and `bottom` (inclusive) that
// are green along the whole width.
std::vector<int> greenLines(const QImage& picture, int top, int bottom)
{
    std::vector<int> lines;
    for (int y = std::max(0, top); y <= std::min(bottom, picture.height() - 1); ++y) {
        bool green = true;
        for (int x = 0; x < picture.width() && green; x += 7)
            green = isMarkerGreen(picture.pixel(x, y));
        if (green)
            lines.push_back(y);
    }
    return lines;
}

// A hub, mixers in groups 0 and 3, and one that went silent, heard from the
// simulator; the list is dragged with the mouse as a user does.
class DeviceListDragTest : public DeviceListTest {
protected:
    void SetUp() override
    {
        DeviceListTest::SetUp();
        SimulatorConfig config = SimulatorConfig::standard(HubChannelCount::_32, 4);
        const std::uint8_t groups[] = {0, 3, 3, 3};
        for (std::size_t i = 0; i < config.mixers.size(); ++i)
            config.mixers[i].group = groups[i];
        startSimulator(config);
        startSystem();
        open();
        ASSERT_TRUE(waitFor([&] { return allMixersHeard(); }));
        silent = simulator->mixers()[3].id;
        simulator->removeMixer(silent);
        ASSERT_TRUE(waitFor([&] {
            return shown().size() == 3 && shown()[2].first == QStringLiteral("Disconnected Mixers");
        }));
        ASSERT_TRUE(waitFor([&] { return screen->hubSettingsView()->currentState() == HubAndSourcesView::State::viewing; }));
        dragged = simulator->mixers()[0].id;
    }

    QRect titleRect(int section) const
    {
        return screen->mixerTable()->visualRect(screen->itemModel()->sectionIndex(section));
    }

    // A point of the table's viewport in the window's coordinates.
    QPoint inWindow(QPoint viewportPoint) const
    {
        return screen->mixerTable()->viewport()->mapTo(window.get(), viewportPoint);
    }

    // Whether the simulator's mixer `id` was told to join `group`.
    bool heardGroup(std::uint16_t id, std::uint8_t group) const
    {
        for (const ReceivedPacket& packet : simulator->receivedPackets()) {
            const Packet& bytes = packet.bytes;
            if (bytes[0] == (id >> 8) && bytes[1] == (id & 0xFF) && bytes[2] == UDPPacket::SET_PARAMETER_PACKET_TYPE
                && bytes[3] == MixerSendablePacket::Parameters::GROUP && bytes[4] == group)
                return true;
        }
        return false;
    }

    std::uint16_t dragged = 0;
    std::uint16_t silent = 0;
};

// The marker lines the bottom of the title of the group a drop would join
// and shows nowhere else; over the disconnected mixers there is none, and no
// line of Qt's own marks a row. The list stays where the user aimed, so a drop
// on the lower edge of a group's title joins that group.
TEST_F(DeviceListDragTest, TheMarkerShowsWhereADropLandsAndTheListStaysPut)
{
    const QRect group3 = titleRect(1);
    const QRect disconnected = titleRect(2);
    const QPoint aimed = inWindow(QPoint(group3.center().x(), group3.bottom() - 1));
    const QRect row = screen->mixerTable()->visualRect(screen->itemModel()->indexOf({1, 0}));
    const QPoint titleBefore = inWindow(group3.topLeft());
    QWidget* const marker = screen->mixerTable()->dropMarker();
    const auto picture = [&] { return screen->mixerTable()->viewport()->grab().toImage(); };

    std::unique_ptr<WidgetDrag> drag = startDrag(dragged);
    ASSERT_TRUE(waitFor([&] { return screen->title() == QStringLiteral("Drag to Group"); }));
    ASSERT_TRUE(waitFor([&] { return screen->hubSettingsView()->currentState() == HubAndSourcesView::State::reordering; }));
    EXPECT_EQ(inWindow(titleRect(1).topLeft()), titleBefore);

    drag->moveTo(inWindow(row.center()));
    EXPECT_TRUE(drag->accepted());
    ASSERT_TRUE(marker->isVisible());
    QImage shown = picture();
    EXPECT_EQ(greenLines(shown, 0, shown.height()), (std::vector<int>{group3.bottom() - 1, group3.bottom()}));
    // Nothing but the marker is drawn around the hovered row.
    for (const int y : {row.top(), row.bottom()})
        EXPECT_LT(qGray(shown.pixel(row.width() / 2, y)), 40) << y;
    for (int y = row.top(); y <= row.bottom(); ++y)
        EXPECT_LT(qGray(shown.pixel(1, y)), 40) << y;

    drag->moveTo(inWindow(disconnected.center()));
    EXPECT_FALSE(drag->accepted());
    EXPECT_FALSE(marker->isVisible());
    shown = picture();
    EXPECT_TRUE(greenLines(shown, 0, shown.height()).empty());

    drag->moveTo(aimed);
    EXPECT_TRUE(drag->accepted());
    EXPECT_TRUE(marker->isVisible());
    endDrag(std::move(drag));
    ASSERT_TRUE(waitFor([&] { return workspace->session().mixer(dragged)->group == 3; }));
    EXPECT_FALSE(marker->isVisible());
    EXPECT_TRUE(waitFor([&] { return stateKind() == DeviceListState::State::Kind::viewing; }));
}

// Released over the disconnected mixers, a drag changes nothing.
TEST_F(DeviceListDragTest, ADropOnTheDisconnectedMixersIsRefused)
{
    std::unique_ptr<WidgetDrag> drag = startDrag(dragged);
    drag->moveTo(inWindow(titleRect(2).center()));
    endDrag(std::move(drag));
    EXPECT_TRUE(waitFor([&] { return stateKind() == DeviceListState::State::Kind::viewing; }));
    QTest::qWait(100);
    EXPECT_EQ(workspace->session().mixer(dragged)->group, 0);
    EXPECT_FALSE(screen->mixerTable()->dropMarker()->isVisible());
}

// While a drag runs the "CREATE GROUP" band lies over the foot of the list; a
// drop on it opens a new group, which the mixer hears, and the band leaves
// when the drag ends.
TEST_F(DeviceListDragTest, ADropOnTheNewGroupZoneOpensAGroupTheMixerHears)
{
    simulator->clearReceivedPackets();
    std::unique_ptr<WidgetDrag> drag = startDrag(dragged);
    ASSERT_TRUE(waitFor([&] { return screen->newGroupDropZone() != nullptr; }));
    QPointer<NewGroupDropZoneView> zone = screen->newGroupDropZone();
    const QRect table = screen->mixerTable()->geometry();
    EXPECT_EQ(zone->geometry().width(), table.width());
    ASSERT_TRUE(waitFor([&] { return zone->geometry().bottom() == table.bottom(); }));

    drag->moveTo(zone->mapTo(window.get(), zone->rect().center()));
    EXPECT_TRUE(drag->accepted());
    EXPECT_TRUE(zone->alreadyInside());
    endDrag(std::move(drag));
    // Groups 0 and 3 are in use: the new one is 4.
    ASSERT_TRUE(waitFor([&] { return workspace->session().mixer(dragged)->group == 4; }));
    EXPECT_TRUE(waitFor([&] { return heardGroup(dragged, 4); }));
    EXPECT_TRUE(waitFor([&] { return !screen->newGroupDropZone() && !zone; }));
}

// The drag's picture, the grabbed row, is held below the pointer: pointing at
// the caption of NEW GROUP, UNGROUP or CREATE GROUP leaves its line clear.
TEST_F(DeviceListDragTest, TheDragPictureLeavesTheCaptionUnderThePointerClear)
{
    MixerTable& table = *screen->mixerTable();
    const QModelIndex row = screen->itemModel()->indexOf(pathOf(dragged));
    const QRect grabbedRow = table.visualRect(row);
    const MixerTable::DragPicture picture = table.dragPicture({row}, grabbedRow.center());
    ASSERT_EQ(picture.pixmap.deviceIndependentSize().toSize(), grabbedRow.size());

    std::unique_ptr<WidgetDrag> drag = startDrag(dragged);
    ASSERT_TRUE(waitFor([&] { return screen->newGroupDropZone() != nullptr; }));
    HubAndSourcesView& header = *screen->hubSettingsView();
    const std::pair<const char*, QWidget*> targets[] = {{"NEW GROUP", header.newGroupButton()},
                                                        {"UNGROUP", header.ungroupButton()},
                                                        {"CREATE GROUP", screen->newGroupDropZone()}};
    for (const auto& [caption, target] : targets) {
        SCOPED_TRACE(caption);
        ASSERT_TRUE(target && target->isVisible());
        const QPoint pointer = target->mapTo(window.get(), target->rect().center());
        drag->moveTo(pointer);
        EXPECT_TRUE(drag->accepted());
        const int line = target->fontMetrics().height();
        const QRect captionLine(target->mapTo(window.get(), QPoint(0, 0)).x(), pointer.y() - line / 2, target->width(), line);
        const QRect pictured(pointer - picture.hotSpot, grabbedRow.size());
        EXPECT_FALSE(pictured.intersects(captionLine)) << "picture " << pictured.y() << " caption " << captionLine.y();
    }
    endDrag(std::move(drag));
}

// A key as the user presses it: to the open menu, else to the table.
void press(QWidget& table, Qt::Key key)
{
    QWidget* target = QApplication::activePopupWidget();
    QTest::keyClick(target ? target : &table, key);
    QCoreApplication::processEvents();
}

// The entries of the open menu, walked down with the arrows until `text` is
// the active one; the entries passed on the way.
QStringList downTo(QWidget& table, const QString& text)
{
    QStringList passed;
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    for (int presses = 0; menu && presses < 12; ++presses) {
        press(table, Qt::Key_Down);
        const QAction* active = menu->activeAction();
        if (!active || passed.contains(active->text()))
            break;
        passed.append(active->text());
        if (active->text() == text)
            return passed;
    }
    ADD_FAILURE() << "the arrows reach no " << text.toStdString() << " among " << passed.join(u", ").toStdString();
    return passed;
}

// Every regrouping a drop makes, from the row's menu and the keys alone: the
// mixer hears its new group, the store holds it and the current row stays
// with the mixer in its new section.
TEST_F(DeviceListDragTest, TheRowMenuRegroupsFromTheKeysAsADropDoes)
{
    struct Case {
        const char* what;
        std::size_t mixer;   // of the simulator's, groups 0, 3, 3
        QString entry;
        QStringList offered;
        std::uint8_t group;
    };
    const Case cases[] = {
        {"into another group", 0, QStringLiteral("Group 3"), {QStringLiteral("NEW GROUP"), QStringLiteral("Group 3")}, 3},
        {"a new group", 2, QStringLiteral("NEW GROUP"), {QStringLiteral("NEW GROUP"), QStringLiteral("UNGROUP")}, 4},
        {"out of its group", 1, QStringLiteral("UNGROUP"),
         {QStringLiteral("NEW GROUP"), QStringLiteral("UNGROUP"), QStringLiteral("Group 4")}, 0},
    };
    MixerTable& table = *screen->mixerTable();
    table.setFocus();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint16_t id = simulator->mixers()[c.mixer].id;
        simulator->clearReceivedPackets();
        table.setCurrentIndex(screen->itemModel()->indexOf(pathOf(id)));
        press(table, Qt::Key_Menu);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        downTo(table, QStringLiteral("Move to Group"));
        press(table, Qt::Key_Right);
        ASSERT_TRUE(waitFor([&] {
            return QApplication::activePopupWidget() && QApplication::activePopupWidget() != menu;
        }));
        QStringList offered;
        for (const QAction* action : QApplication::activePopupWidget()->actions())
            offered.append(action->text());
        EXPECT_EQ(offered, c.offered);
        downTo(table, c.entry);
        press(table, Qt::Key_Return);

        ASSERT_TRUE(waitFor([&] { return workspace->session().mixer(id)->group == c.group; }));
        EXPECT_TRUE(waitFor([&] { return heardGroup(id, c.group); }));
        EXPECT_TRUE(waitFor([&] { return QApplication::activePopupWidget() == nullptr; }));
        EXPECT_TRUE(waitFor([&] {
            const QModelIndex current = table.currentIndex();
            return current.data(DeviceListItemModel::mixerIdRole).toUInt() == id
                && current.parent().data().toString() == DeviceListItemModel::sectionTitle(c.group);
        }));
        EXPECT_EQ(stateKind(), DeviceListState::State::Kind::viewing);
    }
}

} // namespace
} // namespace kestrow::test
