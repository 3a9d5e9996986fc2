#include "peer/PeerMessageJudge.h"

#include "network/NetworkLog.h"
#include "peer/PeerMessages.h"

#include <QJsonDocument>

#include <set>

namespace kestrow {

namespace messages = peer_messages;
using PacketType = PeerMessageJudge::PacketType;

namespace {

bool isChannelNumber(std::int64_t number)
{
    return number >= 0 && number < Session::defaultInputChannelCount;
}

// Why a peer's submix is refused: a filled slot must name a channel of the
// table, and the name must be bounded.
std::optional<const char*> submixFault(const Submix& submix)
{
    for (const auto& slot : submix.slotList) {
        if (slot && !isChannelNumber(slot->channel.channelNumber))
            return "with a channel outside the table";
    }
    if (!messages::isBoundedName(submix.name))
        return "with an overlong name";
    return std::nullopt;
}

// A record of our server's sync as the edit that made it.
struct SyncedRecord {
    PacketType type;
    QJsonObject record;
    QString thing;
};

// Our server's sync tells when the latest edit of each record was made, so
// that an older edit sent again later is ordered against it.
// `describe` gives none for a record that was not taken.
// Returns the stamps of the records, which the session takes with them.
template <typename T, typename Describe>
EditStamps noteSyncedTimes(EditOrder& order, SenderClock& server, const QByteArray& payload,
                           const std::vector<T>& records, Describe describe)
{
    EditStamps stamps;
    const auto times = order.syncedTimes(payload, server);
    for (std::size_t index = 0; index < times.size() && index < records.size(); ++index) {
        if (!times[index])
            continue;
        if (const std::optional<SyncedRecord> synced = describe(records[index])) {
            order.noteSynced(synced->type, synced->record, synced->thing, *times[index]);
            stamps[synced->thing] = EditOrder::stampOf(*times[index]);
        }
    }
    return stamps;
}

} // namespace

void PeerMessageJudge::tellSubmix(PeerModelUpdateDelegate& delegate, PacketType type, const Submix& submix)
{
    if (type == PacketType::removeSubmix)
        delegate.receivedSubmixToRemove(submix);
    else
        delegate.receivedSubmix(submix);
}

std::function<void(PeerModelUpdateDelegate&)> PeerMessageJudge::applyOf(const EditOrder::Edit& edit)
{
    const auto message = EditOrder::messageOf(edit);
    if (!message)
        return {};
    if (message->type == PacketType::channelName) {
        if (const auto channel = messages::decodeChannel(message->payload).value)
            return [channel = *channel](PeerModelUpdateDelegate& delegate) { delegate.receivedInputChannel(channel); };
        return {};
    }
    if (message->type == PacketType::mixerName) {
        if (const auto renamed = messages::decodeMixerName(message->payload).value)
            return [renamed = *renamed](PeerModelUpdateDelegate& delegate) {
                delegate.receivedMixerName(renamed.id, renamed.name);
            };
        return {};
    }
    if (const auto submix = messages::decodeSubmix(message->payload).value)
        return [type = message->type, submix = *submix](PeerModelUpdateDelegate& delegate) {
            tellSubmix(delegate, type, submix);
        };
    return {};
}

PeerMessageJudge::PeerMessageJudge(EditOrder& order, RefusalLog::Clock clock)
    : order_(order)
    , refusedMixers_(&peerLinkLog, clock)
    , refusedSubmixes_(&peerLinkLog, clock)
    , unchangedEdits_(&peerLinkLog, clock, RefusalLog::defaultPeriod, QtInfoMsg, "ignored")
    , awaitedMixers_(&peerLinkLog, clock, RefusalLog::defaultPeriod, QtInfoMsg, "kept")
{
}

// An edit that changes nothing here is not taken; a server notes when it
// was made, if later, and passes that on, so that every copy holds the stamp
// of the value it shows and a rename made where it was shown ranks after it;
// the session keeps that stamp beside the value. A stream costs a line a
// period. Our server's edit is the latest of its thing also when the session
// holds it already (its record of the mixer brought the name first, or the
// sync): an earlier edit this copy kept of the thing would else be laid over
// the session, or sent again, once the server goes.
std::optional<PeerMessageJudge::Ruling> PeerMessageJudge::unchangedHere(bool changes, const Sender& from,
                                                                        PacketType type, const QJsonObject& record,
                                                                        const QString& thing,
                                                                        const QByteArray& payload, PeerRole role)
{
    if (changes)
        return std::nullopt;
    Ruling ruling;
    if (!from.key && role.isConnectedClient()) {
        order_.received(type, record, thing, payload, false, from.clock);
    } else if (from.key && role.isServer()) {
        if (std::optional<EditOrder::Edit> later = order_.heardAgain(type, record, thing, payload, from.clock))
            ruling.relay.push_back(std::move(*later));
    }
    unchangedEdits_.refused([&] { return QStringLiteral("Ignored a peer's edit of %1 that changes nothing").arg(thing); });
    // A record of the mixer may have brought the name first.
    if (const std::optional<EditTime> latest = order_.latestTimeIfOf(type, record, thing))
        ruling.stamps[thing] = EditOrder::stampOf(*latest);
    return ruling;
}

// A peer's edit of `thing`: one older than what this server applied since
// it was made is not taken, and its sender gets the later one instead; else
// it is applied, and a server relays it to the other copies. The session
// lacks the value the peer sent: where the latest edit known of the thing
// gave that very value (a start kept another copy's edit without laying it
// over a store that held no stamp of the thing), the latest is applied now,
// with its own stamp, so that the order and the session agree again.
PeerMessageJudge::Ruling PeerMessageJudge::takePeerEdit(const Sender& from, PacketType type, const QJsonObject& record,
                                                        const QString& thing, const QByteArray& payload,
                                                        const Session& session, PeerRole role, Apply apply)
{
    const bool serving = role.isServer();
    if (serving)
        order_.restoreWaiting(thing, session);
    EditOrder::Verdict verdict = order_.received(type, record, thing, payload, serving, from.clock);
    Ruling ruling;
    if (verdict.later) {
        const std::optional<EditTime> latest = order_.latestTimeIfOf(type, record, thing);
        if (!latest) {
            qCInfo(peerLinkLog).noquote() << "Kept the later edit of" << thing << "over an earlier one sent again";
            ruling.answer = std::move(*verdict.later);
            // The sender takes the later edit: so does this server's session
            // where it lacks it, and so do the other copies.
            if (serving) {
                if (std::optional<EditOrder::Edit> lacked = order_.latestLackedBy(session, thing)) {
                    qCInfo(peerLinkLog).noquote() << "Took the latest edit of" << thing
                                                  << "in place of an earlier one, as the session lacked it";
                    ruling.apply = applyOf(*lacked);
                    ruling.stamps[thing] = EditOrder::stampOf(lacked->madeAt);
                    ruling.relay.push_back(std::move(*lacked));
                }
            }
            return ruling;
        }
        qCInfo(peerLinkLog).noquote() << "Took the latest edit of" << thing << "sent again, which the session lacked";
        verdict.taken = order_.edit(type, messages::frame(type, record), thing, *latest);
    }
    ruling.spoke = true;
    ruling.stamps[thing] = EditOrder::stampOf(verdict.taken->madeAt);
    if (serving)
        ruling.relay.push_back(std::move(*verdict.taken));
    ruling.apply = std::move(apply);
    return ruling;
}

PeerMessageJudge::Ruling PeerMessageJudge::channels(const Sender& from, const QByteArray& payload)
{
    const auto decoded = messages::decodeChannels(payload);
    if (!decoded.value) {
        qCCritical(peerLinkLog).noquote() << "Could not receive channel names:" << decoded.error;
        return {};
    }
    qCInfo(peerLinkLog) << "Received" << decoded.value->size() << "channels from Server";
    std::vector<InputChannel> accepted = messages::acceptedChannels(*decoded.value);
    Ruling ruling;
    if (!from.key) {
        ruling.stamps = noteSyncedTimes(order_, from.clock, payload, *decoded.value, [](const InputChannel& channel) -> std::optional<SyncedRecord> {
            if (!isChannelNumber(channel.channelNumber) || !messages::isBoundedName(channel.name))
                return std::nullopt;
            return SyncedRecord{PacketType::channelName, channel.toJson(), EditOrder::channelThing(channel.channelNumber)};
        });
    }
    ruling.apply = [accepted = std::move(accepted)](PeerModelUpdateDelegate& delegate) {
        delegate.receivedChannelNames(accepted);
    };
    return ruling;
}

PeerMessageJudge::Ruling PeerMessageJudge::channel(const Sender& from, const QByteArray& payload,
                                                   const Session& session, PeerRole role)
{
    const auto decoded = messages::decodeChannel(payload);
    if (!decoded.value) {
        qCCritical(peerLinkLog).noquote() << "Could not receive channel name:" << decoded.error;
        return {};
    }
    const InputChannel& channel = *decoded.value;
    if (!isChannelNumber(channel.channelNumber)) {
        qCWarning(peerLinkLog) << "Ignored a peer's channel numbered" << channel.channelNumber;
        return {};
    }
    if (!messages::isBoundedName(channel.name)) {
        qCWarning(peerLinkLog) << "Ignored a peer's channel" << channel.channelNumber << "with an overlong name";
        return {};
    }
    const QString thing = EditOrder::channelThing(channel.channelNumber);
    if (std::optional<Ruling> unchanged = unchangedHere(EditOrder::changes(session, channel), from,
                                                        PacketType::channelName, channel.toJson(), thing, payload, role))
        return std::move(*unchanged);
    qCInfo(peerLinkLog) << "Received channel" << channel.channelNumber + 1;
    return takePeerEdit(from, PacketType::channelName, channel.toJson(), thing, payload, session, role,
                        [channel](PeerModelUpdateDelegate& delegate) { delegate.receivedInputChannel(channel); });
}

PeerMessageJudge::Ruling PeerMessageJudge::submixes(const Sender& from, const QByteArray& payload)
{
    const auto decoded = messages::decodeSubmixes(payload);
    if (!decoded.value) {
        qCCritical(peerLinkLog).noquote() << "Could not receive submixes:" << decoded.error;
        return {};
    }
    qCInfo(peerLinkLog) << "Received" << decoded.value->size() << "submixes";
    std::vector<Submix> accepted;
    for (const Submix& submix : *decoded.value) {
        if (const auto fault = submixFault(submix))
            qCWarning(peerLinkLog).noquote() << "Ignored submix" << messages::hexIdentifier(submix.slotID()) << *fault;
        else
            accepted.push_back(submix);
    }
    Ruling ruling;
    if (!from.key) {
        ruling.stamps = noteSyncedTimes(order_, from.clock, payload, *decoded.value, [](const Submix& submix) -> std::optional<SyncedRecord> {
            if (submixFault(submix))
                return std::nullopt;
            return SyncedRecord{PacketType::submix, submix.toJson(), EditOrder::submixThing(submix)};
        });
    }
    ruling.apply = [accepted = std::move(accepted)](PeerModelUpdateDelegate& delegate) {
        delegate.receivedSubmixes(accepted);
    };
    return ruling;
}

PeerMessageJudge::Ruling PeerMessageJudge::submix(const Sender& from, PacketType type, const QByteArray& payload,
                                                  const Session& session, PeerRole role)
{
    const bool removal = type == PacketType::removeSubmix;
    const auto decoded = messages::decodeSubmix(payload);
    if (!decoded.value) {
        qCCritical(peerLinkLog).noquote() << (removal ? "Could not receive submix to remove:"
                                                     : "Could not receive submix:")
                                         << decoded.error;
        return {};
    }
    const Submix& submix = *decoded.value;
    if (const auto fault = submixFault(submix)) {
        qCWarning(peerLinkLog).noquote() << "Ignored submix" << messages::hexIdentifier(submix.slotID()) << *fault;
        return {};
    }
    const QString thing = EditOrder::submixThing(submix);
    if (std::optional<Ruling> unchanged =
            unchangedHere(EditOrder::changes(session, type, submix), from, type, submix.toJson(), thing, payload, role))
        return std::move(*unchanged);
    // What the clients may add is bounded: the session, its store and the latest edits.
    if (from.key && !removal && !session.submix(submix.hashValue())
        && session.submixes.size() >= messages::maximumSubmixesInSession) {
        refusedSubmixes_.refused([&] {
            return QStringLiteral("Ignored submix %1: the session holds as many submixes as a peer may add")
                .arg(messages::hexIdentifier(submix.slotID()));
        });
        return {};
    }
    if (removal)
        qCInfo(peerLinkLog).noquote() << "Received submix" << messages::hexIdentifier(submix.slotID()) << "to remove";
    else
        qCInfo(peerLinkLog).noquote() << "Received submix" << messages::hexIdentifier(submix.slotID());
    return takePeerEdit(from, type, submix.toJson(), thing, payload, session, role,
                        [type, submix](PeerModelUpdateDelegate& delegate) { tellSubmix(delegate, type, submix); });
}

// A list is merged in one change; what a peer may send is bounded, so that
// a stranger's made-up mixers cannot stall or bloat the copies. Only a
// server's hardware link hears new mixers: its clients learn them from it,
// and what a client sends is an edit of a mixer the server holds.
PeerMessageJudge::Ruling PeerMessageJudge::mixers(const Sender& from, const QByteArray& payload,
                                                  const Session& session, PeerRole role)
{
    // Counted before a mixer is decoded: a long list is refused cheaply.
    const auto decoded = messages::decodeMixers(payload, session, messages::maximumMixersPerMessage);
    if (!decoded.value) {
        refusedMixers_.refused([&] { return QStringLiteral("Could not receive Mixer names: ") + decoded.error; });
        return {};
    }
    qCInfo(peerLinkLog) << "Received" << decoded.value->size() << "Mixer's info";
    std::vector<Mixer> accepted;
    std::set<std::uint16_t> added;
    const std::vector<bool> namesApart = from.key ? messages::namesApart(payload) : std::vector<bool>();
    for (std::size_t index = 0; index < decoded.value->size(); ++index) {
        const Mixer& mixer = (*decoded.value)[index];
        if (!messages::isBoundedName(mixer.name)) {
            refusedMixers_.refused([&] {
                return QStringLiteral("Ignored mixer %1 with an overlong name").arg(messages::hexIdentifier(mixer.id));
            });
            continue;
        }
        if (from.key) {
            // What a client sends of a mixer that this server holds, as it hears it.
            const bool nameApart = index < namesApart.size() && namesApart[index];
            if (const std::optional<Mixer> taken = clientsMixer(session, mixer, nameApart))
                accepted.push_back(*taken);
            continue;
        }
        if (!session.mixer(mixer.id) && !added.count(mixer.id)) {
            if (session.mixers.size() + added.size() >= messages::maximumMixersInSession) {
                refusedMixers_.refused([&] {
                    return QStringLiteral("Ignored mixer %1: the session holds as many mixers as it may")
                        .arg(messages::hexIdentifier(mixer.id));
                });
                continue;
            }
            added.insert(mixer.id);
        }
        accepted.push_back(mixer);
    }
    Ruling ruling;
    if (!from.key) {
        ruling.stamps = noteSyncedTimes(order_, from.clock, payload, *decoded.value, [](const Mixer& mixer) -> std::optional<SyncedRecord> {
            if (!messages::isBoundedName(mixer.name))
                return std::nullopt;
            return SyncedRecord{PacketType::mixerName, messages::MixerName{mixer.id, mixer.name}.toJson(),
                                EditOrder::mixerThing(mixer.id)};
        });
    }
    ruling.spoke = !accepted.empty();
    // Passed on as one list: a message per mixer would multiply a peer's cost by its length.
    if (role.isServer() && !accepted.empty())
        ruling.relay.push_back(order_.edit(PacketType::mixers, messages::mixersFrame(accepted), std::nullopt));
    ruling.apply = [accepted = std::move(accepted)](PeerModelUpdateDelegate& delegate) {
        delegate.receivedMixers(accepted);
    };
    return ruling;
}

// Whether the mixer answers is this server's own hearing, which the record
// carries on to the clients; one that changes nothing is not taken. A name
// that travels apart is taken only in the order of edits: the record's may
// be older than a rename this server applied since.
std::optional<Mixer> PeerMessageJudge::clientsMixer(const Session& session, const Mixer& sent, bool nameApart)
{
    const Mixer* held = session.mixer(sent.id);
    if (!held) {
        refusedMixers_.refused([&] {
            return QStringLiteral("Ignored mixer %1 from a client: this server does not hold it")
                .arg(messages::hexIdentifier(sent.id));
        });
        return std::nullopt;
    }
    Mixer taken = sent;
    taken.setConnection(held->connection());
    taken.lastResponseTime = held->lastResponseTime;
    if (nameApart)
        taken.name = held->name;
    if (taken.toJson() == held->toJson())
        return std::nullopt;
    return taken;
}

PeerMessageJudge::Ruling PeerMessageJudge::mixerName(const Sender& from, const QByteArray& payload,
                                                     const Session& session, PeerRole role)
{
    const auto decoded = messages::decodeMixerName(payload);
    if (!decoded.value) {
        qCCritical(peerLinkLog).noquote() << "Could not receive a mixer's name:" << decoded.error;
        return {};
    }
    const messages::MixerName& renamed = *decoded.value;
    if (!messages::isBoundedName(renamed.name)) {
        qCWarning(peerLinkLog).noquote() << "Ignored mixer" << messages::hexIdentifier(renamed.id)
                                        << "with an overlong name";
        return {};
    }
    // Nothing to apply, pass on or order: a stranger's stream of such names costs a line a period.
    const QString thing = EditOrder::mixerThing(renamed.id);
    if (!EditOrder::holdsMixer(session, renamed.id)) {
        if (from.introduced && role.isServer())
            return awaitMixer(from, thing, renamed.id, renamed.name, renamed.toJson(), payload);
        refusedMixers_.refused([&] {
            return QStringLiteral("Ignored the name of mixer %1, which no copy holds").arg(messages::hexIdentifier(renamed.id));
        });
        return {};
    }
    if (std::optional<Ruling> unchanged = unchangedHere(EditOrder::changes(session, renamed.id, renamed.name), from,
                                                        PacketType::mixerName, renamed.toJson(), thing, payload, role))
        return std::move(*unchanged);
    qCInfo(peerLinkLog).noquote() << "Received the name of mixer" << messages::hexIdentifier(renamed.id);
    Ruling ruling = takePeerEdit(from, PacketType::mixerName, renamed.toJson(), thing, payload, session, role,
                                 [renamed](PeerModelUpdateDelegate& delegate) {
                                     delegate.receivedMixerName(renamed.id, renamed.name);
                                 });
    // A rename may come alone (sent again after a sync): the record goes
    // first, with the name sent. The latest name taken in place of an
    // earlier one sent goes alone.
    if (!ruling.relay.empty() && !ruling.answer)
        ruling.relay.insert(ruling.relay.begin(), recordNamed(session, renamed.id, renamed.name));
    return ruling;
}

// A client that has not taken the rig's report of the mixer yet (its user
// busy, its report late) drops a name that comes alone, and would keep the
// rig's default name once it takes one: the server's record of the mixer,
// under the name, goes with it.
EditOrder::Edit PeerMessageJudge::recordNamed(const Session& session, std::uint16_t mixerID, const QString& name)
{
    Mixer renamed = *session.mixer(mixerID);
    renamed.name = name;
    renamed.touched = true;
    return order_.edit(PacketType::mixers, messages::mixersFrame({renamed}), std::nullopt);
}

// A client's copy may list a mixer that the rig has not reported to this
// server, or not yet: its user's name for it waits, within a bound, until
// the session holds the mixer, and then takes its place in the order of edits.
PeerMessageJudge::Ruling PeerMessageJudge::awaitMixer(const Sender& from, const QString& thing, std::uint16_t mixerID,
                                                      const QString& name, const QJsonObject& record,
                                                      const QByteArray& payload)
{
    const bool room = order_.awaitMixer(mixerID, name, record, payload, from.clock);
    awaitedMixers_.refused([&] {
        return QStringLiteral("Kept a client's edit of %1 until this server holds the mixer%2")
            .arg(thing, room ? QString() : QStringLiteral("; the oldest name kept so gave way"));
    });
    Ruling ruling;
    ruling.awaitsMixers = true;
    return ruling;
}

// The record goes along, as with any rename a server takes.
std::vector<PeerMessageJudge::Ruling> PeerMessageJudge::namesOfHeldMixers(const Session& session)
{
    std::vector<Ruling> rulings;
    for (EditOrder::AwaitedName& named : order_.namesOfHeldMixers(session)) {
        qCInfo(peerLinkLog).noquote() << "Took the name of mixer" << messages::hexIdentifier(named.mixerID)
                                     << "kept until this server held it";
        Ruling ruling;
        ruling.relay.push_back(recordNamed(session, named.mixerID, named.name));
        ruling.stamps[*named.edit.thing] = EditOrder::stampOf(named.edit.madeAt);
        ruling.relay.push_back(std::move(named.edit));
        ruling.apply = [id = named.mixerID, name = named.name](PeerModelUpdateDelegate& delegate) {
            delegate.receivedMixerName(id, name);
        };
        rulings.push_back(std::move(ruling));
    }
    return rulings;
}

} // namespace kestrow
