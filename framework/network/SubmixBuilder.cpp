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
    return QString::number(value, 16).toUpper();
}

// "Starting build process for submix 0x%s on knob %i of mixer 0x%s" and its kin.
QString describe(const char* format, std::uint16_t hash, int knob, std::uint16_t mixerID)
{
    return QString::fromLatin1(format).arg(hex(hash)).arg(knob).arg(hex(mixerID));
}

// The knob 0-15 an answer's associated slot (1-16) names.
std::optional<int> knobOf(std::span<const std::uint8_t> payload)
{
    if (payload.empty())
        return std::nullopt;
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
    return InputChannel{std::nullopt, ChannelMode::mono, number};
}

} // namespace

SubmixBuilder::SubmixBuilder(RequestLevels requestLevels, std::chrono::milliseconds expiry, Clock clock)
    : requestLevels_(std::move(requestLevels)), expiry_(expiry), clock_(std::move(clock)),
      refusals_(&submixBuilderLog, clock_)
{
}

bool SubmixBuilder::insertUnfinished(std::uint16_t targetHash, std::uint16_t mixerID, int onKnob)
{
    const TimePoint now = clock_();
    expire(now);
    if (targetHash == 0x0000 || targetHash == 0xFFFF || onKnob < 0 || onKnob >= Submix::maxNumSlots)
        return false;
    const bool givenUp = std::any_of(givenUp_.begin(), givenUp_.end(), [&](const GivenUp& entry) {
        return entry.targetHash == targetHash && entry.mixerID == mixerID && entry.knob == onKnob
            && now < entry.until;
    });
    if (givenUp)
        return false;

    // A knob holds one submix: a read-back of what it held before is moot.
    std::erase_if(unfinished_, [&](const UnfinishedSubmix& record) {
        return record.mixerID == mixerID && record.knob == onKnob && record.targetHash != targetHash;
    });

    const auto running = std::find_if(unfinished_.begin(), unfinished_.end(),
                                      [&](const UnfinishedSubmix& record) { return record.targetHash == targetHash; });
    if (running != unfinished_.end()) {
        if (running->mixerID != mixerID
            && std::find(running->waitingMixers.begin(), running->waitingMixers.end(), mixerID)
                == running->waitingMixers.end())
            running->waitingMixers.push_back(mixerID);
        return true;
    }

    // The map asked for when this mixer's read-back ends starts the next one.
    const bool busy = std::any_of(unfinished_.begin(), unfinished_.end(),
                                  [&](const UnfinishedSubmix& record) { return record.mixerID == mixerID; });
    if (busy)
        return true;
    if (!withinBudget(mixerID, now)) {
        refusals_.refused([&] {
            return describe("Read-back of submix 0x%1 on knob %2 of mixer 0x%3 postponed: too many a second",
                            targetHash, onKnob, mixerID);
        });
        return true;
    }

    starts_.push_back(Start{mixerID, now});
    unfinished_.push_back(UnfinishedSubmix{targetHash, mixerID, onKnob, Submix(), std::nullopt, 0, now, {}});
    qCInfo(submixBuilderLog).noquote()
        << describe("Starting build process for submix 0x%1 on knob %2 of mixer 0x%3", targetHash, onKnob, mixerID);
    requestLevels_(LevelsRequestType::submixChannelAssignments(onKnob), mixerID);
    return true;
}

void SubmixBuilder::checkDeadlines()
{
    // Called for every datagram: with nothing waiting there is no clock to read.
    if (unfinished_.empty() && givenUp_.empty() && dueMaps_.empty())
        return;
    const TimePoint now = clock_();
    expire(now);
    std::vector<std::uint16_t> due;
    std::erase_if(dueMaps_, [&](const DueMap& entry) {
        if (now < entry.when)
            return false;
        due.push_back(entry.mixerID);
        return true;
    });
    for (const std::uint16_t mixerID : due)
        requestLevels_(LevelsRequestType::mixChannelAssignments(), mixerID);
}

bool SubmixBuilder::withinBudget(std::uint16_t mixerID, TimePoint now)
{
    constexpr std::chrono::seconds window{1};
    std::erase_if(starts_, [&](const Start& start) { return now - start.when >= window; });
    std::optional<TimePoint> earliest;
    int count = 0;
    for (const Start& start : starts_) {
        if (start.mixerID != mixerID)
            continue;
        ++count;
        if (!earliest || start.when < *earliest)
            earliest = start.when;
    }
    if (count < maximumReadBacksPerMixerPerSecond)
        return true;
    askForMapAt(mixerID, *earliest + window);
    return false;
}

void SubmixBuilder::askForMapAt(std::uint16_t mixerID, TimePoint when)
{
    const auto known = std::find_if(dueMaps_.begin(), dueMaps_.end(),
                                    [&](const DueMap& entry) { return entry.mixerID == mixerID; });
    if (known == dueMaps_.end())
        dueMaps_.push_back(DueMap{mixerID, when});
    else
        known->when = std::min(known->when, when);
}

void SubmixBuilder::receiveSubmixChannels(std::span<const std::uint8_t> payload, std::uint16_t mixerID,
                                          const Session& session)
{
    expire(clock_());
    const auto knob = knobOf(payload);
    if (!knob)
        return;
    UnfinishedSubmix* record = find(mixerID, *knob);
    if (!record)
        return;

    for (int slot = 0; slot < ChannelAnswer::slotAssignments.count(); ++slot) {
        const auto offset = static_cast<std::size_t>(ChannelAnswer::slotAssignments.first + slot);
        if (offset >= payload.size())
            break;
        if (payload[offset] > 0x7F)
            continue; // an empty slot on the mixer; what we hold stays
        const InputChannel channel = inputChannelAt(session, payload[offset]);
        std::optional<Submix::Slot>& entry = record->submix.slotList[static_cast<std::size_t>(slot)];
        if (entry)
            entry->channel = channel;
        else
            entry = Submix::Slot{channel, 0, 0x7F, 0xFF, boolValue(channel.mode)};
    }
    record->lastHeard = clock_();

    if (record->isComplete()) {
        finishBuild(*record);
        return;
    }
    qCInfo(submixBuilderLog).noquote() << describe("Requesting channel levels for submix 0x%1 on knob %2 of mixer 0x%3",
                                                   record->targetHash, record->knob, mixerID);
    requestLevels_(LevelsRequestType::submixChannelLevels(record->knob), mixerID);
}

void SubmixBuilder::receiveSubmixLevels(std::span<const std::uint8_t> payload, std::uint16_t mixerID)
{
    expire(clock_());
    const auto knob = knobOf(payload);
    if (!knob)
        return;
    UnfinishedSubmix* record = find(mixerID, *knob);
    if (!record)
        return;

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
    if (oldHigh && oldLow)
        record->oldHash = static_cast<std::uint16_t>((*oldHigh << 8) | *oldLow);
    record->lastHeard = clock_();

    if (record->isComplete()) {
        finishBuild(*record);
        return;
    }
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
    std::vector<UnfinishedSubmix> silent;
    std::erase_if(unfinished_, [&](UnfinishedSubmix& record) {
        if (now - record.lastHeard < expiry_)
            return false;
        silent.push_back(std::move(record));
        return true;
    });
    // Kept past its back-off for one more read-back, so that a submix silent again waits longer.
    std::erase_if(givenUp_, [&](const GivenUp& entry) { return now >= entry.until + entry.backOff + expiry_; });
    for (const UnfinishedSubmix& record : silent)
        giveUpSilent(record, now);
}

SubmixBuilder::UnfinishedSubmix* SubmixBuilder::find(std::uint16_t mixerID, int knob)
{
    const auto found = std::find_if(unfinished_.begin(), unfinished_.end(), [&](const UnfinishedSubmix& record) {
        return record.mixerID == mixerID && record.knob == knob;
    });
    return found == unfinished_.end() ? nullptr : &*found;
}

// Takes the record by value: it leaves the set before anyone hears of it.
void SubmixBuilder::finishBuild(UnfinishedSubmix record)
{
    std::erase_if(unfinished_, [&](const UnfinishedSubmix& entry) { return entry.targetHash == record.targetHash; });
    record.submix.name = QStringLiteral("Submix %1").arg(record.knob + 1, 2, 10, QLatin1Char('0'));
    qCInfo(submixBuilderLog).noquote() << describe("Successfully built submix 0x%1 on knob %2 of mixer 0x%3",
                                                   record.targetHash, record.knob, record.mixerID);
    if (delegate_)
        delegate_->finishedBuilding(record.submix, record.mixerID, record.knob, record.oldHash);
    requestKnobMaps(record);
}

void SubmixBuilder::giveUp(UnfinishedSubmix record)
{
    std::erase_if(unfinished_, [&](const UnfinishedSubmix& entry) { return entry.targetHash == record.targetHash; });
    qCCritical(submixBuilderLog).noquote() << describe(
        "Too many channel assignments requests for submix 0x%1 on knob %2 of mixer 0x%3. Aborting.",
        record.targetHash, record.knob, record.mixerID);
    // For a while this knob's hash counts as unreadable, so the knob maps asked
    // for here update every other knob instead of waiting for it.
    forgetGivenUp(record.mixerID, record.knob);
    givenUp_.push_back(GivenUp{record.targetHash, record.mixerID, record.knob, clock_() + expiry_, expiry_});
    requestKnobMaps(record);
}

void SubmixBuilder::giveUpSilent(const UnfinishedSubmix& record, TimePoint now)
{
    const auto before = std::find_if(givenUp_.begin(), givenUp_.end(), [&](const GivenUp& entry) {
        return entry.targetHash == record.targetHash && entry.mixerID == record.mixerID && entry.knob == record.knob;
    });
    const std::chrono::milliseconds backOff =
        before == givenUp_.end() ? expiry_
                                 : std::min<std::chrono::milliseconds>(before->backOff * 2, maximumBackOff);
    forgetGivenUp(record.mixerID, record.knob);
    givenUp_.push_back(GivenUp{record.targetHash, record.mixerID, record.knob, now + backOff, backOff});
    qCInfo(submixBuilderLog).noquote()
        << describe("No answer for submix 0x%1 on knob %2 of mixer 0x%3; it keeps its stored source", record.targetHash,
                    record.knob, record.mixerID)
        << QStringLiteral("until it is asked for again in %1 s").arg(backOff.count() / 1000.0);
    requestKnobMaps(record);
    askForMapAt(record.mixerID, now + backOff);
}

// A knob holds one submix: what it held before no longer counts.
void SubmixBuilder::forgetGivenUp(std::uint16_t mixerID, int knob)
{
    std::erase_if(givenUp_, [&](const GivenUp& entry) { return entry.mixerID == mixerID && entry.knob == knob; });
}

void SubmixBuilder::requestKnobMaps(const UnfinishedSubmix& record)
{
    requestLevels_(LevelsRequestType::mixChannelAssignments(), record.mixerID);
    for (const std::uint16_t waiting : record.waitingMixers)
        requestLevels_(LevelsRequestType::mixChannelAssignments(), waiting);
}

} // namespace kestrow
