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
    for (auto& entry : m_entries) {
        if (entry->key == key) {
            entry->lastUse = ++m_clock;
            return entry->sprite;
        }
    }
    return std::nullopt;
}

void SpriteCache::insert(const QString& key, const QImage& sprite)
{
    m_bytes += sprite.sizeInBytes();
    m_entries.push_back(std::make_unique<Entry>(Entry{key, sprite, ++m_clock}));
    while (m_bytes > kBudgetBytes && m_entries.size() > 1) {
        auto oldest = std::min_element(m_entries.begin(), m_entries.end(),
                                       [](const auto& a, const auto& b) { return a->lastUse < b->lastUse; });
        m_bytes -= (*oldest)->sprite.sizeInBytes();
        m_entries.erase(oldest);
    }
}

void SpriteCache::clear()
{
    m_entries.clear();
    m_bytes = 0;
}

} // namespace kestrow
