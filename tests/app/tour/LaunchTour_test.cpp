#include "shell/LaunchScreen.h"
#include "shell/PrimaryNavigationController.h"
#include "support/HeldLaunch.h"
#include "support/TourFixture.h"

#include <QScreen>

namespace kestrow::test {
namespace {

using namespace std::chrono_literals;

// The launch as the window really shows it: its flushed pixels, read back
// from the screen, against the logo alone in the colour of the moment. The
// launch runs on the program's own pace, held at the moments pictured.
class LaunchTour : public Tour {
protected:
    void launch()
    {
        startSimulator(SimulatorConfig::standard(HubChannelCount::_32, 3));
        launchProgram(QSize(1180, 820), LaunchTiming{});
        ASSERT_TRUE(holdLaunch(launchScreen()));
        ASSERT_NE(splitView(), nullptr);
    }

    LaunchScreen& launchScreen() { return program->shell().window(); }

    QImage onScreen() { return window().screen()->grabWindow(window().winId()).toImage().convertToFormat(QImage::Format_RGB32); }

    // The logo by itself, in its colour of the moment, over the window's black.
    QImage logoAlone()
    {
        QImage image(window().size() * window().devicePixelRatio(), QImage::Format_RGB32);
        image.setDevicePixelRatio(window().devicePixelRatio());
        image.fill(Qt::black);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        kitDrawings().jackLogo(painter, QRectF(window().rect()), launchScreen().jackView()->ovalColor());
        painter.end();
        return image;
    }

    // The mean difference of the two pictures' channels over `area`.
    static double meanDifference(const QImage& a, const QImage& b, const QRect& area)
    {
        double sum = 0;
        for (int y = area.top(); y <= area.bottom(); y += 2) {
            for (int x = area.left(); x <= area.right(); x += 2) {
                const QRgb p = a.pixel(x, y);
                const QRgb q = b.pixel(x, y);
                sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
            }
        }
        return sum / (double(area.width()) * area.height() / 4);
    }
};

// Until the fade begins (2 s) the window shows the logo and nothing else, the
// whole logo in each colour as it comes, the part under the list column too.
// Then the split view fades in whole: half way (2.5 s), the list column and
// the detail alike lie between the logo and the split view at full strength.
TEST_F(LaunchTour, TheLogoAloneThenTheWholeSplitViewFadingIn)
{
    launch();
    const struct {
        std::chrono::milliseconds at;
        QColor colour;
    } moments[] = {{0ms, QColor(255, 0, 0)},       {250ms, QColor(0, 255, 0)},  {500ms, QColor(0, 255, 255)},
                   {750ms, QColor(Qt::white)},     {1000ms, QColor(255, 0, 0)}, {2000ms, QColor(255, 0, 0)}};
    for (const auto& moment : moments) {
        showLaunchAt(launchScreen(), moment.at);
        ASSERT_EQ(launchScreen().jackView()->ovalColor(), moment.colour) << moment.at.count();
        const QImage shown = onScreen();
        EXPECT_EQ(meanDifference(shown, logoAlone(), shown.rect()), 0.0) << moment.at.count();
        if (moment.at == 500ms)
            keep(QStringLiteral("launch"), QStringLiteral("logo"), shown);
    }

    showLaunchAt(launchScreen(), 2500ms);
    const QImage middle = onScreen();
    EXPECT_DOUBLE_EQ(launchScreen().mainViewAlpha(), 0.5);
    const QImage logo = logoAlone();
    keep(QStringLiteral("launch"), QStringLiteral("fading"), middle);
    showLaunchAt(launchScreen(), 3000ms);
    ASSERT_TRUE(launchScreen().isTransitionComplete());
    const QImage full = onScreen();

    const int column = splitView()->primaryNavigationController()->width();
    const QRect list(0, 0, column, full.height());
    const QRect detail(column + 10, 0, full.width() - column - 10, full.height());
    for (const QRect& area : {list, detail}) {
        const double apart = meanDifference(logo, full, area);
        ASSERT_GT(apart, 1.0);
        EXPECT_GT(meanDifference(middle, logo, area), apart / 5) << area.x();
        EXPECT_GT(meanDifference(middle, full, area), apart / 10) << area.x();
    }
}

} // namespace
} // namespace kestrow::test
