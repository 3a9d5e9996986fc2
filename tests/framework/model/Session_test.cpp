/*
 * Checks the values a Session starts with, the lookups it answers by channel or id, and the two
 * notions of sameness behind diffed and operator==. A newly made Session gets a fresh id, so tests
 * that expect two sessions to match copy one and then alter the copy. The last test reads a
 * SessionSource through its base interface while the settings are changed on the concrete object.
 */
#include "model/Session.h"
#include "model/SessionSource.h"

#include "support/InMemorySessionSource.h"

#include <QRegularExpression>

#include "support/ModelBuilders.h"

#include <gtest/gtest.h>

using namespace kestrow;

namespace {

using kestrow::test::hubAt;

// The subscript is unchecked, so channel numbers must lie within the default session's 0 to 127.
Session withStereo(std::initializer_list<int> stereoChannels)
{
    Session session;
    for (int channel : stereoChannels)
        session.inputChannels[static_cast<std::size_t>(channel)].mode = ChannelMode::stereo;
    return session;
}

} // namespace

TEST(Session, Defaults)
{
    const Session session;
    // Only uppercase hex without braces passes, so the text QUuid::toString gives by default,
    // lowercase within braces, would fail here.
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                    .match(session.id)
                    .hasMatch())
        << session.id.toStdString();
    EXPECT_NE(Session().id, session.id);
    EXPECT_EQ(session.hubs.size(), 4u);
    EXPECT_TRUE(session.mixers.empty());
    EXPECT_TRUE(session.submixes.empty());
    EXPECT_FALSE(session.selectedMixerID);
    ASSERT_EQ(session.inputChannels.size(), 128u);
    for (std::size_t i = 0; i < session.inputChannels.size(); ++i) {
        EXPECT_EQ(session.inputChannels[i].channelNumber, static_cast<std::int64_t>(i));
        EXPECT_FALSE(session.inputChannels[i].name);
        EXPECT_EQ(session.inputChannels[i].mode, ChannelMode::mono);
    }
}

TEST(Session, ChannelsAreRenumberedByPosition)
{
    // All three arrive numbered 7 and must come out as 0, 1 and 2: the constructor overwrites the
    // number a channel carries with its index.
    const InputChannel seven{std::nullopt, ChannelMode::mono, 7};
    const Session session(Session::newIdentifier(), Session::defaultHubs(), {}, {}, {seven, seven, seven});
    ASSERT_EQ(session.inputChannels.size(), 3u);
    for (std::int64_t i = 0; i < 3; ++i)
        EXPECT_EQ(session.inputChannels[static_cast<std::size_t>(i)].channelNumber, i);
}

TEST(Session, HubContainingChannel)
{
    // The empty slot at position 0 would cover 0...0, but holds no channels.
    const Session session(Session::newIdentifier(),
                          {Hub(), hubAt(0, 1, Hub::ChannelCount::_16), hubAt(1, 2, Hub::ChannelCount::_32)});
    // Ranges follow from adding up the hubs' channel counts in list order: 16 channels give 0 to
    // 15, the next 32 give 16 to 47, and 48 is past the end.
    EXPECT_EQ(session.hubContainingChannel(0)->id, 1);
    EXPECT_EQ(session.hubContainingChannel(15)->id, 1);
    EXPECT_EQ(session.hubContainingChannel(16)->id, 2);
    EXPECT_EQ(session.hubContainingChannel(47)->id, 2);
    EXPECT_FALSE(session.hubContainingChannel(48));
    EXPECT_FALSE(Session(Session::newIdentifier(), {}).hubContainingChannel(0));
}

TEST(Session, ConnectedMixersKeepTheSessionsOrder)
{
    Session session;
    // The ids neither rise nor fall, so a result sorted by id would differ from the expected 5, 9,
    // 1.
    for (const std::uint16_t id : {5, 3, 9, 1}) {
        session.mixers.emplace_back(QStringLiteral("M"), MixerType::KestrowMixer, id, Mix(), 0, 0.0,
                                    id == 3 ? HardwareConnection::disconnected : HardwareConnection::connected);
    }
    std::vector<std::uint16_t> ids;
    for (const Mixer& mixer : session.connectedMixers())
        ids.push_back(mixer.id);
    EXPECT_EQ(ids, (std::vector<std::uint16_t>{5, 9, 1}));
    EXPECT_TRUE(Session().connectedMixers().empty());
}

TEST(Session, First16ChannelLinks)
{
    struct Case {
        std::initializer_list<int> stereo;
        std::uint8_t links;
    };
    // Bit n stands for channels 2n and 2n+1. Channel 1 sets bit 0 and channel 2 sets bit 1, giving
    // 0x03; channel 15 sets bit 7, giving 0x80.
    const Case cases[] = {
        {{}, 0x00},
        {{1, 2}, 0x03},      // either half of a pair links it
        {{16}, 0x00},        // beyond the first sixteen
        {{15}, 0x80},
        {{0, 2, 4, 6, 8, 10, 12, 14}, 0xFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withStereo(c.stereo).first16ChannelLinks(), c.links);

    // The stereo channel is built with number 0 but sits at index 2, so it must set bit 1 (0x02)
    // and not bit 0. The list is also shorter than sixteen channels, which the method has to
    // accept.
    const InputChannel stereo{std::nullopt, ChannelMode::stereo, 0};
    const InputChannel mono;
    EXPECT_EQ(Session(Session::newIdentifier(), {}, {}, {}, {mono, mono, stereo}).first16ChannelLinks(), 0x02);
}

TEST(Session, DiffComparesChannelsOnly)
{
    const Session a;
    Session b = a;
    b.mixers.push_back(Mixer(QStringLiteral("Drummer"), MixerType::KestrowMixer, 0x0101));
    b.hubs.clear();
    EXPECT_FALSE(a.diffed(b).hasAnyChanges());

    b.inputChannels[5].mode = ChannelMode::stereo;
    b.inputChannels[5].name = QStringLiteral("Keys");
    EXPECT_EQ(a.diffed(b).modelChange, (std::vector{Session::Diff::ModelChange::channelModeChanged,
                                                    Session::Diff::ModelChange::channelNameChanged}));

    Session emptyName = a;
    // An optional holding a null QString is not the same as no name at all, so this counts as a
    // name change.
    emptyName.inputChannels[0].name = QString();
    EXPECT_EQ(a.diffed(emptyName).modelChange, (std::vector{Session::Diff::ModelChange::channelNameChanged}));
}

TEST(Session, EqualityHoldsMixersAndSubmixesAsSets)
{
    Session a;
    a.mixers = {Mixer(QStringLiteral("One"), MixerType::KestrowMixer, 1),
                Mixer(QStringLiteral("Two"), MixerType::KestrowMixer, 2)};
    Session b = a;
    // The same ids in the other order, with id 2 under another name, still compare equal: neither
    // a mixer's position nor its name takes part.
    b.mixers = {Mixer(QStringLiteral("Renamed"), MixerType::KestrowMixer, 2), a.mixers[0]};
    EXPECT_EQ(a, b);

    b.selectedMixerID = 2;
    EXPECT_NE(a, b);

    Session otherHubs = a;
    otherHubs.hubs.pop_back();
    EXPECT_NE(a, otherHubs);
    Session otherId = a;
    otherId.id = Session::newIdentifier();
    EXPECT_NE(a, otherId);
}

TEST(Session, Lookups)
{
    Session session;
    session.mixers.push_back(Mixer(QStringLiteral("Bass"), MixerType::KestrowMixerCard, 0x0203));
    std::vector<std::optional<Submix::Slot>> entries(Submix::maxNumSlots);
    // A slot given only its channel falls back to defaults that hash to 0x841A, the id that the
    // submix lookups below rely on.
    entries[0] = Submix::Slot{InputChannel{std::nullopt, ChannelMode::mono, 1}};
    session.submixes.push_back(Submix(entries));

    ASSERT_TRUE(session.mixer(0x0203));
    EXPECT_EQ(session.mixer(0x0203)->name, "Bass");
    EXPECT_TRUE(session.modifyMixer(0x0203, [](Mixer& mixer) { mixer.name = QStringLiteral("Bass 2"); }));
    // The new name shows that modifyMixer changed the stored mixer and not a copy; as_const makes
    // this read use the const overload.
    EXPECT_EQ(std::as_const(session).mixer(0x0203)->name, "Bass 2");
    EXPECT_FALSE(session.mixer(0x0204));

    ASSERT_TRUE(session.submix(0x841A));
    EXPECT_EQ(session.submix(0x841A)->name, "0x841A");
    EXPECT_FALSE(session.submix(0x841B));
}

TEST(SessionSource, HandsOutItsOwnSessionAndSettings)
{
    Session named;
    named.inputChannels[3].name = QStringLiteral("Click");
    test::InMemorySessionSource source(named);
    const test::InMemorySessionSource other;
    const SessionSource& reader = source;
    EXPECT_EQ(reader.session(), named);
    EXPECT_EQ(reader.sessionSnapshot()->id, named.id);
    EXPECT_NE(other.session().id, named.id);   // two sources never share a session

    const std::optional<AppSettingsModel> settings = reader.globalSettings();
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->getNamesFromDevices);
    EXPECT_TRUE(settings->syncMixerLinksWithSources);
    EXPECT_TRUE(settings->keepScreenFromDimming);
    EXPECT_FALSE(settings->mixerFirmwareUpdateAvailable);

    source.setGlobalSettings(std::nullopt);
    EXPECT_FALSE(reader.globalSettings());
    EXPECT_TRUE(other.globalSettings());
}
