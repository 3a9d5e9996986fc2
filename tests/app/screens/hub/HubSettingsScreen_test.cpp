/*
 * Tests the hub settings screen in two ways. The first group writes made-up hubs into the session
 * and watches, through a recording delegate, which pages the view asks for, along with its labels,
 * fonts and button colours. The second group runs against a simulator with four 16-channel hubs
 * and judges by what arrives there. Both build on one fixture, whose application-wide palette must
 * be in place before a screen is made and is put back afterwards. Most steps wait on a condition,
 * since the session and the simulator change after the click that caused it.
 */
#include "screens/hub/HubSettingsScreen.h"

#include "coordinator/HubInfoControllerDelegate.h"
#include "screens/hub/MeterView.h"
#include "shell/AppLifecycle.h"
#include "support/OpenAlerts.h"
#include "support/ScreenFixture.h"
#include "widgets/AlertDialog.h"
#include "widgets/FittedCaption.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>

namespace kestrow::test {
namespace {

using PanState = HubSettingsView::PanState;

// What the screen asked of the hubs, in order.
struct RecordingHubDelegate final : HubInfoControllerDelegate {
    bool identifyingHub(const Hub& hub, bool on) override
    {
        identified.emplace_back(hub.id, on);
        return true;
    }
    void metersPageChanged(int page) override { pages.push_back(page); }

    std::vector<std::pair<std::uint16_t, bool>> identified;
    std::vector<int> pages;
};

// The program's own look, black with green buttons, for the widgets made while it lives.
class ProgramLook {
public:
    ProgramLook() { AppLifecycle::configureAppearance(*qApp); }
    ~ProgramLook()
    {
        // The palette belongs to the whole application, so without this the tests that run later
        // in the same process would be drawn in the program's colours.
        QApplication::setPalette(plain_);
        QApplication::setPalette(plain_, "QMenu");
    }

private:
    // Initialised before the constructor body runs, so it holds the palette from before
    // configureAppearance changed it.
    QPalette plain_ = QApplication::palette();
};

class HubScreenTest : public ScreenTest {
protected:
    // A member, so it is built before SetUp or a test body runs, and each screen made there
    // already gets the program's palette.
    ProgramLook look;

    // A session whose chain holds hubs of these channel counts, without hardware.
    void startWithHubs(const std::vector<HubChannelCount>& counts)
    {
        // The session must be populated before it is edited. Position 0 gets id 0x0A01, position 1
        // gets 0x0A02 and so on; hubs past the end of counts keep what they had, so a test that
        // needs them without channels says so with _0. The screen is made last and thus starts
        // from the edited chain.
        startSystem();
        ASSERT_TRUE(waitFor([&] { return workspace->isSessionPopulated(); }));
        coordinator->modifySession([&](Session& session) {
            for (std::size_t position = 0; position < counts.size(); ++position) {
                Hub& hub = session.hubs[position];
                hub.id = std::uint16_t(0x0A01 + position);
                hub.positionInHubChain = std::uint8_t(position);
                hub.channelCount = counts[position];
            }
        });
        makeScreen();
    }

    void makeScreen()
    {
        screen = host(new HubSettingsScreen(*coordinator));
        // Set before events are processed, so that a page request made while the screen settles
        // would be recorded too.
        screen->setDelegate(&recorded);
        QCoreApplication::processEvents();
    }

    HubSettingsView& view() const { return *screen->hubView(); }

    void pan(std::initializer_list<double> velocities)
    {
        // Calls the view's handler directly, in the order of a real drag: one began, a changed for
        // each velocity, one ended. The velocity counts only in the changed calls; the other two
        // pass 0.
        view().metersSwiped(PanState::began, 0);
        for (double velocity : velocities)
            view().metersSwiped(PanState::changed, velocity);
        view().metersSwiped(PanState::ended, 0);
    }

    RecordingHubDelegate recorded;
    HubSettingsScreen* screen = nullptr;
};

struct PagingCase {
    std::vector<HubChannelCount> hubs;
    // Counted from 0, like currentPage(): two hubs of 16 channels fill pages 0 and 1, so this is
    // 1.
    int lastPage;
    // Hubs the segment control offers; a hub without channels gets none.
    int segments;
};

class HubPagingTest : public HubScreenTest, public ::testing::WithParamInterface<PagingCase> {};

TEST_P(HubPagingTest, PagesStopAtTheLastChannelsOrAtPageSeven)
{
    const PagingCase& paging = GetParam();
    startWithHubs(paging.hubs);
    EXPECT_EQ(view().hubSegmentControl()->count(), paging.segments);
    EXPECT_EQ(view().hubSegmentControl()->tabText(0), QStringLiteral("Hub 1"));
    EXPECT_EQ(view().currentPage(), 0);
    EXPECT_FALSE(view().previousButton()->isEnabled());
    // Pages on until the button itself says there is no more, so the loop ends only because the
    // last page disables it.
    while (view().nextButton()->isEnabled())
        click(view().nextButton());
    EXPECT_EQ(view().currentPage(), paging.lastPage);
    EXPECT_EQ(view().previousButton()->isEnabled(), paging.lastPage > 0);
    // A page holds 16 meters numbered from 1 across the whole chain: page 1 runs from 17 to 32,
    // and page 7 from 113 to 128.
    EXPECT_EQ(view().meterNumberLabels().front()->text(), QString::number(paging.lastPage * 16 + 1));
    EXPECT_EQ(view().meterNumberLabels().back()->text(), QString::number(paging.lastPage * 16 + 16));
    // With a single page nothing was clicked, so the record is empty and back() would have no
    // element to return.
    if (paging.lastPage > 0) {
        EXPECT_EQ(recorded.pages.back(), paging.lastPage);
    }
}

using C = HubChannelCount;
// Two hubs of 128 channels make 256, enough for 16 pages, yet paging stops at page 7. In the last
// case three hubs have no channels, which leaves one page and one segment.
INSTANTIATE_TEST_SUITE_P(ChannelCounts, HubPagingTest,
                         ::testing::Values(PagingCase{{C::_16}, 0, 1}, PagingCase{{C::_16, C::_16}, 1, 2},
                                           PagingCase{{C::_128, C::_128}, 7, 2},
                                           PagingCase{{C::_16, C::_0, C::_0, C::_0}, 0, 1}));

TEST_F(HubScreenTest, APageOfAnotherHubShowsThatHub)
{
    // The first hub fills page 0 and the second, with 32 channels, pages 1 and 2. The second click
    // therefore turns the page but keeps the hub.
    startWithHubs({HubChannelCount::_16, HubChannelCount::_32});
    click(view().nextButton());
    EXPECT_EQ(screen->displayedHubNum(), 1);
    EXPECT_EQ(view().hubSegmentControl()->currentIndex(), 1);
    click(view().nextButton());
    EXPECT_EQ(screen->displayedHubNum(), 1);

    view().hubSegmentTapped(0);
    EXPECT_EQ(view().currentPage(), 0);
    EXPECT_EQ(screen->displayedHubNum(), 0);
    // Tapping a segment asks for that hub's first page through the same delegate call as the
    // buttons, hence the final 0.
    EXPECT_EQ(recorded.pages, (std::vector<int>{1, 2, 0}));
}

TEST_F(HubScreenTest, AFastDragTurnsOnePagePerChangeOfDirection)
{
    // Three pages, so that a drag starting on page 1 has a neighbour on either side.
    startWithHubs({HubChannelCount::_16, HubChannelCount::_16, HubChannelCount::_16});
    struct Case {
        const char* name;
        std::initializer_list<double> velocities;
        int from;
        std::vector<int> pagesAsked;
    };
    // A positive velocity goes to the page before, a negative one to the page after. In the first
    // case 300 is too slow to turn a page but already sets the direction, so the 900 that follows
    // is no change of direction and turns none. In the third, 900 goes from page 1 to 0, and -800
    // reverses and goes back to 1.
    const Case cases[] = {
        {"slow start, then fast", {300, 900}, 1, {}},
        {"fast right", {900}, 1, {0}},
        {"fast right, then fast left", {900, -800}, 1, {0, 1}},
        {"fast left twice in one direction", {-900, -1200}, 1, {2}},
        {"fast right on the first page", {900}, 0, {}},
    };
    for (const Case& swipe : cases) {
        SCOPED_TRACE(swipe.name);
        view().setCurrentPage(swipe.from);
        // Cleared after the starting page is set, so that only requests made by the drag are
        // compared.
        recorded.pages.clear();
        pan(swipe.velocities);
        EXPECT_EQ(recorded.pages, swipe.pagesAsked);
        // The end of a drag has to forget its velocity; otherwise the next drag in the same
        // direction would not count as a change.
        EXPECT_EQ(view().lastSwipeVelocity(), 0);
    }
}

TEST_F(HubScreenTest, ADisconnectedHubShowsWhenItWasLastHeard)
{
    startWithHubs({HubChannelCount::_16});
    // Only the fixed start of the text is compared, not the date that follows it. The statistics
    // must be emptied as well as hidden, so that old figures cannot reappear with the labels.
    view().updateHubStatus(false, 1700000000);
    EXPECT_TRUE(view().lastConnectedAtLabel()->isVisible());
    EXPECT_TRUE(view().lastConnectedAtLabel()->text().startsWith(QStringLiteral("Hub last connected on \n")));
    for (QLabel* value : view().statsLabels()) {
        EXPECT_FALSE(value->isVisible());
        EXPECT_TRUE(value->text().isEmpty());
    }
    view().updateHubStatus(true, 0);
    EXPECT_FALSE(view().lastConnectedAtLabel()->isVisible());
    for (QLabel* name : view().statNameLabels())
        EXPECT_TRUE(name->isVisible());
}

// The numbers under the meters share one size, the largest at which the
// widest of the page fits, however narrow the meters and whatever the page;
// none is cut.
TEST_F(HubScreenTest, TheMeterNumbersShareOneSize)
{
    startWithHubs({HubChannelCount::_128});
    // The view's own font size is the ceiling: numbers that fit at this size need not grow
    // further.
    const qreal base = view().font().pointSizeF();
    // At 400 points the three-figure numbers cannot fit at any readable size: that page is left out there.
    const std::pair<int, int> shapes[] = {{1024, 0}, {1024, 7}, {560, 0}, {560, 7}, {400, 0}};
    for (const auto& [width, page] : shapes) {
        window->resize(width, 700);
        {
            SCOPED_TRACE(testing::Message() << width << " wide, page " << page);
            view().setCurrentPage(page);
            // Lets the resize and the new page reach the layout before fonts and widths are read.
            QCoreApplication::processEvents();
            const std::vector<FittedCaption*>& numbers = view().meterNumberLabels();
            const QFont shared = numbers.front()->font();
            for (std::size_t i = 0; i < numbers.size(); ++i) {
                EXPECT_EQ(numbers[i]->font().pointSizeF(), shared.pointSizeF()) << "meter " << i + 1;
                EXPECT_EQ(numbers[i]->text().toStdString(), std::to_string(page * 16 + int(i) + 1));
            }
            // Measured at a larger size, the widest number would not fit the narrowest meter.
            const auto widest = [&](const QFont& font) {
                qreal wide = 0;
                for (const FittedCaption* number : numbers)
                    wide = std::max(wide, QFontMetricsF(font).horizontalAdvance(number->text()));
                return wide;
            };
            // Starts from the window's width, which no number's label should exceed, and shrinks
            // to the narrowest label.
            int room = width;
            for (const FittedCaption* number : numbers)
                room = std::min(room, number->contentsRect().width());
            EXPECT_LE(widest(shared), room);
            // Below the ceiling, half a point more must overflow. If the shared size were 9 under
            // a base of 12, the widest number at 9.5 would have to be wider than the room. At the
            // ceiling there is nothing to prove.
            if (shared.pointSizeF() < base) {
                QFont larger = shared;
                larger.setPointSizeF(shared.pointSizeF() + 0.5);
                EXPECT_GT(widest(larger), room) << "a larger size would fit";
            }
        }
    }
}

// A page button with no page to go to looks it: grey, where one that turns a page is green.
TEST_F(HubScreenTest, APageButtonShowsWhetherItTurnsAPage)
{
    startWithHubs({HubChannelCount::_16, HubChannelCount::_16});
    // One clearly green pixel is enough. A grey has equal red, green and blue, so it cannot have
    // green above 120 with the others below 80.
    const auto drawnGreen = [](QPushButton* button) {
        const QImage picture = button->grab().toImage();
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QColor pixel = picture.pixelColor(x, y);
                if (pixel.green() > 120 && pixel.red() < 80 && pixel.blue() < 80)
                    return true;
            }
        return false;
    };
    // On page 0 of two only the next button can turn a page; after the click the roles swap.
    EXPECT_FALSE(drawnGreen(view().previousButton()));
    EXPECT_TRUE(drawnGreen(view().nextButton()));
    click(view().nextButton());
    EXPECT_TRUE(drawnGreen(view().previousButton()));
    EXPECT_FALSE(drawnGreen(view().nextButton()));
}

class HubScreenOnHardwareTest : public HubScreenTest {
protected:
    void SetUp() override
    {
        HubScreenTest::SetUp();
        startSimulator(SimulatorConfig::standard(HubChannelCount::_16, 1, Firmware{5, 24}, 4));
        startSystem();
        // Four hubs of 16 channels give 64 inputs. That alone is not enough: the next wait holds
        // until each hub is also connected and has reported its firmware.
        ASSERT_TRUE(waitFor([&] { return workspace->totalNumOfInputChannels() == 64; }));
        ASSERT_TRUE(waitFor([&] {
            // Kept in a local so that begin() and end() belong to the same session.
            const Session session = workspace->session();
            return std::all_of(session.hubs.begin(), session.hubs.end(),
                               [](const Hub& hub) { return boolValue(hub.connection()) && hub.firmware; });
        }));
        // No recorder is set here, unlike in makeScreen, because these tests look at what reaches
        // the simulator.
        screen = host(new HubSettingsScreen(*coordinator));
        QCoreApplication::processEvents();
    }

    // The hub settings packets each hub took.
    std::map<std::uint16_t, std::vector<Packet>> hubSettingsTaken() const
    {
        // Keyed by hub, with packets in the order they arrived. A hub that took none has no entry,
        // so the size of the map tells how many hubs were reached.
        std::map<std::uint16_t, std::vector<Packet>> taken;
        for (const ReceivedPacket& received : simulator->receivedPackets())
            if (received.type() == 0x6F)
                taken[received.deviceId()].push_back(received.bytes);
        return taken;
    }
};

TEST_F(HubScreenOnHardwareTest, ShowsTheHubsMetersAndStatistics)
{
    EXPECT_EQ(view().hubSegmentControl()->count(), 4);
    ASSERT_TRUE(waitFor([&] { return !view().statsLabels().front()->text().isEmpty(); }));
    // The simulated hub's meters move with every status report.
    ASSERT_TRUE(waitFor([&] {
        // The scale is negative, so a bar taller than the off light's has a scale below minus the
        // off ratio.
        return std::any_of(view().meters().begin(), view().meters().end(), [](MeterView* meter) {
            return meter->layer().verticalScale() < -heightRatio(HubMeterLedState::off);
        });
    }));
}

// Each statistic's value is as large as its caption and stands a space apart
// from it, as drawn.
TEST_F(HubScreenOnHardwareTest, TheStatisticsReadAsLargeAsTheirCaptions)
{
    ASSERT_TRUE(waitFor([&] { return !view().statsLabels().back()->text().isEmpty(); }));
    QCoreApplication::processEvents();
    const QImage drawn = view().grab().toImage();
    const auto inkColumns = [&](const QLabel* label) {
        const QRect place(label->mapTo(&view(), QPoint(0, 0)), label->size());
        // Starts inside out, so that the first lit pixel sets both ends. For a label over columns
        // 10 to 50 it starts as {50, 10}; ink at 14 and 30 makes it {14, 30}.
        std::pair<int, int> columns{place.right(), place.left()};
        for (int y = place.top(); y <= place.bottom(); ++y)
            for (int x = place.left(); x <= place.right(); ++x)
                if (qGray(drawn.pixel(x, y)) > 60) {
                    columns.first = std::min(columns.first, x);
                    columns.second = std::max(columns.second, x);
                }
        return columns;
    };
    for (std::size_t k = 0; k < view().statsLabels().size(); ++k) {
        const QLabel* name = view().statNameLabels()[k];
        const QLabel* value = view().statsLabels()[k];
        SCOPED_TRACE(name->text().toStdString());
        EXPECT_EQ(value->font().pointSizeF(), name->font().pointSizeF());
        // Counts the blank columns between the two texts: a caption ending at column 30 and a
        // value starting at 36 leave 31 to 35, which is 5.
        const int gap = inkColumns(value).first - inkColumns(name).second - 1;
        EXPECT_GE(gap, name->fontMetrics().horizontalAdvance(QLatin1Char(' ')));
    }
}

TEST_F(HubScreenOnHardwareTest, IdentifiesTheDisplayedHubUntilStop)
{
    ASSERT_TRUE(waitFor([&] { return screen->identifyButton()->isVisible(); }));
    EXPECT_EQ(screen->identifyButton()->text(), QStringLiteral("Identify Hub: 1"));
    click(view().nextButton());
    ASSERT_TRUE(waitFor([&] { return screen->identifyButton()->text() == QStringLiteral("Identify Hub: 2"); }));

    click(screen->identifyButton());
    // The button counts hubs from 1 and the simulator's list from 0, so "Identify Hub: 2" is index
    // 1.
    const std::uint16_t second = simulator->hubs()[1].id;
    ASSERT_TRUE(waitFor([&] { return simulator->hub(second)->identifying; }));
    ASSERT_NE(screen->identifyAlert(), nullptr);
    EXPECT_EQ(screen->identifyAlert()->message(), QStringLiteral("Hub is flashing"));
    EXPECT_EQ(screen->identifyAlert()->windowTitle(), QStringLiteral("IDENTIFYING HUB"));
    click(screen->identifyAlert()->actions().front());
    ASSERT_TRUE(waitFor([&] { return !simulator->hub(second)->identifying; }));
}

TEST_F(HubScreenOnHardwareTest, IdentifyClosedWithoutAChoiceStops)
{
    const std::uint16_t first = simulator->hubs()[0].id;
    ASSERT_TRUE(waitFor([&] { return screen->identifyButton()->isVisible(); }));
    // The second round presses Identify again, so it also shows that closing the alert the first
    // way left the screen able to start over.
    for (const Unchosen how : {Unchosen::escape, Unchosen::windowClose}) {
        SCOPED_TRACE(nameOf(how));
        click(screen->identifyButton());
        ASSERT_TRUE(waitFor([&] { return simulator->hub(first)->identifying; }));
        AlertDialog* alert = screen->identifyAlert();
        ASSERT_NE(alert, nullptr);
        // The window handle is null until the native window exists, and the alert has to be on
        // screen before it is sent a key or a close.
        ASSERT_TRUE(waitFor([&] { return alert->windowHandle() && alert->windowHandle()->isExposed(); }));
        closeWithoutChoice(alert, how);
        EXPECT_TRUE(waitFor([&] { return !simulator->hub(first)->identifying; }));
    }
}

TEST_F(HubScreenOnHardwareTest, LeavingTurnsIdentifyOffAndResetsEveryHubsMeters)
{
    const std::uint16_t first = simulator->hubs()[0].id;
    const std::uint16_t second = simulator->hubs()[1].id;
    ASSERT_TRUE(waitFor([&] { return screen->identifyButton()->isVisible(); }));
    click(screen->identifyButton());
    ASSERT_TRUE(waitFor([&] { return simulator->hub(first)->identifying; }));
    screen->identifyAlert()->dismiss();   // still flashing as the user leaves
    click(view().nextButton());
    // Gives the second hub a bank other than 0, so that the reset on leaving has something to
    // change.
    ASSERT_TRUE(waitFor([&] { return simulator->hub(second)->selectedMeters == 1; }));
    // A later copy of those commands is not what leaving sends.
    ASSERT_TRUE(everythingQueuedTaken());
    simulator->clearReceivedPackets();

    screen->hide();
    // Four entries mean that each hub was sent settings, not just the displayed or the flashing
    // one. The pause afterwards lets late packets arrive, so that they are checked too.
    ASSERT_TRUE(waitFor([&] { return hubSettingsTaken().size() == 4; }));
    QTest::qWait(200);
    // On a loaded machine a hub's names request, a settings packet too, may still
    // leave the follow-up lane meanwhile; built as it leaves, it may not undo the reset.
    for (const auto& [id, packets] : hubSettingsTaken()) {
        SCOPED_TRACE(id);
        ASSERT_FALSE(packets.empty());
        for (const Packet& packet : packets) {
            EXPECT_EQ(packet[12], 0x00);   // meters: the first bank
            EXPECT_NE(packet[13], 0x01);   // not IDENTIFY_ON (a names request asks with 0xFF)
        }
    }
    // The packets show what was sent; these two lines show that the hubs ended up in the wanted
    // state.
    EXPECT_FALSE(simulator->hub(first)->identifying);
    EXPECT_EQ(simulator->hub(second)->selectedMeters, 0);
}

} // namespace
} // namespace kestrow::test
