#pragma once

#include <QByteArray>

#include <cstddef>
#include <optional>

namespace kestrow {

// Cuts the bytes of one peer connection into frames at "\r\n\r\n". The bytes
// of a frame not yet complete are bounded: a peer that sends more than
// maximumFrameSize without a separator has overflowed the reader, which then
// takes nothing more.
class PeerFrameReader {
public:
    static constexpr std::size_t defaultMaximumFrameSize = 4 * 1024 * 1024;
    static const QByteArray& separator();

    explicit PeerFrameReader(std::size_t maximumFrameSize = defaultMaximumFrameSize);

    // False once the reader has overflowed.
    bool append(const QByteArray& bytes);
    // The next complete frame without its separator, in arrival order.
    std::optional<QByteArray> takeFrame();
    bool hasOverflowed() const { return overflowed_; }
    // Bytes held of frames not yet complete.
    std::size_t pendingBytes() const { return static_cast<std::size_t>(buffer_.size()); }

private:
    const std::size_t maximumFrameSize_;
    QByteArray buffer_;
    // Bytes at the front of buffer_ already searched for a separator.
    qsizetype searched_ = 0;
    bool overflowed_ = false;
};

} // namespace kestrow
