/*
 * Keeps a bounded set of mixers that have been heard, each with its latest levels, and picks which
 * to ask and which to drop. hear() and answeredAll() feed heard(), which updates the hearing times
 * and the held entry; toAsk() proposes mixers, asked() and then requestLeft() record a request,
 * and takeAnswered() or takeTalker() moves an entry out. held_, bySilence_ and byTalk_ cover the
 * same mixers and change together, while hearing times outlast the entry. Methods that lock mutex_
 * are the entry points; the helpers expect it to be held.
 */
#include "network/UnconfirmedMixers.h"

#include <algorithm>
#include <tuple>

namespace kestrow {

namespace {

UnconfirmedMixers::Levels levelsOf(std::span<const std::uint8_t> datagram)
{
    UnconfirmedMixers::Levels levels;
    // A longer datagram is cut to the array's size; length says how many bytes count.
    levels.length = std::min(datagram.size(), levels.bytes.size());
    std::copy_n(datagram.begin(), levels.length, levels.bytes.begin());
    return levels;
}

} // namespace

UnconfirmedMixers::UnconfirmedMixers(std::size_t capacity, std::chrono::milliseconds repeatWindow)
    : capacity_(capacity), repeatWindow_(repeatWindow)
{
}

bool UnconfirmedMixers::hear(std::uint16_t mixerID, std::span<const std::uint8_t> datagram, TimePoint when)
{
    const std::lock_guard lock(mutex_);
    // Read before heard(), which may add the mixer, so a first hearing answers false.
    const bool wasHeld = held_.contains(mixerID);
    if (Held* held = heard(mixerID, when))
        held->levels = levelsOf(datagram);
    return wasHeld;
}

void UnconfirmedMixers::answeredAll(std::uint16_t mixerID, TimePoint when)
{
    const std::lock_guard lock(mutex_);
    heard(mixerID, when);
}

UnconfirmedMixers::Held* UnconfirmedMixers::heard(std::uint16_t mixerID, TimePoint when)
{
    Hearing& hearing = hearingOf(mixerID);
    // A talk goes on while gaps stay within repeatWindow_. With a window of 2 s, hearings at 10,
    // 11.5 and 13 s are one talk since 10; the next at 16 s starts a new one. everHeard_ keeps an
    // entry never written from passing for a recent hearing.
    const bool talksOn = everHeard_.test(mixerID) && when - hearing.last <= repeatWindow_;
    everHeard_.set(mixerID);
    hearing.last = when;
    if (!talksOn)
        hearing.talkingSince = when;

    if (const auto known = held_.find(mixerID); known != held_.end()) {
        Held& held = known->second;
        // Moves the mixer to the back as the one heard last, without invalidating the stored
        // iterator. The front is thus the longest silent, provided times are passed in order.
        bySilence_.splice(bySilence_.end(), bySilence_, held.bySilence);
        // byTalk_ is ordered by the start of the talk, so a new talk means a new entry there.
        if (held.byTalk->first != hearing.talkingSince) {
            byTalk_.erase(held.byTalk);
            held.byTalk = byTalk_.emplace(hearing.talkingSince, mixerID).first;
        }
        return &held;
    }
    if (capacity_ == 0)
        return nullptr;
    // Done before the newcomer joins the lists, or it could be the one dropped.
    makeRoom(when);
    bySilence_.push_back(mixerID);
    Held held{Levels(), std::nullopt, false, std::prev(bySilence_.end()),
              byTalk_.emplace(hearing.talkingSince, mixerID).first};
    return &held_.emplace(mixerID, held).first->second;
}

void UnconfirmedMixers::makeRoom(TimePoint now)
{
    if (held_.size() < capacity_)
        return;
    const std::uint16_t silentLongest = bySilence_.front();
    // If even the longest silent mixer is still talking, all of them are, and the one whose talk
    // began last goes. Newcomers then displace each other rather than a mixer that has talked for
    // long.
    erase(held_.find(talking(silentLongest, now) ? std::prev(byTalk_.end())->second : silentLongest));
}

UnconfirmedMixers::Hearing& UnconfirmedMixers::hearingOf(std::uint16_t mixerID)
{
    // The high byte picks a block, made on first use, and the low byte the entry in it: 0x1234 is
    // entry 0x34 of block 0x12.
    std::unique_ptr<HearingBlock>& block = hearings_[mixerID >> 8];
    if (!block)
        block = std::make_unique<HearingBlock>();
    return (*block)[mixerID & 0xFF];
}

const UnconfirmedMixers::Hearing& UnconfirmedMixers::hearingOf(std::uint16_t mixerID) const
{
    // Needs a mixer heard before, as its block must exist; callers pass held ones.
    return (*hearings_[mixerID >> 8])[mixerID & 0xFF];
}

bool UnconfirmedMixers::talking(std::uint16_t mixerID, TimePoint now) const
{
    return now - hearingOf(mixerID).last <= repeatWindow_;
}

UnconfirmedMixers::Duration UnconfirmedMixers::talkSpan(std::uint16_t mixerID) const
{
    const Hearing& hearing = hearingOf(mixerID);
    // Ends at the last hearing, not now: a mixer heard once has a span of zero, and silence adds
    // nothing.
    return hearing.last - hearing.talkingSince;
}

void UnconfirmedMixers::erase(std::unordered_map<std::uint16_t, Held>::iterator entry)
{
    bySilence_.erase(entry->second.bySilence);
    byTalk_.erase(entry->second.byTalk);
    held_.erase(entry);
}

std::optional<UnconfirmedMixers::Levels> UnconfirmedMixers::take(std::unordered_map<std::uint16_t, Held>::iterator entry)
{
    const Levels levels = entry->second.levels;
    erase(entry);
    return levels;
}

std::optional<UnconfirmedMixers::Levels> UnconfirmedMixers::takeAnswered(std::uint16_t mixerID)
{
    const std::lock_guard lock(mutex_);
    const auto known = held_.find(mixerID);
    if (known == held_.end() || !known->second.requestLeft)
        return std::nullopt;
    return take(known);
}

std::optional<UnconfirmedMixers::Levels> UnconfirmedMixers::takeTalker(std::uint16_t mixerID, Duration span)
{
    const std::lock_guard lock(mutex_);
    const auto known = held_.find(mixerID);
    if (known == held_.end() || talkSpan(mixerID) < span)
        return std::nullopt;
    return take(known);
}

bool UnconfirmedMixers::remove(std::uint16_t mixerID)
{
    const std::lock_guard lock(mutex_);
    const auto known = held_.find(mixerID);
    if (known == held_.end())
        return false;
    erase(known);
    return true;
}

bool UnconfirmedMixers::contains(std::uint16_t mixerID) const
{
    const std::lock_guard lock(mutex_);
    return held_.contains(mixerID);
}

std::size_t UnconfirmedMixers::size() const
{
    const std::lock_guard lock(mutex_);
    return held_.size();
}

void UnconfirmedMixers::asked(std::uint16_t mixerID, TimePoint when)
{
    const std::lock_guard lock(mutex_);
    if (const auto known = held_.find(mixerID); known != held_.end())
        known->second.askedAt = when;
}

void UnconfirmedMixers::requestLeft(std::uint16_t mixerID)
{
    const std::lock_guard lock(mutex_);
    // Needs asked() first. A mixer dropped and held anew since then has no askedAt, so the old
    // request does not mark it.
    if (const auto known = held_.find(mixerID); known != held_.end() && known->second.askedAt)
        known->second.requestLeft = true;
}

std::vector<std::uint16_t> UnconfirmedMixers::toAsk(TimePoint now, TimePoint askedBefore, Duration span,
                                                    std::size_t count) const
{
    const std::lock_guard lock(mutex_);
    // Never asked first, then those that have talked longest, then those that began first.
    using Rank = std::tuple<bool, Duration, TimePoint, std::uint16_t>;
    std::vector<Rank> ranked;
    for (const auto& [id, held] : held_) {
        if ((held.askedAt && *held.askedAt >= askedBefore) || !talking(id, now) || talkSpan(id) < span)
            continue;
        // Sorted ascending: false comes before true, the negated span puts the longest talk first,
        // and the id settles ties.
        ranked.emplace_back(held.askedAt.has_value(), -talkSpan(id), hearingOf(id).talkingSince, id);
    }
    const auto first = ranked.begin() + static_cast<std::ptrdiff_t>(std::min(count, ranked.size()));
    std::partial_sort(ranked.begin(), first, ranked.end());
    std::vector<std::uint16_t> ids;
    for (auto rank = ranked.begin(); rank != first; ++rank)
        ids.push_back(std::get<std::uint16_t>(*rank));
    return ids;
}

std::size_t UnconfirmedMixers::dropSilent(TimePoint now, std::chrono::milliseconds lifetime)
{
    const std::lock_guard lock(mutex_);
    std::size_t dropped = 0;
    // The front is the longest silent, so the loop can stop at the first mixer heard within the
    // lifetime.
    while (!bySilence_.empty() && now - hearingOf(bySilence_.front()).last >= lifetime) {
        erase(held_.find(bySilence_.front()));
        ++dropped;
    }
    return dropped;
}

} // namespace kestrow
