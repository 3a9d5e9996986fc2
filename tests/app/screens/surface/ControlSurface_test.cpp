#include "screens/surface/ControlSurfaceScreen.h"
#include "screens/surface/PresetLightsCell.h"
#include "screens/surface/SurfaceLabels.h"
#include "shell/NavigationBar.h"
#include "shell/SecondaryNavigationController.h"
#include "drawing/StyleKit.h"
#include "model/LevelConversion.h"
#include "model/MixerActionBytes.h"
#include "support/PacketBytes.h"
#include "support/ScreenFixture.h"
#include "widgets/AlertDialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QThread>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace kestrow::test {
namespace {

using namespace std::chrono_literals;
using ButtonType = MixerButton::ButtonType;

// What the surface asked the coordinator for, one line per intent.
class RecordedIntents final : public DeviceInterfaceControllerDelegate {
public:
    std::vector<std::string> calls;

    void channelKnobChanged(const MixerChannelKnob& knob, int index, bool finished, std::uint16_t) override
    {
        calls.push_back("knob " + std::to_string(index) + " " + std::to_string(toByteValue(knob.level))
                        + (finished ? " final" : ""));
    }
    void masterKnobChanged(const MixerMasterKnob& knob, bool finished, std::uint16_t) override
    {
        calls.push_back("master " + std::to_string(toByteValue(knob.level)) + (finished ? " final" : ""));
    }
    void volumeModeSelected(const Mixer&) override { calls.push_back("volume"); }
    void panModeSelected(const Mixer&) override { calls.push_back("pan"); }
    void widthModeSelected(const Mixer&) override { calls.push_back("width"); }
    void auxModeSelected(const Mixer&) override { calls.push_back("aux on"); }
    void auxModeDeselected(const Mixer&) override { calls.push_back("aux off"); }
    bool savePreset(int preset, std::uint16_t) override
    {
        calls.push_back("save " + std::to_string(preset));
        return true;
    }
    bool recallPreset(int preset, std::uint16_t) override
    {
        calls.push_back("recall " + std::to_string(preset));
        return true;
    }
    void intercomTxStarted(const Mixer& mixer) override
    {
        calls.push_back(mixer.state.page0.contains(MixerState::Page0::intercomOutgoing) ? "talk" : "talk without flag");
    }
    void intercomTxEnded(const Mixer& mixer) override
    {
        calls.push_back(mixer.state.page0.contains(MixerState::Page0::intercomOutgoing) ? "stop with flag" : "stop");
    }
    void wholeMixChanged(const Mixer&) override { calls.push_back("whole mix"); }
    void mixerChannelSourcesChanged(const Mixer&) override { calls.push_back("sources"); }
    void submixDeleted(const Submix&) override { calls.push_back("submix deleted"); }

    std::vector<std::string> take() { return std::exchange(calls, {}); }
};

// Sheets, alerts and confirmations, kept for the test to read and choose from.
class RecordedPresenter final : public SurfacePresenter {
public:
    struct Sheet {
        QString title;
        std::vector<Action> actions;
        QStringList titles() const
        {
            QStringList all;
            for (const Action& action : actions)
                all << action.title;
            return all;
        }
        void choose(const QString& title) const
        {
            for (const Action& action : actions)
                if (action.title == title)
                    return action.handler();
            ADD_FAILURE() << "no action " << title.toStdString();
        }
    };
    std::vector<Sheet> sheets;
    QStringList alerts;
    QStringList confirmations;

    void presentActionSheet(const QString& title, std::vector<Action> actions, QWidget&) override
    {
        sheets.push_back({title, std::move(actions)});
    }
    void presentAlert(const QString& title, const QString&, QWidget&) override { alerts << title; }
    void presentConfirmation(const QString& text, QWidget&) override { confirmations << text; }
};

class ControlSurface : public ScreenTest {
protected:
    ControlSurfaceScreen* makeScreen(QSize size = QSize(900, 700))
    {
        auto recorded = std::make_unique<RecordedPresenter>();
        presenter = recorded.get();
        screen = host(new ControlSurfaceScreen(*coordinator, std::move(recorded)), size);
        return screen;
    }

    // The surface on the detail column's navigation stack, under its bar.
    SecondaryNavigationController* makeStackedScreen()
    {
        auto recorded = std::make_unique<RecordedPresenter>();
        presenter = recorded.get();
        screen = new ControlSurfaceScreen(*coordinator, std::move(recorded));
        auto* stack = host(new SecondaryNavigationController(ShellDrawings::WifiUnreachableIconDrawing{}), QSize(900, 700));
        stack->push(screen);
        return stack;
    }

    // A mixer the session does not hold, so nothing the network says reaches it.
    static Mixer handMade(std::optional<Firmware> firmware)
    {
        Mixer mixer(QStringLiteral("Wedge"), MixerType::KestrowMixer, 0x0999);
        mixer.firmware = firmware;
        return mixer;
    }

    // Shows the mixer, with the intents recorded, and lets its diff land.
    void open(const Mixer& mixer)
    {
        screen->setDelegate(&intents);
        screen->showMixer(mixer);
        settle();
    }

    static void settle() { QTest::qWait(20); }

    void release(ButtonType type)
    {
        QTest::mouseClick(&screen->button(type), Qt::LeftButton);
        settle();
    }

    static int shownByte(const ChannelKnobCell& cell) { return toByteValue(cell.knob()->level); }

    ControlSurfaceScreen* screen = nullptr;
    RecordedPresenter* presenter = nullptr;
    RecordedIntents intents;
};

Packet setParameter(std::uint16_t id, std::uint8_t parameter, std::uint8_t value)
{
    return bytes({std::uint8_t(id >> 8), std::uint8_t(id), 0x68, parameter, value}, 48);
}

// The road of a knob turn from the mouse, the wheel and the keys to the
// mixer: the bytes the simulator hears, and the mixer's own knob after them.
// The other mixer's changes leave the surface alone.
TEST_F(ControlSurface, KnobsPlayedWithMouseWheelAndKeysReachTheMixer)
{
    const SimulatorConfig config = SimulatorConfig::standard(HubChannelCount::_32, 2);
    const std::uint16_t id = config.mixers[0].id;
    const std::uint16_t other = config.mixers[1].id;
    startSimulator(config);
    startSystem();
    // The hub is asked for its names once the store is read, before the knobs are played.
    ASSERT_TRUE(waitFor([&] { return allMixersHeard() && hubNamesAsked(); }));
    makeScreen();
    // As the device list opens a mixer: selected with the coordinator, shown on the surface.
    const Mixer opened = *workspace->session().mixer(id);
    coordinator->mixerSelected(opened);
    screen->showMixer(opened);
    ChannelKnobCell& knob = screen->channelKnob(4);
    ASSERT_TRUE(waitFor([&] { return knob.knob() && shownByte(knob) == 0x60; }));
    // A rename made elsewhere: the bar follows it.
    Mixer renamed = opened;
    renamed.name = QStringLiteral("Drums");
    coordinator->mixerNameChanged(renamed);
    EXPECT_TRUE(waitFor([&] { return screen->windowTitle() == QStringLiteral("Drums"); }));
    waitFor([] { return false; }, 300ms);
    simulator->clearReceivedPackets();

    const QPoint centre = knob.rect().center();
    QTest::mousePress(&knob, Qt::LeftButton, {}, centre);
    QTest::mouseMove(&knob, centre - QPoint(0, 10));
    QTest::mouseRelease(&knob, Qt::LeftButton, {}, centre - QPoint(0, 10));
    ASSERT_TRUE(waitFor([&] { return simulator->mixer(id)->mix.knobs[4].volume == 0x6A; }));
    const std::vector<Packet> dragged = awaitCommands(2);
    EXPECT_EQ(dragged.front(), setParameter(id, 0x04, 0x6A));
    EXPECT_EQ(dragged.back(), setParameter(id, 0x04, 0x6A));

    // The wheel and the keys move the knob from where it stands: on a loaded
    // machine a report sent before the drag may still come and show its level.
    simulator->clearReceivedPackets();
    QWheelEvent notch(QPointF(centre), knob.mapToGlobal(QPointF(centre)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    const auto wheeled = std::uint8_t(shownByte(knob) + QApplication::wheelScrollLines());
    QApplication::sendEvent(&knob, &notch);
    EXPECT_EQ(awaitCommands(1).back(), setParameter(id, 0x04, wheeled));
    knob.setFocus();
    const int raised = shownByte(knob) + 1;
    QTest::keyClick(&knob, Qt::Key_Up);
    ASSERT_TRUE(waitFor([&] { return simulator->mixer(id)->mix.knobs[4].volume == raised; }));

    simulator->clearReceivedPackets();
    MasterKnobCell& master = screen->masterKnob();
    const QPoint middle = master.rect().center();
    QTest::mousePress(&master, Qt::LeftButton, {}, middle);
    QTest::mouseMove(&master, middle - QPoint(0, 5));
    QTest::mouseRelease(&master, Qt::LeftButton, {}, middle - QPoint(0, 5));
    ASSERT_TRUE(waitFor([&] { return simulator->mixer(id)->mix.master == 0xC5; }));
    EXPECT_EQ(awaitCommands(2).back(), setParameter(id, 0x10, 0xC5));

    // Another mixer turned elsewhere: this surface does not move.
    coordinator->channelKnobChanged(MixerChannelKnob(MixerChannel(), toChannelValue(7)), 4, true, other);
    ASSERT_TRUE(waitFor([&] { return simulator->mixer(other)->mix.knobs[4].volume == 7; }));
    QTest::qWait(500);
    EXPECT_EQ(shownByte(knob), wheeled + 1);
}

// PAN cycles volume, pan, width and back where the firmware has width
// (5.0 and newer), volume and pan elsewhere; the mode reaches the model.
TEST_F(ControlSurface, PanCyclesByFirmware)
{
    startSystem();
    makeScreen();
    struct Case {
        const char* name;
        std::optional<Firmware> firmware;
        std::vector<std::string> threePresses;
    };
    const std::vector<Case> cases{
        {"firmware not known", std::nullopt, {"pan", "volume", "pan"}},
        {"firmware 4.9", Firmware{4, 9}, {"pan", "volume", "pan"}},
        {"firmware 5.0", Firmware{5, 0}, {"pan", "width", "volume"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(handMade(c.firmware));
        for (int press = 0; press < 3; ++press)
            release(ButtonType::pan);
        EXPECT_EQ(intents.take(), c.threePresses);
    }
    // The model follows: after pan the knobs show pan.
    open(handMade(Firmware{5, 0}));
    release(ButtonType::pan);
    EXPECT_EQ(screen->channelKnob(0).knob()->control, ChannelKnobControl::pan);
    EXPECT_TRUE(screen->button(ButtonType::pan).button()->boolValue());
}

// AUX toggles; INTERCOM talks from press to release, and a hold the window
// takes away (hidden, or another mixer opened) still stops the talk.
TEST_F(ControlSurface, AuxTogglesAndTheIntercomIsNeverLeftOn)
{
    startSystem();
    makeScreen();
    open(handMade(Firmware{5, 0}));
    release(ButtonType::aux);
    EXPECT_EQ(screen->masterLabel().text(), QStringLiteral("AUX VOL"));
    release(ButtonType::aux);
    EXPECT_EQ(intents.take(), (std::vector<std::string>{"aux on", "aux off"}));
    EXPECT_EQ(screen->masterLabel().text(), QStringLiteral("MASTER"));

    ButtonCell& intercom = screen->button(ButtonType::intercom);
    QTest::mousePress(&intercom, Qt::LeftButton);
    EXPECT_EQ(intents.take(), std::vector<std::string>{"talk"});
    QTest::mouseRelease(&intercom, Qt::LeftButton);
    EXPECT_EQ(intents.take(), std::vector<std::string>{"stop"});

    QTest::mousePress(&intercom, Qt::LeftButton);
    window->hide();
    EXPECT_EQ(intents.take(), (std::vector<std::string>{"talk", "stop"}));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    QTest::mousePress(&intercom, Qt::LeftButton);
    Mixer another = handMade(Firmware{5, 0});
    another.id = 0x0998;
    screen->showMixer(another);
    EXPECT_EQ(intents.take(), (std::vector<std::string>{"talk", "stop"}));
    QTest::mouseRelease(&intercom, Qt::LeftButton);
    settle();
}

// PRESET opens the options; a save goes out with its confirmation, a recall
// without one, and a write-protected preset is refused with an alert.
TEST_F(ControlSurface, PresetsAreSavedAndRecalledThroughTheSheets)
{
    startSystem();
    makeScreen();
    Mixer mixer = handMade(Firmware{5, 0});
    mixer.lockout.set2.insert(MixerLockout::Set2::preset2);
    open(mixer);

    const auto openSheet = [&](const QString& branch) {
        presenter->sheets.clear();
        release(ButtonType::preset);
        EXPECT_TRUE(intents.take().empty());
        EXPECT_EQ(presenter->sheets.at(0).title, QStringLiteral("Preset Options"));
        EXPECT_EQ(presenter->sheets.at(0).titles(), (QStringList{QStringLiteral("Save"), QStringLiteral("Recall")}));
        presenter->sheets.at(0).choose(branch);
        settle();
        return presenter->sheets.at(1);
    };

    const RecordedPresenter::Sheet save = openSheet(QStringLiteral("Save"));
    EXPECT_EQ(save.title, QStringLiteral("Save Options"));
    EXPECT_EQ(save.titles(), (QStringList{QStringLiteral("Save Preset 1"), QStringLiteral("Save Preset 2"),
                                          QStringLiteral("Save Preset 3"), QStringLiteral("Save Preset 4")}));
    save.choose(QStringLiteral("Save Preset 3"));
    EXPECT_EQ(intents.take(), std::vector<std::string>{"save 3"});
    EXPECT_EQ(presenter->confirmations, QStringList{QStringLiteral("Saved to Preset 3!")});

    openSheet(QStringLiteral("Save")).choose(QStringLiteral("Save Preset 2"));
    EXPECT_TRUE(intents.take().empty());
    EXPECT_EQ(presenter->alerts, QStringList{QStringLiteral("Preset 2 Is Write-Protected")});
    EXPECT_EQ(presenter->confirmations.size(), 1);

    const RecordedPresenter::Sheet recall = openSheet(QStringLiteral("Recall"));
    EXPECT_EQ(recall.title, QStringLiteral("Recall Options"));
    recall.choose(QStringLiteral("Recall Preset 2"));
    EXPECT_EQ(intents.take(), std::vector<std::string>{"recall 2"});
    EXPECT_EQ(presenter->confirmations.size(), 1);

    // Without a mixer by the time the action is chosen, nothing goes out.
    const RecordedPresenter::Sheet late = openSheet(QStringLiteral("Save"));
    screen->showMixer(std::nullopt);
    late.choose(QStringLiteral("Save Preset 1"));
    EXPECT_TRUE(intents.take().empty());
}

// A turned knob carries its stereo partner along: on firmware 4.x when the
// pair is linked, on 5.x when both knobs play the halves of a stereo input.
TEST_F(ControlSurface, StereoPartnersFollowATurnedKnob)
{
    startSystem();
    workspace->modifySession([](Session& session) {
        if (session.inputChannels.size() > 3)
            session.inputChannels[2].mode = ChannelMode::stereo;
    });
    makeScreen();
    std::uint16_t nextId = 0x0990;
    const auto turnFirstKnob = [&](Mixer mixer) {
        mixer.id = nextId++;   // each a mixer of its own, drawn whole
        open(mixer);
        ChannelKnobCell& first = screen->channelKnob(0);
        first.setFocus();
        QTest::keyClick(&first, Qt::Key_End);
        settle();
        return shownByte(screen->channelKnob(1));
    };
    const auto source = [&](int channel) {
        InputChannel input = workspace->session().inputChannels.at(std::size_t(channel));
        input.channelNumber = channel;
        return MixerChannel(MapsToKnob(input));
    };

    Mixer linked = handMade(Firmware{4, 9});
    linked.mix.links = 0x01;
    EXPECT_EQ(turnFirstKnob(linked), 255);
    Mixer unlinked = handMade(Firmware{4, 9});
    EXPECT_EQ(turnFirstKnob(unlinked), 0);

    Mixer paired = handMade(Firmware{5, 0});
    paired.mix.channels[0] = source(2);
    paired.mix.channels[1] = source(3);
    EXPECT_EQ(turnFirstKnob(paired), 255);
    Mixer apart = handMade(Firmware{5, 0});
    apart.mix.channels[0] = source(2);
    apart.mix.channels[1] = source(4);
    EXPECT_EQ(turnFirstKnob(apart), 0);
    EXPECT_EQ(intents.take(), (std::vector<std::string>(4, "knob 0 255 final")));
}

// The bar: the mixer's name, the rename button in its bottom leading corner,
// and the save-mix button in the trailing one for firmware 5.0 and newer,
// green while the mix can become a submix. Rebuilds leave one of each.
TEST_F(ControlSurface, TheBarNamesTheMixerAndOffersRenameAndSaveMixInItsCorners)
{
    startSystem();
    SecondaryNavigationController* stack = makeStackedScreen();
    NavigationBar& bar = *stack->navigationBar();
    bar.setPrefersLargeTitles(true);
    open(handMade(Firmware{4, 9}));
    EXPECT_EQ(bar.title(), QStringLiteral("Wedge"));
    EXPECT_EQ(screen->renameMixerButton()->parentWidget(), &bar);
    EXPECT_TRUE(screen->saveMixButton()->isHidden());

    Mixer fresh = handMade(Firmware{5, 0});
    fresh.id = 0x0998;
    open(fresh);
    open(fresh);
    EXPECT_EQ(bar.findChildren<QToolButton*>().count(screen->renameMixerButton()), 1);
    EXPECT_EQ(screen->renameMixerButton()->geometry(),
              QRect(8, bar.height() - 12 - 32, 32, 32));
    EXPECT_EQ(screen->saveMixButton()->geometry(), QRect(bar.width() - 8 - 48, bar.height() - 12 - 32, 48, 32));
    EXPECT_TRUE(screen->saveMixButton()->isVisible());
    EXPECT_EQ(bar.largeTitleIndent(), 24);
    EXPECT_EQ(screen->saveMixTint(), StyleKit::panIndicator());
    EXPECT_TRUE(screen->channelLabel(0).showsSelectionArrow());
    EXPECT_EQ(screen->channelLabel(15).numberText(), QStringLiteral("16"));

    screen->renameMixerButton()->click();
    settle();
    auto* alert = screen->findChild<AlertDialog*>();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Rename Mixer"));
    EXPECT_EQ(alert->message(), QStringLiteral("Current Name: Wedge"));
    alert->close();

    // Off screen the buttons leave the bar, and its title indent with them.
    stack->hide();
    EXPECT_NE(screen->renameMixerButton()->parentWidget(), &bar);
    EXPECT_EQ(bar.largeTitleIndent(), 0);
}

// Counts the events of one type its objects receive.
class EventCount final : public QObject {
public:
    explicit EventCount(QEvent::Type type) : type_(type) {}
    void watch(QObject& object) { object.installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == type_ ? 1 : 0;
        return false;
    }

private:
    QEvent::Type type_;
};

// A level report changes a knob: the bar keeps its buttons where they stand
// and the channel labels are not drawn again; a change of the mix that the
// save-mix tint follows re-tints the button on the bar.
TEST_F(ControlSurface, ALevelReportRedrawsNeitherTheBarNorTheLabels)
{
    startSystem();
    NavigationBar& bar = *makeStackedScreen()->navigationBar();
    Mixer mixer = handMade(Firmware{5, 0});
    open(mixer);
    ASSERT_EQ(screen->saveMixButton()->parentWidget(), &bar);
    ASSERT_EQ(screen->saveMixTint(), StyleKit::panIndicator());
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->knobImages().picturesMissing() == 0; }, 120000));
    settle();

    EventCount moved(QEvent::ParentChange);
    moved.watch(*screen->renameMixerButton());
    moved.watch(*screen->saveMixButton());
    // The labels clear of the master knob, which glides under the others.
    EventCount labelPaints(QEvent::Paint);
    int watched = 0;
    for (int i = 0; i < 16; ++i) {
        if (!screen->channelLabel(i).geometry().intersects(screen->masterKnob().geometry())) {
            labelPaints.watch(screen->channelLabel(i));
            ++watched;
        }
    }
    ASSERT_GT(watched, 8);
    for (const float level : {0.25f, 0.5f, 0.75f}) {
        mixer.mix.masterVolume.level = level;
        screen->updateModel(mixer);
        QTest::qWait(300);   // the glide's end
    }
    EXPECT_FLOAT_EQ(screen->masterKnob().knob()->level, 0.75f);
    EXPECT_EQ(moved.count, 0);
    EXPECT_EQ(labelPaints.count, 0);

    for (MixerChannel& channel : mixer.mix.channels)
        channel.source.reset();
    screen->updateModel(mixer);
    settle();
    EXPECT_EQ(screen->saveMixTint(), StyleKit::darkGray());
    EXPECT_EQ(moved.count, 0);
    EXPECT_TRUE(screen->saveMixButton()->isVisible());
}

// How many times each of the threads Qt keeps in its pools has gone to sleep:
// a thread handed work since is new or has slept once more.
std::map<QString, QByteArray> pooledThreadSleeps()
{
    std::map<QString, QByteArray> sleeps;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task + QStringLiteral("/comm")));
        QFile status(tasks.filePath(task + QStringLiteral("/status")));
        if (!name.open(QIODevice::ReadOnly) || !name.readAll().startsWith("Thread (pooled)")
            || !status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:"))
                sleeps[task] = line;
    }
    return sleeps;
}

// On a screen of any pixel ratio, knobs that move (one dragged, or all of them
// at a new mix) are painted on the program's own thread: work handed to
// helper threads makes the frame wait for them, long on a busy machine.
TEST_F(ControlSurface, MovingKnobsArePaintedWithoutHelperThreads)
{
    startSystem();
    makeScreen(QSize(1180, 820));
    const Mixer mixer = handMade(Firmware{5, 24});
    open(mixer);
    for (const qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        QImage image(screen->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        screen->render(&image, QPoint(), screen->rect(), QWidget::DrawChildren);
        // Made on helper threads, which a loaded machine's suite keeps waiting for up to a minute.
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen->knobImages().picturesMissing() == 0; }, 120000));
        const auto before = pooledThreadSleeps();
        for (int frame = 1; frame <= 8; ++frame) {
            QRegion dragged;
            QRegion mixChanged;
            for (int i = 0; i < 16; ++i) {
                ChannelKnobCell& knob = screen->channelKnob(i);
                const auto level = float(std::fmod(i * 16 + frame * 3.001, 255.0) / 255.0);
                knob.setKnob(MixerChannelKnob(mixer.mix.channels[std::size_t(i)], level, ChannelKnobControl::volume));
                mixChanged += knob.levelRect().translated(knob.pos());
                if (i == 5)
                    dragged = knob.levelRect().translated(knob.pos());
            }
            screen->render(&image, QPoint(), dragged, QWidget::DrawChildren);
            screen->render(&image, QPoint(), mixChanged, QWidget::DrawChildren);
        }
        QThread::msleep(50);   // a thread handed work is back asleep
        EXPECT_EQ(pooledThreadSleeps(), before);
    }
}

// Without a mixer the surface shows only its empty state: no knob, label or
// number is left standing, before the first mixer and after the last.
TEST_F(ControlSurface, WithoutAMixerOnlyTheEmptyStateShows)
{
    startSystem();
    makeScreen();
    const auto shownParts = [this] {
        QStringList shown;
        for (QWidget* part : screen->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (part->isVisible())
                shown << QString::fromLatin1(part->metaObject()->className());
        return shown.join(QLatin1Char(' ')).toStdString();
    };
    EXPECT_EQ(shownParts(), "QLabel");

    open(handMade(Firmware{5, 0}));
    EXPECT_NE(shownParts(), "QLabel");
    screen->showMixer(std::nullopt);
    settle();
    EXPECT_EQ(shownParts(), "QLabel");
}

} // namespace
} // namespace kestrow::test
