#include "peer/EditOrder.h"

#include "peer/LatestEditsFile.h"
#include "peer/PeerFrameReader.h"
#include "peer/PeerMessages.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace kestrow {

namespace messages = peer_messages;

namespace {
const QString storedThingKey = LatestEditsFile::thingKey;
const QString storedTypeKey = LatestEditsFile::typeKey;
const QString storedRecordKey = LatestEditsFile::recordKey;
const QString storedTimeKey = LatestEditsFile::timeKey;
const QString storedBootKey = LatestEditsFile::bootKey;
const QString storedBootTimeKey = LatestEditsFile::bootTimeKey;
const QString storedMadeAtKey = LatestEditsFile::madeAtKey;
const QString storedMadeOverKey = LatestEditsFile::madeOverKey;
const QString storedOwnClockKey = LatestEditsFile::ownClockKey;
const QString storedMadeHereKey = LatestEditsFile::madeHereKey;

// Whether `session` holds what the edit made. The store's session and the
// kept edits are written apart: the session is saved only while the
// hardware is connected and this copy has not lost its server, so it may
// lack an edit kept since, which it is given again. One of a mixer the
// session does not hold cannot be given yet.
enum class Holding { holds, lacks, cannotHold };

Holding holding(const Session& session, EditOrder::PacketType type, const QJsonObject& record)
{
    const auto heldIf = [](bool holds) { return holds ? Holding::holds : Holding::lacks; };
    switch (type) {
    case EditOrder::PacketType::channelName:
        if (const auto channel = InputChannel::fromJson(record);
            channel && channel->channelNumber >= 0
            && channel->channelNumber < static_cast<std::int64_t>(session.inputChannels.size()))
            return heldIf(!EditOrder::changes(session, *channel));
        return Holding::cannotHold;
    case EditOrder::PacketType::submix:
    case EditOrder::PacketType::removeSubmix:
        if (auto submix = Submix::fromJson(record)) {
            if (!EditOrder::changes(session, type, *submix))
                return Holding::holds;
            // The store keeps no build time as 0.
            submix->timeBuilt = submix->timeBuilt.value_or(0);
            return heldIf(!EditOrder::changes(session, type, *submix));
        }
        return Holding::cannotHold;
    case EditOrder::PacketType::mixerName: {
        const auto renamed = messages::decodeMixerName(QJsonDocument(record).toJson(QJsonDocument::Compact)).value;
        if (!renamed || !EditOrder::holdsMixer(session, renamed->id))
            return Holding::cannotHold;
        return heldIf(!EditOrder::changes(session, renamed->id, renamed->name));
    }
    default: return Holding::cannotHold;
    }
}

// Each shared value `session` holds, as the edit that would set it.
template <typename Visit>
void forEachValue(const Session& session, Visit visit)
{
    using PacketType = EditOrder::PacketType;
    for (const InputChannel& channel : session.inputChannels)
        visit(PacketType::channelName, channel.toJson(), EditOrder::channelThing(channel.channelNumber));
    for (const Mixer& mixer : session.mixers)
        visit(PacketType::mixerName, messages::MixerName{mixer.id, mixer.name}.toJson(), EditOrder::mixerThing(mixer.id));
    for (const Submix& submix : session.submixes)
        visit(PacketType::submix, submix.toJson(), EditOrder::submixThing(submix));
}
} // namespace

EditStamp EditOrder::stampOf(const EditTime& time)
{
    if (!time.isUsers())
        return EditStamp{};
    return EditStamp{time.stamp(), time.madeOver(), time.ownClock()};
}

EditTime EditOrder::timeOf(const EditStamp& stamp)
{
    return stamp.madeAt ? EditTime::unknown(*stamp.madeAt, stamp.madeOver, stamp.ownClock) : EditTime::reported();
}

std::optional<peer_messages::Message> EditOrder::messageOf(const Edit& edit)
{
    return messages::split(edit.frame.chopped(PeerFrameReader::separator().size()));
}

QJsonArray EditOrder::latestToStore() const
{
    QJsonArray stored;
    const qint64 now = settings_.wallClock();
    const qint64 bootNow = settings_.bootClock();
    for (const auto& [thing, edit] : latest_) {
        const auto message = messageOf(edit);
        if (!message)
            continue;
        const qint64 age = ageOf(edit).count();
        QJsonObject entry{{storedThingKey, thing},
                          {storedTypeKey, static_cast<int>(edit.type)},
                          {storedRecordKey, QJsonDocument::fromJson(message->payload).object()},
                          {storedTimeKey, static_cast<double>(now - age)}};
        // One of unknown time says no boot time, and is read back so.
        if (edit.madeAt.isKnown() && !settings_.bootId.isEmpty()) {
            entry.insert(storedBootKey, settings_.bootId);
            entry.insert(storedBootTimeKey, static_cast<double>(bootNow - age));
        }
        if (edit.madeAt.isUsers())
            entry.insert(storedMadeAtKey, static_cast<double>(edit.madeAt.stamp()));
        if (const auto over = edit.madeAt.madeOver())
            entry.insert(storedMadeOverKey, static_cast<double>(*over));
        if (const auto own = edit.madeAt.ownClock())
            entry.insert(storedOwnClockKey, static_cast<double>(*own));
        if (edit.madeHere)
            entry.insert(storedMadeHereKey, true);
        stored.append(entry);
    }
    // Kept until the session holds them, across another restart too.
    for (const auto& [thing, entry] : waiting_) {
        if (!latest_.count(thing))
            stored.append(entry);
    }
    return stored;
}

void EditOrder::restoreLatest(const QJsonArray& stored, const Session& session)
{
    waiting_.clear();
    unsaved_.clear();
    restamped_.clear();
    for (const QJsonValue& value : stored) {
        const QJsonObject entry = value.toObject();
        if (!restore(entry, session) && waiting_.size() < settings_.maximumLatest)
            waiting_[entry.value(storedThingKey).toString()] = entry;
    }
    noteStoredValues(session, session.stamps);
    // The next server may have been started from a store without them: they
    // go to it after its sync, which keeps a later edit of its own.
    std::vector<Edit> restored;
    for (const auto& [thing, edit] : latest_)
        restored.push_back(edit);
    std::stable_sort(restored.begin(), restored.end(),
                     [](const Edit& a, const Edit& b) { return a.madeAt.sortKey() < b.madeAt.sortKey(); });
    restored_.assign(restored.begin(), restored.end());
}

std::vector<EditOrder::Edit> EditOrder::takeUnsaved()
{
    std::vector<Edit> unsaved;
    for (Edit& edit : unsaved_) {
        // Only while it is still the latest of its thing.
        if (const auto latest = latest_.find(*edit.thing); latest != latest_.end() && latest->second.frame == edit.frame)
            unsaved.push_back(std::move(edit));
    }
    unsaved_.clear();
    return unsaved;
}

EditStamps EditOrder::takeStampsOfHeldValues()
{
    EditStamps stamps;
    for (const Edit& edit : restamped_) {
        if (const auto latest = latest_.find(*edit.thing);
            latest != latest_.end() && latest->second.frame == edit.frame && latest->second.madeAt == edit.madeAt)
            stamps[*edit.thing] = stampOf(edit.madeAt);
    }
    restamped_.clear();
    return stamps;
}

void EditOrder::restoreWaiting(const QString& thing, const Session& session)
{
    const auto found = waiting_.find(thing);
    if (found != waiting_.end() && restore(found->second, session))
        waiting_.erase(found);
}

bool EditOrder::restore(const QJsonObject& entry, const Session& session)
{
    const auto type = LatestEditsFile::typeOf(entry);
    const QString thing = entry.value(storedThingKey).toString();
    const QJsonObject record = entry.value(storedRecordKey).toObject();
    if (!type || thing.isEmpty())
        return true;
    const Holding held = holding(session, *type, record);
    if (held == Holding::cannotHold)
        return false;
    // The wall clock may have been set since, back or forth: only the boot
    // clock dates a kept edit.
    const EditTime kept = LatestEditsFile::timeOf(entry, settings_.bootId, settings_.bootClock(),
                                                  settings_.steadyClock(), settings_.wallClock());
    // The store says what set the value it holds: a kept edit of another
    // value is laid over it only when later, whoever made either. A store
    // without stamps (an earlier release's) says nothing: only this copy's
    // own kept edit is laid over it, as another copy's comes from the server.
    const auto storedStamp = session.stamps.find(thing);
    const bool stamped = storedStamp != session.stamps.end();
    if (held == Holding::lacks && stamped && !(timeOf(storedStamp->second) < kept))
        return true;
    const bool madeHere = entry.value(storedMadeHereKey).toBool();
    const std::uint64_t before = revision_;
    noteSynced(*type, record, thing, kept);
    if (revision_ != before) {
        Edit& restored = latest_.at(thing);
        restored.madeHere = madeHere;
        if (held == Holding::lacks && (madeHere || stamped))
            unsaved_.push_back(restored);
        // The same value, by a later edit that changed nothing here.
        else if (held == Holding::holds && kept.isUsers() && (!stamped || timeOf(storedStamp->second) < kept))
            restamped_.push_back(restored);
    }
    return true;
}

void EditOrder::noteStoredValues(const Session& session, const EditStamps& stamps)
{
    forEachValue(session, [&](PacketType type, const QJsonObject& record, const QString& thing) {
        const auto stamp = stamps.find(thing);
        if (stamp != stamps.end() && stamp->second.madeAt)
            noteSynced(type, record, thing, timeOf(stamp->second));
    });
}

void EditOrder::tookIn(const Session& session, const EditStamps& taken)
{
    noteStoredValues(session, taken);
}

EditOrder::EditOrder(Settings settings) : settings_(std::move(settings)) {}

QString EditOrder::channelThing(std::int64_t number)
{
    return shared_thing::channel(number);
}

QString EditOrder::submixThing(const Submix& submix)
{
    return shared_thing::submix(submix.slotID());
}

QString EditOrder::mixerThing(std::uint16_t id)
{
    return shared_thing::mixer(id);
}

EditOrder::Edit EditOrder::edit(PacketType type, QByteArray frame, std::optional<QString> thing,
                                std::optional<EditTime> time) const
{
    return Edit{type, std::move(frame), std::move(thing), time.value_or(madeAgo(std::chrono::milliseconds(0)))};
}

EditTime EditOrder::madeAgo(std::chrono::milliseconds age) const
{
    const qint64 wallNow = settings_.wallClock();
    return EditTime::of(age, wallNow - age.count(), std::nullopt, std::nullopt, settings_.steadyClock(), wallNow);
}

std::chrono::milliseconds EditOrder::ageOf(const Edit& edit) const
{
    if (!edit.madeAt.isKnown())
        return messages::maximumEditAge;
    return std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                      settings_.steadyClock() - edit.madeAt.steady()));
}

// Stamped by this copy's own clock, past the stamp of the edit of its thing
// it was made over: a stamp heard ahead of our clock, however far, carries
// only the edits made over it, never this copy's edits of other things.
EditOrder::Edit EditOrder::made(Edit edit)
{
    if (edit.thing && edit.madeAt.isUsers()) {
        std::optional<qint64> over;
        if (const auto held = latest_.find(*edit.thing); held != latest_.end() && held->second.madeAt.isUsers())
            over = held->second.madeAt.stamp();
        clock_ = std::max(edit.madeAt.stamp(), clock_ + 1);
        edit.madeAt = edit.madeAt.stampedOver(over ? std::max(clock_, *over + 1) : clock_, over, clock_);
        edit.madeHere = true;
    }
    noteLatest(edit);
    return edit;
}

// Bounded for each kind of thing, as a peer may name any number of submixes:
// one kind never pushes another's latest edits out. Of the edit's kind a
// removal goes first, as the session no longer holds its thing, then the oldest.
void EditOrder::noteLatest(const Edit& edit)
{
    if (!edit.thing)
        return;
    forgetEarlier(edit);
    if (const auto held = latest_.find(*edit.thing); held != latest_.end()) {
        latestOfKind_[kindOf(held->second.type)].erase(givingWay(held->second));
        // This copy's own edit come back, relayed or in a sync, is still its
        // user's: kept so, it is laid over a store that holds no stamp of it.
        const bool ownComeBack = held->second.madeHere && held->second.frame == edit.frame
                                 && held->second.madeAt.isUsers() && edit.madeAt.isUsers()
                                 && held->second.madeAt.stamp() == edit.madeAt.stamp();
        held->second = edit;
        held->second.madeHere = edit.madeHere || ownComeBack;
    } else {
        latest_.emplace(*edit.thing, edit);
    }
    std::set<GivingWay>& ofKind = latestOfKind_[kindOf(edit.type)];
    ofKind.insert(givingWay(edit));
    ++revision_;
    if (ofKind.size() <= settings_.maximumLatest)
        return;
    latest_.erase(std::get<QString>(*ofKind.begin()));
    ofKind.erase(ofKind.begin());
}

EditOrder::GivingWay EditOrder::givingWay(const Edit& edit)
{
    return GivingWay(edit.type != PacketType::removeSubmix, edit.madeAt.sortKey(), edit.thing.value_or(QString()));
}

// An earlier edit of the thing to another value, kept to be sent again or
// laid over the session when the server goes, would undo this one. One to
// the same value stays: it may be this copy's own, come back from a server
// that dies before the others have it.
void EditOrder::forgetEarlier(const Edit& edit)
{
    const auto earlier = [&](const Edit& held) {
        return held.thing == edit.thing && held.madeAt < edit.madeAt && held.frame != edit.frame;
    };
    std::erase_if(restored_, earlier);
    std::erase_if(kept_, earlier);
    std::erase_if(sent_, earlier);
    std::erase_if(served_, earlier);
}

EditOrder::PacketType EditOrder::kindOf(PacketType type)
{
    return type == PacketType::removeSubmix ? PacketType::submix : type;
}

std::optional<EditTime> EditOrder::timeOnArrival(const QByteArray& payload, SenderClock& sender)
{
    if (!messages::mayTellAge(payload))
        return std::nullopt;
    return timeOnArrival(QJsonDocument::fromJson(payload).object(), settings_.wallClock(), sender);
}

std::optional<EditTime> EditOrder::timeOnArrival(const QJsonObject& stamped, qint64 now, SenderClock& sender)
{
    std::optional<std::chrono::milliseconds> age = messages::editAge(stamped, now);
    if (!age)
        return std::nullopt;
    if (const auto sent = messages::sentUptime(stamped))
        age = std::min(*age + sender.read(*sent, settings_.bootClock()), messages::maximumEditAge);
    return EditTime::of(age, messages::madeAt(stamped), messages::madeOver(stamped), messages::ownClock(stamped),
                        settings_.steadyClock(), now);
}

EditOrder::Verdict EditOrder::received(PacketType type, const QJsonObject& record, const QString& thing,
                                       const QByteArray& payload, bool serving, SenderClock& sender)
{
    Edit taken = edit(type, messages::frame(type, record), thing, timeOnArrival(payload, sender));
    // An edit that says its age may be older than what the server applied
    // since it was made; an older copy's live edit says none, and is dated
    // as it is read.
    // Ages travel in whole milliseconds, read off three clocks, so two edits
    // made within a millisecond or two can come out the wrong way round: within
    // that the edit read later stays, as one sender's next edit must. Of two
    // alike of unknown time the one held stays.
    constexpr std::chrono::milliseconds roundingOfAges{3};
    if (serving) {
        const auto latest = latest_.find(thing);
        if (latest != latest_.end()
            && (taken.madeAt.isKnown() ? latest->second.madeAt.isLaterThan(taken.madeAt, roundingOfAges)
                                       : !taken.madeAt.isLaterThan(latest->second.madeAt, {})))
            return Verdict{std::nullopt, answer(latest->second)};
    }
    // Our server may pass on an older edit before it reads the later one we
    // sent it, and then go without reading it: ours stays the latest, to be
    // laid over the session and sent to the next server. An answer to ours
    // replaces it.
    if (!serving && std::any_of(sent_.begin(), sent_.end(), [&](const Edit& sent) {
            return sent.thing == thing && sent.frame != taken.frame
                && sent.madeAt.isLaterThan(taken.madeAt, roundingOfAges);
        }))
        return Verdict{std::move(taken), std::nullopt};
    noteLatest(taken);
    std::erase_if(sent_, [&](const Edit& sent) { return sent.thing == thing && sent.frame != taken.frame; });
    return Verdict{std::move(taken), std::nullopt};
}

std::optional<EditOrder::Edit> EditOrder::heardAgain(PacketType type, const QJsonObject& record, const QString& thing,
                                                     const QByteArray& payload, SenderClock& sender)
{
    const auto latest = latest_.find(thing);
    const std::optional<EditTime> time = timeOnArrival(payload, sender);
    if (!time || (latest != latest_.end() && !(latest->second.madeAt < *time)))
        return std::nullopt;
    Edit later = edit(type, messages::frame(type, record), thing, time);
    noteLatest(later);
    return later;
}

bool EditOrder::knowsUsersEdit(const QString& thing) const
{
    const auto latest = latest_.find(thing);
    return latest != latest_.end() && latest->second.madeAt.isUsers();
}

std::optional<EditTime> EditOrder::latestTimeIfOf(PacketType type, const QJsonObject& record,
                                                  const QString& thing) const
{
    const auto latest = latest_.find(thing);
    if (latest == latest_.end() || latest->second.frame != messages::frame(type, record))
        return std::nullopt;
    return latest->second.madeAt;
}

std::optional<EditOrder::Edit> EditOrder::latestLackedBy(const Session& session, const QString& thing) const
{
    const auto latest = latest_.find(thing);
    if (latest == latest_.end())
        return std::nullopt;
    const auto message = messageOf(latest->second);
    if (!message || holding(session, message->type, QJsonDocument::fromJson(message->payload).object()) != Holding::lacks)
        return std::nullopt;
    return latest->second;
}

// One of known time says it was made as it is written, and is dated as it is
// read: the latest there is. One of unknown time says so, or the sender would
// date it now. Either keeps its stamps: the sender's next edit of the thing
// is made over it.
QByteArray EditOrder::answer(const Edit& latest) const
{
    return stampedFrame(latest, latest.madeAt.isKnown() ? std::chrono::milliseconds(0) : ageOf(latest));
}

std::optional<qint64> EditOrder::makersClock(const Edit& edit)
{
    return edit.madeAt.isUsers() ? std::optional<qint64>(edit.madeAt.stamp()) : std::nullopt;
}

QByteArray EditOrder::wireFrame(const Edit& edit) const
{
    return edit.thing ? stampedFrame(edit, ageOf(edit)) : edit.frame;
}

QByteArray EditOrder::stampedFrame(const Edit& edit, std::chrono::milliseconds age) const
{
    return messages::stampedFrame(edit.frame, settings_.wallClock() - age.count(), age, settings_.bootClock(),
                                  makersClock(edit), edit.madeAt.madeOver(), edit.madeAt.ownClock());
}

QJsonObject EditOrder::synced(QJsonObject record, const QString& thing, const EditStamps& held) const
{
    const auto latest = latest_.find(thing);
    // The value held may be another than the latest edit's: its own stamp
    // goes with it, never a later one it does not hold.
    if (const auto stamp = held.find(thing);
        stamp != held.end() && (latest == latest_.end() || stampOf(latest->second.madeAt) != stamp->second)) {
        if (stamp->second.madeAt) {
            const auto age = messages::maximumEditAge;
            messages::stamp(record, settings_.wallClock() - age.count(), age, settings_.bootClock(),
                            stamp->second.madeAt, stamp->second.madeOver, stamp->second.ownClock);
        }
        return record;
    }
    if (latest == latest_.end())
        return record;
    const auto age = ageOf(latest->second);
    messages::stamp(record, settings_.wallClock() - age.count(), age, settings_.bootClock(),
                    makersClock(latest->second), latest->second.madeAt.madeOver(), latest->second.madeAt.ownClock());
    return record;
}

std::vector<EditOrder::Edit> EditOrder::latestRemovals() const
{
    std::vector<Edit> removals;
    for (const auto& [thing, edit] : latest_) {
        if (edit.type == PacketType::removeSubmix)
            removals.push_back(edit);
    }
    std::stable_sort(removals.begin(), removals.end(),
                     [](const Edit& a, const Edit& b) { return a.madeAt.sortKey() < b.madeAt.sortKey(); });
    return removals;
}

std::vector<std::optional<EditTime>> EditOrder::syncedTimes(const QByteArray& listPayload, SenderClock& sender)
{
    // A list without a single age, as every older server sends, is not parsed again.
    if (!messages::mayTellAge(listPayload))
        return {};
    const qint64 now = settings_.wallClock();
    std::vector<std::optional<EditTime>> times;
    for (const QJsonValue& element : QJsonDocument::fromJson(listPayload).array())
        times.push_back(timeOnArrival(element.toObject(), now, sender));
    return times;
}

void EditOrder::noteSynced(PacketType type, const QJsonObject& record, const QString& thing, EditTime time)
{
    const Edit synced = edit(type, messages::frame(type, record), thing, time);
    const auto latest = latest_.find(thing);
    if (latest == latest_.end() || latest->second.madeAt < synced.madeAt)
        noteLatest(synced);
}

bool EditOrder::keepUntilConnected(Edit edit)
{
    const bool room = kept_.size() < settings_.maximumKept;
    if (!room)
        kept_.pop_front();
    kept_.push_back(std::move(edit));
    return room;
}

std::deque<EditOrder::Edit> EditOrder::takeKept()
{
    auto edits = std::move(restored_);
    restored_.clear();
    edits.insert(edits.end(), kept_.begin(), kept_.end());
    kept_.clear();
    return edits;
}

void EditOrder::sentToServer(const Edit& edit)
{
    if (!edit.thing)
        return;
    std::erase_if(sent_, [&](const Edit& sent) { return sent.thing == edit.thing; });
    if (sent_.size() >= settings_.maximumKept)
        sent_.pop_front();
    sent_.push_back(edit);
}

// Mixer records are not kept: the rig reports its mixers to the next server,
// and an old record sent after its sync would put an old mix into its session.
void EditOrder::served(const Edit& edit)
{
    if (!edit.thing)
        return;
    if (served_.size() >= settings_.maximumKept)
        served_.pop_front();
    served_.push_back(edit);
}

bool EditOrder::awaitMixer(std::uint16_t mixerID, const QString& name, const QJsonObject& record,
                           const QByteArray& payload, SenderClock& sender)
{
    AwaitedName named{mixerID, name,
                      edit(PacketType::mixerName, messages::frame(PacketType::mixerName, record), mixerThing(mixerID),
                           timeOnArrival(payload, sender))};
    if (const auto held = awaiting_.find(mixerID); held != awaiting_.end()) {
        if (held->second.edit.madeAt <= named.edit.madeAt)
            held->second = std::move(named);
        return true;
    }
    const bool room = awaiting_.size() < settings_.maximumAwaitingMixers;
    if (!room) {
        awaiting_.erase(std::min_element(awaiting_.begin(), awaiting_.end(), [](const auto& a, const auto& b) {
            return a.second.edit.madeAt < b.second.edit.madeAt;
        }));
    }
    awaiting_.emplace(mixerID, std::move(named));
    return room;
}

std::vector<EditOrder::AwaitedName> EditOrder::namesOfHeldMixers(const Session& session)
{
    std::vector<AwaitedName> taken;
    for (auto entry = awaiting_.begin(); entry != awaiting_.end();) {
        if (!holdsMixer(session, entry->first)) {
            ++entry;
            continue;
        }
        AwaitedName named = std::move(entry->second);
        entry = awaiting_.erase(entry);
        restoreWaiting(*named.edit.thing, session);
        const auto latest = latest_.find(*named.edit.thing);
        if ((latest != latest_.end() && latest->second.madeAt > named.edit.madeAt)
            || !changes(session, named.mixerID, named.name))
            continue;
        noteLatest(named.edit);
        taken.push_back(std::move(named));
    }
    return taken;
}

void EditOrder::serverLost()
{
    kept_.insert(kept_.begin(), sent_.begin(), sent_.end());
    sent_.clear();
    while (kept_.size() > settings_.maximumKept)
        kept_.pop_front();
}

void EditOrder::startServing()
{
    served_ = takeKept();
}

void EditOrder::stopServing()
{
    kept_.insert(kept_.begin(), served_.begin(), served_.end());
    served_.clear();
    while (kept_.size() > settings_.maximumKept)
        kept_.pop_front();
    awaiting_.clear();
}

bool EditOrder::changes(const Session& session, const InputChannel& channel)
{
    if (channel.channelNumber < 0 || channel.channelNumber >= static_cast<std::int64_t>(session.inputChannels.size()))
        return false;
    return !(session.inputChannels[static_cast<std::size_t>(channel.channelNumber)] == channel);
}

bool EditOrder::changes(const Session& session, PacketType type, const Submix& submix)
{
    const Submix* held = session.submix(submix.hashValue());
    if (type == PacketType::removeSubmix)
        return held != nullptr;
    return !held || held->toJson() != submix.toJson();
}

bool EditOrder::changes(const Session& session, std::uint16_t mixerID, const QString& name)
{
    const Mixer* held = session.mixer(mixerID);
    return held && held->name != name;
}

bool EditOrder::holdsMixer(const Session& session, std::uint16_t mixerID)
{
    return session.mixer(mixerID) != nullptr;
}

} // namespace kestrow
