/*
 * Appends each mixer, submix, hub and channel name report to a list of its kind and, when there is
 * a source, applies it to a copy of the source's session and sets that copy back. Both steps run
 * under one mutex, so reports from several threads are merged in the order they are kept, and no
 * merge overwrites the work of another. The getters hand out copies; clear() empties the lists but
 * leaves the session as merged.
 */
#pragma once

#include "coordinator/SessionSets.h"
#include "network/NetworkModelUpdateDelegate.h"
#include "support/InMemorySessionSource.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace kestrow::test {

// Stands in for the coordinator: keeps every report, in order, and merges it
// into an in-memory session roughly as the coordinator does, so that later
// datagrams see what earlier ones brought. Safe to call from any thread.
class MergingModelDelegate final : public NetworkModelUpdateDelegate {
public:
    struct Names {
        int first;
        int count;
        QStringList names;
    };
    struct SubmixReport {
        Submix submix;
        std::optional<std::uint16_t> replacing;
    };

    // Without a source the reports are only kept.
    explicit MergingModelDelegate(InMemorySessionSource* source = nullptr) : source_(source) {}

    void receivedMixerData(const Mixer& mixer) override
    {
        std::lock_guard lock(mutex_);
        mixers_.push_back(mixer);
        merge([&](Session& session) {
            session_sets::updateWith(session.mixers, mixer);
        });
    }

    void receivedSubmixData(const Submix& submix, std::optional<std::uint16_t> replacing) override
    {
        std::lock_guard lock(mutex_);
        submixes_.push_back({submix, replacing});
        merge([&](Session& session) {
            // The replaced submix goes first, so a report that replaces its own hash swaps in the
            // new content. Without that, a submix whose hash the session already holds is left as
            // it is.
            if (replacing)
                std::erase_if(session.submixes, [&](const Submix& stored) { return stored.hashValue() == *replacing; });
            if (!session.submix(submix.hashValue()))
                session.submixes.push_back(submix);
        });
    }

    void receivedHubData(const Hub& hub) override
    {
        std::lock_guard lock(mutex_);
        hubs_.push_back(hub);
        merge([&](Session& session) {
            // The session's hubs are fixed slots: a position past the end is kept in the list of
            // reports but changes nothing here.
            if (hub.positionInHubChain < session.hubs.size())
                session.hubs[hub.positionInHubChain] = hub;
        });
    }

    void receivedInputChannelNames(int first, int count, const QStringList& names) override
    {
        std::lock_guard lock(mutex_);
        names_.push_back({first, count, names});
        merge([&](Session& session) {
            // Stops at the shorter of the two: first 4, count 3 and two names set channels 4 and
            // 5. A negative index turns into a huge one in the cast and fails the size check.
            for (int i = 0; i < count && i < names.size(); ++i) {
                const auto index = static_cast<std::size_t>(first + i);
                if (index < session.inputChannels.size())
                    session.inputChannels[index].name = trimmed(names[i]);
            }
        });
    }

    std::vector<Mixer> mixers() const { return locked(mixers_); }
    std::vector<SubmixReport> submixes() const { return locked(submixes_); }
    std::vector<Hub> hubs() const { return locked(hubs_); }
    std::vector<Names> names() const { return locked(names_); }
    std::size_t reportCount() const
    {
        // Adds up the lists directly, since the getters would lock the same non-recursive mutex
        // again.
        std::lock_guard lock(mutex_);
        return mixers_.size() + submixes_.size() + hubs_.size() + names_.size();
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        mixers_.clear();
        submixes_.clear();
        hubs_.clear();
        names_.clear();
    }

    // NUL padding first, then white space, from both ends.
    static QString trimmed(QString name)
    {
        // NULs are not white space to QString::trimmed(), which would stop at them and leave the
        // spaces they enclose. A NUL that lies behind outer white space stays.
        while (name.startsWith(QChar(0)))
            name.remove(0, 1);
        while (name.endsWith(QChar(0)))
            name.chop(1);
        return name.trimmed();
    }

private:
    // Call with mutex_ held: reading, changing and setting back the session must be one step, or a
    // report merged in between would be lost.
    template <typename Change>
    void merge(Change change)
    {
        if (!source_)
            return;
        Session session = source_->session();
        change(session);
        source_->setSession(std::move(session));
    }
    // Takes the list by reference, so that the copy is made only once the lock is held.
    template <typename T>
    T locked(const T& value) const
    {
        std::lock_guard lock(mutex_);
        return value;
    }

    // Not owned; it may be null, and otherwise must outlive the delegate's last report.
    InMemorySessionSource* const source_;
    mutable std::mutex mutex_; // guards the lists
    std::vector<Mixer> mixers_;
    std::vector<SubmixReport> submixes_;
    std::vector<Hub> hubs_;
    std::vector<Names> names_;
};

} // namespace kestrow::test
