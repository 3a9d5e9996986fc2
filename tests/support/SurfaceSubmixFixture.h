#pragma once

#include "screens/channelsource/ChannelSourcePopup.h"
#include "screens/channelsource/SurfaceSubmixActions.h"
#include "screens/surface/ControlSurfaceScreen.h"
#include "screens/surface/SurfaceLabels.h"
#include "support/OpenAlerts.h"
#include "support/ScreenFixture.h"
#include "widgets/AlertDialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QProcess>
#include <QPushButton>

namespace kestrow::test {

// The control surface of a mixer of the standard rig (a 32-channel hub,
// mixers 0x0101 and 0x0102 playing inputs 1-16) over the whole system and the
// simulator, with its source chooser and save-mix pop-over answered as a
// user would, through the widgets and the alerts they open.
class SurfaceSubmixTest : public ScreenTest {
protected:
    static constexpr std::uint16_t firstMixer = 0x0101;
    static constexpr std::uint16_t secondMixer = 0x0102;

    void TearDown() override
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<AlertDialog*>(widget))
                delete widget;
        ScreenTest::TearDown();
        if (storeMounted_)
            QProcess::execute(QStringLiteral("umount"), {storePath()});
    }

    void startRig()
    {
        startSimulator(SimulatorConfig::standard(HubChannelCount::_32, 2));
        startSystem();
        ASSERT_TRUE(waitFor([&] { return rigReady(); }));
    }

    // Every mixer heard, with its firmware: the labels offer a choice only then.
    bool rigReady() const
    {
        if (!workspace->isSessionPopulated() || !allMixersHeard())
            return false;
        for (const Mixer& mixer : workspace->session().mixers)
            if (!mixer.firmware)
                return false;
        return true;
    }

    ControlSurfaceScreen& openSurface(std::uint16_t id = firstMixer)
    {
        surface = host(new ControlSurfaceScreen(*coordinator));
        surface->showMixer(*workspace->session().mixer(id));
        QTest::qWait(50);
        return *surface;
    }

    // Taps the label of knob `knob` (0-15) and waits for the chooser.
    ChannelSourcePopup& openChooser(int knob)
    {
        EXPECT_TRUE(waitFor([&] { return surface->channelLabel(knob).showsSelectionArrow(); }));
        QTest::mouseClick(&surface->channelLabel(knob), Qt::LeftButton);
        EXPECT_TRUE(waitFor([&] {
            ChannelSourcePopup* popup = surface->submixActions().sourcePopup();
            return popup && popup->isVisible();
        }));
        return *surface->submixActions().sourcePopup();
    }

    static void tapRow(ChannelSourcePopup& popup, int row)
    {
        ASSERT_LT(row, popup.rowCount());
        QWidget* cell = popup.cellForRow(row);
        ASSERT_NE(cell, nullptr);
        QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(cell->width() / 2, 20));
        QTest::qWait(10);
    }

    // The alert shown now; waits for one.
    static AlertDialog* alert() { return awaitAlert(); }

    static void answer(const QString& action)
    {
        AlertDialog* shown = alert();
        ASSERT_NE(shown, nullptr) << "no alert to answer " << action.toStdString();
        QPushButton* button = alertAction(shown, action);
        ASSERT_NE(button, nullptr) << "no action " << action.toStdString();
        button->click();
        QTest::qWait(10);
    }

    // Answers the alert shown from the keys: it opened on `keeping`, the
    // answer that keeps; Tab moves on to `action`, and Return presses it.
    static void answerFromTheKeys(const QString& keeping, const QString& action)
    {
        AlertDialog* shown = alert();
        ASSERT_NE(shown, nullptr) << "no alert to answer " << action.toStdString();
        ASSERT_NE(alertAction(shown, action), nullptr) << "no action " << action.toStdString();
        EXPECT_EQ(shown->focusWidget(), alertAction(shown, keeping)) << "the keys are not on " << keeping.toStdString();
        for (std::size_t tabs = 0; tabs < shown->actions().size() && !alertAction(shown, action)->hasFocus(); ++tabs)
            QTest::keyClick(shown->focusWidget(), Qt::Key_Tab);
        ASSERT_TRUE(alertAction(shown, action)->hasFocus());
        const QPointer<AlertDialog> answered(shown);
        QTest::keyClick(shown->focusWidget(), Qt::Key_Return);
        EXPECT_TRUE(waitFor([&] { return !answered || !answered->isVisible(); })) << "Return left the alert open";
        QTest::qWait(10);
    }

    // Puts a submix into the session and the store, as a save does.
    Submix storeSubmix(const QString& name, std::vector<int> channels)
    {
        std::vector<std::optional<SubmixSlot>> filled(Submix::maxNumSlots);
        for (std::size_t i = 0; i < channels.size(); ++i)
            filled[i] = SubmixSlot{InputChannel{std::nullopt, ChannelMode::mono, channels[i]}, std::uint8_t(100 + i), 127,
                                  255, false};
        Submix submix(filled, name);
        submix.timeBuilt = 1000 + storedSoFar_++;   // listed in the order stored
        std::atomic<bool> stored{false};
        coordinator->storeNewSubmix(submix, [&](std::optional<StoreError> error) {
            EXPECT_FALSE(error.has_value());
            stored = true;
        });
        EXPECT_TRUE(waitFor([&] { return stored.load(); }));
        return submix;
    }

    // What the mixer's knob plays, as the simulator heard it.
    SimulatedKnobSource heard(std::uint16_t mixer, int knob) const
    {
        return simulator->mixer(mixer)->mix.knobs[std::size_t(knob)].source;
    }

    // The knob's source in the session.
    std::optional<MapsToKnob> sessionSource(std::uint16_t mixer, int knob) const
    {
        return workspace->session().mixer(mixer)->mix.channels[std::size_t(knob)].source;
    }

    // Sets knobs' sources through the coordinator, as the chooser does.
    void playOn(std::uint16_t mixer, const std::vector<int>& knobs, const MapsToKnob& source)
    {
        Mixer changed = *workspace->session().mixer(mixer);
        for (const int knob : knobs)
            changed.mix.channels[std::size_t(knob)].source = source;
        coordinator->mixerChannelSourcesChanged(changed);
    }

    // Ends the system and starts it again on the same store, with the
    // surface gone first; true once the stored session is in place. `quit`
    // ends it as the program's quit does, which saves the session; without
    // it the system stops as a crash would, with what the store holds.
    enum class Ending { quit, crash };
    bool restartSystem(Ending ending)
    {
        if (ending == Ending::quit)
            coordinator->applicationWillTerminate();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        surface = nullptr;
        restart();
        return waitFor([&] { return workspace->isSessionPopulated(); });
    }

    QString storePath() const { return folder.filePath(QStringLiteral("KestrowModel.sqlite")); }

    // Restarts the system on its store file made read-only (a read-only
    // mount, which binds root too); false when no mount can be made here.
    bool restartOnReadOnlyStore()
    {
        EXPECT_TRUE(workspace->saveSession());
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        surface = nullptr;
        stopSystem();
        if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("--bind"), QStringLiteral("-o"),
                                                        QStringLiteral("ro"), storePath(), storePath()})
            != 0)
            return false;
        storeMounted_ = true;
        startSystem();
        return waitFor([&] { return rigReady(); });
    }

    ControlSurfaceScreen* surface = nullptr;

private:
    bool storeMounted_ = false;
    int storedSoFar_ = 0;
};

} // namespace kestrow::test
