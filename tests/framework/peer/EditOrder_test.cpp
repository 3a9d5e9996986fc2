#include "peer/EditOrder.h"
#include "peer/PeerMessages.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace kestrow::test {
namespace {

using namespace std::chrono_literals;
using PacketType = AppDevice::PacketType;

// An order whose clocks the test moves.
struct OrderOnAClock {
    explicit OrderOnAClock(QString bootId = QStringLiteral("this-boot"))
        : order([this, bootId] {
            EditOrder::Settings settings;
            settings.maximumKept = 4;
            settings.maximumLatest = 8;
            settings.maximumAwaitingMixers = 4;
            settings.wallClock = [this] { return wall; };
            settings.steadyClock = [this] { return steady; };
            settings.bootClock = [this] { return boot; };
            settings.bootId = bootId;
            return settings;
        }())
    {
    }

    // A run of this copy `time` after `before`'s, in the same boot, its wall
    // clock set by `setBy` in between.
    void runAfter(const OrderOnAClock& before, std::chrono::milliseconds time, qint64 setBy = 0)
    {
        wall = before.wall + time.count() + setBy;
        boot = before.boot + time.count();
    }

    // This copy started again `time` after `before`'s run, with what `before` stored of its latest edits.
    void startAgainAfter(const OrderOnAClock& before, std::chrono::milliseconds time)
    {
        runAfter(before, time);
        order.restoreLatest(before.order.latestToStore(), Session());
    }

    void pass(std::chrono::milliseconds time)
    {
        steady += time;
        wall += time.count();
        boot += time.count();
    }

    EditOrder::Edit rename(std::int64_t number, const QString& name) const
    {
        const InputChannel channel{name, ChannelMode::mono, number};
        return order.edit(PacketType::channelName, peer_messages::frame(PacketType::channelName, channel.toJson()),
                          EditOrder::channelThing(number));
    }

    // The payload of an edit a peer sends again, made `age` ago, and by its
    // maker's clock at `madeAt`.
    QByteArray sentAgain(PacketType type, const QJsonObject& record, std::chrono::milliseconds age,
                         std::optional<qint64> madeAt = std::nullopt) const
    {
        return peer_messages::stampedFrame(peer_messages::frame(type, record), wall - age.count(), age, boot, madeAt)
            .mid(1)
            .chopped(4);
    }

    // Serving, whether it takes `maker`'s `kept` edit renaming channel
    // `number` to `name`, as `maker` sends it again.
    bool takesSentAgain(const OrderOnAClock& maker, const EditOrder::Edit& kept, std::int64_t number,
                        const QString& name)
    {
        return order
            .received(PacketType::channelName, InputChannel{name, ChannelMode::mono, number}.toJson(),
                      EditOrder::channelThing(number),
                      peer_messages::split(maker.order.wireFrame(kept).chopped(4))->payload, true, sender)
            .taken.has_value();
    }

    // A peer's rename as it comes, sent again `age` ago or, without one, fresh.
    EditOrder::Verdict receive(std::int64_t number, const QString& name,
                               std::optional<std::chrono::milliseconds> age, bool serving)
    {
        const QJsonObject record = InputChannel{name, ChannelMode::mono, number}.toJson();
        const QByteArray payload = age ? sentAgain(PacketType::channelName, record, *age)
                                       : QJsonDocument(record).toJson(QJsonDocument::Compact);
        return order.received(PacketType::channelName, record, EditOrder::channelThing(number), payload, serving, sender);
    }

    EditOrder::SteadyClock::time_point steady{};
    qint64 wall = 1'700'000'000'000;
    qint64 boot = 90'000;
    EditOrder order;
    SenderClock sender;   // of the connection peers' edits come by
};

Submix submixOn(int channel, const QString& name = QStringLiteral("SUB"))
{
    return Submix({SubmixSlot{InputChannel{std::nullopt, ChannelMode::mono, channel}, 10, 20, 30, false}}, name);
}

QString channelName(const QByteArray& frame)
{
    const auto message = peer_messages::split(frame.chopped(4));
    return message ? peer_messages::decodeChannel(message->payload).value->name.value_or(QString()) : QString();
}

// Of two edits of one thing the later stays: a server refuses an edit sent
// again that is older than the one it applied, and answers with that one.
TEST(EditOrder, APeersEditIsTakenUnlessTheServerAppliedALaterOne)
{
    struct Case {
        const char* name;
        std::chrono::milliseconds ownEditAgo;   // this copy renamed channel 5 so long ago
        std::optional<std::chrono::milliseconds> peerEditAgo;   // none: a fresh edit, not sent again
        bool serving;
        bool taken;
    };
    for (const Case& c : {
             Case{"an edit sent again, older, on a server", 10s, 20s, true, false},
             Case{"an edit sent again, later, on a server", 20s, 10s, true, true},
             Case{"an edit sent again, as old, on a server", 10s, 10s, true, true},
             Case{"a fresh edit on a server", 10s, std::nullopt, true, true},
             Case{"an older edit reaching a client, which its server ordered", 10s, 20s, false, true},
         }) {
        SCOPED_TRACE(c.name);
        OrderOnAClock clock;
        const auto own = clock.rename(5, QStringLiteral("OWN"));
        clock.order.made(clock.order.edit(own.type, own.frame, own.thing, clock.order.madeAgo(c.ownEditAgo)));
        const auto verdict = clock.receive(5, QStringLiteral("PEER"), c.peerEditAgo, c.serving);
        EXPECT_EQ(verdict.taken.has_value(), c.taken);
        EXPECT_EQ(verdict.later.has_value(), !c.taken);
        if (verdict.later) {
            EXPECT_EQ(channelName(*verdict.later), QStringLiteral("OWN"));
        }
        // Whichever stayed is the latest now: a second, older edit meets it.
        const auto again = clock.receive(5, QStringLiteral("OLDEST"), 1h, true);
        ASSERT_TRUE(again.later);
        EXPECT_EQ(channelName(*again.later), c.taken ? QStringLiteral("PEER") : QStringLiteral("OWN"));
    }
}

// A name the hub reported is ordered as old as an edit may be. The same age,
// sent again later by a copy that kept it, tells nothing newer; a rename of
// the same name sent again by the copy that made it dates the server's name.
TEST(EditOrder, ANameTheHubReportedStaysOlderThanEveryRenameSinceIt)
{
    struct Case {
        const char* name;
        std::optional<std::chrono::milliseconds> sameNameAgainAgo;   // the rename the hub reported, sent again
        std::chrono::milliseconds peerEditAgo;
        bool taken;
    };
    for (const Case& c : {
             Case{"another name the hub reported, kept and sent again", std::nullopt, peer_messages::maximumEditAge, false},
             Case{"an earlier rename, the reported one not sent again", std::nullopt, 20s, true},
             Case{"an earlier rename, after the reported one was sent again", 10s, 20s, false},
             Case{"a later rename, after the reported one was sent again", 10s, 5s, true},
         }) {
        SCOPED_TRACE(c.name);
        OrderOnAClock clock;
        const auto reported = clock.rename(5, QStringLiteral("REPORTED"));
        clock.order.made(clock.order.edit(reported.type, reported.frame, reported.thing, EditTime::reported()));
        clock.pass(30s);
        if (c.sameNameAgainAgo) {
            const QJsonObject record = InputChannel{QStringLiteral("REPORTED"), ChannelMode::mono, 5}.toJson();
            clock.order.heardAgain(PacketType::channelName, record, EditOrder::channelThing(5),
                                   clock.sentAgain(PacketType::channelName, record, *c.sameNameAgainAgo), clock.sender);
        }
        const auto verdict = clock.receive(5, QStringLiteral("PEER"), c.peerEditAgo, true);
        EXPECT_EQ(verdict.taken.has_value(), c.taken);
        if (verdict.later) {
            EXPECT_EQ(channelName(*verdict.later), QStringLiteral("REPORTED"));
        }
    }
}

// Edits whose time is unknown still keep an order, the same on every copy: a
// user's edit (kept across a restart of its computer, or sent so by a copy)
// outranks the hub's report, which no clock dated, and of two users' edits,
// one of known time among them or not, the one its maker stamped later stays;
// of two alike the one held. The server's answer to an earlier one says it
// is of unknown time, so its sender dates it alike.
TEST(EditOrder, EditsOfUnknownTimeAreOrderedByTheirMakersClocksAndTheHubsReportIsTheOldest)
{
    using namespace std::chrono;
    const milliseconds week = peer_messages::maximumEditAge;
    // What the server holds, and what a peer sends of the same channel.
    struct Time {
        std::optional<milliseconds> age;   // none: a week or more
        std::optional<qint64> madeAtFromNow;   // by its maker's clock, against the server's; none: no user's
    };
    const Time hubsReport{std::nullopt, std::nullopt};
    const auto usersOfUnknownTime = [](qint64 fromNow) { return Time{std::nullopt, fromNow}; };
    const auto known = [](milliseconds age) { return Time{age, std::nullopt}; };
    struct Case {
        const char* name;
        Time held;
        Time sent;
        bool taken;
    };
    for (const Case& c : {
             Case{"a user's over the hub's report", hubsReport, usersOfUnknownTime(-3'600'000), true},
             Case{"a user's made later by its maker's clock", usersOfUnknownTime(-10'000), usersOfUnknownTime(-3000),
                  true},
             Case{"a user's made earlier by its maker's clock", usersOfUnknownTime(-3000),
                  usersOfUnknownTime(-10'000), false},
             Case{"a user's dated alike", usersOfUnknownTime(-3000), usersOfUnknownTime(-3000), false},
             Case{"the hub's report over a user's", usersOfUnknownTime(-3'600'000), hubsReport, false},
             Case{"the hub's report over the hub's", hubsReport, hubsReport, false},
             Case{"a user's stamped later than one of known time", known(1h), usersOfUnknownTime(0), true},
             Case{"a user's stamped earlier than one of known time", known(1h), usersOfUnknownTime(-7'200'000),
                  false},
             Case{"one of known time stamped earlier than a user's", usersOfUnknownTime(0), known(1h), false},
             Case{"one of known time stamped later than a user's", usersOfUnknownTime(-7'200'000), known(1h), true},
         }) {
        SCOPED_TRACE(c.name);
        OrderOnAClock server;
        server.pass(hours(24 * 8));
        const auto timeOf = [&](const Time& time) -> EditTime {
            if (time.age)
                return server.order.madeAgo(*time.age);
            return time.madeAtFromNow ? EditTime::unknown(server.wall + *time.madeAtFromNow) : EditTime::reported();
        };
        const auto held = server.rename(5, QStringLiteral("HELD"));
        server.order.made(server.order.edit(held.type, held.frame, held.thing, timeOf(c.held)));
        const QJsonObject record = InputChannel{QStringLiteral("SENT"), ChannelMode::mono, 5}.toJson();
        const std::optional<qint64> madeAt =
            c.sent.age ? std::nullopt : c.sent.madeAtFromNow ? std::optional(server.wall + *c.sent.madeAtFromNow)
                                                             : std::nullopt;
        const auto verdict =
            server.order.received(PacketType::channelName, record, EditOrder::channelThing(5),
                                  server.sentAgain(PacketType::channelName, record, c.sent.age.value_or(week), madeAt),
                                  true, server.sender);
        EXPECT_EQ(verdict.taken.has_value(), c.taken);
        if (!verdict.later)
            continue;
        // Its sender, a client that sent its own, takes the answer as the server holds it.
        OrderOnAClock sender;
        sender.pass(hours(24 * 8));
        sender.order.sentToServer(sender.order.edit(PacketType::channelName, peer_messages::frame(PacketType::channelName, record),
                                                    EditOrder::channelThing(5), timeOf(c.sent)));
        const auto message = peer_messages::split(verdict.later->chopped(4));
        ASSERT_TRUE(message);
        const auto answered = sender.order.received(PacketType::channelName, InputChannel{QStringLiteral("HELD"), ChannelMode::mono, 5}.toJson(),
                                                    EditOrder::channelThing(5), message->payload, false, sender.sender);
        ASSERT_TRUE(answered.taken);
        EXPECT_TRUE(sender.order.sentToServer().empty()) << "the answer replaces the sender's own";
        EXPECT_EQ(answered.taken->madeAt.isKnown(), timeOf(c.held).isKnown());
        EXPECT_EQ(sender.order.knowsUsersEdit(EditOrder::channelThing(5)), timeOf(c.held).isUsers());
    }
}

// An edit made on a copy that held another of its thing ranks after that one
// on every copy, whatever the clocks read: its maker's clock slow against the
// other maker's, either kept across a restart of its computer, or the steady
// clock of its maker stopped in a sleep. Only of edits made apart does time
// decide: the steady clocks, else the makers' stamps.
TEST(EditOrder, AnEditMadeOverAnotherRanksAfterItWhateverTheClocksRead)
{
    using namespace std::chrono;
    const milliseconds week = peer_messages::maximumEditAge;
    constexpr qint64 tenYears = qint64(10) * 365 * 24 * 3'600'000;
    struct Case {
        const char* name;
        qint64 firstMakerAhead;   // how far ahead of the second's the first maker's clock reads
        bool madeOver;            // the second maker held the first edit
        milliseconds firstAge;    // how old the server takes each to be; a week: of unknown time
        milliseconds secondAge;
        bool taken;
    };
    for (const Case& c : {
             Case{"a clock 4 minutes fast, both kept across restarts", 240'000, true, week, week, true},
             Case{"a clock 4 minutes fast, the later kept across a restart", 240'000, true, 30s, week, true},
             Case{"a clock 4 minutes fast, the earlier kept across a restart", 240'000, true, week, 10s, true},
             Case{"a clock 10 years ahead, both kept across restarts", tenYears, true, week, week, true},
             Case{"the second maker's steady clock stopped in a sleep", 0, true, 30s, 40s, true},
             Case{"made apart, a clock 4 minutes fast, both kept across restarts", 240'000, false, week, week, false},
             Case{"made apart, a clock 4 minutes fast, both of known time", 240'000, false, 30s, 10s, true},
             Case{"made apart, the earlier of known time", 0, false, 30s, 40s, false},
         }) {
        SCOPED_TRACE(c.name);
        const auto payload = [](const OrderOnAClock& maker, const EditOrder::Edit& edit, milliseconds age) {
            return peer_messages::stampedFrame(edit.frame, maker.wall - age.count(), age, maker.boot,
                                               edit.madeAt.stamp(), edit.madeAt.madeOver())
                .mid(1)
                .chopped(4);
        };
        OrderOnAClock first;
        first.wall += c.firstMakerAhead;
        const EditOrder::Edit earlier = first.order.made(first.rename(5, QStringLiteral("FIRST")));
        const QJsonObject firstRecord = InputChannel{QStringLiteral("FIRST"), ChannelMode::mono, 5}.toJson();

        OrderOnAClock second;
        second.pass(30s);
        if (c.madeOver)
            second.order.received(PacketType::channelName, firstRecord, EditOrder::channelThing(5),
                                  payload(first, earlier, 30s), false, second.sender);
        const EditOrder::Edit later = second.order.made(second.rename(5, QStringLiteral("SECOND")));

        OrderOnAClock server;
        server.pass(60s);
        ASSERT_TRUE(server.order
                        .received(PacketType::channelName, firstRecord, EditOrder::channelThing(5),
                                  payload(first, earlier, c.firstAge), true, server.sender)
                        .taken);
        const auto verdict = server.order.received(
            PacketType::channelName, InputChannel{QStringLiteral("SECOND"), ChannelMode::mono, 5}.toJson(),
            EditOrder::channelThing(5), payload(second, later, c.secondAge), true, server.sender);
        EXPECT_EQ(verdict.taken.has_value(), c.taken);
    }
}

// What a peer claims of the edit it was made over is bounded: a claim not
// below its own stamp is none, so a forged edit stamped earlier never
// outranks a later one by claiming it; a stamp past the held one's ranks
// later, as any clock set ahead does.
TEST(EditOrder, AClaimToBeMadeOverALaterEditIsNoneUnlessStampedPastIt)
{
    struct Case {
        const char* name;
        qint64 stampFromHeld;      // the peer's stamp against the held edit's
        qint64 madeOverFromHeld;   // what it claims it was made over
        bool taken;
    };
    for (const Case& c : {
             Case{"stamped earlier, claiming the held edit", -1000, 0, false},
             Case{"stamped earlier, claiming a later edit still", -1000, 3'600'000, false},
             Case{"stamped past the held edit, made over it", 1, 0, true},
         }) {
        SCOPED_TRACE(c.name);
        OrderOnAClock server;
        const EditOrder::Edit held = server.order.made(server.rename(5, QStringLiteral("HELD")));
        server.pass(60s);
        const QJsonObject record = InputChannel{QStringLiteral("FORGED"), ChannelMode::mono, 5}.toJson();
        const auto verdict = server.order.received(
            PacketType::channelName, record, EditOrder::channelThing(5),
            peer_messages::stampedFrame(peer_messages::frame(PacketType::channelName, record), server.wall,
                                        peer_messages::maximumEditAge, server.boot,
                                        held.madeAt.stamp() + c.stampFromHeld, held.madeAt.stamp() + c.madeOverFromHeld)
                .mid(1)
                .chopped(4),
            true, server.sender);
        EXPECT_EQ(verdict.taken.has_value(), c.taken);
    }
}

// A peer's edit of channel `number` named `name`, stamped `madeAt` by its
// maker and made `age` ago, as `on` receives it.
EditOrder::Verdict receiveStamped(OrderOnAClock& on, std::int64_t number, const QString& name, qint64 madeAt,
                                  std::chrono::milliseconds age, bool serving,
                                  std::optional<qint64> madeOver = std::nullopt)
{
    const QJsonObject record = InputChannel{name, ChannelMode::mono, number}.toJson();
    const QByteArray payload = peer_messages::stampedFrame(peer_messages::frame(PacketType::channelName, record),
                                                           on.wall - age.count(), age, on.boot, madeAt, madeOver)
                                   .mid(1)
                                   .chopped(4);
    return on.order.received(PacketType::channelName, record, EditOrder::channelThing(number), payload, serving,
                             on.sender);
}

// 2100-01-01, as a clock set that far ahead, or a forged frame, stamps an edit.
constexpr qint64 in2100 = 4'102'444'800'000;

// A user's edit is stamped by its copy's own clock, past the stamp of the
// edit of its thing it was made over and no other: a stamp heard ahead of
// that clock, a few minutes or in 2100, live or read back after a restart,
// carries along only the edits made over it, never the copy's edits of
// other things, nor the ones that follow it.
TEST(EditOrder, AUsersEditIsStampedByItsOwnClockPastOnlyTheEditItWasMadeOver)
{
    constexpr qint64 minute = 60'000;
    struct Case {
        const char* name;
        qint64 heardAhead;   // a peer's edit heard, stamped this far ahead of this copy's clock
        bool ofTheThing;     // of the thing the user renames, shown as its user renames it
        bool restarted;      // read back from the kept edits by the next run
    };
    const qint64 to2100 = in2100 - OrderOnAClock().wall;
    for (const Case& c : {
             Case{"another thing's edit 4 minutes ahead", 4 * minute, false, false},
             Case{"another thing's edit 20 hours ahead", 20 * 60 * minute, false, false},
             Case{"another thing's edit in 2100", to2100, false, false},
             Case{"another thing's edit in 2100, read back", to2100, false, true},
             Case{"its thing's edit an hour behind", -60 * minute, true, false},
             Case{"its thing's edit 4 minutes ahead", 4 * minute, true, false},
             Case{"its thing's edit in 2100", to2100, true, false},
             Case{"its thing's edit in 2100, read back", to2100, true, true},
         }) {
        SCOPED_TRACE(c.name);
        OrderOnAClock before;
        const qint64 heard = before.wall + c.heardAhead;
        ASSERT_TRUE(receiveStamped(before, c.ofTheThing ? 5 : 7, QStringLiteral("HEARD"), heard, 1s, false).taken);
        OrderOnAClock after;
        after.startAgainAfter(before, 30s);
        before.pass(30s);
        OrderOnAClock& copy = c.restarted ? after : before;
        const EditOrder::Edit renamed = copy.order.made(copy.rename(5, QStringLiteral("RENAMED")));
        if (c.ofTheThing && c.heardAhead > 0) {
            EXPECT_EQ(renamed.madeAt.stamp(), heard + 1);
        } else {
            EXPECT_EQ(renamed.madeAt.stamp(), copy.wall);
        }
        EXPECT_EQ(renamed.madeAt.madeOver(), c.ofTheThing ? std::optional(heard) : std::nullopt);
        copy.pass(1s);
        EXPECT_EQ(copy.order.made(copy.rename(9, QStringLiteral("ELSE"))).madeAt.stamp(), copy.wall)
            << "the next edit of another thing";
    }
}

// However far ahead a peer stamps an edit, one made over it is later on the
// wire too, where both are of unknown time: a stamp from 2^52 on, past what
// a JSON number holds one past to the millisecond, is none, and the copy
// that takes the edit stamps it by its own clock.
TEST(EditOrder, AnEditMadeOverAStampFarAheadStaysLaterOnTheWire)
{
    using namespace std::chrono_literals;
    const QJsonObject record = InputChannel{QStringLiteral("FORGED"), ChannelMode::mono, 5}.toJson();
    for (const qint64 forged : {in2100, qint64{1} << 53, qint64{9'223'372'036'854'774'784}}) {
        SCOPED_TRACE(forged);
        const auto sent = [&](const OrderOnAClock& reader, std::chrono::milliseconds age) {
            return reader.sentAgain(PacketType::channelName, record, age, forged);
        };
        OrderOnAClock client;
        ASSERT_TRUE(client.order
                        .received(PacketType::channelName, record, EditOrder::channelThing(5), sent(client, 0ms),
                                  false, client.sender)
                        .taken);
        const EditOrder::Edit over = client.order.made(client.rename(5, QStringLiteral("OVER")));
        // Sent again a week on, as after a restart of its computer.
        client.pass(peer_messages::maximumEditAge);

        OrderOnAClock server;
        ASSERT_TRUE(server.order
                        .received(PacketType::channelName, record, EditOrder::channelThing(5),
                                  sent(server, peer_messages::maximumEditAge), true, server.sender)
                        .taken);
        EXPECT_TRUE(server.takesSentAgain(client, over, 5, QStringLiteral("OVER")));
    }
}

// Of two renames made apart on two copies whose clocks are right, kept
// across restarts of their computers, the one made later stays, whatever a
// third copy's clock read when both copies heard its edit, of another thing
// or of the one both then renamed, each over it.
TEST(EditOrder, OfTwoEditsMadeApartTheLaterMadeStaysWhateverAThirdCopysClockRead)
{
    const qint64 to2100 = in2100 - OrderOnAClock().wall;
    struct Case {
        const char* name;
        qint64 thirdAhead;   // how far ahead of theirs the third copy's clock read
        bool ofTheThing;     // its edit was of the thing both renamed, which both showed
    };
    for (const Case& c : {
             Case{"the clocks right", 0, false},
             Case{"another thing's edit 4 minutes ahead", 240'000, false},
             Case{"another thing's edit 20 hours ahead", 20 * 3'600'000, false},
             Case{"another thing's edit in 2100", to2100, false},
             Case{"both made over an edit of the clocks right", 0, true},
             Case{"both made over an edit 4 minutes ahead", 240'000, true},
             Case{"both made over an edit in 2100", to2100, true},
         }) {
        SCOPED_TRACE(c.name);
        OrderOnAClock b;
        OrderOnAClock s;
        for (OrderOnAClock* copy : {&b, &s}) {
            ASSERT_TRUE(receiveStamped(*copy, c.ofTheThing ? 5 : 7, QStringLiteral("THIRD"), copy->wall + c.thirdAhead,
                                       1s, false)
                            .taken);
        }
        b.pass(10s);
        s.pass(13s);
        b.order.made(b.rename(5, QStringLiteral("B-APART")));
        s.order.made(s.rename(5, QStringLiteral("S-LATER")));

        // Both computers start again, b's copy first and serving; s's sends what it kept.
        OrderOnAClock server(QStringLiteral("b's next boot"));
        server.startAgainAfter(b, 60s);
        OrderOnAClock sender(QStringLiteral("s's next boot"));
        sender.startAgainAfter(s, 60s);
        const auto kept = sender.order.takeKept();
        const auto later = std::find_if(kept.begin(), kept.end(),
                                        [](const EditOrder::Edit& edit) { return edit.thing == EditOrder::channelThing(5); });
        ASSERT_NE(later, kept.end());
        EXPECT_FALSE(later->madeAt.isKnown());
        EXPECT_TRUE(server.takesSentAgain(sender, *later, 5, QStringLiteral("S-LATER")));
    }
}

// A server's answer to an earlier edit keeps the stamps of the later one it
// holds: its sender's user, who then renames, made the rename over that one,
// and it stands once both computers have started again, however far ahead
// the later edit's maker's clock read.
TEST(EditOrder, AnEditMadeOverAServersAnswerRanksAfterTheEditItAnswersWith)
{
    for (const qint64 makerAhead : {qint64(0), qint64(240'000), qint64(20 * 3'600'000)}) {
        SCOPED_TRACE(makerAhead);
        OrderOnAClock server;
        ASSERT_TRUE(receiveStamped(server, 5, QStringLiteral("LATER"), server.wall + makerAhead, 1s, true).taken);
        server.pass(5s);
        OrderOnAClock client;
        client.pass(5s);
        const auto refused = receiveStamped(server, 5, QStringLiteral("EARLIER"), server.wall - 10'000,
                                            peer_messages::maximumEditAge, true);
        ASSERT_TRUE(refused.later);
        const auto answer = peer_messages::split(refused.later->chopped(4));
        ASSERT_TRUE(answer);
        ASSERT_TRUE(client.order
                        .received(PacketType::channelName,
                                  InputChannel{QStringLiteral("LATER"), ChannelMode::mono, 5}.toJson(),
                                  EditOrder::channelThing(5), answer->payload, false, client.sender)
                        .taken);
        client.pass(2s);
        client.order.made(client.rename(5, QStringLiteral("OVER")));

        OrderOnAClock next(QStringLiteral("the server's next boot"));
        next.startAgainAfter(server, 60s);
        OrderOnAClock sender(QStringLiteral("the client's next boot"));
        sender.startAgainAfter(client, 60s);
        const auto kept = sender.order.takeKept();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_TRUE(next.takesSentAgain(sender, kept.front(), 5, QStringLiteral("OVER")));
    }
}

// A peer's edit that changes nothing but is later than the one a server
// holds (a name every copy shows, sent again stamped far ahead) is the latest
// of its thing, and goes on to the clients: a client's user who renames
// after it stands. Sent again once more, it goes on no more.
TEST(EditOrder, AnEditThatChangesNothingStillChangesTheStampHeldOfIt)
{
    OrderOnAClock server;
    OrderOnAClock client;
    ASSERT_TRUE(receiveStamped(server, 5, QStringLiteral("A-NAME"), server.wall, 1s, true).taken);
    ASSERT_TRUE(receiveStamped(client, 5, QStringLiteral("A-NAME"), server.wall, 1s, false).taken);
    server.pass(10s);
    client.pass(10s);

    const QJsonObject record = InputChannel{QStringLiteral("A-NAME"), ChannelMode::mono, 5}.toJson();
    const QByteArray again = peer_messages::stampedFrame(peer_messages::frame(PacketType::channelName, record),
                                                         server.wall, peer_messages::maximumEditAge, server.boot, in2100)
                                 .mid(1)
                                 .chopped(4);
    const auto later = server.order.heardAgain(PacketType::channelName, record, EditOrder::channelThing(5), again,
                                               server.sender);
    ASSERT_TRUE(later);
    EXPECT_FALSE(server.order.heardAgain(PacketType::channelName, record, EditOrder::channelThing(5), again,
                                         server.sender))
        << "passed on again";

    const auto passedOn = peer_messages::split(server.order.wireFrame(*later).chopped(4));
    ASSERT_TRUE(passedOn);
    client.order.received(PacketType::channelName, record, EditOrder::channelThing(5), passedOn->payload, false,
                          client.sender);
    client.pass(1s);
    server.pass(1s);
    const EditOrder::Edit renamed = client.order.made(client.rename(5, QStringLiteral("B-NAME")));
    EXPECT_TRUE(receiveStamped(server, 5, QStringLiteral("B-NAME"), renamed.madeAt.stamp(), 0ms, true,
                               renamed.madeAt.madeOver())
                    .taken);
}

// An edit of unknown time keeps the time its maker's clock gave it wherever
// it goes: a copy whose clock reads an hour apart passes it on, and keeps it,
// with the maker's time, not its own.
TEST(EditOrder, AUsersEditKeepsItsMakersClockTimeWhereverItGoes)
{
    const qint64 madeAt = 1'690'000'000'000;
    for (const std::chrono::milliseconds age : {std::chrono::milliseconds(40'000), peer_messages::maximumEditAge}) {
        SCOPED_TRACE(age.count());
        OrderOnAClock relay;
        relay.wall += 3'600'000;
        const QJsonObject record = InputChannel{QStringLiteral("MADE"), ChannelMode::mono, 5}.toJson();
        const auto verdict = relay.order.received(PacketType::channelName, record, EditOrder::channelThing(5),
                                                  relay.sentAgain(PacketType::channelName, record, age, madeAt), true,
                                                  relay.sender);
        ASSERT_TRUE(verdict.taken);
        const auto message = peer_messages::split(relay.order.wireFrame(*verdict.taken).chopped(4));
        ASSERT_TRUE(message);
        EXPECT_EQ(peer_messages::madeAt(QJsonDocument::fromJson(message->payload).object()), madeAt);
        EXPECT_EQ(relay.order.latestToStore().at(0).toObject().value(QStringLiteral("madeAt")).toDouble(), double(madeAt));
    }
}

// What a hub answers when asked for its names undoes no rename a user made,
// on any copy, of a time known: the hub may never have had it. A name the
// hub reported, or an edit a week old or more as the wire tells it, is of
// unknown time, whoever made it.
TEST(EditOrder, AUsersRenameOfKnownTimeIsKnownAsSuch)
{
    using std::chrono::hours;
    struct Case {
        const char* name;
        std::function<void(OrderOnAClock&)> happened;
        bool known;
    };
    const auto ours = [](OrderOnAClock& clock) { clock.order.made(clock.rename(5, QStringLiteral("OURS"))); };
    for (const Case& c : {
             Case{"nothing", [](OrderOnAClock&) {}, false},
             Case{"a rename here", ours, true},
             Case{"a peer's rename", [](OrderOnAClock& clock) { clock.receive(5, QStringLiteral("PEER"), 40s, true); },
                  true},
             Case{"another channel renamed",
                  [](OrderOnAClock& clock) { clock.order.made(clock.rename(6, QStringLiteral("SIX"))); }, false},
             Case{"a name the hub reported",
                  [](OrderOnAClock& clock) {
                      const auto reported = clock.rename(5, QStringLiteral("HUB"));
                      clock.order.made(
                          clock.order.edit(reported.type, reported.frame, reported.thing, EditTime::reported()));
                  },
                  false},
             Case{"a rename here over a week ago",
                  [&](OrderOnAClock& clock) {
                      ours(clock);
                      clock.pass(peer_messages::maximumEditAge + 1h);
                  },
                  true},
             Case{"a peer's rename a week old as it says",
                  [](OrderOnAClock& clock) {
                      clock.receive(5, QStringLiteral("PEER"), peer_messages::maximumEditAge, true);
                  },
                  false},
         }) {
        SCOPED_TRACE(c.name);
        OrderOnAClock clock;
        clock.pass(hours(24 * 8));
        c.happened(clock);
        EXPECT_EQ(clock.order.knowsUsersEdit(EditOrder::channelThing(5)), c.known);
    }
}

// An edit tells its age, the first time it is sent too.
TEST(EditOrder, AnEditTellsItsAgeOnTheReceiversClock)
{
    OrderOnAClock sender;
    const auto edit = sender.rename(3, QStringLiteral("LEAD"));
    sender.pass(1500ms);
    const QByteArray again = sender.order.wireFrame(edit);
    const auto message = peer_messages::split(again.chopped(4));
    ASSERT_TRUE(message);
    // A receiver whose wall clock is five minutes ahead reads the same age.
    EXPECT_EQ(peer_messages::editAge(message->payload, sender.wall + 300'000), 1500ms);
    EXPECT_EQ(channelName(again), QStringLiteral("LEAD"));
}

// A peer's edit read 5 s after it was made (this server's thread stalled)
// is dated when it was made: how much later than its connection's quickest
// frame it is read counts to its age, whatever the two clocks say.
TEST(EditOrder, AnEditReadLateIsDatedWhenItWasMade)
{
    struct Case {
        const char* name;
        qint64 senderAheadMs;                     // the sender's clock against the server's
        std::chrono::milliseconds ownEditAfter;   // the server's rename, after the peer's
        bool taken;
    };
    for (const Case& c : {
             Case{"a later rename here outlasts it", 0, 4s, false},
             Case{"it outlasts an earlier rename here", 0, -1s, true},
             Case{"from a clock 5 min ahead", 300'000, 4s, false},
             Case{"from a clock 5 min ahead, the later", 300'000, -1s, true},
             Case{"from a clock 5 min behind", -300'000, 4s, false},
             Case{"from a clock 5 min behind, the later", -300'000, -1s, true},
         }) {
        SCOPED_TRACE(c.name);
        OrderOnAClock server;
        const auto own = [&] { server.order.made(server.rename(5, QStringLiteral("OWN"))); };
        if (c.ownEditAfter < 0ms) {
            own();
            server.pass(-c.ownEditAfter);
        }
        const qint64 senderBoot = 7'000'000;   // started long before the server
        server.sender.read(static_cast<double>(senderBoot), server.boot);   // its device info, read at once
        const QJsonObject record = InputChannel{QStringLiteral("PEER"), ChannelMode::mono, 5}.toJson();
        QJsonObject written = record;
        peer_messages::stamp(written, server.wall + c.senderAheadMs, 0ms, senderBoot);
        if (c.ownEditAfter >= 0ms) {
            server.pass(c.ownEditAfter);
            own();
            server.pass(5s - c.ownEditAfter);
        } else {
            server.pass(5s);
        }
        const auto verdict = server.order.received(PacketType::channelName, record, EditOrder::channelThing(5),
                                                   QJsonDocument(written).toJson(QJsonDocument::Compact), true,
                                                   server.sender);
        EXPECT_EQ(verdict.taken.has_value(), c.taken);
    }
}

// What a client sent its server is kept, the latest of each thing, until a
// peer's other edit of the thing replaces it; when the server goes, it leads
// what was kept while searching, and all follow the next server's sync.
TEST(EditOrder, KeptEditsFollowTheRolesOfTheCopy)
{
    OrderOnAClock clock;
    const auto first = clock.rename(1, QStringLiteral("ONE"));
    const auto second = clock.rename(1, QStringLiteral("TWO"));
    const auto other = clock.rename(2, QStringLiteral("BASS"));
    clock.order.sentToServer(first);
    clock.order.sentToServer(second);
    clock.order.sentToServer(other);
    ASSERT_EQ(clock.order.sentToServer().size(), 2u);
    EXPECT_EQ(channelName(clock.order.sentToServer().front().frame), QStringLiteral("TWO"));

    // Our own edit passed back stays ours; another copy's replaces it.
    clock.receive(2, QStringLiteral("BASS"), std::nullopt, false);
    clock.receive(1, QStringLiteral("THEIRS"), std::nullopt, false);
    ASSERT_EQ(clock.order.sentToServer().size(), 1u);
    EXPECT_EQ(channelName(clock.order.sentToServer().front().frame), QStringLiteral("BASS"));

    EXPECT_TRUE(clock.order.keepUntilConnected(clock.rename(9, QStringLiteral("SEARCHING"))));
    clock.order.serverLost();
    EXPECT_TRUE(clock.order.sentToServer().empty());
    auto kept = clock.order.takeKept();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(channelName(kept[0].frame), QStringLiteral("BASS"));
    EXPECT_EQ(channelName(kept[1].frame), QStringLiteral("SEARCHING"));
    EXPECT_TRUE(clock.order.takeKept().empty());

    // A server keeps what it served, but for mixer records, for when it stops
    // serving, whatever ends it.
    clock.order.keepUntilConnected(clock.rename(4, QStringLiteral("KEPT")));
    clock.order.startServing();
    EXPECT_TRUE(clock.order.takeKept().empty());
    clock.order.served(clock.rename(6, QStringLiteral("SERVED")));
    clock.order.served(clock.order.edit(PacketType::mixers, QByteArray("record"), std::nullopt));
    clock.order.stopServing();
    kept = clock.order.takeKept();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(channelName(kept[0].frame), QStringLiteral("KEPT"));
    EXPECT_EQ(channelName(kept[1].frame), QStringLiteral("SERVED"));

    // Bounded: the oldest gives way.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(clock.order.keepUntilConnected(clock.rename(i, QStringLiteral("N"))));
    EXPECT_FALSE(clock.order.keepUntilConnected(clock.rename(5, QStringLiteral("N"))));
    EXPECT_EQ(clock.order.takeKept().size(), 4u);
}

// A server may pass on an older edit of a thing before it reads the later one
// a client sent it, and then go without reading it (it steps down, or dies):
// the client's own stays the latest of its thing, to be laid over its session
// and sent to the next server. Any edit as late, or the server's answer to
// ours, which says no age, replaces it.
TEST(EditOrder, AClientsEditOutlastsAnOlderOneItsServerPassesOnBeforeReadingIt)
{
    struct Case {
        const char* name;
        std::optional<std::chrono::milliseconds> passedOnAgo;   // none: the server's answer
        bool oursStays;
    };
    constexpr auto ownEditAgo = 10s;
    for (const Case& c : {
             Case{"an edit made before ours", 20s, true},
             Case{"an edit made after ours", 5s, false},
             Case{"an edit made before ours, within the rounding of ages", ownEditAgo + 2ms, false},
             Case{"the server's answer, which says no age", std::nullopt, false},
         }) {
        SCOPED_TRACE(c.name);
        OrderOnAClock client;
        const auto own = client.rename(5, QStringLiteral("OWN"));
        const auto made = client.order.edit(own.type, own.frame, own.thing, client.order.madeAgo(ownEditAgo));
        client.order.made(made);
        client.order.sentToServer(made);

        EXPECT_TRUE(client.receive(5, QStringLiteral("PEER"), c.passedOnAgo, false).taken);
        ASSERT_EQ(client.order.sentToServer().size(), c.oursStays ? 1u : 0u);
        // Serving next, it orders a peer's edit against the one that stayed.
        const auto again = client.receive(5, QStringLiteral("OLDEST"), 1h, true);
        ASSERT_TRUE(again.later);
        EXPECT_EQ(channelName(*again.later), c.oursStays ? QStringLiteral("OWN") : QStringLiteral("PEER"));
        client.order.serverLost();
        const auto kept = client.order.takeKept();
        ASSERT_EQ(kept.size(), c.oursStays ? 1u : 0u);
        if (c.oursStays) {
            EXPECT_EQ(channelName(kept.front().frame), QStringLiteral("OWN"));
        }
    }
}

// A later edit of a thing to another value, from the sync of a server or a
// peer, takes the place of what this copy kept of it to send again or to lay
// over its session when its server goes: sent again, the earlier one would be
// refused by a server that knows better, and laid over the session it would
// undo the later one there.
TEST(EditOrder, ALaterEditOfAThingDropsWhatWasKeptOfItBefore)
{
    OrderOnAClock clock;
    const auto mine = clock.rename(1, QStringLiteral("A-OLD"));
    clock.order.made(mine);
    clock.order.sentToServer(mine);
    clock.order.sentToServer(clock.rename(2, QStringLiteral("KEEPS")));
    clock.pass(3s);
    const auto synced = [&](const char* name, std::chrono::milliseconds age) {
        clock.order.noteSynced(PacketType::channelName, InputChannel{QString::fromLatin1(name), ChannelMode::mono, 1}.toJson(),
                               EditOrder::channelThing(1), clock.order.madeAgo(age));
    };
    synced("OLDER", 5s);
    ASSERT_EQ(clock.order.sentToServer().size(), 2u);
    synced("B-NEW", 1s);
    ASSERT_EQ(clock.order.sentToServer().size(), 1u);
    EXPECT_EQ(channelName(clock.order.sentToServer().front().frame), QStringLiteral("KEEPS"));
}

// What the store kept goes to the next server after its sync, oldest first and
// before what was edited since, also an edit saved after the session was; a
// server that knows a later edit refuses it. As this copy's own server, the
// session holds it already.
TEST(EditOrder, WhatTheStoreKeptGoesToTheNextServer)
{
    OrderOnAClock before;
    before.order.made(before.rename(6, QStringLiteral("SECOND")));
    before.pass(1s);
    before.order.made(before.rename(5, QStringLiteral("THIRD")));
    before.pass(1s);
    before.order.made(before.rename(7, QStringLiteral("NOT SAVED")));
    before.order.made(before.rename(4, QStringLiteral("OVERTAKEN")));
    const QJsonArray stored = before.order.latestToStore();
    Session session;
    session.inputChannels[4].name = QStringLiteral("OVERTAKEN");
    session.inputChannels[5].name = QStringLiteral("THIRD");
    session.inputChannels[6].name = QStringLiteral("SECOND");

    OrderOnAClock after;
    after.runAfter(before, 60s);
    after.order.restoreLatest(stored, session);
    after.order.noteSynced(PacketType::channelName, InputChannel{QStringLiteral("LATER"), ChannelMode::mono, 4}.toJson(),
                           EditOrder::channelThing(4), after.order.madeAgo(1s));
    after.order.keepUntilConnected(after.rename(8, QStringLiteral("SEARCHING")));
    auto kept = after.order.takeKept();
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_EQ(channelName(kept[0].frame), QStringLiteral("SECOND"));
    EXPECT_EQ(channelName(kept[1].frame), QStringLiteral("THIRD"));
    EXPECT_EQ(channelName(kept[2].frame), QStringLiteral("NOT SAVED"));
    EXPECT_EQ(channelName(kept[3].frame), QStringLiteral("SEARCHING"));
    // Sent again, it says when it was made.
    const auto age = peer_messages::editAge(after.order.wireFrame(kept[0]).mid(1).chopped(4), after.wall);
    ASSERT_TRUE(age.has_value());
    EXPECT_EQ(*age, 62s);

    OrderOnAClock serving;
    serving.runAfter(before, 60s);
    serving.order.restoreLatest(stored, session);
    serving.order.startServing();
    serving.order.stopServing();
    EXPECT_EQ(serving.order.takeKept().size(), 4u);
}

// A server's sync tells how long ago each record's latest edit was made; the
// copy that takes it orders edits sent again later against that, unless it
// knows a later edit of the thing itself.
TEST(EditOrder, ASyncTellsHowOldEachRecordsLatestEditIs)
{
    OrderOnAClock server;
    server.order.made(server.rename(5, QStringLiteral("S-NEW")));
    server.pass(2s);
    const QJsonObject told =
        server.order.synced(InputChannel{QStringLiteral("S-NEW"), ChannelMode::mono, 5}.toJson(), EditOrder::channelThing(5));
    const QJsonObject untold =
        server.order.synced(InputChannel{QStringLiteral("KEYS"), ChannelMode::mono, 6}.toJson(), EditOrder::channelThing(6));
    EXPECT_FALSE(untold.contains(QStringLiteral("editedAgo")));
    const auto list = [](const QJsonArray& records) { return QJsonDocument(records).toJson(QJsonDocument::Compact); };

    struct Case {
        const char* name;
        std::optional<std::chrono::milliseconds> ownEditAgo;   // the copy's own rename of channel 5
        std::chrono::milliseconds keptEditAgo;                  // an edit another copy sends again
        std::optional<QString> later;                           // what the copy, serving, answers with
    };
    for (const Case& c : {
             Case{"an older kept edit meets the synced one", std::nullopt, 5s, QStringLiteral("S-NEW")},
             Case{"a later kept edit is taken", std::nullopt, 1s, std::nullopt},
             Case{"the copy's own later edit outlasts the synced one", 1s, 1500ms, QStringLiteral("OWN")},
             Case{"the synced edit outlasts the copy's own older one", 3s, 2500ms, QStringLiteral("S-NEW")},
         }) {
        SCOPED_TRACE(c.name);
        OrderOnAClock copy;
        copy.wall -= 300'000;   // its user set its clock five minutes behind
        if (c.ownEditAgo) {
            const auto own = copy.rename(5, QStringLiteral("OWN"));
            copy.order.made(copy.order.edit(own.type, own.frame, own.thing, copy.order.madeAgo(*c.ownEditAgo)));
        }
        SenderClock fromServer;   // the edit sent again comes by another connection
        EXPECT_TRUE(copy.order.syncedTimes(list({untold}), fromServer).empty()) << "a list without ages is not read twice";
        const auto times = copy.order.syncedTimes(list({told, untold}), fromServer);
        ASSERT_EQ(times.size(), 2u);
        ASSERT_EQ(times[0], copy.order.madeAgo(2s));
        EXPECT_FALSE(times[1]);
        copy.order.noteSynced(PacketType::channelName, InputChannel{QStringLiteral("S-NEW"), ChannelMode::mono, 5}.toJson(),
                              EditOrder::channelThing(5), *times[0]);
        const auto verdict = copy.receive(5, QStringLiteral("KEPT"), c.keptEditAgo, true);
        EXPECT_EQ(verdict.taken.has_value(), !c.later);
        if (c.later) {
            ASSERT_TRUE(verdict.later);
            EXPECT_EQ(channelName(*verdict.later), *c.later);
        }
    }
}

// Only an edit that changes something counts as its sender's speaking.
TEST(EditOrder, AnEditChangesTheSessionOnlyWhenItDiffersFromWhatItHolds)
{
    Session session;
    session.inputChannels[9].name = QStringLiteral("KICK");
    const Submix drums({SubmixSlot{InputChannel{std::nullopt, ChannelMode::mono, 0}, 200, 127, 255, false}},
                       QStringLiteral("DRUMS"));
    session.submixes = {drums};
    session.mixers = {Mixer(QStringLiteral("Bass"), MixerType::KestrowMixer, 300)};
    Submix renamedDrums = drums;
    renamedDrums.name = QStringLiteral("KIT");
    const Submix unheld({SubmixSlot{InputChannel{std::nullopt, ChannelMode::mono, 4}, 10, 20, 30, false}},
                        QStringLiteral("VOX"));

    struct Case {
        const char* name;
        bool changes;
        bool expected;
    };
    for (const Case& c : {
             Case{"a channel's name as it stands", EditOrder::changes(session, InputChannel{QStringLiteral("KICK"), ChannelMode::mono, 9}), false},
             Case{"a channel's new name", EditOrder::changes(session, InputChannel{QStringLiteral("SNARE"), ChannelMode::mono, 9}), true},
             Case{"a channel's new mode", EditOrder::changes(session, InputChannel{QStringLiteral("KICK"), ChannelMode::stereo, 9}), true},
             Case{"a channel outside the table", EditOrder::changes(session, InputChannel{QStringLiteral("X"), ChannelMode::mono, 128}), false},
             Case{"a submix as it stands", EditOrder::changes(session, PacketType::submix, drums), false},
             Case{"a submix renamed", EditOrder::changes(session, PacketType::submix, renamedDrums), true},
             Case{"a new submix", EditOrder::changes(session, PacketType::submix, unheld), true},
             Case{"the removal of a held submix", EditOrder::changes(session, PacketType::removeSubmix, drums), true},
             Case{"the removal of a submix nobody holds", EditOrder::changes(session, PacketType::removeSubmix, unheld), false},
             Case{"a mixer's name as it stands", EditOrder::changes(session, 300, QStringLiteral("Bass")), false},
             Case{"a mixer's new name", EditOrder::changes(session, 300, QStringLiteral("Wedge")), true},
             Case{"the name of a mixer nobody holds", EditOrder::changes(session, 0x777, QStringLiteral("GHOST")), false},
         }) {
        EXPECT_EQ(c.changes, c.expected) << c.name;
    }
    EXPECT_TRUE(EditOrder::holdsMixer(session, 300));
    EXPECT_FALSE(EditOrder::holdsMixer(session, 0x777));
}

// However many submixes a peer names, the latest edit of a channel stays, and
// of submixes the removals give way before a held one's edit: an older edit of
// either, sent again, still meets the later one.
TEST(EditOrder, SubmixesPushNeitherAChannelsNorAHeldSubmixsLatestEditOut)
{
    OrderOnAClock clock;
    const auto submix = [](int number) { return submixOn(number); };
    const auto receiveSubmix = [&](PacketType type, const Submix& edited, std::optional<std::chrono::milliseconds> age) {
        const QByteArray payload = age ? clock.sentAgain(type, edited.toJson(), *age)
                                       : QJsonDocument(edited.toJson()).toJson(QJsonDocument::Compact);
        return clock.order.received(type, edited.toJson(), EditOrder::submixThing(edited), payload, true, clock.sender);
    };
    clock.pass(1min);
    clock.order.made(clock.rename(5, QStringLiteral("LATER")));
    ASSERT_TRUE(receiveSubmix(PacketType::submix, submix(0), std::nullopt).taken);
    for (int number = 1; number <= 20; ++number) {
        clock.pass(1ms);
        receiveSubmix(PacketType::removeSubmix, submix(number), std::nullopt);
    }
    clock.pass(1ms);
    EXPECT_TRUE(clock.receive(5, QStringLiteral("EARLIER"), 1s, true).later);
    EXPECT_TRUE(receiveSubmix(PacketType::submix, submix(0), 1s).later);
}

// A removal of a submix the server never held changes nothing there, but is
// the latest edit of it: the older edit it was made over, sent again after
// it, is refused. A stream of such removals gives way among themselves.
TEST(EditOrder, ARemovalOfASubmixNeverHeldOutranksTheEditItWasMadeOver)
{
    OrderOnAClock server;
    server.pass(1min);
    server.order.made(server.rename(5, QStringLiteral("LATER")));
    const Submix held = submixOn(0);
    server.order.made(server.order.edit(PacketType::submix, peer_messages::frame(PacketType::submix, held.toJson()),
                                        EditOrder::submixThing(held)));
    const Submix removed = submixOn(9, QStringLiteral("s9c1"));
    const QString thing = EditOrder::submixThing(removed);
    EXPECT_TRUE(server.order.heardAgain(PacketType::removeSubmix, removed.toJson(), thing,
                                        server.sentAgain(PacketType::removeSubmix, removed.toJson(), 1s),
                                        server.sender))
        << "passed on";
    const auto earlier = server.order.received(PacketType::submix, removed.toJson(), thing,
                                               server.sentAgain(PacketType::submix, removed.toJson(), 10s), true,
                                               server.sender);
    EXPECT_FALSE(earlier.taken);
    EXPECT_TRUE(earlier.later);

    for (int number = 10; number <= 30; ++number) {
        server.pass(1ms);
        const Submix unknown = submixOn(number);
        server.order.heardAgain(PacketType::removeSubmix, unknown.toJson(), EditOrder::submixThing(unknown),
                                server.sentAgain(PacketType::removeSubmix, unknown.toJson(), 0ms), server.sender);
    }
    EXPECT_TRUE(server.receive(5, QStringLiteral("EARLIER"), 1s, true).later);
    EXPECT_TRUE(server.order.received(PacketType::submix, held.toJson(), EditOrder::submixThing(held),
                                      server.sentAgain(PacketType::submix, held.toJson(), 1s), true, server.sender)
                    .later);
}

// A server's sync lists the submixes it holds; the removals that follow it are
// those still the latest of their submix, made here or heard, oldest first.
TEST(EditOrder, TheRemovalsASyncFollowsWithAreTheLatestOfTheirSubmixes)
{
    OrderOnAClock clock;
    const auto edit = [&](PacketType type, const Submix& submix) {
        return clock.order.edit(type, peer_messages::frame(type, submix.toJson()), EditOrder::submixThing(submix));
    };
    clock.order.made(edit(PacketType::removeSubmix, submixOn(1)));
    clock.pass(1ms);
    clock.order.made(edit(PacketType::removeSubmix, submixOn(2)));
    clock.pass(1ms);
    clock.order.made(edit(PacketType::submix, submixOn(2, QStringLiteral("MADE AGAIN"))));
    clock.order.made(edit(PacketType::submix, submixOn(3)));
    clock.pass(1ms);
    const QJsonObject heard = submixOn(4).toJson();
    clock.order.received(PacketType::removeSubmix, heard, EditOrder::submixThing(submixOn(4)),
                         clock.sentAgain(PacketType::removeSubmix, heard, 10s), false, clock.sender);
    std::vector<std::string> removed;
    for (const EditOrder::Edit& removal : clock.order.latestRemovals())
        removed.push_back(removal.thing->toStdString());
    EXPECT_EQ(removed, (std::vector{EditOrder::submixThing(submixOn(4)).toStdString(),
                                    EditOrder::submixThing(submixOn(1)).toStdString()}));
}

// Kept across a restart: each latest edit with the time it was made, taken
// back also where the stored session lacks it (saved before it), but a
// mixer's name only once the session holds the mixer.
TEST(EditOrder, TheLatestEditsOutliveARestartWhereTheSessionCanHoldThem)
{
    const auto mixerName = [](std::uint16_t id, const QString& name) {
        return peer_messages::MixerName{id, name}.toJson();
    };
    OrderOnAClock before;
    before.order.made(before.rename(5, QStringLiteral("S-NEW")));
    before.order.made(before.rename(6, QStringLiteral("UNSAVED")));
    for (const std::uint16_t id : {300, 301})
        before.order.made(before.order.edit(PacketType::mixerName,
                                            peer_messages::frame(PacketType::mixerName, mixerName(id, QStringLiteral("Wedge"))),
                                            EditOrder::mixerThing(id)));
    const Submix shared({SubmixSlot{InputChannel{std::nullopt, ChannelMode::mono, 2}, 200, 127, 255, false}},
                        QStringLiteral("DRUMS"));
    before.order.made(before.order.edit(PacketType::submix, peer_messages::frame(PacketType::submix, shared.toJson()),
                                        EditOrder::submixThing(shared)));
    before.pass(2s);
    const QJsonArray stored = before.order.latestToStore();

    // Saved before channel 6 was renamed, and after mixer 301 left.
    Session session;
    session.inputChannels[5].name = QStringLiteral("S-NEW");
    session.mixers = {Mixer(QStringLiteral("Wedge"), MixerType::KestrowMixer, 300)};
    // The store keeps a submix built at no time as built at 0.
    Submix storedSubmix = shared;
    storedSubmix.timeBuilt = 0;
    session.submixes = {storedSubmix};
    Submix older = shared;
    older.name = QStringLiteral("OLDER");
    struct Case {
        const char* name;
        PacketType type;
        QJsonObject record;
        QString thing;
        bool outlastsAnOlderEdit;
    };
    for (const Case& c : {
             Case{"a channel held as renamed", PacketType::channelName,
                  InputChannel{QStringLiteral("OLDER"), ChannelMode::mono, 5}.toJson(), EditOrder::channelThing(5), true},
             Case{"a channel renamed since the session was saved", PacketType::channelName,
                  InputChannel{QStringLiteral("OLDER"), ChannelMode::mono, 6}.toJson(), EditOrder::channelThing(6), true},
             Case{"a mixer held under its new name", PacketType::mixerName, mixerName(300, QStringLiteral("OLDER")),
                  EditOrder::mixerThing(300), true},
             Case{"a mixer no longer held", PacketType::mixerName, mixerName(301, QStringLiteral("OLDER")),
                  EditOrder::mixerThing(301), false},
             Case{"a submix held as the store keeps it", PacketType::submix, older.toJson(),
                  EditOrder::submixThing(shared), true},
         }) {
        SCOPED_TRACE(c.name);
        OrderOnAClock after;
        after.runAfter(before, 60s);   // a minute later: the stored edits were made 62 s ago
        after.order.restoreLatest(stored, session);
        const auto verdict = after.order.received(c.type, c.record, c.thing, after.sentAgain(c.type, c.record, 63s), true,
                                                  after.sender);
        EXPECT_EQ(verdict.later.has_value(), c.outlastsAnOlderEdit);
    }
}

// A copy started again dates the edits it kept by the boot clock, whatever
// its user did to the wall clock between the runs (an NTP step, a clock kept
// in local time by another system): its own edits stay older than a peer's
// later one, and later than a peer's earlier one. Kept in another boot, an
// edit is of unknown time: older than any peer's edit of known time, and kept
// again as such, with the time its maker's clock gave it. Either way it is a
// user's, which a name the hub reports never undoes.
TEST(EditOrder, AKeptEditIsDatedByTheBootClockOrIsOfUnknownTime)
{
    constexpr qint64 hour = 3'600'000;
    struct Case {
        const char* name;
        qint64 wallSetBy;
        bool anotherBoot;
        std::chrono::milliseconds peerEditAgo;   // the kept edit was made 62 s ago
        bool taken;
    };
    for (const Case& c : {
             Case{"the wall clock set back an hour, a later peer edit", -hour, false, 30s, true},
             Case{"the wall clock set back two minutes, a later peer edit", -120'000, false, 30s, true},
             Case{"the wall clock set back an hour, an earlier peer edit", -hour, false, 90s, false},
             Case{"the wall clock set forth an hour, an earlier peer edit", hour, false, 90s, false},
             Case{"the wall clock set forth an hour, a later peer edit", hour, false, 30s, true},
             Case{"another boot, a peer edit of hours ago", 0, true, 3h, false},
             Case{"another boot, a later peer edit", 0, true, 30s, true},
         }) {
        SCOPED_TRACE(c.name);
        OrderOnAClock before;
        before.order.made(before.rename(5, QStringLiteral("KEPT")));
        before.pass(2s);
        const QJsonArray stored = before.order.latestToStore();
        Session session;
        session.inputChannels[5].name = QStringLiteral("KEPT");

        OrderOnAClock after(c.anotherBoot ? QStringLiteral("next-boot") : QStringLiteral("this-boot"));
        after.runAfter(before, 60s, c.wallSetBy);
        if (c.anotherBoot)
            after.boot = 30'000;
        after.order.restoreLatest(stored, session);
        EXPECT_TRUE(after.order.knowsUsersEdit(EditOrder::channelThing(5)));
        const QJsonObject peer = InputChannel{QStringLiteral("PEER"), ChannelMode::mono, 5}.toJson();
        if (c.anotherBoot) {
            const QJsonObject again = after.order.latestToStore().at(0).toObject();
            EXPECT_FALSE(again.contains(QStringLiteral("bootTime"))) << "stored again of unknown time";
            EXPECT_EQ(again.value(QStringLiteral("madeAt")).toDouble(), double(before.wall - 2000));
        }
        const auto verdict = after.order.received(PacketType::channelName, peer, EditOrder::channelThing(5),
                                                  after.sentAgain(PacketType::channelName, peer, c.peerEditAgo), true,
                                                  after.sender);
        EXPECT_EQ(verdict.taken.has_value(), c.taken);
    }
}

// The store saves the session only while the copy is connected, the kept
// edits always: an edit the stored session lacks is still the latest of its
// thing, laid over the session again when this copy's user made it, and
// outlasts an older one. A name of a
// mixer the session does not hold waits, is stored again meanwhile, and
// orders once the session holds the mixer.
TEST(EditOrder, AStoredEditTheSessionLacksIsLaidOverItOrWaitsForItsMixer)
{
    OrderOnAClock before;
    before.order.made(before.rename(5, QStringLiteral("S-NEW")));
    const auto mixerName = [&](const QString& name) {
        return before.order.edit(PacketType::mixerName,
                                 peer_messages::frame(PacketType::mixerName,
                                                      peer_messages::MixerName{257, name}.toJson()),
                                 EditOrder::mixerThing(257));
    };
    before.order.made(mixerName(QStringLiteral("M-NEW")));
    before.receive(7, QStringLiteral("PEERS"), 10ms, true);
    before.pass(2s);
    const QJsonArray stored = before.order.latestToStore();
    Session saved;   // before any of the edits
    const QJsonObject older = InputChannel{QStringLiteral("OLDER"), ChannelMode::mono, 5}.toJson();

    OrderOnAClock after;
    after.runAfter(before, 60s);
    after.order.restoreLatest(stored, saved);
    const std::vector<EditOrder::Edit> unsaved = after.order.takeUnsaved();
    ASSERT_EQ(unsaved.size(), 1u) << "only this copy's user's: another copy's comes from the server again";
    EXPECT_EQ(channelName(unsaved.front().frame), QStringLiteral("S-NEW"));
    EXPECT_TRUE(after.order.takeUnsaved().empty()) << "taken once";
    EXPECT_EQ(after.order.latestToStore().size(), 3) << "the mixer's name is stored again as it waits";
    EXPECT_TRUE(after.order.knowsUsersEdit(EditOrder::channelThing(5)));
    EXPECT_TRUE(after.order.knowsUsersEdit(EditOrder::channelThing(7)));
    EXPECT_FALSE(after.order.knowsUsersEdit(EditOrder::mixerThing(257)));
    const auto verdict = after.order.received(PacketType::channelName, older, EditOrder::channelThing(5),
                                              after.sentAgain(PacketType::channelName, older, 63s), true, after.sender);
    EXPECT_TRUE(verdict.later.has_value());

    Session holdingTheMixer;
    holdingTheMixer.mixers.push_back(Mixer(QStringLiteral("M-NEW"), MixerType::KestrowMixer, 257));
    after.order.restoreWaiting(EditOrder::mixerThing(257), holdingTheMixer);
    EXPECT_TRUE(after.order.knowsUsersEdit(EditOrder::mixerThing(257)));
}

// This copy's rename, come back from its server as it relays or syncs it,
// is still its user's: a start after a kill lays it over a store that
// never saved it and holds no stamp of its channel. Another copy's rename
// of the same name is not.
TEST(EditOrder, ACopysOwnEditComeBackFromItsServerIsStillItsUsers)
{
    const QJsonObject record = InputChannel{QStringLiteral("OWN"), ChannelMode::mono, 5}.toJson();
    for (const bool own : {true, false}) {
        SCOPED_TRACE(own);
        OrderOnAClock client;
        const EditOrder::Edit made = client.order.made(client.rename(5, QStringLiteral("OWN")));
        client.pass(1s);
        const qint64 stamp = own ? made.madeAt.stamp() : made.madeAt.stamp() + 500;
        client.order.received(PacketType::channelName, record, EditOrder::channelThing(5),
                              client.sentAgain(PacketType::channelName, record, 500ms, stamp), false, client.sender);
        client.pass(1s);
        const QJsonArray kept = client.order.latestToStore();
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(kept[0].toObject().value(QStringLiteral("madeHere")).toBool(), own);

        OrderOnAClock restarted;
        restarted.runAfter(client, 30s);
        restarted.order.restoreLatest(kept, Session{});
        EXPECT_EQ(restarted.order.takeUnsaved().size(), own ? 1u : 0u);
    }
}

// What the store holds with each value: the stamp of the edit that set it.
// At a start a kept edit of another value is laid over the stored one only
// when it is later by the one order, whoever made either; else the stored
// value is the latest of its thing and outranks the kept edit sent again.
// A store that kept no stamps (the release before) orders as it did.
TEST(EditOrder, AStoredValueAndAKeptEditOfItsThingOrderByTheirStampsWhoeverMadeEither)
{
    const QString thing = EditOrder::channelThing(5);
    const auto named = [](const QString& name) { return InputChannel{name, ChannelMode::mono, 5}.toJson(); };
    struct Case {
        const char* name;
        bool storedKeepsAStamp;
        bool storedIsTheHubs;
        bool storedSavedAfterTheKeptFile;   // the store saved a later rename than the kept file holds
        bool laidOver;
    };
    for (const Case& c : {
             Case{"another copy's later rename, the store saved before it", true, false, false, true},
             Case{"another copy's later rename, a store without stamps", false, false, false, false},
             Case{"a user's rename kept, the hub's name stored", true, true, false, true},
             Case{"this copy's later rename saved in the second before a kill", true, false, true, false},
         }) {
        SCOPED_TRACE(c.name);
        OrderOnAClock before;
        const EditOrder::Edit own = before.order.made(before.rename(5, QStringLiteral("A-OLD")));
        before.pass(15s);
        // The other copy renamed it over this one's, and this copy showed that.
        const QJsonObject theirs = named(QStringLiteral("B-NEW"));
        const qint64 theirStamp = own.madeAt.stamp() + 15'000;
        before.order.received(PacketType::channelName, theirs, thing,
                              peer_messages::stampedFrame(peer_messages::frame(PacketType::channelName, theirs),
                                                          before.wall, 0ms, before.boot, theirStamp, own.madeAt.stamp())
                                  .mid(1)
                                  .chopped(4),
                              false, before.sender);
        before.pass(2s);
        const QJsonArray kept = before.order.latestToStore();

        Session stored;
        stored.inputChannels[5].name = QStringLiteral("A-OLD");
        if (c.storedKeepsAStamp)
            stored.stamps[thing] = EditOrder::stampOf(own.madeAt);
        if (c.storedIsTheHubs) {
            stored.inputChannels[5].name = QStringLiteral("HUBS");
            stored.stamps[thing] = EditStamp{};
        }
        if (c.storedSavedAfterTheKeptFile) {
            const EditOrder::Edit later = before.order.made(before.rename(5, QStringLiteral("SAVED")));
            stored.inputChannels[5].name = QStringLiteral("SAVED");
            stored.stamps[thing] = EditOrder::stampOf(later.madeAt);
        }

        OrderOnAClock after(QStringLiteral("next-boot"));   // a power cut: every computer started again
        after.runAfter(before, 30s);
        after.boot = 20'000;
        after.order.restoreLatest(kept, stored);
        const std::vector<EditOrder::Edit> unsaved = after.order.takeUnsaved();
        ASSERT_EQ(unsaved.size(), c.laidOver ? 1u : 0u);
        if (c.laidOver) {
            EXPECT_EQ(channelName(unsaved.front().frame), QStringLiteral("B-NEW"));
        }
        if (c.storedSavedAfterTheKeptFile) {
            // The kept rename, sent again by a copy that kept it too, gives way to the stored one.
            const auto verdict =
                after.order.received(PacketType::channelName, theirs, thing,
                                     peer_messages::stampedFrame(peer_messages::frame(PacketType::channelName, theirs),
                                                                 after.wall, peer_messages::maximumEditAge, after.boot,
                                                                 theirStamp, own.madeAt.stamp())
                                         .mid(1)
                                         .chopped(4),
                                     true, after.sender);
            ASSERT_TRUE(verdict.later.has_value());
            EXPECT_EQ(channelName(*verdict.later), QStringLiteral("SAVED"));
        }
    }
}

// A later edit that gave a value the store already held changed nothing
// there, so the store may still hold it with the earlier stamp, or none (the
// release before): at the start the session takes the kept edit's stamp,
// never an earlier one over a later stored stamp, and a value the session
// lacks is laid over instead.
TEST(EditOrder, AHeldValueTakesTheLaterStampOfAKeptEditThatChangedNothing)
{
    const QString thing = EditOrder::channelThing(5);
    enum class Stored { earlierStamp, noStamp, laterStamp, anotherValue };
    struct Case {
        const char* name;
        Stored stored;
        bool restamped;
    };
    for (const Case& c : {
             Case{"stored with the stamp of an earlier edit of the same value", Stored::earlierStamp, true},
             Case{"stored by the release before, without a stamp", Stored::noStamp, true},
             Case{"stored with a later stamp", Stored::laterStamp, false},
             Case{"stored as another value", Stored::anotherValue, false},
         }) {
        SCOPED_TRACE(c.name);
        OrderOnAClock before;
        const EditOrder::Edit earlier = before.order.made(before.rename(5, QStringLiteral("SAME")));
        before.pass(15s);
        const EditOrder::Edit later = before.order.made(before.rename(5, QStringLiteral("SAME")));
        before.pass(2s);
        const QJsonArray kept = before.order.latestToStore();

        Session stored;
        stored.inputChannels[5].name = QStringLiteral("SAME");
        if (c.stored == Stored::earlierStamp)
            stored.stamps[thing] = EditOrder::stampOf(earlier.madeAt);
        if (c.stored == Stored::laterStamp)
            stored.stamps[thing] = EditStamp{later.madeAt.stamp() + 5'000, std::nullopt, std::nullopt};
        if (c.stored == Stored::anotherValue) {
            stored.inputChannels[5].name = QStringLiteral("OTHER");
            stored.stamps[thing] = EditOrder::stampOf(earlier.madeAt);
        }

        OrderOnAClock after(QStringLiteral("next-boot"));
        after.runAfter(before, 30s);
        after.order.restoreLatest(kept, stored);
        const EditStamps stamps = after.order.takeStampsOfHeldValues();
        ASSERT_EQ(stamps.size(), c.restamped ? 1u : 0u);
        if (c.restamped) {
            EXPECT_EQ(stamps.at(thing), EditOrder::stampOf(later.madeAt));
        }
        EXPECT_EQ(after.order.takeUnsaved().size(), c.stored == Stored::anotherValue ? 1u : 0u);
        EXPECT_TRUE(after.order.takeStampsOfHeldValues().empty()) << "taken once";
    }
}

// With no kept edit of its thing (the kept edits file moved aside as
// damaged) a stored value's stamp still orders it: an edit it was made over,
// sent again by a copy whose clock runs minutes fast, gives way to it; it is
// a user's, which a name the hub reports never undoes; and the next rename
// here is made over it.
TEST(EditOrder, AStoredValuesStampOrdersItWithoutAKeptEdit)
{
    const QString thing = EditOrder::mixerThing(257);
    OrderOnAClock after;
    const qint64 fastCopys = after.wall + 240'000;
    Session stored;
    stored.mixers = {Mixer(QStringLiteral("MINE"), MixerType::KestrowMixer, 257)};
    stored.stamps[thing] = EditStamp{fastCopys + 1, fastCopys, std::nullopt};
    after.order.restoreLatest(QJsonArray(), stored);
    EXPECT_TRUE(after.order.takeUnsaved().empty());
    EXPECT_TRUE(after.order.knowsUsersEdit(thing));

    const QJsonObject theirs = peer_messages::MixerName{257, QStringLiteral("FAST")}.toJson();
    const auto verdict = after.order.received(
        PacketType::mixerName, theirs, thing,
        after.sentAgain(PacketType::mixerName, theirs, peer_messages::maximumEditAge, fastCopys), true, after.sender);
    EXPECT_TRUE(verdict.later.has_value());

    const EditOrder::Edit next = after.order.made(after.order.edit(
        PacketType::mixerName, peer_messages::frame(PacketType::mixerName, peer_messages::MixerName{257, QStringLiteral("NEXT")}.toJson()),
        thing));
    EXPECT_EQ(next.madeAt.madeOver(), std::optional<qint64>(fastCopys + 1));
    EXPECT_GT(next.madeAt.stamp(), fastCopys + 1);
}

// A value taken in from another copy's store keeps the stamp it was stored
// with: it is the latest of its thing over this copy's earlier kept edit of
// it, a user's that the hub's report never undoes, kept as another copy's
// (never laid over as this copy's own), and a restart on the stored session
// lays no earlier kept edit over it, also from a kept file written before.
TEST(EditOrder, AValueTakenInKeepsItsStampAndOutlivesARestart)
{
    const QString mixer = EditOrder::mixerThing(258);
    const QString channel = EditOrder::channelThing(6);
    OrderOnAClock first;
    const EditOrder::Edit firstMixer = first.order.made(first.order.edit(
        PacketType::mixerName, peer_messages::frame(PacketType::mixerName, peer_messages::MixerName{258, QStringLiteral("S258")}.toJson()),
        mixer));
    first.pass(2s);
    const QJsonArray firstKept = first.order.latestToStore();
    Session read;
    read.mixers = {Mixer(QStringLiteral("S258"), MixerType::KestrowMixer, 258)};

    OrderOnAClock copy;
    copy.runAfter(first, 10s);
    copy.order.restoreLatest(firstKept, read);
    // The other copy renamed both over what it read, and stored them.
    Session mine = read;
    mine.mixers.modify(0, [](Mixer& held) { held.name = QStringLiteral("B258"); });
    mine.inputChannels[5].name = QStringLiteral("LONGCHANNEL6");
    const EditStamps taken{{mixer, EditStamp{firstMixer.madeAt.stamp() + 5'000, firstMixer.madeAt.stamp(), std::nullopt}},
                           {channel, EditStamp{firstMixer.madeAt.stamp() + 6'000, std::nullopt, std::nullopt}}};
    mine.stamps = taken;
    copy.order.tookIn(mine, taken);
    EXPECT_TRUE(copy.order.knowsUsersEdit(channel));
    copy.pass(2s);
    const QJsonArray kept = copy.order.latestToStore();
    ASSERT_EQ(kept.size(), 2);
    for (const QJsonValue& entry : kept) {
        EXPECT_FALSE(entry.toObject().value(QStringLiteral("madeHere")).toBool());
        EXPECT_EQ(entry.toObject().value(QStringLiteral("madeAt")).toDouble(),
                  double(*taken.at(entry.toObject().value(QStringLiteral("thing")).toString()).madeAt));
    }

    for (const QJsonArray& keptFile : {kept, firstKept}) {
        OrderOnAClock restarted;
        restarted.runAfter(copy, 30s);
        restarted.order.restoreLatest(keptFile, mine);
        EXPECT_TRUE(restarted.order.takeUnsaved().empty());
        EXPECT_TRUE(restarted.order.knowsUsersEdit(channel));
    }
}

// A server's sync offers each value it holds with the stamp of the edit that
// set it, not with a later stamp of another value it knows.
TEST(EditOrder, ASyncOffersTheHeldValueWithTheStampThatSetIt)
{
    OrderOnAClock server;
    const EditOrder::Edit latest = server.order.made(server.rename(5, QStringLiteral("LATEST")));
    const QJsonObject heldRecord = InputChannel{QStringLiteral("HELD"), ChannelMode::mono, 5}.toJson();
    const EditStamps held{{EditOrder::channelThing(5), EditStamp{latest.madeAt.stamp() - 9'000, std::nullopt, std::nullopt}}};
    const QJsonObject synced = server.order.synced(heldRecord, EditOrder::channelThing(5), held);
    EXPECT_EQ(peer_messages::madeAt(synced), std::optional<qint64>(latest.madeAt.stamp() - 9'000));
    EXPECT_GE(peer_messages::editAge(synced, server.wall), std::optional(peer_messages::maximumEditAge))
        << "of unknown time";
    const EditStamps ofTheLatest{{EditOrder::channelThing(5), EditOrder::stampOf(latest.madeAt)}};
    EXPECT_EQ(peer_messages::madeAt(server.order.synced(heldRecord, EditOrder::channelThing(5), ofTheLatest)),
              std::optional<qint64>(latest.madeAt.stamp()));
}

// A client's name of a mixer the server does not hold yet waits for it: the
// later of two for one mixer, the newest within the bound, and once the
// mixer is held, in the order of edits.
TEST(EditOrder, AClientsNameOfAMixerNotHeldYetWaitsForItInTheOrderOfEdits)
{
    OrderOnAClock clock;
    const auto await = [&](std::uint16_t id, const char* name, std::chrono::milliseconds age) {
        const QJsonObject record = peer_messages::MixerName{id, QString::fromLatin1(name)}.toJson();
        return clock.order.awaitMixer(id, QString::fromLatin1(name), record,
                                      clock.sentAgain(PacketType::mixerName, record, age), clock.sender);
    };
    EXPECT_TRUE(await(300, "EARLIER", 3s));
    EXPECT_TRUE(await(300, "LATER", 2s));
    EXPECT_TRUE(await(300, "OLDEST", 9s)) << "an older name of a mixer waiting takes no room";
    EXPECT_TRUE(await(301, "WEDGE", 1s));
    // This copy's own later name outlasts it once the mixer is held.
    EXPECT_TRUE(await(302, "CLIENT", 1s));
    clock.order.made(clock.order.edit(
        PacketType::mixerName,
        peer_messages::frame(PacketType::mixerName, peer_messages::MixerName{302, QStringLiteral("SERVER")}.toJson()),
        EditOrder::mixerThing(302)));
    EXPECT_TRUE(await(303, "AS HELD", 0s));
    EXPECT_FALSE(await(304, "NEWEST", 0s)) << "the oldest waiting, mixer 300's, gives way";

    Session session;
    for (std::uint16_t id = 300; id <= 303; ++id)
        session.mixers.push_back(Mixer(id == 303 ? QStringLiteral("AS HELD") : QStringLiteral("Mixer"), MixerType::KestrowMixer, id));
    std::vector<std::pair<std::uint16_t, QString>> taken;
    for (const EditOrder::AwaitedName& named : clock.order.namesOfHeldMixers(session))
        taken.emplace_back(named.mixerID, named.name);
    EXPECT_EQ(taken, (std::vector<std::pair<std::uint16_t, QString>>{{301, QStringLiteral("WEDGE")}}));
    EXPECT_TRUE(clock.order.awaitsMixers()) << "mixer 304 is not held yet";
    EXPECT_TRUE(clock.order.received(PacketType::mixerName, peer_messages::MixerName{301, QStringLiteral("OLDER")}.toJson(),
                                     EditOrder::mixerThing(301),
                                     clock.sentAgain(PacketType::mixerName,
                                                     peer_messages::MixerName{301, QStringLiteral("OLDER")}.toJson(), 2s),
                                     true, clock.sender)
                    .later)
        << "the name taken is the latest of its mixer";
    clock.order.stopServing();
    EXPECT_FALSE(clock.order.awaitsMixers());
}

} // namespace
} // namespace kestrow::test
