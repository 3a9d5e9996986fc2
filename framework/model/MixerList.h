/*
 * Holds each mixer behind a shared pointer, in list order, with an index from id to position
 * beside it. Reading hands out const references and pointers. Appending extends the index, while
 * removing an entry or changing an id rebuilds it from the front, so where an id occurs twice a
 * lookup finds the first. Copying a list copies pointers, and the mixer itself is copied only when
 * modify() finds it shared.
 */
#pragma once

#include "model/Mixer.h"
#include "model/MixerIdIndex.h"

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kestrow {

// The session's mixers, in order, at most one per device id. A value whose
// copies share every mixer until one of them changes it: a change of one
// mixer copies that mixer, not the whole rig, and a lookup by id goes
// through an index of the ids. A mixer is changed only through `modify` or
// `replace`, so the list and its index always know each mixer's id.
class MixerList {
    // The id is kept beside the pointer so that the index can be rebuilt without reading the
    // mixers, and so that modify() can tell whether a change altered the id.
    struct Entry {
        std::uint16_t id = 0;
        std::shared_ptr<Mixer> mixer;
    };
    using Entries = std::vector<Entry>;

public:
    // Wraps the vector's iterator and steps through the shared pointer, so callers see mixers,
    // read-only. It becomes invalid whenever the vector's own iterator would, for example when
    // push_back() reallocates.
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using iterator_concept = std::random_access_iterator_tag;
        using value_type = Mixer;
        using difference_type = std::ptrdiff_t;
        using pointer = const Mixer*;
        using reference = const Mixer&;

        const_iterator() = default;
        reference operator*() const { return *at_->mixer; }
        pointer operator->() const { return at_->mixer.get(); }
        reference operator[](difference_type n) const { return *at_[n].mixer; }
        const_iterator& operator++() { ++at_; return *this; }
        const_iterator operator++(int) { return const_iterator(at_++); }
        const_iterator& operator--() { --at_; return *this; }
        const_iterator operator--(int) { return const_iterator(at_--); }
        const_iterator& operator+=(difference_type n) { at_ += n; return *this; }
        const_iterator& operator-=(difference_type n) { at_ -= n; return *this; }
        friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
        friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
        friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.at_ - b.at_; }
        friend bool operator==(const const_iterator&, const const_iterator&) = default;
        friend auto operator<=>(const const_iterator&, const const_iterator&) = default;

    private:
        friend class MixerList;
        explicit const_iterator(Entries::const_iterator at) : at_(at) {}
        Entries::const_iterator at_;
    };
    using iterator = const_iterator;
    using value_type = Mixer;
    using size_type = std::size_t;

    MixerList() = default;
    MixerList(std::initializer_list<Mixer> mixers) { assign(mixers.begin(), mixers.end()); }
    MixerList(const std::vector<Mixer>& mixers) { assign(mixers.begin(), mixers.end()); }
    MixerList(const MixerList&) = default;
    MixerList(MixerList&&) noexcept = default;
    MixerList& operator=(MixerList&&) noexcept = default;
    // Takes over only the mixers that differ: assigning the latest session over
    // one that held it a change ago touches the changed mixers alone.
    MixerList& operator=(const MixerList& other)
    {
        index_ = other.index_;
        // With different lengths the whole vector is copied, which still copies only ids and
        // pointers, no mixers.
        if (entries_.size() != other.entries_.size()) {
            entries_ = other.entries_;
            return *this;
        }
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            // Compares pointers, not mixers: Mixer's == looks at the id alone and would miss a
            // renamed or otherwise edited mixer.
            if (entries_[i].mixer != other.entries_[i].mixer)
                entries_[i] = other.entries_[i];
        }
        return *this;
    }

    const_iterator begin() const { return const_iterator(entries_.begin()); }
    const_iterator end() const { return const_iterator(entries_.end()); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const Mixer& operator[](std::size_t position) const { return *entries_[position].mixer; }
    const Mixer& front() const { return *entries_.front().mixer; }
    const Mixer& back() const { return *entries_.back().mixer; }

    std::optional<std::size_t> positionOf(std::uint16_t id) const { return index_.find(id); }
    // The pointer is borrowed. After a modify() that had to copy, it still refers to the old mixer
    // and not to the one now in this list; once no list holds that mixer, it dangles.
    const Mixer* find(std::uint16_t id) const
    {
        const std::optional<std::size_t> at = positionOf(id);
        return at ? entries_[*at].mixer.get() : nullptr;
    }

    void reserve(std::size_t count) { entries_.reserve(count); }
    void clear()
    {
        entries_.clear();
        index_.clear();
    }
    void push_back(Mixer mixer)
    {
        const std::uint16_t id = mixer.id;
        entries_.push_back({id, std::make_shared<Mixer>(std::move(mixer))});
        // The entry is already in place, so its position is the size less one: the third mixer
        // gets position 2.
        index_.add(id, entries_.size() - 1);
    }
    template <typename... Arguments>
    void emplace_back(Arguments&&... arguments)
    {
        push_back(Mixer(std::forward<Arguments>(arguments)...));
    }
    void pop_back()
    {
        entries_.pop_back();
        // The index cannot drop a single id, so each removal rebuilds it.
        reindex();
    }
    const_iterator erase(const_iterator at) { return erase(at, at + 1); }
    const_iterator erase(const_iterator first, const_iterator last)
    {
        // Taken as an offset because erasing invalidates the iterators. Erasing positions 1 and 2
        // of five returns position 1, which now holds the mixer that was at 3.
        const auto from = first - begin();
        entries_.erase(first.at_, last.at_);
        reindex();
        return begin() + from;
    }
    void replace(std::size_t position, Mixer mixer)
    {
        const std::uint16_t id = mixer.id;
        const bool rekeyed = entries_[position].id != id;
        // Puts in a new mixer rather than writing into the old one, so other lists that share the
        // old one keep it unchanged.
        entries_[position] = {id, std::make_shared<Mixer>(std::move(mixer))};
        // No position moves here, so the index needs rebuilding only for a different id.
        if (rekeyed)
            reindex();
    }
    // Runs `change` on the mixer at `position`, copied first if another list
    // still shares it; returns what `change` returns.
    template <typename Change>
    decltype(auto) modify(std::size_t position, Change&& change)
    {
        // This reference is used until after `change` has run, so `change` must not add mixers to
        // this list or remove any from it.
        Entry& entry = entries_[position];
        // A count of one means that no other list holds the mixer. Reading the count does not
        // synchronize with other threads, so the fence makes the last holder's use of the mixer
        // finish before the write here.
        if (entry.mixer.use_count() == 1)
            std::atomic_thread_fence(std::memory_order_acquire);   // after the last other holder let go
        else
            entry.mixer = std::make_shared<Mixer>(std::as_const(*entry.mixer));
        // The check sits in a destructor so that it runs after `change`, even if that throws,
        // while its result, be it a value, a reference or void, is returned directly.
        struct Rekey {
            MixerList& list;
            Entry& entry;
            ~Rekey()
            {
                if (entry.id == entry.mixer->id)
                    return;
                entry.id = entry.mixer->id;
                list.reindex();
            }
        } rekey{*this, entry};
        return std::forward<Change>(change)(*entry.mixer);
    }
    template <typename Change>
    void modifyEach(Change&& change)
    {
        // `change` is passed on as an lvalue because it runs once per mixer; forwarding it could
        // use it up on the first. Every shared mixer is copied, even if `change` writes nothing to
        // it.
        for (std::size_t i = 0; i < entries_.size(); ++i)
            modify(i, change);
    }

    // Mixers compare by id alone, so two lists are equal when they hold the same ids in the same
    // order, even if names or mixes differ. This does not tell whether anything was edited.
    friend bool operator==(const MixerList& a, const MixerList& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    template <typename Iterator>
    void assign(Iterator first, Iterator last)
    {
        entries_.reserve(std::size_t(std::distance(first, last)));
        for (; first != last; ++first)
            push_back(*first);
    }

    // After positions moved or an id changed.
    void reindex()
    {
        // The table is sized once for all entries, so the adds below never grow it: 20 mixers need
        // at least 40 slots and get 64.
        index_.reset(entries_.size());
        for (std::size_t i = 0; i < entries_.size(); ++i)
            index_.add(entries_[i].id, i);
    }

    // The index stores positions in this vector, so code that reorders it or writes an id must
    // call reindex() afterwards.
    Entries entries_;
    MixerIdIndex index_;
};

} // namespace kestrow
