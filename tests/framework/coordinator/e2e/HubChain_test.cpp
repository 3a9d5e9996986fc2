#include "support/SystemFixture.h"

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
            const std::vector<ReceivedPacket> received = simulator->receivedPackets();
            return std::all_of(config.hubs.begin(), config.hubs.end(), [&](const SimulatedHub& hub) {
                return std::any_of(received.begin(), received.end(), [&](const ReceivedPacket& packet) {
                    return packet.deviceId() == hub.id && packet.type() == namesRequest[0]
                        && packet.bytes[13] == namesRequest[1];
                });
            });
        }));
        waitFor([] { return false; }, 300ms);   // and their answers are in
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
        const auto reached = [&] {
            const std::vector<QString> kept = simulator->hub(hubID())->inputNames;
            const std::size_t local = std::size_t(channel - first);
            if (local < kept.size() && kept[local] == name)
                return true;
            const std::vector<SimulatedMixer> mixers = simulator->mixers();
            return std::all_of(mixers.begin(), mixers.end(), [&](const SimulatedMixer& mixer) {
                const auto found = mixer.inputChannelNames.find(channel);
                return found != mixer.inputChannelNames.end() && found->second == name;
            });
        };
        EXPECT_TRUE(waitFor(reached)) << "channel " << channel + 1;
        EXPECT_EQ(workspace->session().inputChannels[std::size_t(channel)].name, name);
    }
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
