/*
 * Splits a byte stream into frames: appended bytes gather in one buffer, from which whole frames
 * are taken in order until none is left, and a frame beyond the bound ends the reading for good.
 */
#include "peer/PeerFrameReader.h"

namespace kestrow {

const QByteArray& PeerFrameReader::separator()
{
    static const QByteArray bytes("\r\n\r\n", 4);
    return bytes;
}

PeerFrameReader::PeerFrameReader(std::size_t maximumFrameSize) : maximumFrameSize_(maximumFrameSize) {}

bool PeerFrameReader::append(const QByteArray& bytes)
{
    // The buffer was dropped at the overflow, so later bytes could start amid a frame.
    if (overflowed_)
        return false;
    buffer_.append(bytes);
    return true;
}

std::optional<QByteArray> PeerFrameReader::takeFrame()
{
    if (overflowed_)
        return std::nullopt;
    const qsizetype end = buffer_.indexOf(separator(), searched_);
    if (end < 0) {
        // A separator may straddle the next append: search its first bytes again.
        searched_ = std::max<qsizetype>(0, buffer_.size() - (separator().size() - 1));
        // With a bound of 100, 104 bytes without a separator still wait; 105 overflow.
        if (static_cast<std::size_t>(buffer_.size()) > maximumFrameSize_ + separator().size()) {
            overflowed_ = true;
            buffer_.clear();
            searched_ = 0;
        }
        return std::nullopt;
    }
    QByteArray frame = buffer_.left(end);
    buffer_.remove(0, end + separator().size());
    searched_ = 0;
    // A frame that arrived together with its separator never met the check above.
    if (static_cast<std::size_t>(frame.size()) > maximumFrameSize_) {
        overflowed_ = true;
        buffer_.clear();
        return std::nullopt;
    }
    return frame;
}

} // namespace kestrow
