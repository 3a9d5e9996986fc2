#pragma once

#include <QByteArray>

#include <cstddef>

namespace kestrow {

// Where a server's sync stands on the connection that reads it: its channel
// names, its submixes, then its mixers in pages, each but the last full. The
// first frame of any other kind, or a page past what a session may hold, ends it.
class ServerSync {
public:
    // Whether `frame` is the sync's next; the sync moves on past it.
    bool continuesWith(const QByteArray& frame);
    bool isOver() const { return stage_ == Stage::over; }

private:
    enum class Stage { channelNames, submixes, mixers, over };
    Stage stage_ = Stage::channelNames;
    std::size_t mixers_ = 0;
};

} // namespace kestrow
