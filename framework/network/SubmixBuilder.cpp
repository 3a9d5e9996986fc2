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
    : requestLevels_(std::move(requestLevels)), expiry_(expiry), clock_(std::move(clock))
{
}

bool SubmixBuilder::insertUnfinished(std::uint16_t targetHash, std::uint16_t mixerID, int onKnob)
{
    forgetExpired();
    if (targetHash == 0x0000 || targetHash == 0xFFFF || onKnob < 0 || onKnob >= Submix::maxNumSlots)
        return false;
    const bool justGivenUp = std::any_of(givenUp_.begin(), givenUp_.end(), [&](const GivenUp& entry) {
        return entry.targetHash == targetHash && entry.mixerID == mixerID && entry.knob == onKnob;
    });
    if (justGivenUp)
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

    unfinished_.push_back(UnfinishedSubmix{targetHash, mixerID, onKnob, Submix(), std::nullopt, 0, clock_(), {}});
    qCInfo(submixBuilderLog).noquote()
        << describe("Starting build process for submix 0x%1 on knob %2 of mixer 0x%3", targetHash, onKnob, mixerID);
    requestLevels_(LevelsRequestType::submixChannelAssignments(onKnob), mixerID);
    return true;
}

void SubmixBuilder::receiveSubmixChannels(std::span<const std::uint8_t> payload, std::uint16_t mixerID,
                                          const Session& session)
{
    forgetExpired();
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
    forgetExpired();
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

void SubmixBuilder::forgetExpired()
{
    const auto now = clock_();
    std::erase_if(unfinished_, [&](const UnfinishedSubmix& record) {
        if (now - record.lastHeard < expiry_)
            return false;
        qCInfo(submixBuilderLog).noquote() << describe(
            "No answer for submix 0x%1 on knob %2 of mixer 0x%3; forgetting it", record.targetHash, record.knob,
            record.mixerID);
        return true;
    });
    std::erase_if(givenUp_, [&](const GivenUp& entry) { return now - entry.when >= expiry_; });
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
    givenUp_.push_back(GivenUp{record.targetHash, record.mixerID, record.knob, clock_()});
    requestKnobMaps(record);
}

void SubmixBuilder::requestKnobMaps(const UnfinishedSubmix& record)
{
    requestLevels_(LevelsRequestType::mixChannelAssignments(), record.mixerID);
    for (const std::uint16_t waiting : record.waitingMixers)
        requestLevels_(LevelsRequestType::mixChannelAssignments(), waiting);
}

} // namespace kestrow
