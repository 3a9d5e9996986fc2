#include "shell/LaunchScreen.h"
#include "shell/PrimaryNavigationController.h"
#include "support/TourFixture.h"

#include <QElapsedTimer>
#include <QScreen>

namespace kestrow::test {
namespace {

using namespace std::chrono_literals;

// The launch as the window really shows it: its flushed pixels, read back
// from the screen, against the logo alone in the colour of the moment.
class LaunchTour : public Tour {
protected:
    static constexpr LaunchTiming slow{.stepInterval = 150ms, .fadeDelay = 1500ms, .fadeDuration = 2000ms};

    void launch()
    {
        startSimulator(SimulatorConfig::standard(HubChannelCount::_32, 3));
        clock.start();
        launchProgram(QSize(1180, 820), slow);
        ASSERT_TRUE(waitFor([&] { return splitView() != nullptr; }));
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

    // Waits until the logo turns `color` and everything has been painted.
    void awaitLogo(const QColor& color)
    {
        ASSERT_TRUE(waitFor([&] { return launchScreen().jackView()->ovalColor() == color; }));
        QCoreApplication::processEvents();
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

    QElapsedTimer clock;
};

// Until the fade begins the window shows the logo and nothing else, the whole
// logo in each colour as it comes, the part under the list column too. Then
// the split view fades in whole: part way through, the list column and the
// detail alike lie between the logo and the split view at full strength.
TEST_F(LaunchTour, TheLogoAloneThenTheWholeSplitViewFadingIn)
{
    launch();
    for (const QColor& color : {QColor(0, 255, 0), QColor(0, 255, 255), QColor(Qt::white), QColor(255, 0, 0)}) {
        awaitLogo(color);
        const QImage shown = onScreen();
        ASSERT_LT(clock.elapsed(), slow.fadeDelay.count()) << "the machine was too slow to see the logo alone";
        EXPECT_EQ(meanDifference(shown, logoAlone(), shown.rect()), 0.0) << color.name().toStdString();
        if (color == QColor(0, 255, 255))
            keep(QStringLiteral("launch"), QStringLiteral("logo"), shown);
    }

    ASSERT_TRUE(waitFor([&] { return launchScreen().mainViewAlpha() >= 0.35; }, 10s));
    QCoreApplication::processEvents();
    const QImage middle = onScreen();
    const qreal alpha = launchScreen().mainViewAlpha();
    const QImage logo = logoAlone();
    keep(QStringLiteral("launch"), QStringLiteral("fading"), middle);
    ASSERT_TRUE(waitFor([&] { return launchScreen().isTransitionComplete(); }, 10s));
    QTest::qWait(100);
    const QImage full = onScreen();
    ASSERT_LT(alpha, 0.8) << "the fade had gone too far before it was seen";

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
