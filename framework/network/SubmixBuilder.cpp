/*
 * Reads submixes back from mixers in a loop of requests and answers. insertUnfinished() opens a
 * record and asks for the channel assignments; receiveSubmixChannels() and receiveSubmixLevels()
 * fill the record in, and each asks for the other's data until the record's hash equals its
 * target. finishBuild(), giveUp() and giveUpSilent() close a record and ask for knob maps again,
 * which is how the next read-back gets started. unfinished_ and readingHash_ describe the same
 * read-backs and must change together, so records are removed through erase().
 */
#include "network/SubmixBuilder.h"

#include "model/MixerReceivablePacket.h"
#include "model/Session.h"
#include "network/NetworkLog.h"

#include <algorithm>

namespace kestrow {

namespace {

using ChannelAnswer = MixerReceivablePacket::ChannelMapResponse::PacketRange;
using LevelsAnswer = MixerReceivablePacket::SubmixLevelsResponse::PacketRange;

QString hex(std::uint16_t value)
{
    // Not padded: 0x00AB comes out as "AB".
    return QString::number(value, 16).toUpper();
}

// "Starting build process for submix 0x%s on knob %i of mixer 0x%s" and its kin.
QString describe(const char* format, std::uint16_t hash, int knob, std::uint16_t mixerID)
{
    // Fills %1 to %3 in the order hash, knob, mixer. The knob is logged counting from 0, while
    // readBackName() counts from 1.
    return QString::fromLatin1(format).arg(hex(hash)).arg(knob).arg(hex(mixerID));
}

// The knob 0-15 an answer's associated slot (1-16) names.
std::optional<int> knobOf(std::span<const std::uint8_t> payload)
{
    if (payload.empty())
        return std::nullopt;
    // receiveSubmixLevels() uses this too, so both kinds of answer are taken to carry the slot at
    // the same offset.
    const int slot = payload[ChannelAnswer::associatedSlot];
    if (slot < 1 || slot > Submix::maxNumSlots)
        return std::nullopt;
    return slot - 1;
}

// Channel bytes 0-127 are positions in the session's list; the session keeps
// all 128, but a shorter list must not let a mixer's byte read past it.
InputChannel inputChannelAt(const Session& session, std::uint8_t number)
{
    if (number < session.inputChannels.size())
        return session.inputChannels[number];
    // A number past the list still fills its slot, as a mono channel that keeps the number.
    return InputChannel{std::nullopt, ChannelMode::mono, number};
}

} // namespace

// Both logs copy clock_, not the parameter, which has been moved from by then; this works because
// clock_ is declared before them.
SubmixBuilder::SubmixBuilder(RequestLevels requestLevels, std::chrono::milliseconds expiry, Clock clock)
    : requestLevels_(std::move(requestLevels)), expiry_(expiry), clock_(std::move(clock)),
      refusals_(&submixBuilderLog, clock_),
      starting_(&submixBuilderLog, clock_, RefusalLog::defaultPeriod, QtInfoMsg, "started")
{
}

bool SubmixBuilder::insertUnfinished(std::uint16_t targetHash, std::uint16_t mixerID, int onKnob)
{
    if (targetHash == 0x0000 || targetHash == 0xFFFF || onKnob < 0 || onKnob >= Submix::maxNumSlots)
        return false;
    // The clock is read only when a decision needs it: a map names up to sixteen hashes.
    const auto givenUp = givenUp_.find(KnobKey{mixerID, onKnob});
    // Blocks just the hash that was given up on: another hash on the same knob is not held back by
    // this entry.
    if (givenUp != givenUp_.end() && givenUp->second.targetHash == targetHash && clock_() < givenUp->second.until)
        return false;

    // A knob holds one submix: a read-back of what it held before is moot.
    auto own = unfinished_.find(mixerID);
    if (own != unfinished_.end() && own->second.knob == onKnob && own->second.targetHash != targetHash) {
        erase(mixerID);
        own = unfinished_.end();
    }

    const auto reading = readingHash_.find(targetHash);
    if (reading != readingHash_.end()) {
        if (reading->second != mixerID) {
            // at() relies on readingHash_ and unfinished_ being in step; a hash without its record
            // would throw here.
            std::vector<std::uint16_t>& waiting = unfinished_.at(reading->second).waitingMixers;
            // A mixer may send its map many times while it waits. Listing it once means one map
            // request to it when the read-back ends.
            if (std::find(waiting.begin(), waiting.end(), mixerID) == waiting.end())
                waiting.push_back(mixerID);
        }
        return true;
    }

    // The map asked for when this mixer's read-back ends starts the next one.
    if (own != unfinished_.end())
        return true;
    const TimePoint now = clock_();
    if (!withinBudget(mixerID, now)) {
        refusals_.refused([&] {
            return describe("Read-back of submix 0x%1 on knob %2 of mixer 0x%3 postponed: too many a second",
                            targetHash, onKnob, mixerID);
        });
        // The map still has to wait: withinBudget() has already set the time at which this mixer
        // is asked for it again.
        return true;
    }

    starts_[mixerID].push_back(now);
    // The record is stored before the request goes out, because find() drops answers that match no
    // record. lastHeard starts at now, so a mixer that never answers expires as well.
    unfinished_.emplace(mixerID, UnfinishedSubmix{targetHash, mixerID, onKnob, Submix(), std::nullopt, 0, now, {}});
    readingHash_.emplace(targetHash, mixerID);
    starting_.refused(
        [&] { return describe("Starting build process for submix 0x%1 on knob %2 of mixer 0x%3", targetHash, onKnob, mixerID); });
    requestLevels_(LevelsRequestType::submixChannelAssignments(onKnob), mixerID);
    return true;
}

void SubmixBuilder::checkDeadlines()
{
    // With nothing waiting there is no clock to read.
    if (!hasDeadlines())
        return;
    const TimePoint now = clock_();
    expire(now);
    // Due mixers are collected first and asked afterwards, so dueMaps_ is not being walked while
    // requestLevels_ runs.
    std::vector<std::uint16_t> due;
    for (auto entry = dueMaps_.begin(); entry != dueMaps_.end();) {
        if (now < entry->second) {
            ++entry;
            continue;
        }
        due.push_back(entry->first);
        entry = dueMaps_.erase(entry);
    }
    for (const std::uint16_t mixerID : due)
        requestLevels_(LevelsRequestType::mixChannelAssignments(), mixerID);
}

bool SubmixBuilder::withinBudget(std::uint16_t mixerID, TimePoint now)
{
    constexpr std::chrono::seconds window{1};
    const auto found = starts_.find(mixerID);
    if (found == starts_.end())
        return true;
    std::vector<TimePoint>& starts = found->second;
    // A sliding window: a start exactly one second old no longer counts, so a map asked for at the
    // time set below finds room again.
    std::erase_if(starts, [&](TimePoint when) { return now - when >= window; });
    if (starts.size() < std::size_t(maximumReadBacksPerMixerPerSecond))
        return true;
    // Room appears when the oldest start leaves the window. With starts at 0, 200, 400 and 600 ms,
    // a fifth try at 700 ms is refused and the map is asked for at 1000 ms.
    askForMapAt(mixerID, *std::min_element(starts.begin(), starts.end()) + window);
    return false;
}

void SubmixBuilder::askForMapAt(std::uint16_t mixerID, TimePoint when)
{
    // One entry per mixer, holding the earliest time wanted, so repeated refusals cost a single
    // request. With 3 s stored, asking for 5 s changes nothing and asking for 1 s brings it
    // forward.
    const auto [entry, inserted] = dueMaps_.try_emplace(mixerID, when);
    if (!inserted)
        entry->second = std::min(entry->second, when);
}

void SubmixBuilder::erase(std::uint16_t mixerID)
{
    const auto found = unfinished_.find(mixerID);
    if (found == unfinished_.end())
        return;
    // Goes first, while the record that holds the key still exists.
    readingHash_.erase(found->second.targetHash);
    unfinished_.erase(found);
}

void SubmixBuilder::receiveSubmixChannels(std::span<const std::uint8_t> payload, std::uint16_t mixerID,
                                          const Session& session)
{
    const auto knob = knobOf(payload);
    if (!knob)
        return;
    // Answers for a mixer with no open read-back, or for another knob than the one being read, end
    // here and do not extend the expiry.
    UnfinishedSubmix* record = find(mixerID, *knob);
    if (!record)
        return;

    for (int slot = 0; slot < ChannelAnswer::slotAssignments.count(); ++slot) {
        // A short answer updates the slots it reaches and leaves the others as they were.
        const auto offset = static_cast<std::size_t>(ChannelAnswer::slotAssignments.first + slot);
        if (offset >= payload.size())
            break;
        if (payload[offset] > 0x7F)
            continue; // an empty slot on the mixer; what we hold stays
        const InputChannel channel = inputChannelAt(session, payload[offset]);
        std::optional<Submix::Slot>& entry = record->submix.slotList[static_cast<std::size_t>(slot)];
        // A known slot keeps the levels already read and changes just its channel. A new slot
        // starts with defaults, which receiveSubmixLevels() overwrites.
        if (entry)
            entry->channel = channel;
        else
            entry = Submix::Slot{channel, 0, 0x7F, 0xFF, boolValue(channel.mode)};
    }
    // An accepted answer restarts the expiry_ countdown even if it brought nothing new.
    record->lastHeard = clock_();

    // In a later round the levels are already held, so corrected channels alone can make the hash
    // match.
    if (record->isComplete()) {
        // The callee erases the record, so the pointer dangles from here on and nothing may use it
        // before the return.
        finishBuild(*record);
        return;
    }
    qCInfo(submixBuilderLog).noquote() << describe("Requesting channel levels for submix 0x%1 on knob %2 of mixer 0x%3",
                                                   record->targetHash, record->knob, mixerID);
    requestLevels_(LevelsRequestType::submixChannelLevels(record->knob), mixerID);
}

void SubmixBuilder::receiveSubmixLevels(std::span<const std::uint8_t> payload, std::uint16_t mixerID)
{
    const auto knob = knobOf(payload);
    if (!knob)
        return;
    UnfinishedSubmix* record = find(mixerID, *knob);
    if (!record)
        return;

    // Gives nothing for an offset past the end, so a short answer leaves the values already held
    // in place.
    const auto byteAt = [&](int offset) -> std::optional<std::uint8_t> {
        if (static_cast<std::size_t>(offset) >= payload.size())
            return std::nullopt;
        return payload[static_cast<std::size_t>(offset)];
    };
    for (int slot = 0; slot < Submix::maxNumSlots; ++slot) {
        std::optional<Submix::Slot>& entry = record->submix.slotList[static_cast<std::size_t>(slot)];
        if (!entry)
            continue; // levels of a slot whose channel we do not know yet
        if (const auto volume = byteAt(LevelsAnswer::volumeLevels.first + slot))
            entry->volume = *volume;
        if (const auto pan = byteAt(LevelsAnswer::panLevels.first + slot))
            entry->pan = *pan;
        if (const auto width = byteAt(LevelsAnswer::widthLevels.first + slot))
            entry->width = *width;
    }
    const auto oldHigh = byteAt(LevelsAnswer::oldHashHighByte);
    const auto oldLow = byteAt(LevelsAnswer::oldHashLowByte);
    // Both bytes must be present: 0x12 and 0x34 give 0x1234. finishBuild() passes the last value
    // read to the delegate, or none if no answer carried it.
    if (oldHigh && oldLow)
        record->oldHash = static_cast<std::uint16_t>((*oldHigh << 8) | *oldLow);
    record->lastHeard = clock_();

    if (record->isComplete()) {
        finishBuild(*record);
        return;
    }
    // The tenth levels answer that leaves the hash wrong ends the read-back. insertUnfinished()
    // sent the first assignments request and answers one to nine each send another, so a mixer
    // gets ten in all.
    if (++record->timesRequested >= maximumChannelAssignmentRequests) {
        giveUp(*record);
        return;
    }
    qCInfo(submixBuilderLog).noquote() << describe(
        "Requesting channel assignments for submix 0x%1 on knob %2 of mixer 0x%3", record->targetHash, record->knob,
        mixerID);
    requestLevels_(LevelsRequestType::submixChannelAssignments(record->knob), mixerID);
}

void SubmixBuilder::expire(TimePoint now)
{
    // Copies, because the records are erased below while giveUpSilent() still needs their hash,
    // knob and waiting mixers.
    std::vector<UnfinishedSubmix> silent;
    for (const auto& [mixerID, record] : unfinished_) {
        if (now - record.lastHeard >= expiry_)
            silent.push_back(record);
    }
    // Given up in mixer order, whatever the table's.
    std::ranges::sort(silent, {}, &UnfinishedSubmix::mixerID);
    for (const UnfinishedSubmix& record : silent)
        erase(record.mixerID);
    // Kept past its back-off for one more read-back, so that a submix silent again waits longer.
    std::erase_if(givenUp_, [&](const auto& entry) { return now >= entry.second.until + entry.second.backOff + expiry_; });
    // withinBudget() trims a list just when its mixer wants to start a read-back; this drops the
    // lists of mixers that stopped asking, which would otherwise stay in starts_.
    std::erase_if(starts_, [&](const auto& entry) {
        return std::all_of(entry.second.begin(), entry.second.end(),
                           [&](TimePoint when) { return now - when >= std::chrono::seconds(1); });
    });
    // Runs once every silent record is out of the tables and outdated givenUp_ entries are gone,
    // as it looks there for an earlier back-off to double.
    for (const UnfinishedSubmix& record : silent)
        giveUpSilent(record, now);
}

QString SubmixBuilder::readBackName(int knob)
{
    // Two digits, filled with '0': knob 8 gives "Submix 09" and knob 9 gives "Submix 10".
    return QStringLiteral("Submix %1").arg(knob + 1, 2, 10, QLatin1Char('0'));
}

bool SubmixBuilder::isReadBackName(const QString& name)
{
    // Compares with what readBackName() makes, so a change of format there carries over. The match
    // is exact: "Submix 1" does not count.
    for (int knob = 0; knob < Mixer::knobCount; ++knob) {
        if (name == readBackName(knob))
            return true;
    }
    return false;
}

// The pointer survives insertions and the removal of other records, since an unordered_map does
// not move its elements, and is void once this record is erased.
SubmixBuilder::UnfinishedSubmix* SubmixBuilder::find(std::uint16_t mixerID, int knob)
{
    const auto found = unfinished_.find(mixerID);
    return found == unfinished_.end() || found->second.knob != knob ? nullptr : &found->second;
}

// Takes the record by value: it leaves the set before anyone hears of it.
void SubmixBuilder::finishBuild(UnfinishedSubmix record)
{
    erase(record.mixerID);
    record.submix.name = readBackName(record.knob);
    qCInfo(submixBuilderLog).noquote() << describe("Successfully built submix 0x%1 on knob %2 of mixer 0x%3",
                                                   record.targetHash, record.knob, record.mixerID);
    if (delegate_)
        delegate_->finishedBuilding(record.submix, record.mixerID, record.knob, record.oldHash);
    // The delegate has been given the submix before any map naming its hash is asked for again.
    requestKnobMaps(record);
}

void SubmixBuilder::giveUp(UnfinishedSubmix record)
{
    erase(record.mixerID);
    qCCritical(submixBuilderLog).noquote() << describe(
        "Too many channel assignments requests for submix 0x%1 on knob %2 of mixer 0x%3. Aborting.",
        record.targetHash, record.knob, record.mixerID);
    // For a while this knob's hash counts as unreadable, so the knob maps asked
    // for here update every other knob instead of waiting for it.
    // A knob holds one submix: what it held before no longer counts.
    givenUp_.insert_or_assign(KnobKey{record.mixerID, record.knob}, GivenUp{record.targetHash, clock_() + expiry_, expiry_});
    // No later map is scheduled on this path. Once `until` has passed, the next map that names the
    // hash can start a new read-back.
    requestKnobMaps(record);
}

void SubmixBuilder::giveUpSilent(const UnfinishedSubmix& record, TimePoint now)
{
    const KnobKey knob{record.mixerID, record.knob};
    const auto before = givenUp_.find(knob);
    // The same hash silent again doubles the wait, while a different hash starts over. With an
    // expiry of 5 s the waits are 5, 10, 20, 40 and 80 s, and then stay at 80.
    const std::chrono::milliseconds backOff = before == givenUp_.end() || before->second.targetHash != record.targetHash
        ? expiry_
        : std::min<std::chrono::milliseconds>(before->second.backOff * 2, maximumBackOff);
    givenUp_.insert_or_assign(knob, GivenUp{record.targetHash, now + backOff, backOff});
    qCInfo(submixBuilderLog).noquote()
        << describe("No answer for submix 0x%1 on knob %2 of mixer 0x%3; it keeps its stored source", record.targetHash,
                    record.knob, record.mixerID)
        << QStringLiteral("until it is asked for again in %1 s").arg(backOff.count() / 1000.0);
    // Must follow the givenUp_ entry: the map that comes back may name the same hash, and
    // insertUnfinished() has to answer false for it or the map would wait again.
    requestKnobMaps(record);
    // Set for the moment the entry stops blocking, so the map asked for then can start the
    // read-back anew.
    askForMapAt(record.mixerID, now + backOff);
}

void SubmixBuilder::requestKnobMaps(const UnfinishedSubmix& record)
{
    // The mixer's own map can start its next read-back; the waiting mixers' maps were held up by
    // this hash.
    requestLevels_(LevelsRequestType::mixChannelAssignments(), record.mixerID);
    for (const std::uint16_t waiting : record.waitingMixers)
        requestLevels_(LevelsRequestType::mixChannelAssignments(), waiting);
}

} // namespace kestrow
