#include "peer/PeerMessageJudge.h"
#include "peer/PeerMessages.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kestrow::test::message_judge {
namespace {

using PacketType = AppDevice::PacketType;

constexpr qint64 wall = 1'790'000'000'000;
constexpr qint64 in2100 = 4'102'444'800'000;

EditOrder::Settings settingsOf(const QString& bootId)
{
    EditOrder::Settings settings;
    settings.wallClock = [] { return wall; };
    settings.steadyClock = [] { return EditOrder::SteadyClock::time_point{}; };
    settings.bootClock = [] { return qint64(90'000); };
    settings.bootId = bootId;
    return settings;
}

// One copy's order and judge, its session showing channel 6 as `name`.
struct Copy {
    explicit Copy(const QString& bootId) : order(settingsOf(bootId)), judge(order, [] { return RefusalLog::Clock::result_type{}; })
    {
    }

    EditOrder order;
    PeerMessageJudge judge;
    Session session;
    SenderClock link;
};

QJsonObject channel6(const QString& name)
{
    return InputChannel{name, ChannelMode::mono, 5}.toJson();
}

// A name the session shows, sent again stamped in 2100: on the server it
// becomes the latest of its thing, is passed on, and stamps the value the
// session holds; sent once more it goes on no more. A client that gets it
// passed on stamps its value by it too.
TEST(PeerMessageJudge, AnEditThatChangesNothingButIsLaterIsPassedOnAndStampsTheValueHeld)
{
    const QString thing = EditOrder::channelThing(5);
    Copy server(QStringLiteral("server"));
    const PeerMessageJudge::Sender client{1, true, server.link};
    const QByteArray fresh = QJsonDocument(channel6(QStringLiteral("A-NAME"))).toJson(QJsonDocument::Compact);
    const PeerMessageJudge::Ruling taken = server.judge.channel(client, fresh, server.session, PeerRole::server());
    ASSERT_TRUE(taken.apply);
    ASSERT_EQ(taken.stamps.count(thing), 1u);
    const EditStamp first = taken.stamps.at(thing);
    server.session.inputChannels[5].name = QStringLiteral("A-NAME");

    const QByteArray farAgain =
        peer_messages::stampedFrame(peer_messages::frame(PacketType::channelName, channel6(QStringLiteral("A-NAME"))),
                                    wall, peer_messages::maximumEditAge, 90'000, in2100)
            .mid(1)
            .chopped(4);
    const PeerMessageJudge::Ruling later = server.judge.channel(client, farAgain, server.session, PeerRole::server());
    EXPECT_FALSE(later.apply);
    EXPECT_FALSE(later.spoke);
    ASSERT_EQ(later.relay.size(), 1u);
    EXPECT_EQ(later.relay.front().madeAt.stamp(), in2100);
    EXPECT_EQ(later.stamps, (EditStamps{{thing, EditStamp{in2100, std::nullopt, std::nullopt}}}));

    const PeerMessageJudge::Ruling again = server.judge.channel(client, farAgain, server.session, PeerRole::server());
    EXPECT_TRUE(again.relay.empty()) << "passed on again";
    EXPECT_EQ(again.stamps.at(thing).madeAt, std::optional<qint64>(in2100));

    // An earlier edit of the same name sent again stamps the value by the later one held.
    const QByteArray earlierAgain =
        peer_messages::stampedFrame(peer_messages::frame(PacketType::channelName, channel6(QStringLiteral("A-NAME"))),
                                    wall, peer_messages::maximumEditAge, 90'000, *first.madeAt)
            .mid(1)
            .chopped(4);
    const PeerMessageJudge::Ruling earlier = server.judge.channel(client, earlierAgain, server.session,
                                                                  PeerRole::server());
    EXPECT_TRUE(earlier.relay.empty());
    EXPECT_EQ(earlier.stamps.at(thing).madeAt, std::optional<qint64>(in2100));

    Copy clientCopy(QStringLiteral("client"));
    clientCopy.session.inputChannels[5].name = QStringLiteral("A-NAME");
    const PeerMessageJudge::Sender ourServer{std::nullopt, false, clientCopy.link};
    const QByteArray passedOn = peer_messages::split(server.order.wireFrame(later.relay.front()).chopped(4))->payload;
    const PeerMessageJudge::Ruling held = clientCopy.judge.channel(ourServer, passedOn, clientCopy.session,
                                                                   PeerRole::client(true));
    EXPECT_FALSE(held.apply);
    EXPECT_TRUE(held.relay.empty());
    EXPECT_EQ(held.stamps.at(thing).madeAt, std::optional<qint64>(in2100));
}

// The payload of `edit` as `copy` writes it.
QByteArray payloadOf(const Copy& copy, const EditOrder::Edit& edit)
{
    return peer_messages::split(copy.order.wireFrame(edit).chopped(4))->payload;
}

// One kind of shared thing: the value every copy shows, how a session comes
// to hold it, and a user's edit of the thing made over it.
struct Kind {
    const char* name;
    PacketType type;
    QString thing;
    QJsonObject shown;
    std::function<void(Session&)> holdShown;
    PacketType editType;
    QJsonObject edited;
};

PeerMessageJudge::Ruling judged(Copy& copy, const PeerMessageJudge::Sender& from, PacketType type,
                                const QByteArray& payload, PeerRole role)
{
    switch (type) {
    case PacketType::channelName:
        return copy.judge.channel(from, payload, copy.session, role);
    case PacketType::mixerName:
        return copy.judge.mixerName(from, payload, copy.session, role);
    default:
        return copy.judge.submix(from, type, payload, copy.session, role);
    }
}

// The schedule of the test below for one kind of thing, the client having
// read the far stamp before its user's edit or not.
void editAfterAFarStamp(const Kind& kind, bool read)
{
    Copy server(QStringLiteral("server"));
    Copy client(QStringLiteral("client"));
    for (Copy* copy : {&server, &client})
        copy->session.mixers.push_back(Mixer(QStringLiteral("Mixer"), MixerType::KestrowMixer, 257));
    const PeerMessageJudge::Sender a{1, true, server.link};
    const PeerMessageJudge::Sender b{2, true, server.link};
    const PeerMessageJudge::Sender ourServer{std::nullopt, false, client.link};

    const PeerMessageJudge::Ruling made =
        judged(server, a, kind.type, QJsonDocument(kind.shown).toJson(QJsonDocument::Compact), PeerRole::server());
    ASSERT_TRUE(made.apply);
    ASSERT_FALSE(made.relay.empty());
    kind.holdShown(server.session);
    ASSERT_TRUE(
        judged(client, ourServer, kind.type, payloadOf(server, made.relay.back()), PeerRole::client(true)).apply);
    kind.holdShown(client.session);

    const QByteArray far = peer_messages::stampedFrame(peer_messages::frame(kind.type, kind.shown), wall,
                                                       peer_messages::maximumEditAge, 90'000, in2100)
                               .mid(1)
                               .chopped(4);
    const PeerMessageJudge::Ruling passedOn = judged(server, a, kind.type, far, PeerRole::server());
    EXPECT_FALSE(passedOn.apply);
    ASSERT_EQ(passedOn.relay.size(), 1u);
    if (read) {
        const PeerMessageJudge::Ruling held =
            judged(client, ourServer, kind.type, payloadOf(server, passedOn.relay.front()), PeerRole::client(true));
        EXPECT_FALSE(held.apply);
        EXPECT_EQ(held.stamps.at(kind.thing).madeAt, std::optional<qint64>(in2100));
    }

    const EditOrder::Edit edit = client.order.made(
        client.order.edit(kind.editType, peer_messages::frame(kind.editType, kind.edited), kind.thing));
    EXPECT_EQ(edit.madeAt.madeOver(), read ? std::optional<qint64>(in2100) : made.stamps.at(kind.thing).madeAt);
    const PeerMessageJudge::Ruling ruling =
        judged(server, b, kind.editType, payloadOf(client, edit), PeerRole::server());
    EXPECT_EQ(bool(ruling.apply), read);
    ASSERT_EQ(ruling.answer.has_value(), !read);
    if (read) {
        ASSERT_FALSE(ruling.relay.empty());
        EXPECT_EQ(ruling.relay.back().madeAt.stamp(), edit.madeAt.stamp());
    } else {
        const auto answer = peer_messages::split(ruling.answer->chopped(4));
        ASSERT_TRUE(answer);
        EXPECT_EQ(peer_messages::madeAt(QJsonDocument::fromJson(answer->payload).object()),
                  std::optional<qint64>(in2100));
    }
}

// Every copy shows a's edit of a thing; a stranger sends the server that
// same value stamped in 2100, which it passes on. A client's user who edits
// the thing after the client read the stamp made the edit over it, and it
// stands on the server; one made before the client read it was made apart
// from it, and gives way to the far stamp: the server answers with that.
TEST(PeerMessageJudge, AnEditMadeWhereAFarStampPassedOnWasReadStandsAndOneMadeBeforeGivesWay)
{
    const Submix submix({SubmixSlot{InputChannel{std::nullopt, ChannelMode::mono, 0}, 10, 20, 30, false}},
                        QStringLiteral("SUB"));
    const std::vector<Kind> kinds{
        Kind{"a channel's name", PacketType::channelName, EditOrder::channelThing(5),
             channel6(QStringLiteral("A-NAME")),
             [](Session& session) { session.inputChannels[5].name = QStringLiteral("A-NAME"); },
             PacketType::channelName, channel6(QStringLiteral("B-NAME"))},
        Kind{"a mixer's name", PacketType::mixerName, EditOrder::mixerThing(257),
             peer_messages::MixerName{257, QStringLiteral("A-M")}.toJson(),
             [](Session& session) {
                 session.mixers.replace(0, Mixer(QStringLiteral("A-M"), MixerType::KestrowMixer, 257));
             },
             PacketType::mixerName, peer_messages::MixerName{257, QStringLiteral("B-M")}.toJson()},
        Kind{"a submix", PacketType::submix, EditOrder::submixThing(submix), submix.toJson(),
             [submix](Session& session) { session.submixes.push_back(submix); }, PacketType::removeSubmix,
             submix.toJson()},
    };
    for (const Kind& kind : kinds) {
        for (const bool read : {true, false}) {
            SCOPED_TRACE(std::string(kind.name) + (read ? ", the stamp read first" : ", the stamp not read yet"));
            editAfterAFarStamp(kind, read);
        }
    }
}

// Channel 6 named `name`, as a copy sends it `age` after it was made, stamped `madeAt`.
QByteArray sentChannel6(const QString& name, std::chrono::milliseconds age, qint64 madeAt)
{
    return peer_messages::stampedFrame(peer_messages::frame(PacketType::channelName, channel6(name)), wall, age, 90'000,
                                       madeAt)
        .mid(1)
        .chopped(4);
}

// A power cut: a copy kept another copy's rename, which its store never
// saved, and starts as the server; the start does not lay the rename over a
// store that holds no stamp of the channel. Sent again by its maker, the
// rename is the latest known of its channel: it is taken and passed on with
// its own stamp, so no copy loses it. Another name of earlier still gives
// way, and its sender is answered with the rename, which the server's
// session takes too and passes on: no copy shows the name the store held.
TEST(PeerMessageJudge, TheLatestEditKeptSentAgainIsTakenWhereTheSessionLacksIt)
{
    const QString thing = EditOrder::channelThing(5);
    const qint64 renamedAt = wall - 60'000;
    struct Case {
        const char* name;
        QString sentName;
        qint64 sentStamp;
        bool taken;   // as sent, not answered
    };
    for (const Case& c : {
             Case{"the kept rename itself", QStringLiteral("B-NEW"), renamedAt, true},
             Case{"an earlier rename to the same name", QStringLiteral("B-NEW"), renamedAt - 5'000, true},
             Case{"an earlier rename to another name", QStringLiteral("OTHER"), renamedAt - 5'000, false},
         }) {
        SCOPED_TRACE(c.name);
        Copy before(QStringLiteral("before-the-cut"));
        const PeerMessageJudge::Sender itsServer{std::nullopt, false, before.link};
        ASSERT_TRUE(before.judge
                        .channel(itsServer,
                                 sentChannel6(QStringLiteral("B-NEW"), std::chrono::milliseconds(0), renamedAt),
                                 before.session, PeerRole::client(true))
                        .apply);

        Copy after(QStringLiteral("after-the-cut"));
        after.order.restoreLatest(before.order.latestToStore(), after.session);
        ASSERT_TRUE(after.order.takeUnsaved().empty());
        const PeerMessageJudge::Sender maker{1, true, after.link};
        const PeerMessageJudge::Ruling ruling =
            after.judge.channel(maker, sentChannel6(c.sentName, peer_messages::maximumEditAge, c.sentStamp),
                                after.session, PeerRole::server());
        EXPECT_EQ(bool(ruling.answer), !c.taken);
        ASSERT_TRUE(ruling.apply);
        EXPECT_EQ(ruling.stamps.at(thing).madeAt, std::optional<qint64>(renamedAt));
        ASSERT_EQ(ruling.relay.size(), 1u);
        EXPECT_EQ(ruling.relay.front().madeAt.stamp(), renamedAt);
        EXPECT_EQ(ruling.relay.front().frame,
                  peer_messages::frame(PacketType::channelName, channel6(QStringLiteral("B-NEW"))));
    }
}

} // namespace
} // namespace kestrow::test::message_judge
