/*
 * Exercises the editing of channel names and stereo links, from the validator behind a name to the
 * packets that reach a simulated hub and its mixers. The table tests run against a started system,
 * and each fixture waits until the session holds what the table depends on. Some tests follow an
 * edit all the way to the simulator; others put a recording delegate into the table to see what it
 * hands over and in which order. The linking tests use a hub with old firmware and count the
 * commands sent to all mixers, so received packets are cleared before the step under test.
 */
#include "screens/channelnames/ChannelNameValidator.h"
#include "screens/channelnames/InputChannelsTable.h"

#include "coordinator/InputChannelsControllerDelegate.h"
#include "support/OpenAlerts.h"
#include "support/ScreenFixture.h"
#include "widgets/AlertDialog.h"
#include "widgets/ToggleSwitch.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

namespace kestrow::test {
namespace {

// The limit counts UTF-8 bytes, not QString's units: an umlaut takes two bytes, and a guitar,
// which is two units in a QString, takes four.
TEST(ChannelNameValidator, AcceptsWhatTheHardwaresNineBytesHold)
{
    struct Case {
        QString name;
        bool accepted;
    };
    const Case cases[] = {
        {QStringLiteral(""), true},
        {QStringLiteral("KICK IN"), true},
        {QStringLiteral("123456789"), true},                       // nine characters
        {QStringLiteral("1234567890"), false},                     // a tenth
        {QStringLiteral("ÄÖÜÄ"), true},                            // eight bytes
        {QStringLiteral("ÄÖÜÄÖ"), false},                          // five characters, ten bytes
        {QStringLiteral("\U0001F3B8\U0001F3B8"), true},            // two guitars, eight bytes
        {QStringLiteral("\U0001F3B8\U0001F3B8A"), true},           // nine bytes
        {QStringLiteral("\U0001F3B8\U0001F3B8AB"), false},         // ten bytes in four characters
    };
    ChannelNameValidator validator;
    for (const Case& nameCase : cases) {
        SCOPED_TRACE(nameCase.name.toStdString());
        // validate() takes both arguments by reference and may change them, so it gets a copy of
        // the name.
        QString input = nameCase.name;
        int position = 0;
        // Intermediate and Invalid both count as a refusal here.
        EXPECT_EQ(validator.validate(input, position) == QValidator::Acceptable, nameCase.accepted);
    }
}

// Keeps a copy of every channel handed over, in the order of the calls, so that both the number
// and the sequence can be checked.
struct RecordingChannels final : InputChannelsControllerDelegate {
    void inputChannelUpdated(const InputChannel& channel) override { updated.push_back(channel); }
    std::vector<InputChannel> updated;
};

class ChannelNamesTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        startSimulator(SimulatorConfig::standard(HubChannelCount::_16, 1));
        startSystem();
        // The table is built only once the session has all sixteen channels.
        ASSERT_TRUE(waitFor([&] { return workspace->totalNumOfInputChannels() == 16 && workspace->isSessionPopulated(); }));
        table = host(new InputChannelsTable(*coordinator), QSize(600, 300));
        // The tests set focus and check hasFocus(), which holds only in an active window.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // The hub's own names arrive first (told again: the first telling may
        // reach the session that was there before the store's was made).
        simulator->sendInputChannelNames(simulator->hubs().front().id);
        // The last row's name serves as the sign that the names have been shown.
        ASSERT_TRUE(waitFor([&] { return !field(15)->text().isEmpty(); }));
        // The second telling may still be on its way when the first has been shown.
        QTest::qWait(500);
    }

    // Looks the cell up on every call, so a test that scrolls gets the row's present cell and not
    // one it held on to.
    QLineEdit* field(int row) const { return table->cellForRow(row)->nameField(); }

    InputChannelsTable* table = nullptr;
    RecordingChannels recorded;
};

TEST_F(ChannelNamesTest, ShowsEveryChannelNumberedByPosition)
{
    ASSERT_EQ(table->rowCount(), 16);
    for (int row = 0; row < 16; ++row) {
        InputChannelCell* cell = table->cellForRow(row);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->channel()->channelNumber, row);
        // Rows and channel numbers count from 0, the names shown to the user from 1: row 15 reads
        // CHANNEL 16.
        EXPECT_EQ(cell->nameField()->placeholderText(), QStringLiteral("CHANNEL %1").arg(row + 1));
    }
    // Return moves on to the next row, so only the last row may show it as done.
    EXPECT_TRUE(table->cellForRow(15)->returnKeyIsDone());
    EXPECT_FALSE(table->cellForRow(14)->returnKeyIsDone());
}

TEST_F(ChannelNamesTest, ANameTypedReachesTheHubAndALongOneIsCut)
{
    field(0)->setFocus();
    field(0)->clear();
    // Fourteen characters are typed one by one; the nine of OVERHEADS fill the limit and the rest
    // are refused.
    type(field(0), QStringLiteral("OVERHEADS LEFT"));
    EXPECT_EQ(field(0)->text(), QStringLiteral("OVERHEADS"));
    QTest::keyClick(field(0), Qt::Key_Return);
    EXPECT_TRUE(field(1)->hasFocus());
    const std::uint16_t hub = simulator->hubs().front().id;
    // The name has to travel to the simulated hub, so its list is polled; it may still be empty at
    // first, hence the check before front().
    ASSERT_TRUE(waitFor([&] {
        const std::vector<QString> names = simulator->hub(hub)->inputNames;
        return !names.empty() && names.front() == QStringLiteral("OVERHEADS");
    }));
    EXPECT_EQ(workspace->session().inputChannels[0].name, QStringLiteral("OVERHEADS"));
}

TEST_F(ChannelNamesTest, AnEditScrolledOutOfViewIsKept)
{
    // With the recorder in place, the test sees exactly what the table hands over.
    table->setDelegate(&recorded);
    field(0)->setFocus();
    field(0)->clear();
    type(field(0), QStringLiteral("KICK"));
    // Scrolls row 0 away while its edit is still open; the events are then processed so that the
    // table has dealt with the scroll before the editing ends.
    table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    field(0)->clearFocus();
    // One update covers both the scroll and the loss of focus: the edit may be neither lost nor
    // handed over twice.
    ASSERT_EQ(recorded.updated.size(), 1u);
    EXPECT_EQ(recorded.updated.front().name, QStringLiteral("KICK"));
    EXPECT_EQ(recorded.updated.front().channelNumber, 0);

    // Ending the editing again without a change hands nothing over.
    field(0)->setFocus();
    field(0)->clearFocus();
    EXPECT_EQ(recorded.updated.size(), 1u);
}

TEST_F(ChannelNamesTest, AStereoFlipHandsOverThePartnerFirst)
{
    table->setDelegate(&recorded);
    // Channels 2 and 3 form a pair, so one switch changes both, and the partner must be handed
    // over before the channel that was clicked.
    click(table->cellForRow(2)->modeToggleSwitch());
    ASSERT_EQ(recorded.updated.size(), 2u);
    EXPECT_EQ(recorded.updated[0].channelNumber, 3);
    EXPECT_EQ(recorded.updated[0].mode, ChannelMode::stereo);
    EXPECT_EQ(recorded.updated[1].channelNumber, 2);
    EXPECT_EQ(recorded.updated[1].mode, ChannelMode::stereo);
    EXPECT_TRUE(table->cellForRow(3)->nameField()->isHidden());
    EXPECT_TRUE(table->cellForRow(3)->modeToggleSwitch()->isOn());

    // Return on channel 2 skips its hidden partner.
    field(2)->setFocus();
    QTest::keyClick(field(2), Qt::Key_Return);
    EXPECT_TRUE(field(4)->hasFocus());
}

TEST_F(ChannelNamesTest, AChangeFromElsewhereRedrawsItsRows)
{
    // Renamed at the hub itself.
    const std::uint16_t hub = simulator->hubs().front().id;
    // The name is changed before the names are sent, so that the message carries it. Nothing in
    // the table is touched: VOX can reach row 6 only from the hub.
    simulator->updateHub(hub, [](SimulatedHub& changed) { changed.inputNames[6] = QStringLiteral("VOX"); });
    simulator->sendInputChannelNames(hub);
    ASSERT_TRUE(waitFor([&] { return field(6)->text() == QStringLiteral("VOX"); }));
}

} // namespace
} // namespace kestrow::test

namespace kestrow::test {
namespace {

// Hubs older than 5.0 leave stereo links to each mixer.
class LinkingInfoTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        SimulatorConfig config = SimulatorConfig::standard(HubChannelCount::_16, 1);
        config.hubs.front().firmware = Firmware{4, 8};
        startSimulator(config);
        startSystem();
        // The hub's firmware decides how links are handled, and the settings are dereferenced
        // below, so both must have arrived.
        ASSERT_TRUE(waitFor([&] {
            const Session session = workspace->session();
            return workspace->isSessionPopulated() && workspace->globalSettings() && session.hubs.front().firmware;
        }));
        AppSettingsModel settings = *workspace->globalSettings();
        // Starts with syncing off, so that finding it on later proves the choice in the info
        // turned it on.
        settings.syncMixerLinksWithSources = false;
        workspace->setGlobalSettings(settings);
        table = host(new InputChannelsTable(*coordinator), QSize(600, 300));
        // Drops what the start-up sent, so that the counts begin at zero.
        simulator->clearReceivedPackets();
    }

    // The commands sent to every mixer setting `parameter` to `value`.
    std::size_t toAllMixers(std::uint8_t parameter, std::uint8_t value)
    {
        std::size_t count = 0;
        // The first two bytes, both 0xFF, address every mixer; the parameter is in byte 3 and its
        // value in byte 4. A match adds 1, anything else 0.
        for (const Packet& packet : commands())
            count += packet[0] == 0xFF && packet[1] == 0xFF && packet[2] == 0x68 && packet[3] == parameter
                && packet[4] == value;
        return count;
    }

    InputChannelsTable* table = nullptr;
};

TEST_F(LinkingInfoTest, ExplainsLinkingOnceAndSyncsTheMixersOnRequest)
{
    click(table->cellForRow(0)->modeToggleSwitch());
    AlertDialog* alert = table->linkingInfoAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Info About Linking"));
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->actions()[1]->text(), QStringLiteral("Sync Stereo Links"));
    click(alert->actions()[1]);

    EXPECT_TRUE(workspace->globalSettings()->syncMixerLinksWithSources);
    const std::uint8_t links = workspace->session().first16ChannelLinks();
    // The first pair is the lowest bit.
    EXPECT_EQ(links, 0x01);   // channels 1 and 2
    ASSERT_TRUE(waitFor([&] { return toAllMixers(0x2A, links) == 2 && toAllMixers(0x2C, 0x00) == 1; }));   // LINK, REFRESH_LEDS

    // Once per installation.
    AppSettingsModel off = *workspace->globalSettings();
    // Syncing is turned off again and another pair is flipped, as at the first click; otherwise
    // the missing info could be put down to syncing being on.
    off.syncMixerLinksWithSources = false;
    workspace->setGlobalSettings(off);
    click(table->cellForRow(4)->modeToggleSwitch());
    QCoreApplication::processEvents();
    EXPECT_EQ(table->linkingInfoAlert(), nullptr);
}

// With the network down the links are kept owed, and every mixer gets them,
// once, when it is back.
TEST_F(LinkingInfoTest, LinksSyncedWithTheNetworkDownGoOutOnceItIsBack)
{
    click(table->cellForRow(0)->modeToggleSwitch());   // taken, with the network up
    AlertDialog* alert = table->linkingInfoAlert();
    ASSERT_NE(alert, nullptr);
    // The flip's own commands must be out before the network goes down, or they could be counted
    // among those sent on its return.
    ASSERT_TRUE(everythingQueuedTaken());
    ASSERT_TRUE(switchTheNetwork(false));
    simulator->clearReceivedPackets();
    click(alert->actions()[1]);
    EXPECT_TRUE(workspace->globalSettings()->syncMixerLinksWithSources);
    const std::uint8_t links = workspace->session().first16ChannelLinks();
    // The setting is stored at once, but nothing may have gone out yet.
    EXPECT_EQ(toAllMixers(0x2A, links), 0u);
    ASSERT_TRUE(switchTheNetwork(true));
    ASSERT_TRUE(waitFor([&] { return toAllMixers(0x2A, links) == 2 && toAllMixers(0x2C, 0x00) == 1; }));
    // The wait above ends as soon as the counts are right; emptying the queue first lets a
    // repeated sending show up in the checks below.
    ASSERT_TRUE(everythingQueuedTaken());
    EXPECT_EQ(toAllMixers(0x2A, links), 2u) << "sent once";
    EXPECT_EQ(toAllMixers(0x2C, 0x00), 1u);
}

class LinkingInfoClosedWithoutAChoice : public LinkingInfoTest, public ::testing::WithParamInterface<Unchosen> {};

// Closed without a choice, the info is its "Okay": nothing is synced or sent.
TEST_P(LinkingInfoClosedWithoutAChoice, LeavesTheMixersLinksAlone)
{
    click(table->cellForRow(0)->modeToggleSwitch());
    AlertDialog* alert = table->linkingInfoAlert();
    ASSERT_NE(alert, nullptr);
    // The info must be on screen before it is closed, so that the key or the close request meets a
    // shown window.
    ASSERT_TRUE(waitFor([&] { return alert->windowHandle() && alert->windowHandle()->isExposed(); }));
    closeWithoutChoice(alert, GetParam());
    ASSERT_TRUE(waitFor([&] { return table->linkingInfoAlert() == nullptr; }));
    // That nothing is sent cannot be waited for, so a stray packet is given 300 ms to arrive.
    QTest::qWait(300);
    EXPECT_FALSE(workspace->globalSettings()->syncMixerLinksWithSources);
    // Looks for LINK with any value, which toAllMixers() could not do.
    for (const Packet& packet : commands())
        EXPECT_FALSE(packet[0] == 0xFF && packet[1] == 0xFF && packet[2] == 0x68 && packet[3] == 0x2A) << "no LINK to all";
}

// Each way of closing becomes a test of its own, named by nameOf(); googletest needs these names
// to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, LinkingInfoClosedWithoutAChoice,
                         ::testing::Values(Unchosen::escape, Unchosen::windowClose),
                         [](const ::testing::TestParamInfo<Unchosen>& info) { return nameOf(info.param); });

} // namespace
} // namespace kestrow::test
