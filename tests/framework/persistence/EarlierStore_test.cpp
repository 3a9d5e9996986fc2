#include "persistence/AppSettingsRecord.h"
#include "persistence/HubRecord.h"
#include "persistence/MixerRecord.h"
#include "persistence/SessionRecord.h"
#include "persistence/SubmixRecord.h"

#include "SessionComparison.h"
#include "SessionSamples.h"
#include "StoreFixture.h"

#include <QDir>
#include <QFile>

#include <algorithm>

using namespace kestrow;
using kestrow::test::expectSameMixer;
using kestrow::test::expectSameSession;
using kestrow::test::expectSameSubmix;
using kestrow::test::RawStore;
using kestrow::test::sampleSession;

namespace {

// A store the program wrote before its C++ types took their present names
// (tables and columns are the same): the sample session (Bob last heard at a
// fixed time), Bob and the Drums
// submix kept on their own, settings that differ from the defaults, and a hub.
// Opening it must neither move it aside nor lose a record.
class EarlierStore : public kestrow::test::StoreFixture {
protected:
    EarlierStore()
    {
        store_.reset();
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(storePath() + QLatin1StringView(suffix));
        const QString fixture = QStringLiteral(KESTROW_SOURCE_DIR "/tests/framework/persistence/fixtures/"
                                               "store-before-renaming.sqlite");
        EXPECT_TRUE(QFile::copy(fixture, storePath()));
        QFile::setPermissions(storePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        restart();
    }
};

TEST_F(EarlierStore, OpensWithEveryRecordIntact)
{
    EXPECT_EQ(QDir(folder_.path()).entryList({QStringLiteral("*unreadable*")}), QStringList())
        << "the file was judged damaged and moved aside";

    const std::vector<Session> sessions = load<Session>();
    ASSERT_EQ(sessions.size(), 1u);
    Session expected = sampleSession();
    expected.mixers.modify(1, [](Mixer& mixer) { mixer.lastResponseTime = 1'700'000'200.5; });
    // Both are named: the upgrade marks them as touched by a user.
    for (std::size_t at = 0; at < expected.mixers.size(); ++at)
        expected.mixers.modify(at, [](Mixer& mixer) { mixer.touched = true; });
    expected.id = RawStore(storePath()).value(QStringLiteral("SELECT id FROM SessionMO")).toString();
    expectSameSession(sessions.front(), expected);

    const std::vector<Submix> submixes = load<Submix>();
    const auto drums = std::ranges::find(submixes, expected.submixes[0].hashValue(), &Submix::hashValue);
    ASSERT_NE(drums, submixes.end());
    expectSameSubmix(*drums, expected.submixes[0]);

    const std::vector<Mixer> mixers = load<Mixer>();
    const auto bob = std::ranges::find(mixers, expected.mixers[1].id, &Mixer::id);
    ASSERT_NE(bob, mixers.end());
    EXPECT_EQ(bob->name, QStringLiteral("Bob"));
    EXPECT_EQ(bob->group, expected.mixers[1].group);
    EXPECT_EQ(bob->bootloaderFirmware, expected.mixers[1].bootloaderFirmware);

    const std::vector<AppSettingsModel> settings = load<AppSettingsModel>();
    ASSERT_EQ(settings.size(), 1u);
    EXPECT_FALSE(settings.front().getNamesFromDevices);
    EXPECT_TRUE(settings.front().syncMixerLinksWithSources);
    EXPECT_FALSE(settings.front().keepScreenFromDimming);
    EXPECT_TRUE(settings.front().mixerFirmwareUpdateAvailable);

    const std::vector<Hub> hubs = load<Hub>();
    ASSERT_EQ(hubs.size(), 1u);
    const Hub& hub = hubs.front();
    EXPECT_EQ(hub.id, 3);
    EXPECT_EQ(hub.lastResponseTime, 1'700'000'000.75);
    EXPECT_EQ(hub.firmware, Firmware(5, 3));
    EXPECT_EQ(hub.positionInHubChain, 2);
    EXPECT_EQ(hub.channelCount, Hub::ChannelCount::_64);
    EXPECT_EQ(hub.temperature(), 41);
    EXPECT_EQ(hub.samplingRate(), Hub::SamplingRate::kHz96);
    EXPECT_EQ(hub.inputSelect(), Hub::InputSelect::inputB);
    EXPECT_EQ(hub.clockStatus(), Hub::ClockStatus::locked);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(hub.meter.LED[i].state, static_cast<HubMeterLedState>(i)) << i;
}

} // namespace
