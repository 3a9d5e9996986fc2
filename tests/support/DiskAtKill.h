#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <optional>

namespace kestrow::test {

// What a kill -9 leaves of a data folder, taken at the moment of the kill: the
// store as its last committed save has it and PeerEdits.json as it is. A
// system in this process runs its destructors once killed; putting this back
// afterwards undoes whatever they wrote, so a kill saves nothing.
class DiskAtKill {
public:
    explicit DiskAtKill(const QString& folder);

    // False when the store could not be read at the kill: nothing is put back then.
    bool isWhole() const { return whole_; }
    void putBack() const;

private:
    const QString folder_;
    QTemporaryDir kept_;
    bool storeKept_ = false;
    bool whole_ = true;
    std::optional<QByteArray> edits_;
};

} // namespace kestrow::test
