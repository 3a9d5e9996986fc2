#pragma once

#include <QThread>

#include <cstdint>
#include <memory>

namespace kestrow::test {

// The network between numbered copies in one process, as TCP relays on
// loopback: one copy reaches another's listener through a relay of that way,
// which passes bytes and closes while the two are on one side and neither has
// vanished, and holds them otherwise, as a cut cable or a host gone without a
// word does: nothing is refused or closed, the peer just hears nothing, and a
// new connection is never taken (its connect hangs, as one to an address
// nobody answers does). What was held passes once the way is open again. The
// relays run on a thread of their own; any thread may call.
class LinkRelays {
public:
    LinkRelays();
    ~LinkRelays();

    LinkRelays(const LinkRelays&) = delete;
    LinkRelays& operator=(const LinkRelays&) = delete;

    // The loopback port by which `from` reaches the listener of `to` on `port`.
    std::uint16_t route(int from, int to, std::uint16_t port);
    void setSide(int copy, int side);
    void setVanished(int copy, bool vanished);
    // From now on `copy`'s new connections claim each edit it sends was made
    // over the latest stamp heard on any way, however late (ForgedMadeOver).
    void setForger(int copy);
    // Writes `frame` on the open connection `from` made to `to`, towards
    // `to`, between two of the frames `from` sends, as if `from` sent it;
    // false when no such connection is open.
    bool inject(int from, int to, const QByteArray& frame);
    // Resets every connection of `copy`, as its system does when it is killed.
    void reset(int copy);

private:
    class Ways;
    QThread thread_;
    Ways* ways_;   // lives on thread_
};

} // namespace kestrow::test
