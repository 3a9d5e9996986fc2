#pragma once

#include "support/TestHost.h"

#include <QString>

#include <utility>

namespace kestrow::test {

// A folder mounted read-only on one host of its own, as a read-only disk is
// on that computer: a bind mount of the folder over itself in the host's own
// mount namespace, so that its programs get EROFS there (root's too, whom no
// mode bits stop) while the test and every other host see the folder as it
// is. Taken away with this object.
class ReadOnlyOnHost {
public:
    ReadOnlyOnHost(const TestHost& host, QString folder)
        : host_(host), folder_(std::move(folder)),
          made_(host_.run(QStringLiteral("mount --bind -o ro '%1' '%1'").arg(folder_)))
    {
    }
    ~ReadOnlyOnHost()
    {
        if (made_)
            host_.run(QStringLiteral("umount '%1'").arg(folder_));
    }
    ReadOnlyOnHost(const ReadOnlyOnHost&) = delete;
    ReadOnlyOnHost& operator=(const ReadOnlyOnHost&) = delete;

    bool made() const { return made_; }

    // Mounted for writing again, as its user would.
    bool makeWritable() const
    {
        return made_ && host_.run(QStringLiteral("mount -o remount,bind,rw '%1'").arg(folder_));
    }

private:
    const TestHost& host_;
    const QString folder_;
    const bool made_;
};

} // namespace kestrow::test
