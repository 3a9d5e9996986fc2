#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <set>

namespace kestrow::test {

// The frames between copies, read on their way: the stamps of the edits the
// copies send are heard, and a forger (a program on the peer port) claims of
// each edit it sends that it was made over the latest stamp heard, however
// far that is past the edit's own. A claim no copy makes: a "madeOver" not
// below its edit's stamp. Not thread-safe: the relays' thread calls it.
class ForgedMadeOver {
public:
    // One way of a connection: the bytes of the frame not yet whole.
    struct Way {
        int sender = 0;
        bool forges = false;   // fixed as the connection opens
        QByteArray partial;
    };

    void setForger(int copy) { forgers_.insert(copy); }
    Way way(int sender) const { return Way{sender, forgers_.count(sender) > 0, {}}; }
    // What reaches the other end of `bytes` sent on `way`: a forger's whole
    // frames, rewritten; anyone else's bytes as they are.
    QByteArray pass(Way& way, const QByteArray& bytes);

private:
    void hear(const QByteArray& frame);
    QByteArray forged(const QByteArray& frame) const;

    std::set<int> forgers_;
    qint64 latest_ = 0;
};

} // namespace kestrow::test
