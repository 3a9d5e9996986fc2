#pragma once

#include <QString>

namespace kestrow::test {

// A folder seen read-only at a path of its own, as a second disk mounts the
// same files read-only: a bind mount of the folder at `view`, made read-only,
// so that programs there get EROFS (root's too, whom no mode bits stop) while
// the folder itself stays writable. Made only in a mount namespace other than
// the machine's (scripts/in-test-network.sh makes one), so nothing of it is
// seen outside; taken away with this object, and with the namespace if the
// process dies first.
class ReadOnlyView {
public:
    ReadOnlyView(const QString& folder, QString view);
    ~ReadOnlyView();
    ReadOnlyView(const ReadOnlyView&) = delete;
    ReadOnlyView& operator=(const ReadOnlyView&) = delete;

    bool made() const { return made_; }
    const QString& path() const { return view_; }
    // Mounted for writing again in one call, as its user would.
    bool makeWritable() const;

    // Whether this process runs in the mount namespace scripts/in-test-network.sh made.
    static bool inPrivateMountNamespace();

private:
    const QString view_;
    bool made_ = false;
};

} // namespace kestrow::test
