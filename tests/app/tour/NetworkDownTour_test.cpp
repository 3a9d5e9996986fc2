#include "KeyboardTour.h"

#include "model/MixerSendablePacket.h"
#include "network/NetworkController.h"
#include "network/UDPPacket.h"
#include "network/packets/HubPackets.h"
#include "network/packets/MixerCommandPackets.h"
#include "model/LevelConversion.h"
#include "screens/surface/ChannelKnobCell.h"
#include "screens/surface/MasterKnobCell.h"
#include "screens/channelsource/SubmixSelectionCell.h"
#include "screens/lockouts/MixerLockoutsScreen.h"
#include "screens/mixersettings/MixerSettingsScreen.h"
#include "widgets/ToggleSwitch.h"
#include "support/OpenAlerts.h"
#include "widgets/ConfirmationView.h"

#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

#include <atomic>
#include <functional>
#include <memory>

namespace kestrow::test {
namespace {

using ActionBytes = MixerSendablePacket::ActionBytes;
using Parameters = MixerSendablePacket::Parameters;

// The program's actions with the rig's network gone (its link's socket
// closed) while the list still shows the mixers connected: each either says
// it was not sent and leaves what it shows as it was, or keeps what the
// mixer must end with and sends it once the network is back, once.
class NetworkDownTour : public KeyboardTour {
protected:
    void SetUp() override
    {
        KeyboardTour::SetUp();
        // The rows stay connected through the drop, as they do for seconds
        // on a real network, so that every action is offered.
        timing.neverSilent();
    }

    const NetworkController& link() const { return program->system().network(); }

    void takeTheNetworkDown()
    {
        timing.network->store(ReachabilityMonitor::Connection::none);
        ASSERT_TRUE(waitFor([&] { return !link().isSocketOpen(); }));
        simulator->clearReceivedPackets();
    }

    // The network back, and every packet the program queued before the call
    // heard by the simulator: a text sent last arrives after them.
    void bringTheNetworkBackAndDrain()
    {
        timing.network->store(ReachabilityMonitor::Connection::localNetwork);
        ASSERT_TRUE(waitFor([&] { return link().isSocketOpen(); }));
        QCoreApplication::processEvents();
        const QString last = QStringLiteral("drained");
        ASSERT_TRUE(coordinator->hardwareController()->sendTextMessage(last, 0xFFFF));
        const Packet marker = *MixerCommandPackets::textMessage(0xFFFF, last);
        ASSERT_TRUE(waitFor([&] { return heard(marker) > 0; }));
    }

    std::size_t heard(const std::function<bool(const Packet&)>& wanted) const
    {
        std::size_t count = 0;
        for (const ReceivedPacket& packet : simulator->receivedPackets())
            count += wanted(packet.bytes) ? 1 : 0;
        return count;
    }
    std::size_t heard(const Packet& exactly) const
    {
        return heard([&](const Packet& packet) { return packet == exactly; });
    }

    // A mixer's surface opened from the list's keys and showing the mixer,
    // the list beside it, and the mixer's id; none of them when one is missing.
    struct OpenMixer {
        ControlSurfaceScreen* surface = nullptr;
        DeviceListScreen* list = nullptr;
        std::uint16_t id = 0;
    };
    OpenMixer openAMixerBesideTheList()
    {
        ControlSurfaceScreen* surface = openAMixer();
        if (!surface || !waitFor([&] { return surface->mixer().has_value(); }))
            return {};
        auto* list = dynamic_cast<DeviceListScreen*>(primary().screens().front());
        if (!list)
            return {};
        return {surface, list, surface->mixer()->id};
    }

    static Packet action(std::uint16_t mixer, std::uint8_t byte)
    {
        return MixerCommandPackets::setParameter(mixer, Parameters::ACTIONBYTE, byte);
    }

    // The entry titled `title` of the row's menu, or of its More Actions.
    static QAction* rowAction(QMenu& menu, const QString& title)
    {
        for (QAction* action : menu.actions()) {
            if (action->text() == title)
                return action;
            if (QMenu* inner = action->menu()) {
                if (QAction* found = rowAction(*inner, title))
                    return found;
            }
        }
        return nullptr;
    }

    // Chooses `title` in the menu of the mixer's row, as a right click offers it.
    void chooseFromRow(DeviceListScreen& list, std::uint16_t mixer, const QString& title)
    {
        std::unique_ptr<QMenu> menu(list.makeRowMenu(pathOf(list, mixer), &window()));
        ASSERT_TRUE(menu);
        QAction* chosen = rowAction(*menu, title);
        ASSERT_NE(chosen, nullptr) << title.toStdString();
        chosen->trigger();
    }

    static IndexPath pathOf(DeviceListScreen& list, std::uint16_t id)
    {
        const auto& sections = list.tableDiffCalculator()->sectionedValues().sections;
        for (int s = 0; s < int(sections.size()); ++s) {
            for (int r = 0; r < int(sections[std::size_t(s)].rows.size()); ++r) {
                if (sections[std::size_t(s)].rows[std::size_t(r)].id == id)
                    return {s, r};
            }
        }
        return {-1, -1};
    }

    static QModelIndex rowOf(DeviceListScreen& list, std::uint16_t id)
    {
        const QModelIndexList found = list.itemModel()->match(list.itemModel()->index(0, 0),
                                                              DeviceListItemModel::mixerIdRole, id, 1,
                                                              Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? QModelIndex() : found.front();
    }

    static bool shownNotYetOnMixer(DeviceListScreen& list, std::uint16_t id)
    {
        return rowOf(list, id).data(DeviceListItemModel::notYetOnMixerRole).toBool();
    }

    // The confirmations on screen: a tick and a line saying it was done.
    std::vector<QString> confirmationsShown()
    {
        std::vector<QString> texts;
        for (const ConfirmationView* shown : window().findChildren<ConfirmationView*>())
            texts.push_back(shown->text());
        return texts;
    }

    // Waits for the alert saying the action titled `title` was not sent, and
    // closes it with OK; pictured as `screen`'s state `picture` when given.
    void expectNotSentAlert(const QString& title, const QString& picture = {},
                            const QString& screen = QStringLiteral("device-list"))
    {
        AlertDialog* alert = awaitAlert(QStringLiteral("Not sent: no network"), std::chrono::seconds(10));
        ASSERT_NE(alert, nullptr) << "no alert says " << title.toStdString() << " was not sent";
        EXPECT_EQ(alert->windowTitle(), title);
        if (!picture.isEmpty())
            snapOnThisScreen(screen, picture, alert);
        const QPointer<AlertDialog> open(alert);
        QTest::mouseClick(alertAction(alert, QStringLiteral("OK")), Qt::LeftButton);
        EXPECT_TRUE(waitFor([&] { return !open; }));
    }

    // The window as it stands on this screen, `alert` where it stands, as
    // tour/<screen>-<state>-on-<the screen's size>.png; the tours run on
    // screens of 800 x 480 and 640 x 480 too, at ratio 1 and 2.
    void snapOnThisScreen(const QString& screen, const QString& state, QWidget* alert)
    {
        QTest::qWait(100);
        const QSize room = window().screen()->size();
        snap(screen, QStringLiteral("%1-on-%2x%3").arg(state).arg(room.width()).arg(room.height()), {alert});
    }
};

// Each one-shot action of the list with the network down says it was not
// sent, shows no confirmation and changes nothing; nothing of it leaves once
// the network is back.
TEST_F(NetworkDownTour, TheListsOneShotActionsSayTheyWereNotSent)
{
    struct Case {
        const char* what;
        QString title;
        // Carries the action out on the list through its rows and its bar.
        std::function<void(DeviceListScreen&, std::uint16_t mixer, std::uint16_t other)> act;
        // The packets the action would have sent.
        std::function<bool(const Packet&, std::uint16_t mixer, std::uint16_t other)> itsPacket;
        QString picture;
    };
    const Case cases[] = {
        {"zero out", QStringLiteral("Mix Not Reset"),
         [this](DeviceListScreen& list, std::uint16_t mixer, std::uint16_t) {
             chooseFromRow(list, mixer, QStringLiteral("Zero Out Mix"));
         },
         [](const Packet& packet, std::uint16_t mixer, std::uint16_t) {
             return packet == action(mixer, ActionBytes::BLANK_PRESET);
         },
         QStringLiteral("zero-out-not-sent")},
        {"send mix", QStringLiteral("Mix Not Sent"),
         [this](DeviceListScreen& list, std::uint16_t mixer, std::uint16_t other) {
             chooseFromRow(list, mixer, QStringLiteral("Send Mix"));
             ASSERT_TRUE(waitFor([&] { return list.sendMixButton()->isVisible(); }));
             list.rowSelectionChanged(pathOf(list, other));
             QTest::mouseClick(list.sendMixButton(), Qt::LeftButton);
         },
         [](const Packet& packet, std::uint16_t, std::uint16_t) {
             return packet.size() > 2
                 && (packet[2] == UDPPacket::CHANNEL_MAP_ASSIGNMENT_PACKET_TYPE
                     || packet[2] == UDPPacket::NEW_SET_ALL_PARAMETERS_PACKET_TYPE
                     || packet[2] == UDPPacket::OLD_SET_ALL_PARAMETERS_PACKET_TYPE);
         },
         QStringLiteral("send-mix-not-sent")},
        {"identify", QStringLiteral("Identify Not Sent"),
         [this](DeviceListScreen& list, std::uint16_t mixer, std::uint16_t) {
             chooseFromRow(list, mixer, QStringLiteral("Identify"));
         },
         [](const Packet& packet, std::uint16_t mixer, std::uint16_t) {
             return packet == action(mixer, ActionBytes::IDENTIFY_MODE_ON)
                 || packet == action(mixer, ActionBytes::IDENTIFY_MODE_OFF);
         },
         QStringLiteral("identify-not-sent")},
    };
    DeviceListScreen& list = startWithMixers();
    const std::uint16_t mixer = simulator->mixers()[0].id;
    const std::uint16_t other = simulator->mixers()[1].id;
    // A mix of its own to send or to lose.
    ASSERT_TRUE(waitFor([&] {
        const Mixer* held = workspace->session().mixer(mixer);
        return held && !held->mix.channels.empty() && held->mix != Mix();
    }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Session before = workspace->session();
        takeTheNetworkDown();
        c.act(list, mixer, other);
        expectNotSentAlert(c.title, c.picture);
        EXPECT_TRUE(confirmationsShown().empty());
        EXPECT_EQ(alertSaying(QStringLiteral("flashing")), nullptr);
        EXPECT_EQ(workspace->session().mixer(mixer)->mix, before.mixer(mixer)->mix) << "the shown mix changed";
        EXPECT_EQ(workspace->session().mixer(other)->mix, before.mixer(other)->mix);
        EXPECT_FALSE(shownNotYetOnMixer(list, mixer)) << "nothing is kept to send later";

        bringTheNetworkBackAndDrain();
        EXPECT_EQ(heard([&](const Packet& packet) { return c.itsPacket(packet, mixer, other); }), 0u);
        EXPECT_TRUE(waitFor([&] { return list.state().kind() == DeviceListState::State::Kind::viewing; }));
    }
}

// A rename and a regroup made with the network down stand in the list,
// marked as not yet on the mixer; once the network is back each reaches the
// mixer once, and the mixer's reports leave the new group standing.
TEST_F(NetworkDownTour, ARenameAndARegroupReachTheMixerOnceTheNetworkIsBack)
{
    DeviceListScreen& list = startWithMixers();
    const std::uint16_t mixer = simulator->mixers()[0].id;
    const std::int64_t oldGroup = workspace->session().mixer(mixer)->group;
    takeTheNetworkDown();

    chooseFromRow(list, mixer, QStringLiteral("Name"));
    AlertDialog* rename = awaitAlert(QStringLiteral("Current Name: "));
    ASSERT_NE(rename, nullptr);
    rename->textField()->setText(QStringLiteral("Wedge 7"));
    const QPointer<AlertDialog> open(rename);
    QTest::keyClick(rename->textField(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !open || !open->isVisible(); }));
    EXPECT_TRUE(waitFor([&] { return rowOf(list, mixer).data().toString() == QStringLiteral("Wedge 7"); }));
    EXPECT_TRUE(waitFor([&] { return shownNotYetOnMixer(list, mixer); }));
    EXPECT_TRUE(confirmationsShown().empty());

    chooseFromRow(list, mixer, QStringLiteral("NEW GROUP"));
    const std::int64_t newGroup = workspace->session().mixer(mixer)->group;
    ASSERT_NE(newGroup, oldGroup);
    EXPECT_TRUE(waitFor([&] {
        return rowOf(list, mixer).parent().data().toString() == DeviceListItemModel::sectionTitle(newGroup);
    }));
    EXPECT_TRUE(shownNotYetOnMixer(list, mixer));
    snapOnThisScreen(QStringLiteral("device-list"), QStringLiteral("not-yet-on-the-mixer"), nullptr);

    const Packet name =
        MixerCommandPackets::name(mixer, MixerCommandPackets::mixerNameSlot, QStringLiteral("Wedge 7"),
                                  MixerCommandPackets::mixerNameCapacity);
    const Packet group = MixerCommandPackets::setParameter(mixer, Parameters::GROUP, std::uint8_t(newGroup));
    bringTheNetworkBackAndDrain();
    EXPECT_EQ(heard(name), 1u);
    EXPECT_EQ(heard(group), 2u) << "a group goes out twice, as with the network up";
    EXPECT_TRUE(waitFor([&] { return !shownNotYetOnMixer(list, mixer); }));
    const auto simulated = [&] {
        for (const SimulatedMixer& held : simulator->mixers())
            if (held.id == mixer)
                return held;
        return SimulatedMixer{};
    };
    EXPECT_EQ(simulated().name, QStringLiteral("Wedge 7"));
    EXPECT_EQ(simulated().group, newGroup);

    // The mixer's reports since carry its new group: the row stays in it, and nothing is sent again.
    simulator->clearReceivedPackets();
    bringTheNetworkBackAndDrain();
    EXPECT_EQ(workspace->session().mixer(mixer)->group, newGroup);
    EXPECT_EQ(heard(name) + heard(group), 0u);
}

// A knob's source chosen with the network down stands on the surface, its
// mixer marked in the list as not yet on the mixer; once the network is back
// the mixer gets the map once and plays the new source.
TEST_F(NetworkDownTour, AKnobsSourceReachesTheMixerOnceTheNetworkIsBack)
{
    const OpenMixer opened = openAMixerBesideTheList();
    ASSERT_NE(opened.surface, nullptr);
    const std::uint16_t mixer = opened.id;
    constexpr std::size_t knob = 4;
    const auto heldSource = [&] { return workspace->session().mixer(mixer)->mix.channels[knob].source; };
    const std::optional<MapsToKnob> before = heldSource();
    takeTheNetworkDown();

    ChannelSourcePopup* chooser = clickChooserOpen(*opened.surface, int(knob));
    ASSERT_NE(chooser, nullptr);
    QWidget* row = chooser->cellForRow(9);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    ASSERT_TRUE(waitFor([&] { return heldSource() != before; }));
    const std::optional<MapsToKnob> chosen = heldSource();
    ASSERT_TRUE(chosen && chosen->contentType() == MapsToKnobContentType::input);
    EXPECT_TRUE(waitFor([&] { return shownNotYetOnMixer(*opened.list, mixer); }));
    chooser->hide();

    const auto isItsMap = [&](const Packet& packet) {
        return packet.size() > 2 && packet[0] == (mixer >> 8) && packet[1] == (mixer & 0xFF)
            && packet[2] == UDPPacket::CHANNEL_MAP_ASSIGNMENT_PACKET_TYPE;
    };
    bringTheNetworkBackAndDrain();
    EXPECT_EQ(heard(isItsMap), 1u);
    EXPECT_TRUE(waitFor([&] { return !shownNotYetOnMixer(*opened.list, mixer); }));
    const auto played = [&] {
        for (const SimulatedMixer& held : simulator->mixers())
            if (held.id == mixer)
                return held.mix.knobs[knob].source;
        return SimulatedKnobSource{};
    };
    EXPECT_EQ(played(), SimulatedKnobSource::input(std::uint8_t(chosen->slotID())));
    EXPECT_EQ(heldSource(), chosen) << "the mixer's reports since leave the new source standing";
}

// A submix expanded onto the knobs with the network down stands as the
// mixer's mix; once the network is back the whole mix goes out as it does
// with the network up (its map once, the mix twice), and only then.
TEST_F(NetworkDownTour, AnExpandedSubmixReachesTheMixerOnceTheNetworkIsBack)
{
    const OpenMixer opened = openAMixerBesideTheList();
    ASSERT_NE(opened.surface, nullptr);
    const std::uint16_t mixer = opened.id;
    std::vector<std::optional<SubmixSlot>> filled(Submix::maxNumSlots);
    for (std::size_t i = 0; i < 3; ++i)
        filled[i] = SubmixSlot{InputChannel{std::nullopt, ChannelMode::mono, std::int64_t(20 + i)},
                              std::uint8_t(90 + 10 * i), 127, 255, false};
    Submix drums(filled, QStringLiteral("Drums"));
    drums.mixerBuiltOn = mixer;
    std::atomic<bool> stored{false};
    coordinator->storeNewSubmix(drums, [&](auto) { stored = true; });
    ASSERT_TRUE(waitFor([&] { return stored.load(); }));
    const Mix before = workspace->session().mixer(mixer)->mix;
    takeTheNetworkDown();

    ChannelSourcePopup* chooser = clickChooserOpen(*opened.surface, 0);
    ASSERT_NE(chooser, nullptr);
    chooser->showSegment(ChannelSourceSegment::submixes);
    auto* row = qobject_cast<SubmixSelectionCell*>(chooser->cellForRow(0));
    ASSERT_NE(row, nullptr);
    row->expandButton().click();
    AlertDialog* question = awaitAlert(QStringLiteral("overwrite"), std::chrono::seconds(10));
    ASSERT_NE(question, nullptr);
    alertAction(question, QStringLiteral("Continue"))->click();
    ASSERT_TRUE(waitFor([&] { return workspace->session().mixer(mixer)->mix != before; }));
    const Mix expanded = workspace->session().mixer(mixer)->mix;
    EXPECT_TRUE(waitFor([&] { return shownNotYetOnMixer(*opened.list, mixer); }));
    chooser->hide();

    const auto itsPackets = [&](std::uint8_t type) {
        return heard([&](const Packet& packet) {
            return packet.size() > 2 && packet[0] == (mixer >> 8) && packet[1] == (mixer & 0xFF) && packet[2] == type;
        });
    };
    bringTheNetworkBackAndDrain();
    EXPECT_EQ(itsPackets(UDPPacket::NEW_SET_ALL_PARAMETERS_PACKET_TYPE), 2u);
    EXPECT_EQ(itsPackets(UDPPacket::CHANNEL_MAP_ASSIGNMENT_PACKET_TYPE), 1u);
    EXPECT_TRUE(waitFor([&] { return !shownNotYetOnMixer(*opened.list, mixer); }));
    const auto played = [&] {
        for (const SimulatedMixer& held : simulator->mixers())
            if (held.id == mixer)
                return held.mix.knobs[0];
        return SimulatedKnob{};
    };
    EXPECT_EQ(played().source, SimulatedKnobSource::input(20));
    EXPECT_EQ(played().volume, 90);
    EXPECT_EQ(workspace->session().mixer(mixer)->mix.channels[0].source, expanded.channels[0].source);
}

// Knobs turned with the network down stand where they were let go, the
// mixer marked not yet on it; once the network is back the mixer gets the
// last level of each, once, never the steps of the drag, and the surface
// still shows it after the mixer's reports.
TEST_F(NetworkDownTour, TurnedKnobsReachTheMixerAtTheirLastLevelOnceTheNetworkIsBack)
{
    const OpenMixer opened = openAMixerBesideTheList();
    ASSERT_NE(opened.surface, nullptr);
    const std::uint16_t mixer = opened.id;
    constexpr int knob = 5;
    ChannelKnobCell& channel = opened.surface->channelKnob(knob);
    MasterKnobCell& master = opened.surface->masterKnob();
    ASSERT_TRUE(channel.knob() && channel.knob()->control == ChannelKnobControl::volume);
    const std::uint8_t volumeParameter =
        Parameters::channelKnob(knob, ChannelKnobControl::volume, workspace->session().hubs.front().firmware)->rawValue;
    const std::uint8_t masterParameter = Parameters::masterKnob(MasterKnobControl::masterVolume).rawValue;
    const auto shownBytes = [&] {
        return std::pair(toByteValue(channel.knob()->level), toByteValue(master.knob()->level));
    };
    const std::pair<std::uint8_t, std::uint8_t> before = shownBytes();
    takeTheNetworkDown();

    // Drags upwards in steps, each one a new level while the button is held.
    const auto drag = [](QWidget& cell, int steps) {
        const QPoint start = cell.rect().center();
        QTest::mousePress(&cell, Qt::LeftButton, {}, start);
        for (int step = 1; step <= steps; ++step) {
            QTest::mouseMove(&cell, start - QPoint(0, 4 * step));
            QTest::qWait(20);
        }
        QTest::mouseRelease(&cell, Qt::LeftButton, {}, start - QPoint(0, 4 * steps));
    };
    drag(channel, 8);
    drag(master, 6);
    const std::pair<std::uint8_t, std::uint8_t> turned = shownBytes();
    ASSERT_NE(turned.first, before.first);
    ASSERT_NE(turned.second, before.second);
    EXPECT_TRUE(waitFor([&] { return shownNotYetOnMixer(*opened.list, mixer); }));
    EXPECT_EQ(toByteValue(workspace->session().mixer(mixer)->mix.channels[knob].volume.level), turned.first);

    const auto setting = [&](std::uint8_t parameter) {
        return heard([&](const Packet& packet) {
            return packet.size() > 3 && packet[0] == (mixer >> 8) && packet[1] == (mixer & 0xFF)
                && packet[2] == UDPPacket::SET_PARAMETER_PACKET_TYPE && packet[3] == parameter;
        });
    };
    bringTheNetworkBackAndDrain();
    EXPECT_EQ(setting(volumeParameter), 1u);
    EXPECT_EQ(setting(masterParameter), 1u);
    const auto played = [&] {
        for (const SimulatedMixer& held : simulator->mixers())
            if (held.id == mixer)
                return std::pair(held.mix.knobs[knob].volume, held.mix.master);
        return std::pair<std::uint8_t, std::uint8_t>{};
    };
    EXPECT_EQ(played(), turned);
    EXPECT_TRUE(waitFor([&] { return !shownNotYetOnMixer(*opened.list, mixer); }));
    // The mixer's reports, once they count again.
    QTest::qWait(int((timing.coordinator.userInteractionReset + std::chrono::milliseconds(100)).count()));
    simulator->clearReceivedPackets();
    ASSERT_TRUE(waitFor([&] { return heard([](const Packet& packet) {
        return packet.size() > 2 && packet[2] == UDPPacket::GET_ALL_LEVELS_PACKET_TYPE; }) > 1; }));
    QTest::qWait(100);
    EXPECT_EQ(shownBytes(), turned);
}

// A mixer's setting or lockout switched with the network down goes back,
// says it was not sent and leaves the session's mixer as it was; nothing of
// it leaves once the network is back.
TEST_F(NetworkDownTour, TheSettingsAndLockoutsSwitchesGoBackWhenNotSent)
{
    DeviceListScreen& list = startWithMixers();
    const std::uint16_t mixer = simulator->mixers()[0].id;
    chooseFromRow(list, mixer, QStringLiteral("Settings"));
    auto* settings = qobject_cast<MixerSettingsScreen*>(primary().topScreen());
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(waitFor([&] { return settings->intercomSwitch()->isVisible(); }));
    struct Case {
        const char* what;
        QString title;
        std::function<ToggleSwitch*()> toggle;
        std::pair<std::uint8_t, std::uint8_t> commands;   // switched on, switched off
        QString picture;
    };
    MixerLockoutsScreen* lockouts = nullptr;
    const Case cases[] = {
        {"intercom", QStringLiteral("Setting Not Changed"), [&] { return settings->intercomSwitch(); },
         {ActionBytes::ENABLE_ICOM_SETTING, ActionBytes::DISABLE_ICOM_SETTING}, QStringLiteral("setting-not-sent")},
        {"pan lockout", QStringLiteral("Lockout Not Changed"),
         [&] {
             lockouts = settings->openLockouts();
             return lockouts ? lockouts->lockoutSwitch(0) : nullptr;
         },
         {ActionBytes::LOCK_PAN, ActionBytes::UNLOCK_PAN}, QStringLiteral("lockout-not-sent")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ToggleSwitch* toggle = c.toggle();
        ASSERT_NE(toggle, nullptr);
        ASSERT_TRUE(waitFor([&] { return toggle->isVisible(); }));
        const bool wasOn = toggle->isOn();
        const Mixer before = *workspace->session().mixer(mixer);
        takeTheNetworkDown();
        QTest::mouseClick(toggle, Qt::LeftButton);
        expectNotSentAlert(c.title, c.picture, QStringLiteral("mixer-settings"));
        EXPECT_EQ(toggle->isOn(), wasOn) << "the switch shows what the mixer never got";
        EXPECT_EQ(workspace->session().mixer(mixer)->state, before.state);
        EXPECT_EQ(workspace->session().mixer(mixer)->lockout, before.lockout);

        bringTheNetworkBackAndDrain();
        EXPECT_EQ(heard(action(mixer, c.commands.first)) + heard(action(mixer, c.commands.second)), 0u);
    }
}

// Saving a preset or recalling one on the open mixer's surface with the
// network down says it was not sent, with no confirmation.
TEST_F(NetworkDownTour, ThePresetsSayTheyWereNotSent)
{
    const OpenMixer opened = openAMixerBesideTheList();
    ASSERT_NE(opened.surface, nullptr);
    const std::uint16_t mixer = opened.id;
    struct Case {
        QString step;
        QString entry;
        QString title;
        std::uint8_t byte;
        QString picture;
    };
    const Case cases[] = {
        {QStringLiteral("Save"), QStringLiteral("Save Preset 2"), QStringLiteral("Preset 2 Not Saved"),
         *ActionBytes::savePreset(2), QStringLiteral("preset-not-saved")},
        {QStringLiteral("Recall"), QStringLiteral("Recall Preset 3"), QStringLiteral("Preset 3 Not Recalled"),
         *ActionBytes::recallPreset(3), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry.toStdString());
        takeTheNetworkDown();
        QTest::mouseClick(&opened.surface->button(MixerButton::ButtonType::preset), Qt::LeftButton);
        chooseInTheOpenMenu(c.step);
        chooseInTheOpenMenu(c.entry);
        expectNotSentAlert(c.title, c.picture, QStringLiteral("control-surface"));
        EXPECT_TRUE(confirmationsShown().empty());
        bringTheNetworkBackAndDrain();
        EXPECT_EQ(heard(action(mixer, c.byte)), 0u);
    }
}

// A channel renamed on the hub screen with the network down keeps its new
// name there; once the network is back the hub gets it, once.
TEST_F(NetworkDownTour, AChannelsNameReachesTheHubOnceTheNetworkIsBack)
{
    DeviceListScreen& list = startWithMixers();
    InputChannelsTable& names = openChannelNames(list);
    takeTheNetworkDown();
    QLineEdit* first = names.cellForRow(0)->nameField();
    first->setFocus();
    first->clear();
    QTest::keyClicks(first, QStringLiteral("KICK IN"));
    QTest::keyClick(first, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return workspace->session().inputChannels[0].name == QStringLiteral("KICK IN"); }));

    bringTheNetworkBackAndDrain();
    const Session now = workspace->session();
    const Packet block = *HubPackets::channelNameBlock(now, now.hubs.front(), now.inputChannels[0]);
    EXPECT_EQ(heard(block), 1u);
    EXPECT_EQ(simulator->hubs().front().inputNames.front(), QStringLiteral("KICK IN"));
    EXPECT_EQ(first->text(), QStringLiteral("KICK IN"));
}

// Identify on the hub screen with the network down says it was not sent, and
// never that the hub is flashing.
TEST_F(NetworkDownTour, TheHubsIdentifySaysItWasNotSent)
{
    DeviceListScreen& list = startWithMixers();
    ASSERT_TRUE(waitFor([&] { return list.hubSettingsView()->hubSettingsButton()->isEnabled(); }));
    list.hubSettingsButtonTapped();
    auto* hub = qobject_cast<HubSettingsScreen*>(primary().topScreen());
    ASSERT_NE(hub, nullptr);
    ASSERT_TRUE(waitFor([&] { return hub->identifyButton()->isVisible(); }));
    takeTheNetworkDown();
    QTest::mouseClick(hub->identifyButton(), Qt::LeftButton);
    expectNotSentAlert(QStringLiteral("Identify Not Sent"), QStringLiteral("identify-not-sent"), QStringLiteral("hub"));
    EXPECT_EQ(alertSaying(QStringLiteral("flashing")), nullptr);

    constexpr std::size_t identifyByte = 13;   // after the clock, the eight link bytes and the meter page
    bringTheNetworkBackAndDrain();
    EXPECT_EQ(heard([](const Packet& packet) {
                  return packet.size() > identifyByte
                      && packet[2] == std::uint8_t(Hub::SendablePacket::Parameters::HUBSETTINGS)
                      && packet[identifyByte] == std::uint8_t(Hub::SendablePacket::IdentifyByteType::IDENTIFY_ON);
              }),
              0u);
}

} // namespace
} // namespace kestrow::test
