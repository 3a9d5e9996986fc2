#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace kestrow {

// Finished drawings kept as images, so that a drawing asked for again with
// the same arguments at the same device size and sub-pixel position is a
// copy instead of a repaint. Per thread, bounded by memory, least recently
// used first out.
class SpriteCache {
public:
    static SpriteCache& forThisThread();

    [[nodiscard]] std::optional<QImage> find(const QString& key);
    void insert(const QString& key, const QImage& sprite);
    void clear();

private:
    SpriteCache() = default;
    struct Entry;
    static constexpr qint64 kBudgetBytes = 96ll * 1024 * 1024;
    qint64 bytes_ = 0;
    quint64 clock_ = 0;
    std::vector<std::unique_ptr<Entry>> entries_;
};

} // namespace kestrow
