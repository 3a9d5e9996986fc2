#pragma once

#include "composition/CompositionRoot.h"
#include "shell/DeviceSplitView.h"
#include "shell/KitDrawings.h"
#include "composition/ProgramScreens.h"
#include "support/SystemFixture.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QTest>

#include <memory>
#include <vector>

namespace kestrow::test {

// The scripted tour: the real program (the one system, the real shell with the
// program's own screens and drawings, offscreen) against the simulator in the
// private network. Each stop is saved as tour/<screen>-<state>.png beside the
// build, for a person to look at.
class Tour : public SystemTest {
protected:
    void TearDown() override
    {
        program.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        coordinator = nullptr;
        workspace = nullptr;
        SystemTest::TearDown();
    }

    // Starts the program on the test network with its window at `size`, and
    // waits until the launch screen has handed over to the split view.
    void startProgram(QSize size = QSize(1180, 820))
    {
        using namespace std::chrono_literals;
        launchProgram(size, {.stepInterval = 5ms, .fadeDelay = 10ms, .fadeDuration = 10ms});
        ASSERT_TRUE(waitFor([&] { return program->shell().window().isTransitionComplete(); }));
        ASSERT_NE(splitView(), nullptr);
    }

    // Starts the program and shows its window, the launch animation on `launchTiming`'s clock.
    void launchProgram(QSize size, LaunchTiming launchTiming)
    {
        makeProgram(launchTiming);
        ASSERT_TRUE(waitFor([&] { return program->hasShell(); }, std::chrono::seconds(40)));
        coordinator = &program->system().coordinator();
        workspace = &program->system().workspace();
        window().resize(size);
        program->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    }

    // Makes the program; show() opens its window once it has read its store,
    // and the waiting window meanwhile.
    void makeProgram(LaunchTiming launchTiming = {.stepInterval = std::chrono::milliseconds(5),
                                                  .fadeDelay = std::chrono::milliseconds(10),
                                                  .fadeDuration = std::chrono::milliseconds(10)})
    {
        program = std::make_unique<CompositionRoot>(
            *qApp, timing.settings(folder.path(), port), std::make_unique<ProgramScreens>(),
            ApplicationShell::Options{
                .drawings = kitDrawings(),
                .launchTiming = launchTiming,
                .makeMonitor = timing.networkMonitor(),
                .screenSaverService = QStringLiteral("org.kestrow.test.NoSuchScreenSaver")});
    }

    // Waits until a program shown while it waited for its store has started
    // and its window is on screen, at `size`.
    void awaitProgramWindow(QSize size)
    {
        ASSERT_TRUE(waitFor([&] { return program->hasShell(); }, std::chrono::seconds(40)));
        coordinator = &program->system().coordinator();
        workspace = &program->system().workspace();
        window().resize(size);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    }

    QWidget& window() { return program->shell().window(); }
    DeviceSplitView* splitView() const { return program->shell().splitView(); }

    // Saves the window as it is now as tour/<screen>-<state>.png; `screen` is
    // one of the program's screens (device-list, control-surface, ...). The
    // visible `popUps` (menus, pop-overs: windows of their own) are painted
    // where they stand.
    void snap(const QString& screen, const QString& state, const std::vector<QWidget*>& popUps = {})
    {
        QCoreApplication::processEvents();
        QPixmap picture = window().grab();
        QPainter painter(&picture);
        for (QWidget* popUp : popUps) {
            if (!popUp || !popUp->isVisible())
                continue;
            // A pop-up's own window paints its background; its grab leaves it out.
            const QRect place(window().mapFromGlobal(popUp->mapToGlobal(QPoint())), popUp->size());
            // One shaped by a mask draws its own edge; only its shape shows.
            const bool shaped = !popUp->mask().isEmpty();
            painter.save();
            if (shaped)
                painter.setClipRegion(popUp->mask().translated(place.topLeft()));
            painter.fillRect(place, QColor(40, 40, 40));
            painter.drawPixmap(place.topLeft(), popUp->grab());
            painter.restore();
            if (!shaped) {
                painter.setPen(QColor(110, 110, 110));
                painter.drawRect(place.adjusted(0, 0, -1, -1));
            }
        }
        painter.end();
        keep(screen, state, picture.toImage());
    }

    // Saves `picture` as tour/<screen>-<state>.png, or <screen>-<state>@2x.png
    // when taken at device-pixel ratio 2.
    static void keep(const QString& screen, const QString& state, const QImage& picture)
    {
        const QDir folder(QStringLiteral(KESTROW_TOUR_DIR));
        ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
        const QString ratio = picture.devicePixelRatio() == 2 ? QStringLiteral("@2x") : QString();
        const QString file = folder.filePath(screen + QLatin1Char('-') + state + ratio + QStringLiteral(".png"));
        ASSERT_TRUE(picture.save(file)) << file.toStdString();
    }

    std::unique_ptr<CompositionRoot> program;
};

} // namespace kestrow::test
