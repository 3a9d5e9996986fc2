#include "screens/surface/ChannelKnobCell.h"
#include "model/LevelConversion.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cmath>

#include <memory>
#include <vector>

namespace kestrow::test {
namespace {

struct Report {
    int byte;
    ContinuousChange change;
    friend bool operator==(const Report&, const Report&) = default;
};

void PrintTo(const Report& report, std::ostream* out)
{
    *out << "{" << report.byte << ", " << static_cast<int>(report.change) << "}";
}

// A channel knob alone in a window, its reports recorded.
class KnobInput : public ::testing::Test, public ChannelKnobCellDelegate {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(200, 200);
        cell = new ChannelKnobCell(4, [] { return false; }, window.get());
        cell->setGeometry(20, 20, 120, 120);
        cell->setDelegate(this);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // The window goes first: a drag it ends still reports to this fixture.
    void TearDown() override { window.reset(); }

    void channelKnobCellChanged(const MixerChannelKnob& knob, ContinuousChange change, ChannelKnobCell& from) override
    {
        EXPECT_EQ(&from, cell);
        reports.push_back({toByteValue(knob.level), change});
    }

    void startAt(int byte) { cell->setKnob(MixerChannelKnob(MixerChannel(), toChannelValue(std::uint8_t(byte)))); }

    void mouse(QEvent::Type type, QPointF at)
    {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, cell->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(cell, &event);
    }

    // Presses at the centre, moves by each step in turn, releases where it ends.
    void drag(const std::vector<QPointF>& steps)
    {
        QPointF at(60, 60);
        mouse(QEvent::MouseButtonPress, at);
        for (const QPointF& step : steps)
            mouse(QEvent::MouseMove, at += step);
        mouse(QEvent::MouseButtonRelease, at);
    }

    void wheel(int angle)
    {
        QWheelEvent event(QPointF(60, 60), cell->mapToGlobal(QPointF(60, 60)), QPoint(), QPoint(0, angle), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(cell, &event);
    }

    int shownByte() const { return toByteValue(cell->knob()->level); }

    std::unique_ptr<QWidget> window;
    ChannelKnobCell* cell = nullptr;
    std::vector<Report> reports;
};

// One level byte per pixel, up or right; the larger axis wins, a tie goes to
// the vertical; clamped, then truncated; every move reports, the end repeats
// the level reached as final.
TEST_F(KnobInput, DragsTurnOneBytePerPixel)
{
    using D = ContinuousChange;
    struct Case {
        const char* name;
        int start;
        std::vector<QPointF> steps;
        std::vector<Report> expected;
    };
    const std::vector<Case> cases{
        {"ten up from 100", 100, {{0, -10}}, {{110, D::dragStep}, {110, D::dragEnd}}},
        {"ten left from 100", 100, {{-10, 0}}, {{90, D::dragStep}, {90, D::dragEnd}}},
        {"a diagonal tie takes the vertical", 100, {{-5, -5}}, {{105, D::dragStep}, {105, D::dragEnd}}},
        {"the larger axis counts", 100, {{6, 5}}, {{106, D::dragStep}, {106, D::dragEnd}}},
        {"past the top stops at 255 and still reports", 100, {{0, -300}, {0, -4}},
         {{255, D::dragStep}, {255, D::dragStep}, {255, D::dragEnd}}},
        {"below the bottom stops at 0", 3, {{0, 10}}, {{0, D::dragStep}, {0, D::dragEnd}}},
        {"half a pixel up never raises", 100, {{0, -0.5}, {0, -0.5}}, {{100, D::dragStep}, {100, D::dragStep}, {100, D::dragEnd}}},
        {"half a pixel down lowers a byte each time", 100, {{0, 0.5}, {0, 0.5}},
         {{99, D::dragStep}, {98, D::dragStep}, {98, D::dragEnd}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAt(c.start);
        reports.clear();
        drag(c.steps);
        EXPECT_EQ(reports, c.expected);
        EXPECT_EQ(shownByte(), c.expected.back().byte);
    }
}

// The wheel and the keys step in whole bytes, each step final; a step that
// changes nothing sends nothing.
TEST_F(KnobInput, WheelAndKeysStepInWholeBytes)
{
    using S = std::vector<Report>;
    const int perNotch = QApplication::wheelScrollLines();
    startAt(100);
    wheel(120);
    EXPECT_EQ(reports, (S{{100 + perNotch, ContinuousChange::singleStep}}));
    reports.clear();
    // A sixth of a notch is half a byte at three bytes a notch: the next sixth completes it.
    wheel(120 / (2 * perNotch));
    EXPECT_TRUE(reports.empty()) << "half a byte waits for the other half";
    wheel(120 / (2 * perNotch));
    wheel(-120);
    EXPECT_EQ(reports, (S{{101 + perNotch, ContinuousChange::singleStep}, {101, ContinuousChange::singleStep}}));

    cell->setFocus();
    reports.clear();
    startAt(100);
    for (const int key : {Qt::Key_Up, Qt::Key_Right, Qt::Key_Down, Qt::Key_PageDown, Qt::Key_End, Qt::Key_Up, Qt::Key_Home})
        QTest::keyClick(cell, Qt::Key(key));
    EXPECT_EQ(reports, (S{{101, ContinuousChange::singleStep},
                          {102, ContinuousChange::singleStep},
                          {101, ContinuousChange::singleStep},
                          {85, ContinuousChange::singleStep},
                          {255, ContinuousChange::singleStep},
                          {0, ContinuousChange::singleStep}}));
}

// A knob without a value ignores the mouse; a drag the window takes away
// ends with its final report, so the mixer's last packet is sent.
TEST_F(KnobInput, AKnobWithoutValueIgnoresDragsAndAHiddenWindowEndsTheDrag)
{
    drag({{0, -10}});
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(cell->scale(), 1.0);

    startAt(50);
    mouse(QEvent::MouseButtonPress, {60, 60});
    mouse(QEvent::MouseMove, {60, 40});
    EXPECT_TRUE(cell->isDragging());
    window->hide();
    EXPECT_FALSE(cell->isDragging());
    EXPECT_EQ(reports, (std::vector<Report>{{70, ContinuousChange::dragStep}, {70, ContinuousChange::dragEnd}}));
}

// Each knob keeps its own drag: two drags interleaved (two pointers) each
// measure from their own last point.
TEST_F(KnobInput, TwoKnobsDraggedAtOnceKeepTheirOwnDrags)
{
    auto* second = new ChannelKnobCell(5, [] { return false; }, window.get());
    second->setGeometry(20, 20, 120, 120);
    second->setKnob(MixerChannelKnob(MixerChannel(), toChannelValue(100)));
    startAt(100);
    const auto send = [](QWidget* to, QEvent::Type type, QPointF at) {
        QMouseEvent event(type, at, to->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(to, &event);
    };
    send(cell, QEvent::MouseButtonPress, {60, 60});
    send(second, QEvent::MouseButtonPress, {60, 90});
    send(cell, QEvent::MouseMove, {60, 50});
    send(second, QEvent::MouseMove, {60, 70});
    EXPECT_EQ(shownByte(), 110);
    EXPECT_EQ(toByteValue(second->knob()->level), 120);
}

// The grown knob stays inside the cell: at rest it is drawn smaller by the growth.
TEST_F(KnobInput, TheGrowOnPressStaysInsideTheCell)
{
    startAt(50);
    // In whole points, so that knobs of one size share their images.
    EXPECT_EQ(cell->knobFrame().width(), std::floor(120 / 1.1));
    mouse(QEvent::MouseButtonPress, {60, 60});
    ASSERT_TRUE(QTest::qWaitFor([&] { return cell->scale() > 1.099; }, 60000));
    EXPECT_TRUE(QRectF(cell->rect()).contains(cell->knobFrame().adjusted(0.01, 0.01, -0.01, -0.01)));
    mouse(QEvent::MouseButtonRelease, {60, 60});
}

// A click focuses the knob; its ring circles the pot inside the corner
// brackets, never over the label that stands on the cell's top edge.
TEST_F(KnobInput, TheFocusRingAfterAClickStaysInsideTheBrackets)
{
    startAt(128);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cell->displayLevel() == toByteValue(cell->knob()->level); }, 60000));
    QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(60, 60));
    ASSERT_TRUE(cell->hasFocus());
    ASSERT_TRUE(QTest::qWaitFor([&] { return cell->scale() == 1.0; }, 60000));
    // Once the knob is drawn exactly, in place of its stand-in while it moved.
    const auto settled = [this] {
        QImage shown = cell->grab().toImage();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                QImage next = cell->grab().toImage();
                const bool same = next == shown;
                shown = std::move(next);
                return same;
            },
            2000));
        return shown;
    };
    const QImage focused = settled();
    cell->clearFocus();
    const QImage unfocused = settled();

    QRect ring;
    for (int y = 0; y < focused.height(); ++y)
        for (int x = 0; x < focused.width(); ++x)
            if (focused.pixel(x, y) != unfocused.pixel(x, y))
                ring |= QRect(x, y, 1, 1);
    ASSERT_FALSE(ring.isEmpty());
    // The brackets run along x 9 to 331, y 52 to 307 of the knob's 340-unit canvas.
    const QRectF knob = cell->knobFrame();
    const qreal unit = knob.width() / 340;
    const QRectF brackets(knob.x() + 9 * unit, knob.y() + 52 * unit, 322 * unit, 255 * unit);
    EXPECT_TRUE(brackets.contains(QRectF(ring))) << "ring " << ring.x() << "," << ring.y() << " " << ring.width()
                                                 << "x" << ring.height();
}

} // namespace
} // namespace kestrow::test
