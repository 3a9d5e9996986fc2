#include "network/packets/HubPackets.h"
#include "support/SystemFixture.h"

#include <QUdpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <tuple>

namespace kestrow::test {
namespace {

using namespace std::chrono_literals;

constexpr int aheadChannels = 16;
// A hub settings packet (0x6F) whose identify byte asks for the names (0xFF).
constexpr std::uint8_t namesRequest[] = {0x6F, 0xFF};

// The whole system against a chain whose hub at `position` has `channels`
// channels, each hub ahead of it sixteen, all keeping names: the session holds
// that hub's channels after the channels of the hubs ahead of it.
class HubChain : public SystemTest, public ::testing::WithParamInterface<std::tuple<int, HubChannelCount>> {
protected:
    int position() const { return std::get<0>(GetParam()); }
    HubChannelCount channelCount() const { return std::get<1>(GetParam()); }
    std::uint16_t hubID() const { return simulator->hubs()[std::size_t(position())].id; }
    int firstChannel() const { return aheadChannels * position(); }

    void SetUp() override
    {
        SystemTest::SetUp();
        if (IsSkipped())
            return;
        SimulatorConfig config = SimulatorConfig::standard(HubChannelCount::_16, 1, Firmware{5, 24}, position() + 1);
        config.hubs.back().channelCount = channelCount();
        startSimulator(config);
        startSystem();
        ASSERT_TRUE(waitFor([&] {
            const Session session = workspace->session();
            for (int p = 0; p <= position(); ++p) {
                const Hub& hub = session.hubs[std::size_t(p)];
                if (hub.connection() != HardwareConnection::connected || hub.channelCount == HubChannelCount::_0)
                    return false;
            }
            return true;
        }));
        // Every hub has been asked for its names before anything changes: the
        // request carries the links the session had when it was made.
        ASSERT_TRUE(waitFor([&] {
            return std::all_of(config.hubs.begin(), config.hubs.end(),
                               [&](const SimulatedHub& hub) { return namesRequestsTo(hub.id) > 0; });
        }));
        waitFor([] { return false; }, 300ms);   // and their answers are in
    }

    std::size_t namesRequestsTo(std::uint16_t id) const
    {
        const std::vector<ReceivedPacket> received = simulator->receivedPackets();
        return std::size_t(std::count_if(received.begin(), received.end(), [&](const ReceivedPacket& packet) {
            return packet.deviceId() == id && packet.type() == namesRequest[0] && packet.bytes[13] == namesRequest[1];
        }));
    }

    // This copy becomes server again and asks every hub for its names.
    void askHubsForNames() const
    {
        coordinator->networkControllerDelegate().deviceRoleChanged(PeerRole::server());
    }

    // The hub has taken a names request asked for after `before` were sent, and its answer is in.
    void waitForNamesAnswer(std::size_t before) const
    {
        ASSERT_TRUE(waitFor([&] { return namesRequestsTo(hubID()) > before; }));
        waitFor([] { return false; }, 300ms);
    }

    // The hub keeps `name` for `channel`, or every mixer has it.
    bool nameReached(int channel, const QString& name) const
    {
        const std::vector<QString> kept = simulator->hub(hubID())->inputNames;
        const std::size_t local = std::size_t(channel - firstChannel());
        if (local < kept.size() && kept[local] == name)
            return true;
        const std::vector<SimulatedMixer> mixers = simulator->mixers();
        return std::all_of(mixers.begin(), mixers.end(), [&](const SimulatedMixer& mixer) {
            const auto found = mixer.inputChannelNames.find(channel);
            return found != mixer.inputChannelNames.end() && found->second == name;
        });
    }

    ChannelMode sessionMode(int channel) const { return workspace->session().inputChannels[std::size_t(channel)].mode; }
};

TEST_P(HubChain, EachHubTakesTheLinksOfItsOwnChannelsAndTheirEchoKeepsThem)
{
    const int first = firstChannel();
    if (position() > 0)
        coordinator->inputChannelUpdated(InputChannel{std::nullopt, ChannelMode::stereo, 0});
    coordinator->inputChannelUpdated(InputChannel{std::nullopt, ChannelMode::stereo, first + 2});

    // The hub's own pair 1 is linked, whatever the hubs ahead of it link.
    const std::array<std::uint8_t, 8> ownLinks{0x02};
    ASSERT_TRUE(waitFor([&] { return simulator->hub(hubID())->channelLinks == ownLinks; }))
        << int(simulator->hub(hubID())->channelLinks[0]);
    if (position() > 0) {
        EXPECT_EQ(simulator->hubs().front().channelLinks[0], 0x01);
    }

    // Its status reports bring the same links back into the session.
    waitFor([] { return false; }, 1200ms);
    EXPECT_EQ(simulator->hub(hubID())->channelLinks, ownLinks);
    EXPECT_EQ(sessionMode(first), ChannelMode::mono);
    EXPECT_EQ(sessionMode(first + 1), ChannelMode::mono);
    EXPECT_EQ(sessionMode(first + 2), ChannelMode::stereo);
    EXPECT_EQ(sessionMode(first + 3), ChannelMode::stereo);
    if (position() > 0) {
        EXPECT_EQ(sessionMode(1), ChannelMode::stereo);
    }
}

// A hub keeps the names of the 32 channels of its chain position; the name of
// any other channel of it still reaches the mixers.
TEST_P(HubChain, EveryChannelsNameReachesTheHubOrEveryMixer)
{
    const int first = firstChannel();
    const int last = first + rawValue(channelCount()) - 1;
    for (const int channel : {first, first + 17, last}) {
        if (channel > last)
            continue;
        const QString name = QStringLiteral("Name%1").arg(channel);
        coordinator->inputChannelUpdated(InputChannel{name, ChannelMode::mono, channel});
        EXPECT_TRUE(waitFor([&] { return nameReached(channel, name); })) << "channel " << channel + 1;
        EXPECT_EQ(workspace->session().inputChannels[std::size_t(channel)].name, name);
    }
}

// The hub answers a names request with the names of all its channels, old
// ones for those it cannot be told: they must not undo what the user named.
TEST_P(HubChain, ANamesAnswerKeepsEveryNameTheUserGave)
{
    const int first = firstChannel();
    const int last = first + rawValue(channelCount()) - 1;
    std::vector<int> named;
    for (const int channel : {first, first + 17, last}) {
        if (channel <= last && std::find(named.begin(), named.end(), channel) == named.end())
            named.push_back(channel);
    }
    const auto name = [](int channel) { return QStringLiteral("Name%1").arg(channel); };
    for (const int channel : named)
        coordinator->inputChannelUpdated(InputChannel{name(channel), ChannelMode::mono, channel});
    for (const int channel : named) {
        ASSERT_TRUE(waitFor([&] { return nameReached(channel, name(channel)); })) << "channel " << channel + 1;
    }

    const std::size_t before = namesRequestsTo(hubID());
    askHubsForNames();
    waitForNamesAnswer(before);
    for (const int channel : named) {
        EXPECT_EQ(workspace->session().inputChannels[std::size_t(channel)].name, name(channel))
            << "channel " << channel + 1;
    }
}

// Another program names a channel on the hub that the user renamed here, and
// every copy hears its block as the hub's report: the user's name goes to the
// hub again, each time, so that the hub and the screen hold one name.
TEST_P(HubChain, ANameAnotherProgramGivesTheHubGetsTheUsersRenameBack)
{
    if (position() != 0)
        GTEST_SKIP() << "the hub at the head of the chain tells it";
    const int channel = 1;
    const std::size_t local = 1;
    coordinator->inputChannelUpdated(InputChannel{QStringLiteral("GTR"), ChannelMode::mono, channel});
    ASSERT_TRUE(waitFor([&] { return simulator->hub(hubID())->inputNames.at(local) == QStringLiteral("GTR"); }));
    for (const QString& foreign : {QStringLiteral("HiHat2"), QStringLiteral("HiHat3")}) {
        SCOPED_TRACE(foreign.toStdString());
        Session named = workspace->session();
        named.inputChannels[std::size_t(channel)].name = foreign;
        const std::optional<Packet> block = HubPackets::channelNameBlock(
            named, named.hubs[std::size_t(position())], named.inputChannels[std::size_t(channel)]);
        ASSERT_TRUE(block);
        const Session held = workspace->session();
        const std::optional<Packet> ours = HubPackets::channelNameBlock(
            held, held.hubs[std::size_t(position())], held.inputChannels[std::size_t(channel)]);
        ASSERT_TRUE(ours);
        const std::size_t before = simulator->receivedPackets().size();
        QUdpSocket().writeDatagram(reinterpret_cast<const char*>(block->data()), qint64(block->size()),
                                   QHostAddress::Broadcast, port);
        // The hub takes the other program's block, then ours again.
        const auto oursAfterTheirs = [&] {
            const std::vector<ReceivedPacket> received = simulator->receivedPackets();
            const auto theirs = std::find_if(received.begin() + qsizetype(before), received.end(),
                                             [&](const ReceivedPacket& packet) { return packet.bytes == *block; });
            return theirs != received.end()
                && std::any_of(theirs, received.end(), [&](const ReceivedPacket& packet) { return packet.bytes == *ours; });
        };
        EXPECT_TRUE(waitFor(oursAfterTheirs));
        EXPECT_TRUE(waitFor([&] { return simulator->hub(hubID())->inputNames.at(local) == QStringLiteral("GTR"); }))
            << "the hub holds " << simulator->hub(hubID())->inputNames.at(local).toStdString();
        EXPECT_EQ(workspace->session().inputChannels[std::size_t(channel)].name, QStringLiteral("GTR"));
    }
}

// A names request waits behind the user's packets; it carries the links as
// they are when it leaves, not as they were when it was asked for.
TEST_P(HubChain, ANamesRequestCarriesTheLinksOfWhenItLeaves)
{
    const int first = firstChannel();
    // The user's lane is busy, so the request waits while the link changes.
    coordinator->inputChannelUpdated(InputChannel{QStringLiteral("Busy"), ChannelMode::mono, first});
    const std::size_t before = namesRequestsTo(hubID());
    askHubsForNames();
    coordinator->inputChannelUpdated(InputChannel{std::nullopt, ChannelMode::stereo, first + 2});
    waitForNamesAnswer(before);

    waitFor([] { return false; }, 1200ms);   // the hub's status reports are in
    const std::array<std::uint8_t, 8> ownLinks{0x02};
    EXPECT_EQ(simulator->hub(hubID())->channelLinks, ownLinks);
    EXPECT_EQ(sessionMode(first + 2), ChannelMode::stereo);
    EXPECT_EQ(sessionMode(first + 3), ChannelMode::stereo);
}

INSTANTIATE_TEST_SUITE_P(PositionsAndSizes, HubChain,
                         ::testing::Combine(::testing::Values(0, 1, 2, 3),
                                            ::testing::Values(HubChannelCount::_16, HubChannelCount::_32,
                                                              HubChannelCount::_64)),
                         [](const auto& info) {
                             return "Position" + std::to_string(std::get<0>(info.param)) + "With"
                                 + std::to_string(rawValue(std::get<1>(info.param))) + "Channels";
                         });

} // namespace
} // namespace kestrow::test
