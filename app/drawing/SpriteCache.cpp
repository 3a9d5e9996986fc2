/*
 * Keeps finished images by key and drops the least recently used once their bytes pass the budget.
 * A counter stamps entries on insertion and on each hit, and that stamp decides who leaves.
 * Callers try find before insert, since insert adds an entry without looking for an equal key.
 */
#include "SpriteCache.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace kestrow {

struct SpriteCache::Entry {
    QString key;
    QImage sprite;
    quint64 lastUse = 0;
};

SpriteCache& SpriteCache::forThisThread()
{
    thread_local SpriteCache cache;
    return cache;
}

std::optional<QImage> SpriteCache::find(const QString& key)
{
    for (auto& entry : entries_) {
        if (entry->key == key) {
            entry->lastUse = ++clock_;
            return entry->sprite;
        }
    }
    return std::nullopt;
}

void SpriteCache::insert(const QString& key, const QImage& sprite)
{
    bytes_ += sprite.sizeInBytes();
    entries_.push_back(std::make_unique<Entry>(Entry{key, sprite, ++clock_}));
    // The newest entry has the highest stamp and the last one is never removed, so a sprite larger
    // than the whole budget still stays until the next insert.
    while (bytes_ > kBudgetBytes && entries_.size() > 1) {
        auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                       [](const auto& a, const auto& b) { return a->lastUse < b->lastUse; });
        bytes_ -= (*oldest)->sprite.sizeInBytes();
        entries_.erase(oldest);
    }
}

void SpriteCache::clear()
{
    entries_.clear();
    bytes_ = 0;
}

} // namespace kestrow
